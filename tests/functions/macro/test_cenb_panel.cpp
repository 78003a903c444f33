// CENB and FED against the stand-in: the bank from the arguments and the requests it makes,
// the decisions table (newest first, coming meetings dim), the readout's gap colour, the
// Federal Reserve's projections view with its grid and path, and the error paths with the
// stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "functions/curve_panel_harness.h"
#include "core/app_clock.h"
#include "functions/macro/cenb_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {


// The decisions the status line counts ("… · 12 decisions"); -1 when it counts none.
int decisions_told(const CenbPanel& p)
{
    // The count must stand at the end: "2 series plotted · 12 decisions" gives 12. In the
    // projections view the status ends in other words, which gives -1.
    static const QRegularExpression counted(QStringLiteral("· (\\d+) decisions$"));
    const QRegularExpressionMatch m = counted.match(p.status_label()->text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Loaded: policy, inflation and the decisions drawn.
bool complete(const CenbPanel& p)
{
    // Because the text must start with the count of series, an error in front of it makes this
    // false. Above zero rules out both an empty table and the -1 for no count.
    return p.status_label()->text().startsWith(QLatin1String("2 series plotted")) && decisions_told(p) > 0;
}

// The text the board shows in `column` of data row `row`.
QString cell(const BoardModel& model, int row, const char* column)
{
    // A row that does not exist reads as an empty string, so callers comparing text fail with a
    // message and need no check of their own.
    const std::optional<BoardRow> entry = model.entry_at(row);
    return entry ? entry->value(QString::fromLatin1(column)).toString() : QString();
}

// The projections board as the user reads it, one line per row, for failure messages.
QString sep_shown(const CenbPanel& p)
{
    // A row made of the figures in projection_grid would read "2026 3.63 3.4 – 3.9 —". The model
    // must exist; it is used unchecked.
    const auto* model = find_named<BoardModel>(p, "sep_model");
    QStringList lines;
    for (int r = 0; r < model->rowCount(); ++r)
        lines << cell(*model, r, "year") + QLatin1Char(' ') + cell(*model, r, "ffr") + QLatin1Char(' ') +
                     cell(*model, r, "ct") + QLatin1Char(' ') + cell(*model, r, "range");
    return QStringLiteral("rows %1: ").arg(model->rowCount()) + lines.join(QLatin1String(" | "));
}

// Whether the projections board is filled up to its longer-run row (shown dim, last).
bool sep_complete(const CenbPanel& p)
{
    // The n > 0 test keeps row -1 from being asked for while the board is empty. The dim colour is
    // the one projection_grid expects of the longer-run row.
    const auto* model = find_named<BoardModel>(p, "sep_model");
    const int n = model->rowCount();
    return n > 0 && cell(*model, n - 1, "colour") == AMBER_DIM;
}

// Series hold their points as seconds and value, so the readable dates of the tests are converted
// here.
double epoch(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch(); }

// Previous is always 4.50% and the forecast stays unset, which decision_rows relies on when it
// expects a dash for the forecast.
EconomicEvent decision(const QString& ts, const QString& actual)
{
    EconomicEvent e;
    e.ts = ts;
    e.actual = actual;
    e.previous = QStringLiteral("4.50%");
    return e;
}

}  // namespace

class TestCenbPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void decision_rows();
    void projection_grid();
    void readout_gap_data();
    void readout_gap();
    void malformed_answers();

    void arguments_data();
    void arguments();
    void projections_view();
    void faults_data();
    void faults();

private:
    // CENB and FED are the same panel class opened with a different entry of FUNCTIONS(): index 0
    // for CENB, index 1 for FED. The order of that list therefore matters to these tests.
    std::unique_ptr<CenbPanel> open(const QStringList& args, bool fed = false)
    {
        return harness_.fixture().open<CenbPanel>(QString(), PanelFixture::Opening{args},
                                                  CenbPanel::FUNCTIONS().at(fed ? 1 : 0));
    }
    CurvePanelHarness harness_;
};

void TestCenbPanel::decision_rows()
{
    // Today is passed in and fixed, so the colours do not depend on the day the test runs.
    const QDate today(2026, 3, 18);
    // The events go in oldest first and must come out reversed. The last one has no "Z" at the end
    // of its time and must be read all the same.
    const BoardEntries rows = cenb_decision_rows(
        {decision("2026-01-28T19:00:00Z", "4.25%"), decision("2026-03-18T19:00:00Z", ""), decision("2026-03-19T12:00:00", "")},
        today);
    QCOMPARE(rows.size(), 3);
    const BoardRow first = std::get<BoardRow>(rows.at(0));
    QCOMPARE(first.value("date").toString(), QStringLiteral("2026-03-19 12:00"));  // newest first
    QCOMPARE(first.value("colour").toString(), AMBER_DIM);                         // tomorrow: dim
    QCOMPARE(first.value("actual").toString(), QStringLiteral("—"));
    const BoardRow second = std::get<BoardRow>(rows.at(1));
    // This meeting is at 19:00 and has no actual yet, but is still white: dimming goes by the day
    // being later than today, not by a missing result.
    QCOMPARE(second.value("colour").toString(), WHITE);  // today: white
    const BoardRow last = std::get<BoardRow>(rows.at(2));
    QCOMPARE(last.value("actual").toString(), QStringLiteral("4.25%"));
    QCOMPARE(last.value("previous").toString(), QStringLiteral("4.50%"));
    QCOMPARE(last.value("forecast").toString(), QStringLiteral("—"));
}

// The grid is built twice, first without any longer-run point and then with them, since the extra
// row and the vintage date both hang on those points.
void TestCenbPanel::projection_grid()
{
    QMap<QString, Series> sep;
    // 2027 is given before 2026, and the grid must still put 2026 first.
    sep.insert("US.SEP.FFR.MEDIAN", {{epoch("2027-12-31"), 3.375}, {epoch("2026-12-31"), 3.625}});
    sep.insert("US.SEP.FFR.CT.LOW", {{epoch("2026-12-31"), 3.4}});
    sep.insert("US.SEP.FFR.CT.HIGH", {{epoch("2026-12-31"), 3.9}});
    // 2028 has a growth figure but no policy rate median, so it gets no row and its 1.9 is not
    // shown.
    sep.insert("US.SEP.GDP.MEDIAN", {{epoch("2026-12-31"), 1.8}, {epoch("2028-12-31"), 1.9}});  // no median that year
    QList<SepRow> grid = cenb_sep_grid(sep);
    QCOMPARE(grid.size(), 2);  // no longer-run point: no "Longer run" row
    QCOMPARE(grid.at(0).year, QStringLiteral("2026"));
    QCOMPARE(grid.at(1).year, QStringLiteral("2027"));
    // The vintage is read from the longer-run points, so without them there is none, however many
    // years the grid has.
    QVERIFY(!cenb_sep_vintage(sep));
    BoardEntries rows = cenb_sep_rows(grid);
    BoardRow y26 = std::get<BoardRow>(rows.at(0));
    // 3.625 lies exactly between 3.62 and 3.63, and the test settles that it rounds up. The 3.125
    // further down becomes 3.13 in the same way.
    QCOMPARE(y26.value("ffr").toString(), QStringLiteral("3.63"));
    QCOMPARE(y26.value("ct").toString(), QStringLiteral("3.4 – 3.9"));
    QCOMPARE(y26.value("range").toString(), QStringLiteral("—"));
    QCOMPARE(y26.value("gdp").toString(), QStringLiteral("1.8"));
    QCOMPARE(std::get<BoardRow>(rows.at(1)).value("ct").toString(), QStringLiteral("—"));

    // There are two longer-run medians, and the later one must win: the row shows 3.125 as 3.13
    // and takes the date 2025-12-10, not 2025-09-17.
    sep.insert("US.SEP.FFR.MEDIAN.LR", {{epoch("2025-09-17"), 3.0}, {epoch("2025-12-10"), 3.125}});
    sep.insert("US.SEP.PCE.MEDIAN.LR", {{epoch("2025-12-10"), 2.0}});
    grid = cenb_sep_grid(sep);
    QCOMPARE(grid.size(), 3);
    QCOMPARE(grid.last().year, QStringLiteral("Longer run"));
    QCOMPARE(grid.last().date, QStringLiteral("2025-12-10"));
    QCOMPARE(*cenb_sep_vintage(sep), QStringLiteral("2025-12-10"));
    rows = cenb_sep_rows(grid);
    const BoardRow lr = std::get<BoardRow>(rows.last());
    QCOMPARE(lr.value("ffr").toString(), QStringLiteral("3.13"));
    QCOMPARE(lr.value("pce").toString(), QStringLiteral("2.0"));
    // No longer-run band was put in, so the column shows a dash.
    QCOMPARE(lr.value("ct").toString(), QStringLiteral("—"));
    QCOMPARE(lr.value("colour").toString(), AMBER_DIM);
}

void TestCenbPanel::readout_gap_data()
{
    QTest::addColumn<double>("inflation");
    QTest::addColumn<QString>("gap");
    QTest::addColumn<QString>("colour");
    QTest::newRow("2.50 inside") << 2.5 << "+0.50" << UP_GREEN;
    QTest::newRow("2.51 outside") << 2.51 << "+0.51" << DOWN_RED;
    QTest::newRow("1.50 inside") << 1.5 << "-0.50" << UP_GREEN;
    QTest::newRow("0.20 outside") << 0.2 << "-1.80" << DOWN_RED;
}

void TestCenbPanel::readout_gap()
{
    QFETCH(double, inflation);
    QFETCH(QString, gap);
    QFETCH(QString, colour);
    // The figures are the policy rate first and inflation second. The bank must be one with a 2%
    // target, as the gaps in the rows are worked out against that.
    const QString text = cenb_readout(*cenb_bank("NO"), {4.0, inflation});
    // Colour and figure are matched as one piece of markup, so the right colour on some other
    // figure does not pass.
    QVERIFY2(text.contains(QStringLiteral("color:%1;\">%2<").arg(colour, gap)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(">4.00%<")));
    QVERIFY(text.contains(QStringLiteral("vs target 2%")));
    QVERIFY(text.startsWith(QStringLiteral("<span style=\"color:%1;\">Norges Bank</span>").arg(WHITE)));
    // Without figures: the name alone.
    QCOMPARE(cenb_readout(*cenb_bank("CA"), {}), QStringLiteral("<span style=\"color:%1;\">Bank of Canada</span>").arg(WHITE));
}

// The two readers draw the line between a bad answer and a thin one: wrong types are malformed,
// while an empty list or a null is acceptable.
void TestCenbPanel::malformed_answers()
{
    const auto parse = [](const char* text) { return nlohmann::ordered_json::parse(text); };
    QVERIFY(cenb_obs_malformed(parse("[1]")));
    QVERIFY(cenb_obs_malformed(parse(R"({"observations":7})")));
    QVERIFY(cenb_obs_malformed(parse(R"({"observations":[{"date":0,"value":"1"}]})")));
    // The text has the form of a number but is too large for a double, so it must be refused and
    // not drawn as infinity.
    QVERIFY(cenb_obs_malformed(parse(R"({"observations":[{"date":"2020-01-01","value":"1e999"}]})")));
    QVERIFY(!cenb_obs_malformed(parse(R"({"observations":[]})")));
    QVERIFY(!cenb_obs_malformed(parse(R"({"observations":[{"date":"2020-01-01","value":null}]})")));
    // Numbers sent as text are accepted as long as they can be read, so a quoted value alone is no
    // fault.
    QVERIFY(!cenb_obs_malformed(parse(R"({"observations":[{"date":"2020-01-01","value":"2.5"}]})")));
    bool malformed = false;
    QVERIFY(cenb_read_events(parse(R"({"events":[{"ts":0,"event":1}]})"), &malformed).isEmpty());
    QVERIFY(malformed);
    QVERIFY(cenb_read_events(parse(R"({"events":[]})"), &malformed).isEmpty());
    // The flag was left true by the bad answer before, so this also shows that the reader sets it
    // back to false on a good one.
    QVERIFY(!malformed);
    // An event whose time is null is dropped without condemning the answer, leaving one of the
    // two. A time of the wrong type, the 0 above, does condemn it.
    QCOMPARE(cenb_read_events(parse(R"({"events":[{"ts":"2026-01-28T19:00:00Z"},{"ts":null}]})"), &malformed).size(), 1);
    QVERIFY(!malformed);
}

// `bank` is the panel's own code and `country` the calendar's, which differ for GB (UK) and EA
// (EU). Inflation keys ending in YOY are asked for as they are; the plain index keys need
// transform=yoy.
void TestCenbPanel::arguments_data()
{
    QTest::addColumn<bool>("fed");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("inflation");
    QTest::addColumn<QString>("country");
    QTest::newRow("CENB") << false << QStringList{} << "US" << "CENB"
                          << "/v1/macro/series/US.CPI/observations?from=2000-01-01&transform=yoy" << "US";
    QTest::newRow("CENB GB") << false << QStringList{"GB"} << "GB" << "CENB"
                             << "/v1/macro/series/GB.CPI.YOY/observations?from=2000-01-01" << "UK";
    QTest::newRow("CENB NO") << false << QStringList{"NO"} << "NO" << "CENB"
                             << "/v1/macro/series/NO.CPI/observations?from=2000-01-01&transform=yoy" << "NO";
    QTest::newRow("CENB ca") << false << QStringList{"ca"} << "CA" << "CENB"
                             << "/v1/macro/series/CA.CPI.YOY/observations?from=2000-01-01" << "CA";
    QTest::newRow("CENB EA") << false << QStringList{"EA"} << "EA" << "CENB"
                             << "/v1/macro/series/EA.CPI.YOY/observations?from=2000-01-01" << "EU";
    QTest::newRow("CENB SE stays US") << false << QStringList{"SE"} << "US" << "CENB SE"
                                      << "/v1/macro/series/US.CPI/observations?from=2000-01-01&transform=yoy" << "US";
    // EA is a bank that CENB accepts, yet FED stays on US and only carries the argument in its
    // title.
    QTest::newRow("FED EA stays US") << true << QStringList{"EA"} << "US" << "FED EA"
                                     << "/v1/macro/series/US.CPI/observations?from=2000-01-01&transform=yoy" << "US";
}

void TestCenbPanel::arguments()
{
    QFETCH(bool, fed);
    QFETCH(QStringList, args);
    QFETCH(QString, bank);
    QFETCH(QString, title);
    QFETCH(QString, inflation);
    QFETCH(QString, country);
    auto p = open(args, fed);
    QVERIFY2(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }),
             qPrintable(p->status_label()->text()));
    QCOMPARE(p->bank().code, bank);
    QCOMPARE(p->display_title(), title);
    // FED hides the choice of bank, while the choice of view goes with the US bank, so CENB
    // without arguments shows both boxes.
    QCOMPARE(find_named<QComboBox>(*p, "bank_box")->isVisible(), !fed);
    QCOMPARE(find_named<QComboBox>(*p, "view_box")->isVisible(), bank == QLatin1String("US"));
    QVERIFY(!find_named<QLabel>(*p, "cenbNote")->isVisible());
    const QDate today = app_clock::now_utc().date();
    // The order is part of the check: policy, inflation, then the calendar from 1098 days back to
    // 183 days ahead.
    QCOMPARE(p->issued(),
             (QStringList{QStringLiteral("/v1/macro/series/%1/observations?from=2000-01-01").arg(p->bank().policy), inflation,
                          QStringLiteral("/v1/events/economic?country=%1&q=interest rate decision&from=%2&to=%3&limit=2000")
                              .arg(country, today.addDays(-1098).toString(Qt::ISODate),
                                   today.addDays(183).toString(Qt::ISODate))}));
    // Decisions newest first; both series and the target drawn; the readout names the bank.
    const auto* decisions = find_named<BoardModel>(*p, "decisions_model");
    QCOMPARE(decisions->rowCount(), decisions_told(*p));
    QVERIFY(decisions->rowCount() >= 20);  // three years of meetings and the next six months
    // Three lines are drawn although the status says two series: the target is a line on the chart
    // but not counted as a series.
    QVERIFY(find_named<MultiLineChart>(*p, "chart")->series_count() == 3);
    QVERIFY(find_named<QLabel>(*p, "readout")->text().contains(p->bank().name));
    QVERIFY(find_named<QLabel>(*p, "readout")->text().contains(QStringLiteral("inflation y/y")));
    // The board's policy rate is the newest decision's (the Fed's board shows the effective
    // rate, its decisions the target's upper limit).
    if (bank != QLatin1String("US")) {
        // Newest first: the first row with an actual is the newest decision taken.
        QString newest;
        // The coming meetings stand at the top with a dash for the actual, so they are passed
        // over. The loop stops at the first real figure, which is the latest decision taken.
        for (int r = 0; r < decisions->rowCount() && newest.isEmpty(); ++r)
            if (const QString actual = cell(*decisions, r, "actual"); actual != QStringLiteral("—")) newest = actual;
        QVERIFY(!newest.isEmpty());
        QVERIFY2(find_named<QLabel>(*p, "readout")->text().contains(QStringLiteral(">%1<").arg(newest)),
                 qPrintable(newest + QLatin1Char(' ') + find_named<QLabel>(*p, "readout")->text()));
    }
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
}

// The first half follows FED into the projections and back, counting requests. The second half
// changes bank on CENB while the projections are showing.
void TestCenbPanel::projections_view()
{
    auto p = open({}, true);
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QCOMPARE(p->issued().size(), 3);
    // Changing the index runs the panel's handler at once, so the view and the new requests can be
    // checked on the next lines without waiting. Only the answers take time.
    find_named<QComboBox>(*p, "view_box")->setCurrentIndex(1);
    QVERIFY(p->in_sep_view());
    QCOMPARE(p->issued().size(), 3 + 13);  // each projection key once
    QCOMPARE(p->issued().at(3), QStringLiteral("/v1/macro/series/US.SEP.FFR.MEDIAN/observations?"));
    QVERIFY(find_named<QLabel>(*p, "cenbNote")->isVisible());
    // The status text alone is not enough to go on, as the rows are compared below; the longer-run
    // row must be in place too.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral("projected years · SEP of 20")) &&
                                  sep_complete(*p),
                              qPrintable(p->status_label()->text() + QLatin1Char(' ') + sep_shown(*p)), 15000);
    QCOMPARE(p->status_label()->text().endsWith(QLatin1String("no projection history is retained")), true);
    // The main model has to follow the view. The cast gives both sides of QCOMPARE the same
    // pointer type.
    QCOMPARE(p->main_model(), static_cast<QAbstractItemModel*>(find_named<BoardModel>(*p, "sep_model")));
    const auto* sep = find_named<BoardModel>(*p, "sep_model");
    QVERIFY(sep->rowCount() >= 3);
    // The stand-in's bands bracket the median: range ⊇ central tendency ∋ median, as shown.
    for (int r = 0; r + 1 < sep->rowCount(); ++r) {
        const QStringList ct = cell(*sep, r, "ct").split(QStringLiteral(" – "));
        const QStringList range = cell(*sep, r, "range").split(QStringLiteral(" – "));
        // A band that is missing shows as a single dash and splits into one piece, so this check
        // must come before the ends are read by index.
        QVERIFY2(ct.size() == 2 && range.size() == 2, qPrintable(sep_shown(*p)));
        const double ffr = cell(*sep, r, "ffr").toDouble();
        QVERIFY2(range[0].toDouble() <= ct[0].toDouble() && ct[0].toDouble() <= ffr && ffr <= ct[1].toDouble() &&
                     ct[1].toDouble() <= range[1].toDouble(),
                 qPrintable(sep_shown(*p)));
    }
    // The path: median, range high and low, the longer-run line, the target: policy kept, inflation not.
    QTRY_COMPARE_WITH_TIMEOUT(find_named<MultiLineChart>(*p, "chart")->series_count(), 6, 15000);
    QVERIFY(!find_named<QLabel>(*p, "readout")->text().contains(QStringLiteral("inflation")));
    // Back and forth asks nothing new.
    find_named<QComboBox>(*p, "view_box")->setCurrentIndex(0);
    find_named<QComboBox>(*p, "view_box")->setCurrentIndex(1);
    // Still 3 + 13 = 16: the projections already fetched are used again when the view returns.
    QCOMPARE(p->issued().size(), 16);

    // CENB: leaving US in the projections view turns it back to decisions.
    auto c = open({});
    QVERIFY(harness_.fixture().wait_painted(*c, [&] { return complete(*c); }));
    find_named<QComboBox>(*c, "view_box")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(c->status_label()->text().contains(QLatin1String("projected years")), 15000);
    // The bank is changed only after the projections have arrived, so the panel leaves a filled
    // view and not one still loading. EA has no such view.
    find_named<QComboBox>(*c, "bank_box")->setCurrentText(QStringLiteral("EA"));
    QVERIFY(!c->in_sep_view());
    QVERIFY(!find_named<QComboBox>(*c, "view_box")->isVisible() && !find_named<QLabel>(*c, "cenbNote")->isVisible());
    // The hidden box must be set back as well, or it would still stand on projections while the
    // decisions are showing.
    QCOMPARE(find_named<QComboBox>(*c, "view_box")->currentIndex(), 0);
    QVERIFY(harness_.fixture().wait_painted(*c, [&] { return complete(*c); }));
    QCOMPARE(c->main_model(), static_cast<QAbstractItemModel*>(find_named<BoardModel>(*c, "decisions_model")));
    // The calendar is the last request of a load, and it must ask for EU, not for the bank's own
    // code EA.
    QVERIFY(c->issued().last().contains(QLatin1String("country=EU")));
}

// The policy targets name the US series because `faults` opens CENB without arguments, which means
// the US bank. The decisions rows come from the shared helper, which is given their lead and their
// wording for wrong types.
void TestCenbPanel::faults_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("decisions", {.wrong_types = "decisions: malformed answer", .lead = "decisions: "},
                   "/v1/events/economic");
    QTest::newRow("policy 500") << "/v1/macro/series/US.POLICY_RATE/observations" << "500" << "policy: 500: injected fault";
    QTest::newRow("policy wrong types") << "/v1/macro/series/US.POLICY_RATE/observations" << "wrong_types"
                                        << "policy: malformed answer";
}

void TestCenbPanel::faults()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = open({});
    // The first load must be finished before the fault is set, so that the reload is what meets
    // it.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QVERIFY(harness_.fault(target, kind, 0, true));
    p->reload();
    // The wait asks for both the error and the count of series, which shows that the other answers
    // were still handled after one had failed.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().contains(status) &&
                                  p->status_label()->text().contains(QLatin1String("series plotted")),
                              qPrintable(p->status_label()->text()), 15000);
    // The failure stays in front, in the error colour, while the rest arrives and is drawn.
    QVERIFY(p->status_label()->text().startsWith(status));
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    // A full chart has three lines. With the policy answer spoilt, inflation and the target are
    // still expected.
    QVERIFY(find_named<MultiLineChart>(*p, "chart")->series_count() >= 2);
    QVERIFY(find_named<QComboBox>(*p, "bank_box")->isEnabled() && find_named<QComboBox>(*p, "view_box")->isEnabled());
    QVERIFY(harness_.clear_faults());
    p->reload();
    // complete() needs the status to start with the count, so the error text left from the fault
    // cannot satisfy this wait.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
}

QTEST_MAIN(TestCenbPanel)
#include "test_cenb_panel.moc"
