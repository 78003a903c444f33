// FX against the stand-in: the pair from the command, the history windowed by the range
// buttons (whose counts follow the stored fixings), the implied forwards or the server's
// reason why there are none, the live quote and its timer (which stops when the panel is
// detached), the currency boxes and their refill, and the error paths with the stand-in's
// faults. Answers the stand-in never gives come from a scripted server.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "functions/fx/fx_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::fx;

namespace {

QString status(const FxPanel& p) { return p.status_label()->text(); }
bool settled(const FxPanel& p) { return status(p).contains(QLatin1String("fixings")) || PanelFixture::error_coloured(p.status_label()); }
QLabel* live(const FxPanel& p) { return find_named<QLabel>(p, "live_label"); }
QLabel* forwards_title(const FxPanel& p) { return find_named<QLabel>(p, "forwardsTitle"); }
MultiLineChart* chart(const FxPanel& p) { return find_named<MultiLineChart>(p, "chart"); }

void click_range(const FxPanel& p, const QString& label)
{
    for (QAbstractButton* b : find_named<QButtonGroup>(p, "range_group")->buttons())
        if (b->text() == label) b->click();
}

// The texts of the forwards grid, row by row.
QList<QStringList> grid_rows(const FxPanel& p)
{
    auto* grid = qobject_cast<QGridLayout*>(find_named<QWidget>(p, "forwards_grid")->layout());
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QLayoutItem* item = grid->itemAtPosition(r, c))
                if (auto* label = qobject_cast<QLabel*>(item->widget())) cells << label->text();
        if (!cells.isEmpty()) rows << cells;
    }
    return rows;
}

}  // namespace

class TestFxPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(start_with_short_timeouts(fx_));
        // Every stored fixing of the pair, from the stand-in itself.
        const ServerProcess::Reply r = fx_.server().call("GET", QStringLiteral("/v1/fx?base=EUR&quote=NOK"), {}, fx_.token());
        const Json all = Json::parse(r.body.toStdString());
        for (const Json& row : all["rates"]) dates_ << QString::fromStdString(row["date"].get<std::string>());
        QVERIFY(dates_.size() > 6000);
    }
    void cleanup()
    {
        QVERIFY(fx_.clear_faults());
        app_clock::pin(fx_.server().now());
    }

    void pair_loads_history_forwards_and_live();
    void ranges_window_the_series_data();
    void ranges_window_the_series();
    void a_stale_series_counts_one_fixing_in_a_month();
    void after_a_zoom_a_new_pair_shows_everything();
    void pair_without_curves_names_why();
    void identical_codes_keep_the_screen();
    void unlisted_code_is_added_and_kept_by_a_refill();
    void live_quote_stops_when_detached();
    void faults_data();
    void faults();
    void odd_answers();

private:
    std::unique_ptr<FxPanel> open(const QStringList& args)
    {
        auto p = fx_.open<FxPanel>(QString(), PanelFixture::Opening{args});
        if (!fx_.wait_painted(*p, [&] { return settled(*p) && !live(*p)->text().isEmpty() && forwards_title(*p)->isVisible(); }))
            return nullptr;
        return p;
    }
    // Fixings from today minus `days` on.
    int count_since(int days) const
    {
        const QString cut = app_clock::today().addDays(-days).toString(Qt::ISODate);
        return int(std::count_if(dates_.begin(), dates_.end(), [&](const QString& d) { return d >= cut; }));
    }

    PanelFixture fx_;
    QStringList dates_;
};

void TestFxPanel::pair_loads_history_forwards_and_live()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    QCOMPARE(find_named<QComboBox>(*p, "base_box")->currentText(), QStringLiteral("EUR"));
    QCOMPARE(find_named<QComboBox>(*p, "quote_box")->currentText(), QStringLiteral("NOK"));
    QCOMPARE(p->display_title(), QStringLiteral("FX EURNOK"));
    QCOMPARE(chart(*p)->series_count(), 1);
    QCOMPARE(find_named<QButtonGroup>(*p, "range_group")->checkedButton()->text(), QStringLiteral("1Y"));
    const QRegularExpression line(QStringLiteral("^(\\d+) fixings · last \\d{1,2}\\.\\d{4} \\((\\d{4}-\\d\\d-\\d\\d)\\) · ECB reference$"));
    const QRegularExpressionMatch m = line.match(status(*p));
    QVERIFY2(m.hasMatch(), qPrintable(status(*p)));
    QCOMPARE(m.captured(1).toInt(), count_since(366));
    QCOMPARE(m.captured(2), dates_.last());

    // Five tenors under a header named by the answer's codes.
    QVERIFY2(forwards_title(*p)->text().startsWith(QStringLiteral("IMPLIED FORWARDS (CIP)  ·  spot ")), qPrintable(forwards_title(*p)->text()));
    QVERIFY(forwards_title(*p)->text().endsWith(QStringLiteral(" (%1)").arg(dates_.last())));
    const QList<QStringList> rows = grid_rows(*p);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(0), (QStringList{"tenor", "forward", "fwd points", "EUR rate", "NOK rate"}));
    QCOMPARE(rows.at(1).at(0), QStringLiteral("1M"));
    QCOMPARE(rows.at(5).at(0), QStringLiteral("2Y"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[+-]\\d\\.\\d{4}$")).match(rows.at(5).at(2)).hasMatch(), qPrintable(rows.at(5).at(2)));
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d\\.\\d\\d%$")).match(rows.at(5).at(4)).hasMatch(), qPrintable(rows.at(5).at(4)));

    QVERIFY2(QRegularExpression(QStringLiteral("^live \\d{1,2}\\.\\d{4} \\([+-]\\d+\\.\\d\\d%\\)$")).match(live(*p)->text()).hasMatch(),
             qPrintable(live(*p)->text()));
    auto* timer = find_named<QTimer>(*p, "live_timer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60000);
    p->export_csv();
    QCOMPARE(status(*p), QStringLiteral("nothing to export"));
}

void TestFxPanel::ranges_window_the_series_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("days");  // -1: the whole series
    QTest::newRow("1M") << "1M" << 31;
    QTest::newRow("6M") << "6M" << 183;
    QTest::newRow("5Y") << "5Y" << 1827;
    QTest::newRow("MAX") << "MAX" << -1;
}

void TestFxPanel::ranges_window_the_series()
{
    QFETCH(QString, label);
    QFETCH(int, days);
    auto p = open({"EUR", "NOK"});
    QVERIFY(p);
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/fx"));
    click_range(*p, label);
    const int n = days < 0 ? int(dates_.size()) : count_since(days);
    QVERIFY2(status(*p).startsWith(QStringLiteral("%1 fixings · ").arg(n)), qPrintable(status(*p)));
    const auto window = chart(*p)->applied_window();
    QVERIFY(window);
    // The window shown, with its pad of at most two days at either end.
    const double x0 = *iso_to_epoch(dates_.at(dates_.size() - n)), x1 = *iso_to_epoch(dates_.last());
    QVERIFY(window->first <= x0 && window->first >= x0 - 2 * 86400);
    QVERIFY(window->second >= x1 && window->second <= x1 + 2 * 86400);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/fx")), asked);  // a range only re-windows
}

void TestFxPanel::a_stale_series_counts_one_fixing_in_a_month()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    // Seen from 100 days on, a month before today holds none: the window starts at the last
    // fixing.
    app_clock::pin(fx_.server().now().addDays(100));
    click_range(*p, QStringLiteral("1M"));
    QVERIFY2(status(*p).startsWith(QStringLiteral("1 fixings · ")), qPrintable(status(*p)));
}

void TestFxPanel::after_a_zoom_a_new_pair_shows_everything()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    emit chart(*p)->window_diverged();
    QVERIFY(!find_named<QButtonGroup>(*p, "range_group")->checkedButton());
    find_named<QComboBox>(*p, "quote_box")->setCurrentText(QStringLiteral("USD"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    QVERIFY2(status(*p).startsWith(QStringLiteral("%1 fixings · ").arg(dates_.size())), qPrintable(status(*p)));
    QCOMPARE(p->display_title(), QStringLiteral("FX EURUSD"));
}

void TestFxPanel::pair_without_curves_names_why()
{
    auto p = fx_.open<FxPanel>(QString(), PanelFixture::Opening{{"GBPNOK"}});
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p) && forwards_title(*p)->isVisible(); }));
    QCOMPARE(forwards_title(*p)->text(),
             QStringLiteral("IMPLIED FORWARDS — 404: no government curve for GBP; forwards need both legs curved (USD, NOK, EUR, KRW, CAD)"));
    QVERIFY(grid_rows(*p).isEmpty());
    QVERIFY(status(*p).contains(QLatin1String("fixings")));  // the status line is the history's
}

void TestFxPanel::identical_codes_keep_the_screen()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    const QString live_text = live(*p)->text();
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/fx"));
    find_named<QComboBox>(*p, "quote_box")->setCurrentText(QStringLiteral("EUR"));
    QCOMPARE(status(*p), QStringLiteral("base and quote are identical"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QTest::qWait(300);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/fx")), asked);
    QCOMPARE(chart(*p)->series_count(), 1);
    QCOMPARE(live(*p)->text(), live_text);
    QCOMPARE(grid_rows(*p).size(), 6);
}

void TestFxPanel::unlisted_code_is_added_and_kept_by_a_refill()
{
    // The stand-in lists no won in its metadata; the command's code joins the base box.
    const Json served = fx_.api().meta() ? *fx_.api().meta() : Json::object();
    fx_.api().set_meta(Json{{"fx_currencies", {"NOK", "USD", "EUR"}}});
    auto p = open({"KRWNOK"});
    QVERIFY(p);
    auto* base = find_named<QComboBox>(*p, "base_box");
    QCOMPARE(base->currentText(), QStringLiteral("KRW"));
    QCOMPARE(base->itemText(base->count() - 1), QStringLiteral("KRW"));
    QCOMPARE(chart(*p)->series_curves().size(), std::size_t(1));
    QVERIFY(status(*p).contains(QLatin1String("fixings")));
    // A refill keeps the pair and sends nothing.
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/fx"));
    fx_.api().set_meta(Json{{"fx_currencies", {"SEK", "NOK", "USD"}}});
    QCOMPARE(base->currentText(), QStringLiteral("KRW"));
    QCOMPARE(base->count(), 4);
    QCOMPARE(find_named<QComboBox>(*p, "quote_box")->currentText(), QStringLiteral("NOK"));
    QTest::qWait(300);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/fx")), asked);
    // Once another code is picked, the next refill drops the won.
    base->setCurrentText(QStringLiteral("USD"));
    fx_.api().set_meta(Json{{"fx_currencies", {"SEK", "NOK", "USD"}}});
    QCOMPARE(base->findText(QStringLiteral("KRW")), -1);
    fx_.api().set_meta(served);
}

void TestFxPanel::live_quote_stops_when_detached()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    auto* timer = find_named<QTimer>(*p, "live_timer");
    QVERIFY(timer->isActive());
    // A poll held back on the server is still out when the panel is detached: its answer is
    // dropped, the timer stops and nothing more is asked.
    QVERIFY(stall_once(fx_, QStringLiteral("/v1/fx/live"), 600));
    p->reload();
    QVERIFY(live(*p)->text().isEmpty());
    p->detach();
    QVERIFY(!timer->isActive());
    const int polls = fx_.server().answered("GET", QStringLiteral("/v1/fx/live"));
    QTest::qWait(1200);
    QVERIFY(live(*p)->text().isEmpty());
    QVERIFY(!timer->isActive());
    QVERIFY(fx_.server().answered("GET", QStringLiteral("/v1/fx/live")) <= polls + 1);  // the held one alone
    // Signed out and back in, a detached panel's timer stays stopped.
    p->suspend();
    p->resume();
    QVERIFY(!timer->isActive());
}

void TestFxPanel::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    add_fault_rows(QString(), {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx")});
}

void TestFxPanel::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto p = open({"EURNOK"});
    QVERIFY(p);
    QVERIFY(fx_.fault(QStringLiteral("/v1/fx"), kind));
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return PanelFixture::error_coloured(p->status_label()); }));
    QVERIFY2(status(*p).startsWith(expected), qPrintable(status(*p)));
    // The previous pair stays on the chart, and the range buttons still window it.
    QCOMPARE(chart(*p)->series_count(), 1);
    click_range(*p, QStringLiteral("MAX"));
    QVERIFY(status(*p).startsWith(QStringLiteral("%1 fixings").arg(dates_.size())));
    QVERIFY(fx_.clear_faults());
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p) && !live(*p)->text().isEmpty(); }));
    QVERIFY(status(*p).contains(QLatin1String("fixings")));
    QVERIFY(forwards_title(*p)->text().startsWith(QStringLiteral("IMPLIED FORWARDS (CIP)")));
}

void TestFxPanel::odd_answers()
{
    using Answer = FakeServer::Answer;
    FakeServer fake;
    QVERIFY(fake.listening());
    // First load: a history whose rows do not read, a forward answer with no points, a live
    // rate without a change. Second: a negative change. Third: a live answer without a rate,
    // then a failed poll.
    fake.answer(QStringLiteral("/v1/fx"), Answer{200, R"({"base":"EUR","quote":"NOK","rates":[{"date":"2026-13-01","rate":11.5},{"date":"2026-11-17","rate":"11,5"}]})"});
    fake.answer(QStringLiteral("/v1/fx/forward"), Answer{200, R"({"base":"EUR","quote":"NOK","spot":11.5,"spot_date":"2026-11-17","points":[]})"});
    fake.answer(QStringLiteral("/v1/fx/live"), {Answer{200, R"({"rate":"11.5"})"}, Answer{200, R"({"rate":11.25,"change_pct":-0.4})"},
                                                 Answer{200, R"({"change_pct":0.1})"}, Answer{500, R"({"detail":"down"})"}});
    ApiClient api(fake.url(), QStringLiteral("t"));
    FxPanel p(api);
    p.resize(1000, 600);
    p.show();
    // Without metadata the boxes hold EUR and USD, and the command's NOK joins them.
    p.set_context(std::nullopt, {"EURNOK"});
    QCOMPARE(find_named<QComboBox>(p, "base_box")->count(), 2);
    QVERIFY(QTest::qWaitFor([&] { return PanelFixture::error_coloured(p.status_label()) && !live(p)->text().isEmpty(); }, 5000));
    QCOMPARE(status(p), QStringLiteral("no stored rates for EUR/NOK"));
    QCOMPARE(chart(p)->series_count(), 0);
    QVERIFY(!forwards_title(p)->isVisible());
    QCOMPARE(live(p)->text(), QStringLiteral("live 11.5000"));
    QCOMPARE(live(p)->property(TONE_PROPERTY).toString(), TONE_UP);

    p.reload();
    QVERIFY(QTest::qWaitFor([&] { return live(p)->text() == QStringLiteral("live 11.2500 (-0.40%)"); }, 5000));
    QCOMPARE(live(p)->property(TONE_PROPERTY).toString(), TONE_DOWN);
    // A rate that does not read leaves the label as it was (a reload empties it first, so the
    // timer's poll is the one that shows it).
    QMetaObject::invokeMethod(find_named<QTimer>(p, "live_timer"), "timeout", Qt::DirectConnection);
    QVERIFY(QTest::qWaitFor([&] { return fake.hits(QStringLiteral("/v1/fx/live")) == 3; }, 5000));
    QTest::qWait(200);
    QCOMPARE(live(p)->text(), QStringLiteral("live 11.2500 (-0.40%)"));
    QMetaObject::invokeMethod(find_named<QTimer>(p, "live_timer"), "timeout", Qt::DirectConnection);
    QVERIFY(QTest::qWaitFor([&] { return live(p)->text().isEmpty(); }, 5000));
    QCOMPARE(status(p), QStringLiteral("no stored rates for EUR/NOK"));  // a failed poll says nothing more
    p.detach();
}

QTEST_MAIN(TestFxPanel)
#include "test_fx_panel.moc"
