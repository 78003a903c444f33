// FWCV against the stand-in: the country and gap from the arguments, the zero curve and the
// forwards on the log-tenor axis, the refusal of a single-tenor curve as the server words it,
// and the error paths with the stand-in's faults.
#include <QtTest>

#include <QComboBox>

#include <set>

#include "functions/curve_panel_harness.h"
#include "support/client/chart_ticks.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "support/fault_rows.h"
#include "functions/macro/fwcv_panel.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"

#include <cmath>

using namespace functions::macro;

// Opens FwcvPanel through the shared curve harness and follows a country and a gap from the
// arguments to the two combos, the status and the chart. A good load draws exactly two series, the
// zero curve first and the forwards second, so a series count of 2 is the usual sign that it has
// finished. A refused or failed load puts an error in the status and empties the chart. Loads are
// asynchronous, so the tests poll for the result with a timeout. The reader of the server's answer
// is tested separately on literal JSON.
class TestFwcvPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void reader_keeps_readable_points();
    void arguments_data();
    void arguments();
    void draws_zeros_and_forwards();
    void single_tenor_curve_is_refused();
    void faults_data();
    void faults();

private:
    CurvePanelHarness harness_;
};

void TestFwcvPanel::reader_keeps_readable_points()
{
    // One point of each list is kept. The rate "4.1" is accepted although it is text; the tenor
    // "x", the infinite rate, the start at month 0 and the entry that is no object are dropped one
    // by one without losing the rest.
    const CurveForwards f = read_curve_forwards(nlohmann::ordered_json::parse(R"({"date":"2025-03-14",
        "method":"par_bootstrap_approx","compounding":"annual",
        "spot":[{"tenor_months":3,"rate":"4.1"},{"tenor_months":"x","rate":4},{"tenor_months":12,"rate":"inf"}],
        "forwards":[{"start_months":18,"rate":4.5},{"start_months":0,"rate":4.5},"junk"]})"));
    QCOMPARE(f.spot, (std::vector<std::pair<int, double>>{{3, 4.1}}));
    QCOMPARE(f.forwards, (std::vector<std::pair<int, double>>{{18, 4.5}}));
    // An answer that is not an object gives empty lists and does not throw.
    QCOMPARE(read_curve_forwards(nlohmann::ordered_json::parse("[1]")).spot.size(), std::size_t(0));
}

void TestFwcvPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("gap");
    // Only a fragment of the status, as the full text also holds the curve's date.
    QTest::addColumn<QString>("status");
    QTest::newRow("none: US and 1Y") << QStringList{} << "US" << "1Y" << "par_bootstrap_approx · semi-annual compounding";
    QTest::newRow("country and gap") << QStringList{"US-HQM", "2Y"} << "US-HQM" << "2Y" << "spot_curve_as_stored";
    QTest::newRow("lower-case gap") << QStringList{"no", "6m"} << "NO" << "6M" << "annual compounding";
    // 7Y is not an offered gap and is passed over, and the search goes on to 3M.
    QTest::newRow("other words ignored") << QStringList{"SE", "7Y", "3M"} << "SE" << "3M" << "annual compounding";
    // The first argument is taken as the country whatever it looks like, so the gap keeps its
    // default and the server answers 404.
    QTest::newRow("a gap first is a country") << QStringList{"2Y"} << "2Y" << "1Y" << "404: no curve stored for 2Y";
    // The refused code never reaches the country box, which stays at US while the status names the
    // code.
    QTest::newRow("path steps refused") << QStringList{".."} << "US" << "1Y" << "..: not a curve country code";
}

void TestFwcvPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, gap);
    QFETCH(QString, status);
    auto fwcv = harness_.open<FwcvPanel>(args);
    QTRY_VERIFY_WITH_TIMEOUT(fwcv->status_label()->text().contains(status), 15000);
    QCOMPARE(find_named<QComboBox>(*fwcv, "country_box")->currentText(), country);
    QCOMPARE(find_named<QComboBox>(*fwcv, "gap_box")->currentText(), gap);
    QCOMPARE(fwcv->display_title(), QStringLiteral("FWCV %1").arg(country));
    // In the rows above, the two expected texts with a colon are the errors, so the colon also
    // tells whether the error colour is due.
    QCOMPARE(CurvePanelHarness::is_error(fwcv->status_label()), status.contains(QLatin1Char(':')));
}

// The tenors in months of a series drawn on the log-tenor axis.
static std::vector<int> drawn_months(const plot::Curve& curve)
{
    std::vector<int> months;
    // The axis holds the natural logarithm of the months: 96 is drawn at about 4.564. Rounding is
    // needed because exp() may return slightly less than 96, which a plain cast would cut to 95.
    for (double x : curve.xs()) months.push_back(int(std::lround(std::exp(x))));
    return months;
}

void TestFwcvPanel::draws_zeros_and_forwards()
{
    auto fwcv = harness_.open<FwcvPanel>({QStringLiteral("US"), QStringLiteral("2Y")});
    auto& chart = *find_named<MultiLineChart>(*fwcv, "chart");
    QTRY_VERIFY_WITH_TIMEOUT(chart.series_count() == 2, 15000);
    const plot::Curve& zeros = *chart.series_curves().at(0);
    const plot::Curve& forwards = *chart.series_curves().at(1);
    const QStringList legend = chart.plot()->legend()->names();
    QCOMPARE(legend.size(), 2);
    QVERIFY(legend.at(0).startsWith(QStringLiteral("zero ")));
    QCOMPARE(legend.at(1), QStringLiteral("2Y fwd"));
    // Skips the five characters of "zero ", leaving the curve's date, which the status has to
    // repeat.
    const QString date = legend.at(0).mid(5);
    QCOMPARE(fwcv->status_label()->text(),
             QStringLiteral("curve %1 · par_bootstrap_approx · semi-annual compounding").arg(date));
    const std::size_t tenors = zeros.size();
    QCOMPARE(tenors, std::size_t(13));
    // Forwards of a two-year gap start at most two years before the longest tenor, and on
    // the gap's own steps between the stored tenors (96 months), never on a 12-month one (108).
    const std::vector<int> months = drawn_months(forwards);
    const std::set<int> starts(months.begin(), months.end());
    // The set is sorted, so its last element is the latest start. With a gap of 24 months and a
    // longest tenor of 360 it can be 336 at most.
    QVERIFY(!starts.empty() && *starts.rbegin() + 24 <= 360);
    QVERIFY(starts.count(96) && !starts.count(108));
    const auto ticks = bottom_ticks(chart);
    QCOMPARE(ticks.back().second, QStringLiteral("30Y"));
    QCOMPARE(ticks.size(), std::size_t(13));  // starts get no ticks of their own
    // Even with both curves drawn, the panel offers no content for export.
    QVERIFY(!fwcv->export_content());
    // A change of the gap reloads.
    find_named<QComboBox>(*fwcv, "gap_box")->setCurrentText(QStringLiteral("3M"));
    // The count of 2 may still belong to the old drawing, so the wait also needs more than 33
    // forwards. The curve is looked up again because the reload may have replaced the one referred
    // to above.
    QTRY_VERIFY_WITH_TIMEOUT(chart.series_count() == 2 && chart.series_curves().at(1)->size() > tenors + 20, 15000);
}

void TestFwcvPanel::single_tenor_curve_is_refused()
{
    auto fwcv = harness_.open<FwcvPanel>({QStringLiteral("US")});
    // The US curve has to be drawn first, so that the empty chart at the end shows the refusal
    // removed it.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<MultiLineChart>(*fwcv, "chart")->series_count() == 2, 15000);
    find_named<QComboBox>(*fwcv, "country_box")->setCurrentText(QStringLiteral("KR"));
    QTRY_VERIFY_WITH_TIMEOUT(fwcv->status_label()->text().startsWith(QStringLiteral("404: ")), 15000);
    QCOMPARE(fwcv->status_label()->text(), QStringLiteral("404: KR stores a single tenor: no zero curve can be bootstrapped"));
    QVERIFY(CurvePanelHarness::is_error(fwcv->status_label()));
    QCOMPARE(find_named<MultiLineChart>(*fwcv, "chart")->series_count(), 0);
}

void TestFwcvPanel::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // Here the path is an option and not a column; the rows carry only the kind and the expected
    // status.
    add_fault_rows("", {.wrong_types = "no curve points in payload", .path = "/v1/curves/US/forwards"});
}

void TestFwcvPanel::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto fwcv = harness_.open<FwcvPanel>({QStringLiteral("US")});
    // The fault comes after a good load, so the test also shows that a failed reload does not
    // leave the old curves standing.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<MultiLineChart>(*fwcv, "chart")->series_count() == 2, 15000);
    // The country is written as a placeholder in this path, unlike the concrete path given for the
    // rows.
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/<arg>/forwards"), kind));
    fwcv->reload();
    // The whole status must match, so no date or method of the earlier curve may remain in it.
    QTRY_COMPARE_WITH_TIMEOUT(fwcv->status_label()->text(), status, 15000);
    QVERIFY(CurvePanelHarness::is_error(fwcv->status_label()));
    QCOMPARE(find_named<MultiLineChart>(*fwcv, "chart")->series_count(), 0);
    QVERIFY(find_named<QComboBox>(*fwcv, "country_box")->isEnabled() && find_named<QComboBox>(*fwcv, "gap_box")->isEnabled());
    // Cleared inside the test, as this class has no cleanup() that would do it.
    QVERIFY(harness_.clear_faults());
    // Recovery starts from a control this time: changing the gap loads again without a call to
    // reload().
    find_named<QComboBox>(*fwcv, "gap_box")->setCurrentText(QStringLiteral("6M"));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<MultiLineChart>(*fwcv, "chart")->series_count() == 2 && !CurvePanelHarness::is_error(fwcv->status_label()), 15000);
}

QTEST_MAIN(TestFwcvPanel)
#include "test_fwcv_panel.moc"
