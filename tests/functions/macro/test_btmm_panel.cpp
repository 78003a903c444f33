// BTMM against the stand-in: the country from the arguments and the requests it makes, the
// strip, the short curve up to two years, the next decision and the five-year chart, the
// countries without a curve or an overnight benchmark, and the error paths with the
// stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>

#include "functions/curve_panel_harness.h"
#include "core/app_clock.h"
#include "functions/macro/btmm_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Every piece in: the strip, the curve line, the decision line and the chart.
bool complete(const BtmmPanel& p, int series)
{
    // Each find must succeed, since the results are used without a null check. The status has to
    // equal "2 series plotted" exactly for `series` 2, so a load with an error in front of the
    // count is not complete. The curve line need only hold some text, so a curve that failed or
    // does not exist still passes.
    return !find_named<QLabel>(p, "strip")->text().isEmpty() && !find_named<QLabel>(p, "curve_line")->text().isEmpty() &&
           !find_named<QLabel>(p, "meeting_line")->text().isEmpty() &&
           find_named<MultiLineChart>(p, "chart")->series_count() == series &&
           p.status_label()->text() == QStringLiteral("%1 series plotted").arg(series);
}

// Forecast and previous go in as printed text, "4.00%", and an empty string stands for a figure
// that is not there. The timestamp carries no zone; the line built from it says UTC.
EconomicEvent meeting(const QString& ts, const QString& forecast, const QString& previous)
{
    EconomicEvent e;
    e.ts = ts;
    e.event = QStringLiteral("Norges Bank Interest Rate Decision");
    e.forecast = forecast;
    e.previous = previous;
    return e;
}

}  // namespace

class TestBtmmPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void lines();
    void arguments_data();
    void arguments();
    void faults_data();
    void faults();

private:
    CurvePanelHarness harness_;
};

// One curve, then one list of meetings, then one set of latest rows goes through its builder, and
// the text is searched for pieces of the markup. Searching for ">6m<" with the tag edges keeps 6m
// from matching inside 36m.
void TestBtmmPanel::lines()
{
    CurveSnapshot curve;
    curve.date = QStringLiteral("2026-12-24");
    // Each rate encodes its tenor: 24 months gives 4.0 + 0.24 = 4.24, the figure looked for below.
    // 36 and 120 lie past the 24-month limit and must not be shown.
    for (int t : {3, 6, 12, 24, 36, 120}) curve.points.append({t, 4.0 + t / 100.0});
    // One month is inside the limit, so only the missing rate can keep this point out of the text.
    curve.points.append({1, std::nullopt});  // no rate that day
    QString text = btmm_short_curve(curve);
    // The four counts are added up, so 3m, 6m, 12m and 24m are expected to give one match each.
    QCOMPARE(text.count(QStringLiteral(">%1m<").arg(3)) + text.count(QStringLiteral(">6m<")) +
                 text.count(QStringLiteral(">12m<")) + text.count(QStringLiteral(">24m<")),
             4);
    QVERIFY(!text.contains(QStringLiteral(">36m<")) && !text.contains(QStringLiteral(">1m<")));
    QVERIFY(text.contains(QStringLiteral("short curve (2026-12-24):")));
    QVERIFY(text.contains(QStringLiteral(">4.24<")));
    // The curve still has a date and a rated point, but none within 24 months, which must give the
    // fallback text and not an empty line.
    curve.points = {{36, 4.1}};
    QVERIFY(btmm_short_curve(curve).contains(QStringLiteral("no tenors ≤ 24m stored")));

    // Only the first of the two meetings may be printed. They are handed over in date order, so
    // this does not tell whether the builder takes the first or the soonest.
    text = btmm_meeting({meeting("2027-01-21T09:00:00", "4.00%", "4.25%"), meeting("2027-03-18T09:00:00", "", "")});
    QVERIFY(text.contains(QStringLiteral("Norges Bank Interest Rate Decision — 2027-01-21 09:00 UTC")));
    QVERIFY(text.contains(QStringLiteral("fcst 4.00%")) && text.contains(QStringLiteral("prev 4.25%")));
    QVERIFY(!text.contains(QStringLiteral("2027-03-18")));
    // Empty figures must drop their "fcst" and "prev" labels too, not leave a label with nothing
    // behind it.
    text = btmm_meeting({meeting("2027-03-18T09:00:00", "", "")});
    QVERIFY(!text.contains(QStringLiteral("fcst")) && !text.contains(QStringLiteral("prev")));
    QVERIFY(btmm_meeting({}).contains(QStringLiteral("none scheduled in the next 6 months")));

    // A stale print in red; a key without a row prints the key and "—"; server text is escaped.
    QHash<QString, ::macro::MacroLatestRow> rows;
    ::macro::MacroLatestRow policy;
    // Only the policy rate gets a row. NO.NOWA, the other key on the Norwegian board, has none, so
    // one strip covers both the filled and the missing case.
    policy.key = QStringLiteral("NO.POLICY_RATE");
    policy.title = QStringLiteral("<b>Norges</b>");
    policy.value = 4.0;
    policy.date = QStringLiteral("2026-12-18");
    policy.stale = true;
    rows.insert(policy.key, policy);
    text = btmm_strip(*btmm_board("NO"), rows);
    QVERIFY(text.contains(QStringLiteral("color:%1;\">4.00%<").arg(DOWN_RED)));
    QVERIFY(text.contains(QStringLiteral("&lt;b&gt;Norges&lt;/b&gt;")));
    QVERIFY(text.contains(QStringLiteral(">NO.NOWA<")) && text.contains(QStringLiteral(">—<")));
    // The message comes from the Canadian board having no overnight key. A key that merely lacks a
    // row prints as itself with a dash, as NO.NOWA did above.
    QVERIFY(btmm_strip(*btmm_board("CA"), {}).contains(QStringLiteral("no cataloged benchmark")));
}

void TestBtmmPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("curve");
    // The paths are compared as text, so the dates must be counted from the same clock and in the
    // same way as the panel's: 1830 days back for the histories, 183 days ahead for the calendar.
    const QDate today = app_clock::now_utc().date();
    const QString from = today.addDays(-1830).toString(Qt::ISODate);
    // The three-argument arg() fills all places in one pass, so the "%1" put in for %2 survives as
    // the place for the country. calendar.arg("UK") then gives "country=UK" with both dates
    // already set.
    const QString calendar = QStringLiteral("/v1/events/economic?country=%2&q=interest rate decision&from=%1&to=%3")
                                 .arg(today.toString(Qt::ISODate), QStringLiteral("%1"), today.addDays(183).toString(Qt::ISODate));
    const auto history = [&](const char* key) {
        return QStringLiteral("/v1/macro/series/%1/observations?from=%2").arg(QString::fromLatin1(key), from);
    };
    QTest::newRow("BTMM no") << QStringList{"no"} << "NO" << "BTMM"
                             << QStringList{"/v1/macro/latest?keys=NO.POLICY_RATE,NO.NOWA", history("NO.POLICY_RATE"),
                                            history("NO.NOWA"), "/v1/curves/NO?", calendar.arg("NO")}
                             << 2 << "short curve (";
    // The calendar knows this country as UK while the series keys say GB. Without a curve to ask
    // for, no curve request may appear in the list.
    QTest::newRow("BTMM GB: no curve") << QStringList{"GB"} << "GB" << "BTMM"
                                       << QStringList{"/v1/macro/latest?keys=GB.POLICY_RATE,GB.SONIA",
                                                      history("GB.POLICY_RATE"), history("GB.SONIA"), calendar.arg("UK")}
                                       << 2 << "no ingested sovereign curve for GB";
    QTest::newRow("BTMM CA: no benchmark") << QStringList{"CA"} << "CA" << "BTMM"
                                           << QStringList{"/v1/macro/latest?keys=CA.POLICY_RATE",
                                                          history("CA.POLICY_RATE"), "/v1/curves/CA?", calendar.arg("CA")}
                                           << 1 << "short curve (";
    // An unknown country leaves the panel on US, but the title keeps the argument as typed.
    QTest::newRow("BTMM XX: stays US") << QStringList{"XX"} << "US" << "BTMM XX"
                                       << QStringList{"/v1/macro/latest?keys=US.POLICY_RATE,US.SOFR",
                                                      history("US.POLICY_RATE"), history("US.SOFR"), "/v1/curves/US?",
                                                      calendar.arg("US")}
                                       << 2 << "short curve (";
}

// The panel must be complete before anything is compared, because the request list and the labels
// fill up as the load proceeds.
void TestBtmmPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, title);
    QFETCH(QStringList, paths);
    QFETCH(int, series);
    QFETCH(QString, curve);
    auto p = harness_.open<BtmmPanel>(args);
    QVERIFY2(harness_.fixture().wait_painted(*p, [&] { return complete(*p, series); }),
             qPrintable(p->status_label()->text()));
    QCOMPARE(p->board().code, country);
    QCOMPARE(p->display_title(), title);
    // The whole list is compared in order, so an extra, missing or moved request fails here.
    QCOMPARE(p->issued(), paths);
    const QLabel* curve_line = find_named<QLabel>(*p, "curve_line");
    QVERIFY2(curve_line->text().contains(curve), qPrintable(curve_line->text()));
    QVERIFY(find_named<QLabel>(*p, "strip")->text().contains(QStringLiteral("policy:")));
    QVERIFY(find_named<QLabel>(*p, "strip")->text().contains(QStringLiteral("overnight:")));
    QVERIFY2(find_named<QLabel>(*p, "meeting_line")->text().contains(QStringLiteral("Interest Rate Decision — ")),
             qPrintable(find_named<QLabel>(*p, "meeting_line")->text()));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    // The export comes last because its message replaces the status text checked before it. A
    // drawn chart does not count as something to export.
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
}

// `status` is what the status line must begin with. An empty one marks the curve row, whose
// failure shows on the curve line instead.
void TestBtmmPanel::faults_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("calendar 500") << "/v1/events/economic" << "500" << "calendar: 500: injected fault";
    QTest::newRow("calendar stall") << "/v1/events/economic" << "stall" << "calendar: network: timeout";
    QTest::newRow("calendar wrong types") << "/v1/events/economic" << "wrong_types" << "calendar: malformed answer";
    // A cut-off body is no longer JSON and is reported as a network error. Wrong types still
    // parse, so they are reported as a malformed answer.
    QTest::newRow("latest truncated") << "/v1/macro/latest" << "truncate" << "latest: network: invalid JSON";
    QTest::newRow("latest wrong types") << "/v1/macro/latest" << "wrong_types" << "latest: malformed answer";
    QTest::newRow("history wrong types") << "/v1/macro/series/NO.NOWA/observations" << "wrong_types"
                                         << "history: malformed answer";
    QTest::newRow("curve 500") << "/v1/curves/NO" << "500" << "";
}

// The panel loads fully, reloads into the fault, then reloads once more without it, so both the
// damage and the recovery are checked on the same panel.
void TestBtmmPanel::faults()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = harness_.open<BtmmPanel>({QStringLiteral("NO")});
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p, 2); }));
    QVERIFY(harness_.fault(target, kind, 0, true));
    p->reload();
    if (status.isEmpty()) {
        // A failed curve changes only its own line.
        QTRY_VERIFY_WITH_TIMEOUT(find_named<QLabel>(*p, "curve_line")->text().contains(QStringLiteral("no curve data")) && complete(*p, 2), 15000);
        QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status) &&
                                      p->status_label()->text().contains(QLatin1String("series plotted")),
                                  qPrintable(p->status_label()->text()), 15000);
        QVERIFY(CurvePanelHarness::is_error(p->status_label()));
        // One line is enough here: the history row spoils the NO.NOWA answer, which can leave only
        // the policy rate drawn.
        QVERIFY(find_named<MultiLineChart>(*p, "chart")->series_count() >= 1);
    }
    QVERIFY(find_named<QComboBox>(*p, "country_box")->isEnabled());
    QVERIFY(harness_.clear_faults());
    p->reload();
    // complete() also accepts the text of a failed curve, so without the second condition the wait
    // could end on the line left by the curve row.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p, 2) && !find_named<QLabel>(*p, "curve_line")->text().contains(QStringLiteral("no curve")); }));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
}

QTEST_MAIN(TestBtmmPanel)
#include "test_btmm_panel.moc"
