// SI: the latest line, the plotted points and the status on answers handed to it (a fraction
// plotted as stored while the line prints a percentage, gaps for missing fields and dates);
// then against the stand-in: AAPL's history re-plotted per series without a request, an Oslo
// listing without short fields, no security, and every fault.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include "functions/company/own_panel.h"
#include "functions/company/si_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// One stored snapshot. "short_pct_float" may be a number, a numeric string or null. "pct_insiders"
// stays null unless given, and no caller gives it, which is what lets history() plot a series that
// has no values.
Json snapshot(const char* asof, Json short_pct, Json insiders = nullptr)
{
    return {{"asof", asof}, {"short_pct_float", short_pct}, {"shares_short", 1.5e7}, {"pct_insiders", insiders}};
}

}  // namespace

class TestSiPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void history_data();
    void history();
    void latest_line();
    void aapl_replots_without_a_request();
    void oslo_and_no_security();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The rows separate two counts: how many snapshots were stored, which the status tells, and how
// many of them can be plotted. In the last row "0.15" is read from a string, the null field and
// the unreadable date are left out, and so 3 snapshots give 1 point.
void TestSiPanel::history_data()
{
    QTest::addColumn<Json>("history");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("status");
    QTest::newRow("none") << Json(nullptr) << 0 << OWN_NO_DATA;
    QTest::newRow("one snapshot") << Json::array({snapshot("2026-12-14", 0.152)}) << 1
                                  << "history accrues from the Stage 5 deploy";
    QTest::newRow("three, one without the field, one without a date")
        << Json::array({snapshot("2026-11-30", "0.15"), snapshot("2026-12-07", nullptr), snapshot("not a day", 0.2)}) << 1
        << "3 snapshots";
}

// Runs once for each row of history_data, with a fresh panel each time.
void TestSiPanel::history()
{
    QFETCH(Json, history);
    QFETCH(int, points);
    QFETCH(QString, status);
    auto p = detached_panel<SiPanel>(fx_, QStringLiteral("AAPL:US"));
    // "latest" is an empty object here, which leaves the latest line blank. Once it holds a field,
    // even a null one, the line is written with dashes, as latest_line shows.
    p->accept({{"asof", "2026-12-14"}, {"latest", Json::object()}, {"history", history}});
    auto* chart = find_named<MultiLineChart>(*p, "chart");
    // The chart has no series at all when nothing can be plotted, not a series without points.
    QCOMPARE(chart->series_count(), points > 0 ? 1 : 0);
    // si_points is called directly to count the points behind the chart. A null history is
    // replaced by an empty array for it, and "first" holds the x values.
    QCOMPARE(int(si_points(history.is_array() ? history : Json::array(), "short_pct_float").first.size()), points);
    QCOMPARE(p->status_label()->text(), status);
    // Little or no history is a normal state of the data, so no row may colour the status as an
    // error.
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(find_named<QLabel>(*p, "latest_line")->text(), QString());
    // A field null in every snapshot leaves the chart empty.
    find_named<QComboBox>(*p, "series_box")->setCurrentText(QStringLiteral("% insiders"));
    QCOMPARE(chart->series_count(), 0);
}

// Compares the two readings of one figure: 0.152 prints as 15.2% on the line but stays 0.152 in
// the plotted values.
void TestSiPanel::latest_line()
{
    auto p = detached_panel<SiPanel>(fx_, QStringLiteral("AAPL:US"));
    // The second date carries a time and still has to count as a day, or only one of the two
    // values would come back below.
    const Json history = Json::array({snapshot("2026-12-07", 0.15), snapshot("2026-12-14T00:00:00Z", 0.152)});
    // The share count is a string and must still be shortened, from 176583406 to 176.58M. The
    // ratio 2.43 is rounded to 2.4x.
    p->accept({{"asof", "2026-12-14"},
               {"latest", {{"shares_short", "176583406"}, {"short_ratio", 2.43}, {"short_pct_float", 0.152}}},
               {"history", history}});
    QCOMPARE(find_named<QLabel>(*p, "latest_line")->text(),
             QStringLiteral("short 176.58M \u00b7 ratio 2.4x \u00b7 15.2% of float \u00b7 asof 2026-12-14"));
    // The fraction is plotted as stored.
    const auto [xs, ys] = si_points(history, si_field(QStringLiteral("short % float")));
    // Exact comparison works because the values are passed on without any scaling.
    QCOMPARE(ys, (std::vector<double>{0.15, 0.152}));
    // Plotted as percentages the top would be near 15.2. A chart without extents falls back to
    // 1.0, so it fails this check too instead of slipping through.
    QVERIFY(find_named<MultiLineChart>(*p, "chart")->data_extents().y_max.value_or(1.0) <= 0.2);
    // This answer has no date, no history and no value that can be shown. Each part of the line
    // becomes a dash, and the units "x" and "%" go with the numbers.
    p->accept({{"latest", {{"short_ratio", nullptr}}}});
    QCOMPARE(find_named<QLabel>(*p, "latest_line")->text(),
             QStringLiteral("short \u2014 \u00b7 ratio \u2014 \u00b7 \u2014 of float \u00b7 asof \u2014"));
}

// Counts the ownership requests the server has answered before and after going through each
// series. Equal counts show that the plots came from the history already loaded.
void TestSiPanel::aapl_replots_without_a_request()
{
    auto p = fx_.open<SiPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    auto* chart = find_named<MultiLineChart>(*p, "chart");
    // The first load must be plotted before the count is taken, or its own request could land in
    // between and look like one caused by the combo.
    QVERIFY(fx_.wait_painted(*p, [&] { return chart->series_count() == 1; }));
    QVERIFY2(p->status_label()->text().endsWith(QStringLiteral(" snapshots")), qPrintable(p->status_label()->text()));
    QVERIFY(find_named<QLabel>(*p, "latest_line")->text().startsWith(QStringLiteral("short ")));
    QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), QStringLiteral("AAPL SI"));
    const QString path = QStringLiteral("/v1/securities/%1/ownership").arg(*p->security()->id());
    const int before = fx_.server().answered("GET", path);
    for (const QString& series : si_series()) {
        find_named<QComboBox>(*p, "series_box")->setCurrentText(series);
        // Checked straight after the change with no waiting, so the plot has to be renewed within
        // the combo's signal.
        QCOMPARE(chart->series_count(), 1);
    }
    // Gives the event loop time to send and answer a request that a series change might have
    // started. Without it the count could be read too early.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", path), before);
}

// Missing short fields are a plain gap and not an error: the status keeps its normal colour, and
// another series of the same history still plots.
void TestSiPanel::oslo_and_no_security()
{
    auto p = fx_.open<SiPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // The expected date is the Monday of the server's current week. dayOfWeek() is 1 for Monday,
    // so on a Wednesday, 3, two days are taken off. The server's own date is used so that the test
    // agrees with the data it serves.
    QCOMPARE(find_named<QLabel>(*p, "latest_line")->text(), QStringLiteral("short \u2014 \u00b7 ratio \u2014 \u00b7 \u2014 of float \u00b7 asof ") +
                                                               QString::fromStdString(fx_.server().today().addDays(-(fx_.server().today().dayOfWeek() - 1)).toString(Qt::ISODate).toStdString()));
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 0);  // no short fields outside the US
    find_named<QComboBox>(*p, "series_box")->setCurrentText(QStringLiteral("% institutions"));
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 1);

    // A panel without a security reports that as an error. Exporting from it must not fail
    // silently, so the status then says there is nothing to export.
    SiPanel none(fx_.api());
    none.set_context(std::nullopt);
    QCOMPARE(none.status_label()->text(), QStringLiteral("SI needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(none.status_label()));
    none.export_csv();
    QCOMPARE(none.status_label()->text(), QStringLiteral("nothing to export"));
}

// Each row names a fault and the beginning of the status it leads to.
void TestSiPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/securities/"});
}

// A failed reload must not cost the user what was already loaded, so the line and the history are
// compared with their state before the fault.
void TestSiPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<SiPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    auto* chart = find_named<MultiLineChart>(*p, "chart");
    QVERIFY(fx_.wait_painted(*p, [&] { return chart->series_count() == 1; }));
    // Kept from the good load to show that the failure leaves the line as it was.
    const QString line = find_named<QLabel>(*p, "latest_line")->text();
    // Set only after the first load has landed, so it is the reload that fails. The path needs the
    // id of the loaded security.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/ownership").arg(*p->security()->id()), kind));
    find_named<QPushButton>(*p, "reload_button")->click();
    // Waits for the expected beginning and, if the time runs out, prints the text that was there
    // instead.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(find_named<QLabel>(*p, "latest_line")->text(), line);
    // The stored history still re-plots.
    find_named<QComboBox>(*p, "series_box")->setCurrentText(QStringLiteral("short ratio"));
    QCOMPARE(chart->series_count(), 1);
    // With the fault gone the same button must bring back the normal status, which ends in the
    // number of snapshots.
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "reload_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().endsWith(QStringLiteral(" snapshots")), 15000);
}

QTEST_MAIN(TestSiPanel)
#include "test_si_panel.moc"
