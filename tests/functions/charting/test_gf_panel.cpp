// GF against the real stand-in: the metric of each source against the price on two axes, the
// argument and its aliases, the controls that each issue one new load, the status of daily
// and period data, a metric without values, rapid changes that draw only the last choice,
// the export, and the error paths of both requests through the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/charting/gf_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// Answers of one path (any security) the stand-in has logged so far.
int reads(ServerProcess& server, const QString& tail)
{
    // The tail is escaped so that it matches literally, and multiline mode lets ^ match at the
    // start of each log line. The blank after the tail ends the path, so asking for "ratios" does
    // not count a longer path that only begins with it.
    const QRegularExpression line(QStringLiteral("^GET /v1/securities/\\d+/%1 ").arg(QRegularExpression::escape(tail)),
                                  QRegularExpression::MultilineOption);
    // The server's output keeps growing while it runs, so this is a running total that includes
    // earlier cases. To count the requests of one action, take the number before it and compare
    // the difference.
    return int(QString::fromUtf8(server.output()).count(line));
}

// True once both the price and the metric answer have been taken in. A metric answer without a
// usable value counts too: missing_values_and_symbol waits on this and then finds no metric line.
// Changing a choice makes it false again until both new answers are in.
bool loaded(const GfPanel& gf) { return gf.price_points() && gf.metric_points(); }

}  // namespace

// One fixture, and so one server, serves the whole class, while the cases open panels of their
// own. They therefore share the request log and the fault switch, which is why log counts are
// compared as differences and cleanup clears the faults after each function or data row.
class TestGfPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void arguments_data();
    void arguments();
    void metric_against_price_data();
    void metric_against_price();
    void controls_load_once();
    void rapid_changes_draw_the_last_choice();
    void missing_values_and_symbol();
    void export_columns();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    // The caller holds the panel in a local unique_ptr, so it is gone before fx_ and the server
    // behind it.
    std::unique_ptr<GfPanel> open(const QStringList& args = {})
    {
        return fx_.open<GfPanel>(QStringLiteral("AAPL"), {.args = args, .size = {1300, 800}});
    }
    PanelFixture fx_;
};

// Qt Test runs none of the cases when this fails, so they can rely on a started server.
void TestGfPanel::initTestCase() { QVERIFY(fx_.start()); }

void TestGfPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// A failed case leaves no fault behind for the next one.
void TestGfPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

// The period column says whether the period list is visible: true for drivers and concepts, false
// for ratios, whose data is daily.
void TestGfPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("period");
    QTest::newRow("none") << QStringList{} << "ratios" << "pe_ttm" << "P/E (TTM)" << false;
    QTest::newRow("PE") << QStringList{"PE"} << "ratios" << "pe_ttm" << "P/E (TTM)" << false;
    QTest::newRow("DY") << QStringList{"DY"} << "ratios" << "dividend_yield" << "Div yield" << false;
    QTest::newRow("YIELD") << QStringList{"YIELD"} << "ratios" << "dividend_yield" << "Div yield" << false;
    QTest::newRow("EVEBITDA") << QStringList{"EVEBITDA"} << "ratios" << "ev_ebitda" << "EV/EBITDA" << false;
    QTest::newRow("PB_as_key") << QStringList{"PB"} << "ratios" << "pb" << "P/B" << false;
    // For drivers and concepts the metric list shows the key itself, whereas a ratio shows a
    // label, such as "P/B" for pb.
    QTest::newRow("ROIC") << QStringList{"ROIC"} << "drivers" << "roic" << "roic" << true;
    QTest::newRow("EPS_ACTUAL") << QStringList{"EPS_ACTUAL"} << "concepts" << "eps_actual" << "eps_actual" << true;
    // An argument that matches nothing ends at the same choice as no argument at all: P/E from
    // ratios.
    QTest::newRow("unknown") << QStringList{"ZZZ"} << "ratios" << "pe_ttm" << "P/E (TTM)" << false;
}

void TestGfPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, source);
    QFETCH(QString, metric);
    QFETCH(QString, shown);
    QFETCH(bool, period);
    // Taken before the panel opens, because opening already sends the requests. The three paths
    // are summed so that a request on the wrong source's path would show up in the total as well.
    const int before = reads(fx_.server(), QStringLiteral("ratios")) + reads(fx_.server(), QStringLiteral("metrics/history")) +
                       reads(fx_.server(), QStringLiteral("fundamentals"));
    auto gf = open(args);
    // The checks up to the wait below run before the answers are in, so the argument must be fully
    // applied by the time open returns.
    QCOMPARE(gf->selected_source(), source);
    QCOMPARE(gf->selected_metric(), metric);
    QCOMPARE(find_named<QComboBox>(gf.get(), "metric_box")->currentText(), shown);
    // isVisibleTo asks whether the list would show if the panel did, so the result does not depend
    // on the window's own state.
    QCOMPARE(find_named<QComboBox>(gf.get(), "period_box")->isVisibleTo(gf.get()), period);
    QCOMPARE(find_named<QLabel>(gf.get(), "period_label")->isVisibleTo(gf.get()), period);
    // The period stays at annual even for ratios, where its list is hidden.
    QCOMPARE(gf->selected_period(), QStringLiteral("annual"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // Exactly one metric request, on the source's own path.
    const QString path = source == QLatin1String("ratios")    ? QStringLiteral("ratios")
                         : source == QLatin1String("drivers") ? QStringLiteral("metrics/history")
                                                              : QStringLiteral("fundamentals");
    // Polled, because the log comes from another process and can lag behind the answer the panel
    // already has.
    QTRY_COMPARE_WITH_TIMEOUT(reads(fx_.server(), QStringLiteral("ratios")) + reads(fx_.server(), QStringLiteral("metrics/history")) +
                                  reads(fx_.server(), QStringLiteral("fundamentals")),
                              before + 1, 5000);
    QVERIFY(reads(fx_.server(), path) > 0);
    // The panel reports its arguments as given, so even the unknown "ZZZ" comes back unchanged.
    QCOMPARE(gf->args(), args);
}

// The kind is the word expected in the status line. It differs from the period for ratios: the P/E
// row has the period annual, which is the untouched default, but the kind daily.
void TestGfPanel::metric_against_price_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("least");  // at least this many metric points
    QTest::newRow("daily P/E") << "PE" << "annual" << "daily" << 2000;
    QTest::newRow("annual roic") << "ROIC" << "annual" << "annual" << 10;
    // Four quarters to a year: the 10 points asked of the annual row become 40 here.
    QTest::newRow("quarterly roic") << "ROIC" << "quarterly" << "quarterly" << 40;
    QTest::newRow("quarterly revenue") << "REVENUE" << "quarterly" << "quarterly" << 40;
    QTest::newRow("annual eps") << "EPS_ACTUAL" << "annual" << "annual" << 10;
}

void TestGfPanel::metric_against_price()
{
    QFETCH(QString, argument);
    QFETCH(QString, period);
    QFETCH(QString, kind);
    QFETCH(int, least);
    auto gf = open({argument});
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // Setting a combo box to the text it already shows emits no change and starts no load, so the
    // check for cleared points below would fail. The rows with the default period therefore skip
    // this block.
    if (period != gf->selected_period()) {
        find_named<QComboBox>(gf.get(), "period_box")->setCurrentText(period);
        // Checked before the event loop runs again: the change itself must drop the old points.
        // Otherwise the next wait would pass at once on the annual data.
        QVERIFY(!loaded(*gf));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    }
    const QString key = gf->selected_metric();
    const int n = int(gf->metric_points()->size());
    QVERIFY2(n >= least, qPrintable(QString::number(n)));
    // With 40 quarterly points of roic this reads "roic · quarterly · 40 points". The count is
    // that of the metric points, not of the price days.
    QCOMPARE(gf->status_label()->text(), QStringLiteral("%1 · %2 · %3 points").arg(key, kind).arg(n));
    QVERIFY(!PanelFixture::error_coloured(gf->status_label()));
    QCOMPARE(find_named<QLabel>(gf.get(), "panelTitle")->text(), QStringLiteral("AAPL GF"));

    // The metric on the left in the third palette colour, markers for period data; the price
    // on the right in amber.
    DualAxisChart* chart = find_named<DualAxisChart>(gf.get(), "chart");
    QCOMPARE(int(chart->left_lines().size()), 1);
    QCOMPARE(chart->left_lines().front()->pen().color(), QColor(SERIES_COLORS.at(2)));
    // Period data is sparse and gets markers; the daily line is drawn without them.
    QCOMPARE(chart->left_lines().front()->has_symbols(), kind != QLatin1String("daily"));
    // The line must hold one x value per metric point, so nothing is thinned out or dropped on the
    // way to the chart.
    QCOMPARE(int(chart->left_lines().front()->xs().size()), n);
    QCOMPARE(chart->right_item_count(), 1);
    QCOMPARE(chart->right_items().front()->pen().color(), QColor(AMBER));
    // Period points are sorted by their period end.
    for (int i = 1; i < n; ++i) QVERIFY(gf->metric_points()->at(std::size_t(i - 1)).first < gf->metric_points()->at(std::size_t(i)).first);
}

void TestGfPanel::controls_load_once()
{
    auto gf = open();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // The generation goes up by one with each load and does so inside the setter, so it can be
    // compared right after a change without waiting for an answer.
    const int generation = gf->generation();
    const int eod = reads(fx_.server(), QStringLiteral("eod"));
    const int statements = reads(fx_.server(), QStringLiteral("fundamentals"));

    // Choosing concepts selects revenue, shows the period list and loads once.
    find_named<QComboBox>(gf.get(), "source_box")->setCurrentText(QStringLiteral("concepts"));
    // A new source also brings a new metric list and shows the period list. Changes made while the
    // panel refills its own controls must not start loads of their own, or the step would be
    // larger than one.
    QCOMPARE(gf->generation(), generation + 1);
    QCOMPARE(gf->selected_metric(), QStringLiteral("revenue"));
    QVERIFY(find_named<QComboBox>(gf.get(), "period_box")->isVisibleTo(gf.get()));
    QCOMPARE(find_named<QComboBox>(gf.get(), "metric_box")->count(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(reads(fx_.server(), QStringLiteral("fundamentals")), statements + 1, 5000);
    // A change of source asks for the price again too, so one load is one request on each of the
    // two paths.
    QTRY_COMPARE_WITH_TIMEOUT(reads(fx_.server(), QStringLiteral("eod")), eod + 1, 5000);
    QVERIFY(gf->status_label()->text().startsWith(QStringLiteral("revenue · annual · ")));

    // A metric and a period are a load each; back to ratios hides the period list.
    find_named<QComboBox>(gf.get(), "metric_box")->setCurrentIndex(find_named<QComboBox>(gf.get(), "metric_box")->findData(QStringLiteral("net_income")));
    QCOMPARE(gf->generation(), generation + 2);
    find_named<QComboBox>(gf.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    QCOMPARE(gf->generation(), generation + 3);
    // The period was changed without waiting for the annual net_income answer. The status text is
    // checked along with the points so that only the quarterly load can end this wait.
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf) && gf->status_label()->text().startsWith(QStringLiteral("net_income · quarterly")), 15000);
    find_named<QComboBox>(gf.get(), "source_box")->setCurrentText(QStringLiteral("ratios"));
    QCOMPARE(gf->generation(), generation + 4);
    QVERIFY(!find_named<QComboBox>(gf.get(), "period_box")->isVisibleTo(gf.get()));
    // Returning to ratios selects pe_ttm, as the panel does when it opens, since net_income is no
    // ratio.
    QCOMPARE(gf->selected_metric(), QStringLiteral("pe_ttm"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf) && gf->status_label()->text().startsWith(QStringLiteral("pe_ttm · daily")), 15000);
    QVERIFY(gf->args().isEmpty());  // choices are not written into the arguments
}

void TestGfPanel::rapid_changes_draw_the_last_choice()
{
    auto gf = open();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // Every status line shown while the changes run.
    QStringList seen;
    // The timer fires only while the event loop runs, which here means during the waits below. It
    // is declared after gf and seen, so it is destroyed first and its lambda never touches a dead
    // panel or list.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { seen << gf->status_label()->text(); });
    watch.start(5);
    // A count of 1 lets the fault hit a single ratios request, the next one to arrive. stall(1500)
    // followed by two quick changes thus delays the first and leaves the second alone.
    const auto stall = [&](int ms) {
        const QByteArray body =
            R"({"path": "/v1/securities/<arg>/ratios", "kind": "stall", "count": 1, "stall_ms": )" + QByteArray::number(ms) + "}";
        QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), body).status, 201);
    };
    // P/B's answer is held back 1.5 s; EV/EBIT after it answers at once.
    stall(1500);
    find_named<QComboBox>(gf.get(), "metric_box")->setCurrentIndex(find_named<QComboBox>(gf.get(), "metric_box")->findData(QStringLiteral("pb")));
    find_named<QComboBox>(gf.get(), "metric_box")->setCurrentIndex(find_named<QComboBox>(gf.get(), "metric_box")->findData(QStringLiteral("ev_ebit")));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf) && gf->status_label()->text().startsWith(QStringLiteral("ev_ebit · daily")), 15000);
    // A later change that itself takes longer: by its arrival the P/B answer has come back.
    stall(1700);
    // This request starts after the P/B one and takes at least 1.7 s against its 1.5 s. When the
    // P/S line appears, the late P/B answer has had its chance to overwrite the panel.
    find_named<QComboBox>(gf.get(), "metric_box")->setCurrentIndex(find_named<QComboBox>(gf.get(), "metric_box")->findData(QStringLiteral("ps_ttm")));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf) && gf->status_label()->text().startsWith(QStringLiteral("ps_ttm · daily")), 15000);
    watch.stop();
    // The status begins with the metric key and a blank, so "pb " matches P/B's line and no other
    // key that starts with the same letters.
    for (const QString& s : seen) QVERIFY2(!s.startsWith(QStringLiteral("pb ")), qPrintable(s));
    QCOMPARE(gf->selected_metric(), QStringLiteral("ps_ttm"));
    QVERIFY(fx_.clear_faults());
}

void TestGfPanel::missing_values_and_symbol()
{
    // Without a symbol the message is there as soon as open returns; there is no answer to wait
    // for.
    auto bare = fx_.open<GfPanel>(QString(), {});
    QCOMPARE(bare->status_label()->text(), QStringLiteral("GF needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(bare->status_label()));

    // A ratio whose values never read: the price still draws.
    auto gf = open();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // The path is built from the panel's own security id, so the fault hits the ratios of this
    // security and leaves its price request alone. The id can be read because the first load has
    // finished.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/") + QString::number(*gf->security()->id()) + QStringLiteral("/ratios"),
                      QStringLiteral("wrong_types")));
    gf->reload();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    QCOMPARE(gf->status_label()->text(), QStringLiteral("insufficient data for pe_ttm"));
    QVERIFY(PanelFixture::error_coloured(gf->status_label()));
    // The metric line from the first load must be gone, not left standing beside the new price
    // line.
    QCOMPARE(find_named<DualAxisChart>(gf.get(), "chart")->left_lines().size(), std::size_t(0));
    QCOMPARE(find_named<DualAxisChart>(gf.get(), "chart")->right_item_count(), 1);
    QVERIFY(fx_.clear_faults());
}

void TestGfPanel::export_columns()
{
    auto gf = open({QStringLiteral("ROIC")});
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*gf), 15000);
    // The text after the last line break is empty; SkipEmptyParts drops it so that it is not
    // counted as a row.
    const QStringList rows = gf->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.front(), QStringLiteral("date,roic,price"));
    // Rows are the union of the dates: the price's days and the period ends.
    QVERIFY(rows.size() - 1 >= qsizetype(gf->price_points()->size()));
    int with_roic = 0;
    for (const QString& r : rows.mid(1))
        if (!r.section(QLatin1Char(','), 1, 1).isEmpty()) ++with_roic;
    // Each metric point must land in exactly one row, with the cell left empty on the other dates.
    QCOMPARE(with_roic, int(gf->metric_points()->size()));
}

// The status holds only the start of the expected text, because messages such as "timeout on" go
// on with more detail. The part before the first colon names the failed request: price, or the
// metric's key.
void TestGfPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("price_lines");  // what the chart shows afterwards
    QTest::newRow("price 500") << QByteArray("/v1/securities/<arg>/eod") << QByteArray("500") << "price: 500: injected fault" << 1;
    QTest::newRow("price stall") << QByteArray("/v1/securities/<arg>/eod") << QByteArray("stall") << "price: network: timeout on" << 1;
    QTest::newRow("ratios 500") << QByteArray("/v1/securities/<arg>/ratios") << QByteArray("500") << "pe_ttm: 500: injected fault" << 1;
    QTest::newRow("ratios truncated") << QByteArray("/v1/securities/<arg>/ratios") << QByteArray("truncate")
                                      << "pe_ttm: network: invalid JSON from" << 1;
    // The price answer is refused whole (its bars carry no dates); the chart keeps what it showed.
    QTest::newRow("everything wrong types") << QByteArray("/v1/securities/<arg>/<arg>") << QByteArray("wrong_types")
                                            << "price: malformed price history: a bar without a date" << 1;
}

void TestGfPanel::server_faults()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    QFETCH(int, price_lines);
    // A client of its own keeps the short timeouts away from the fixture's other panels. It is
    // declared before the panel, which is built on it, and so outlives it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    // The timeouts are cut so that the stall row fails well within the 15 s wait.
    api.set_timeouts_for_testing(3.0, 1.0);
    GfPanel gf(api);
    gf.resize(1200, 700);
    gf.show();
    gf.set_context(*fx_.security(QStringLiteral("AAPL")));
    // The first load must be complete and its price line drawn, or the later check that the chart
    // keeps its line would have nothing to compare with.
    QTRY_VERIFY_WITH_TIMEOUT(loaded(gf) && find_named<DualAxisChart>(&gf, "chart")->right_item_count() == 1, 15000);

    // The pieces join to a body such as {"path": "/v1/securities/<arg>/eod", "kind": "500"}. It
    // carries no count, so the fault is lifted by clear_faults below before the panel is asked to
    // recover.
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"),
                               R"({"path": ")" + path + R"(", "kind": ")" + kind + R"("})")
                 .status,
             201);
    gf.reload();
    QTRY_VERIFY_WITH_TIMEOUT(gf.status_label()->text().startsWith(status), 15000);
    QVERIFY(PanelFixture::error_coloured(gf.status_label()));
    QCOMPARE(find_named<DualAxisChart>(&gf, "chart")->right_item_count(), price_lines);  // a failed load keeps what it showed
    for (QWidget* w : std::initializer_list<QWidget*>{find_named<QComboBox>(&gf, "source_box"), find_named<QComboBox>(&gf, "metric_box")}) QVERIFY(w->isEnabled());

    QVERIFY(fx_.clear_faults());
    gf.reload();
    // One reload is enough to recover: the choice is still pe_ttm, and the error text and its
    // colour are both gone.
    QTRY_VERIFY_WITH_TIMEOUT(gf.status_label()->text().startsWith(QStringLiteral("pe_ttm · daily · ")), 15000);
    QVERIFY(!PanelFixture::error_coloured(gf.status_label()));
}

void TestGfPanel::grabs()
{
    auto gf = open();
    QVERIFY(fx_.wait_painted(*gf, [&] { return loaded(*gf) && find_named<DualAxisChart>(gf.get(), "chart")->right_item_count() == 1; }));
    QVERIFY(fx_.grab_to_artifact(*gf, QStringLiteral("gf_aapl")));
    auto quarterly = open({QStringLiteral("ROIC")});
    find_named<QComboBox>(quarterly.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    // The period change has already dropped the annual points, so this waits for the quarterly
    // line and the picture cannot show the old one.
    QVERIFY(fx_.wait_painted(*quarterly, [&] { return loaded(*quarterly) && !find_named<DualAxisChart>(quarterly.get(), "chart")->left_lines().empty(); }));
    QVERIFY(fx_.grab_to_artifact(*quarterly, QStringLiteral("gf_aapl_roic")));
}

// The class is declared in this source file, so its moc output has to be included here as well,
// after the class.
QTEST_MAIN(TestGfPanel)
#include "test_gf_panel.moc"
