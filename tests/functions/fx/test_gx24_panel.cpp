// GX24 against the stand-in: the pair's 5-minute bars over five days at first, each interval
// with its own ranges (a click on an interval falls back to its default range and reloads),
// render modes that only redraw, a pair change that keeps interval and range, bars without a
// close left out and counted, and the error paths with the stand-in's faults.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/fx/gx24_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/price_chart.h"

using namespace functions::fx;

namespace {

// One path serves for counting answers, injecting faults and scripting the fake server, so every
// check speaks of the same request.
const QString PATH = QStringLiteral("/v1/fx/intraday");

QString status(const Gx24Panel& p) { return p.status_label()->text(); }
// A load is over once the status line holds a bar count or takes the error colour, so a failed
// load ends the wait too and the checks after it have to tell the two apart.
bool settled(const Gx24Panel& p) { return status(p).contains(QStringLiteral(" bars · ")) || PanelFixture::error_coloured(p.status_label()); }
PriceChart* chart(const Gx24Panel& p) { return find_named<PriceChart>(p, "chart"); }
QStringList labels(const Gx24Panel& p, const char* group)
{
    QStringList out;
    for (QAbstractButton* b : find_named<QButtonGroup>(p, group)->buttons()) out << b->text();
    return out;
}
// With no button checked this gives an empty string, so a comparison fails with a readable message
// instead of following a null pointer.
QString checked(const Gx24Panel& p, const char* group)
{
    QAbstractButton* b = find_named<QButtonGroup>(p, group)->checkedButton();
    return b ? b->text() : QString();
}
// Going through the button's own click sends the signals a user's click would, also for a button
// that is already checked. A label that no button carries clicks nothing.
void click(const Gx24Panel& p, const char* group, const QString& label)
{
    for (QAbstractButton* b : find_named<QButtonGroup>(p, group)->buttons())
        if (b->text() == label) b->click();
}
// "{n} × {interval} bars · {from} → {to} UTC" read back: n and the interval.
std::pair<int, QString> counted(const Gx24Panel& p)
{
    // The pattern is anchored at both ends: "2 × 5m bars · 2026-11-13 15:00 → 2026-11-18 15:00
    // UTC" reads as 2 and "5m", while the same line with a note on left-out bars after it does not
    // match.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+) × (\\w+) bars · \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d → \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC$"))
            .match(status(p));
    // The -1 keeps an error text from passing as a count, since waits for more than zero bars stay
    // false on it.
    return m.hasMatch() ? std::pair{m.captured(1).toInt(), m.captured(2)} : std::pair{-1, QString()};
}

}  // namespace

class TestGx24Panel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(start_with_short_timeouts(fx_));
        // The currency list the terminal's start-up probe would have fetched.
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        fx_.api().set_meta(Json::parse(meta.body.toStdString()));
    }
    // Runs after each test and each data row, also one that failed halfway, so a fault set in one
    // row cannot reach the next.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void five_minute_bars_over_five_days_first();
    void intervals_fall_back_to_their_default_range_data();
    void intervals_fall_back_to_their_default_range();
    void ranges_and_pairs_reload_modes_redraw();
    void faults_data();
    void faults();
    void bars_without_a_close_are_left_out();

private:
    // QVERIFY returns without a value and so cannot stand in here; a panel that does not settle
    // comes back as null, and each caller checks that before using it.
    std::unique_ptr<Gx24Panel> open(const QStringList& args)
    {
        auto p = fx_.open<Gx24Panel>(QString(), PanelFixture::Opening{args});
        if (!fx_.wait_painted(*p, [&] { return settled(*p); })) return nullptr;
        return p;
    }
    // Shared by all tests, while each panel is a local of its test and is gone before the fixture
    // is.
    PanelFixture fx_;
};

void TestGx24Panel::five_minute_bars_over_five_days_first()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    QCOMPARE(p->display_title(), QStringLiteral("GX24 EURNOK"));
    QCOMPARE(checked(*p, "interval_group"), QStringLiteral("5m"));
    QCOMPARE(checked(*p, "range_group"), QStringLiteral("5D"));
    QCOMPARE(checked(*p, "mode_group"), QStringLiteral("auto"));
    QCOMPARE(p->selected_days(), 5);
    const auto [n, interval] = counted(*p);
    // Five full days would hold 5 × 288 = 1440 five-minute bars; the floor of 500 leaves room for
    // hours without quotes.
    QVERIFY2(n > 500, qPrintable(status(*p)));
    QCOMPARE(interval, QStringLiteral("5m"));
    QCOMPARE(chart(*p)->bar_count(), n);
    // The bars carry no volume: no volume row, and none in the readout.
    QVERIFY(!chart(*p)->volume_in_layout());
    chart(*p)->show_latest_readout();
    QVERIFY2(!chart(*p)->readout_html().contains(QLatin1String("vol")), qPrintable(chart(*p)->readout_html()));
    // The export's message replaces the bar count on the status line, so this comes after the
    // checks that read the count.
    p->export_csv();
    QCOMPARE(status(*p), QStringLiteral("nothing to export"));
}

void TestGx24Panel::intervals_fall_back_to_their_default_range_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("days");
    // The days column is the number in the default range's label, which is not the first range for
    // 5m and 1h.
    QTest::newRow("1m") << "1m" << QStringList{"1D", "5D", "10D"} << "1D" << 1;
    QTest::newRow("5m") << "5m" << QStringList{"1D", "5D", "15D", "60D"} << "5D" << 5;
    QTest::newRow("1h") << "1h" << QStringList{"30D", "90D", "180D", "365D"} << "90D" << 90;
}

void TestGx24Panel::intervals_fall_back_to_their_default_range()
{
    QFETCH(QString, interval);
    QFETCH(QStringList, ranges);
    QFETCH(QString, range);
    QFETCH(int, days);
    auto p = open({"USDNOK"});
    QVERIFY(p);
    // Away from the default first, so that the click's fall-back shows (the checked 5m too).
    click(*p, "range_group", labels(*p, "range_group").last());
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    // Taken before the click, so that only an answer that follows it can raise the number.
    const int asked = fx_.server().answered("GET", PATH);
    click(*p, "interval_group", interval);
    // In the 5m row the status names 5m before the click as well, so the interval alone would not
    // show that the new answer has come; the answer count does.
    QVERIFY(fx_.wait_painted(*p, [&] { return counted(*p).second == interval && fx_.server().answered("GET", PATH) > asked; }));
    QCOMPARE(labels(*p, "range_group"), ranges);
    QCOMPARE(checked(*p, "range_group"), range);
    QCOMPARE(p->selected_days(), days);
    QCOMPARE(chart(*p)->bar_count(), counted(*p).first);
}

void TestGx24Panel::ranges_and_pairs_reload_modes_redraw()
{
    // The pair is given as two codes here and as one word in other tests; both forms open the
    // panel.
    auto p = open({"EUR", "USD"});
    QVERIFY(p);
    // At the same interval a longer range holds more bars, so a count above this one shows that
    // the 15D answer has arrived.
    const int five_days = counted(*p).first;
    click(*p, "range_group", QStringLiteral("15D"));
    QVERIFY(fx_.wait_painted(*p, [&] { return counted(*p).first > five_days; }));
    QCOMPARE(p->selected_days(), 15);
    // Another pair keeps interval and range.
    find_named<QComboBox>(*p, "quote_box")->setCurrentText(QStringLiteral("NOK"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p) && p->display_title() == QStringLiteral("GX24 EURNOK"); }));
    QCOMPARE(checked(*p, "range_group"), QStringLiteral("15D"));
    QCOMPARE(counted(*p).second, QStringLiteral("5m"));
    // A render mode sends nothing.
    const int asked = fx_.server().answered("GET", PATH);
    click(*p, "mode_group", QStringLiteral("line"));
    QCOMPARE(chart(*p)->render_mode(), QStringLiteral("line"));
    // The wait keeps the event loop running, so a request sent by mistake would have time to reach
    // the server and be counted.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", PATH), asked);
    // Identical codes: nothing sent, the bars stay.
    const int bars = chart(*p)->bar_count();
    // The quote was set to NOK above, so this makes both codes equal. The message is checked at
    // once, with no wait, because it does not depend on an answer.
    find_named<QComboBox>(*p, "base_box")->setCurrentText(QStringLiteral("NOK"));
    QCOMPARE(status(*p), QStringLiteral("base and quote are identical"));
    QCOMPARE(chart(*p)->bar_count(), bars);
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", PATH), asked);
}

void TestGx24Panel::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // The shared helper adds the rows; this panel supplies only its path and its own wording for
    // an answer with wrong types.
    add_fault_rows(QString(), {.wrong_types = QStringLiteral("malformed answer"), .path = PATH});
}

void TestGx24Panel::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto p = open({"EURNOK"});
    QVERIFY(p);
    const int bars = chart(*p)->bar_count();
    // Set only after the first load has succeeded, so there are bars on the chart for the failed
    // load to leave in place.
    QVERIFY(fx_.fault(PATH, kind));
    click(*p, "range_group", QStringLiteral("1D"));
    QVERIFY(fx_.wait_painted(*p, [&] { return PanelFixture::error_coloured(p->status_label()); }));
    QCOMPARE(status(*p), expected);
    QCOMPARE(chart(*p)->bar_count(), bars);  // the previous bars stay
    QVERIFY(fx_.clear_faults());
    // 1D is still checked from the failed try, and clicking it again sends a new request.
    click(*p, "range_group", QStringLiteral("1D"));
    QVERIFY(fx_.wait_painted(*p, [&] { return counted(*p).first > 0; }));
    // One day holds fewer bars than the five days loaded at first, so this shows that the new
    // answer replaced the kept bars.
    QVERIFY(chart(*p)->bar_count() < bars);
}

void TestGx24Panel::bars_without_a_close_are_left_out()
{
    using Answer = FakeServer::Answer;
    FakeServer fake;
    QVERIFY(fake.listening());
    // Three answers for three loads, in order. In the first, the null close drops one bar of
    // three, while the bar with a close written as text and a time without seconds or zone still
    // counts, which leaves 2. In the second the close is absent altogether, and the third has no
    // bars.
    fake.answer(PATH, {Answer{200, R"({"interval":"5m","from":"2026-11-13T15:00:00Z","to":"2026-11-18T15:00:00Z","bars":[
                          {"ts":"2026-11-18T14:50:00Z","open":11.5,"high":11.52,"low":11.49,"close":11.51},
                          {"ts":"2026-11-18T14:55:00Z","open":11.51,"high":11.53,"low":11.5,"close":null},
                          {"ts":"2026-11-18T15:00","open":11.51,"high":11.53,"low":11.5,"close":"11.52"}]})"},
                       Answer{200, R"({"interval":"5m","from":"2026-11-13T15:00:00Z","to":"2026-11-18T15:00:00Z","bars":[
                          {"ts":"2026-11-18T14:55:00Z","open":11.51,"high":11.53,"low":11.5}]})"},
                       Answer{200, R"({"interval":"5m","from":"2026-11-13T15:00:00Z","to":"2026-11-18T15:00:00Z","bars":[]})"}});
    // Declared after the server and before the panel, so the panel is destroyed first and never
    // outlives the client it uses.
    ApiClient api(fake.url(), QStringLiteral("t"));
    Gx24Panel p(api);
    p.resize(1000, 500);
    p.show();
    p.set_context(std::nullopt, {"EURNOK"});
    QVERIFY(QTest::qWaitFor([&] { return settled(p); }, 5000));
    // The whole text is compared because counted() does not match a line with the left-out note.
    QCOMPARE(status(p), QStringLiteral("2 × 5m bars · 2026-11-13 15:00 → 2026-11-18 15:00 UTC · 1 without a close left out"));
    QCOMPARE(chart(p)->bar_count(), 2);
    QVERIFY(chart(p)->visible_bar_count() <= 2);
    // Nothing but a bar without a close: no bars, and the one left out is counted.
    p.reload();
    QVERIFY(QTest::qWaitFor([&] { return PanelFixture::error_coloured(p.status_label()); }, 5000));
    QCOMPARE(status(p), QStringLiteral("no intraday bars in the window · 1 without a close left out"));
    QCOMPARE(chart(p)->bar_count(), 0);
    p.reload();
    // The line is already in the error colour from the load before, so the wait is for the exact
    // text without the note.
    QVERIFY(QTest::qWaitFor([&] { return status(p) == QStringLiteral("no intraday bars in the window"); }, 5000));
    // One request for the opening and one for each reload, so no load was repeated or skipped.
    QCOMPARE(fake.hits(PATH), 3);
}

QTEST_MAIN(TestGx24Panel)
#include "test_gx24_panel.moc"
