// NRGY: the level arithmetic on small fixtures (a negative print, the Friday year-ago base, a
// single print, ISO week 53, the spread's inner join, the report week held back by one line,
// the ratio falling back past a zero gas print, the recent rows, the month ticks); then the
// panel on answers handed over (sections, spread row, stale marks, ribbon, status, the rail,
// the chart that follows a click on a weekly row and ignores one on a price row, the drills);
// then against the real stand-in (also in the first days of a year, when the newest weekly
// print lies in ISO week 53), and the fault switch on each kind of path.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/nrgy_panel.h"
#include "functions/fx/nrgy_rows.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::fx;
using namespace functions::fx::nrgy;
using Json = nlohmann::ordered_json;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

Points pts(const QList<std::pair<const char*, double>>& rows)
{
    Points out;
    for (const auto& [d, v] : rows) out.push_back({QDate::fromString(QString::fromLatin1(d), Qt::ISODate), v});
    return out;
}

// Fridays from `first` through `last`, valued by `value`.
Points fridays(const QDate& first, const QDate& last, const std::function<double(const QDate&)>& value)
{
    Points out;
    for (QDate d = first; d <= last; d = d.addDays(7)) out.push_back({d, value(d)});
    return out;
}

Json answer(const Points& points, double scale = 1.0)
{
    Json list = Json::array();
    for (const energy::Point& p : points)
        list.push_back({{"date", p.date.toString(Qt::ISODate).toStdString()}, {"value", p.value / scale}});
    return Json{{"observations", list}};
}

QString cell(const QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }

// A seasonal weekly level: the week's shape plus a drift by year.
double seasonal(const QDate& d)
{
    const auto [year, week] = energy::iso_key(d);
    return 400.0 + 10.0 * std::sin(week / 52.0 * 6.283) + (year - 2019);
}

const QDate FIRST_FRIDAY(2019, 1, 4);
const QDate REPORT(2025, 12, 12);

}  // namespace

class TestNrgyPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void formats_data();
    void formats();
    void level_fields_edges();
    void rail_rows();
    void month_ticks_data();
    void month_ticks();
    void board_chart_and_clicks();
    void loads_from_the_stand_in();
    void first_days_of_a_year();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestNrgyPanel::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("signed_level");
    QTest::newRow("thousands") << QVariant(1234.4) << "1,234" << "+1,234";
    QTest::newRow("hundreds") << QVariant(123.44) << "123.4" << "+123.44";
    QTest::newRow("units") << QVariant(12.344) << "12.34" << "+12.34";
    QTest::newRow("negative") << QVariant(-1500.0) << "-1,500" << "-1,500";
    QTest::newRow("small negative") << QVariant(-3.214) << "-3.21" << "-3.21";
    QTest::newRow("missing") << QVariant() << "\u2014" << "\u2014";
    QTest::newRow("text") << QVariant(QStringLiteral("n/a")) << "\u2014" << "\u2014";
}

void TestNrgyPanel::formats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, level);
    QFETCH(QString, signed_level);
    QCOMPARE(fmt_level(value), level);
    QCOMPARE(fmt_level_signed(value), signed_level);
}

void TestNrgyPanel::level_fields_edges()
{
    // A negative print: the change and its percent stay signed; a year later the negative
    // base gives no year-on-year change, nor does a zero base.
    QVariantMap row = level_fields(pts({{"2020-04-17", 10.01}, {"2020-04-20", -36.98}}), nullptr);
    QCOMPARE(fmt_level_signed(row.value("chg")), QStringLiteral("-46.99"));
    QCOMPARE(fmt_signed_pct_direct(row.value("chg_pct")), QStringLiteral("-469.43%"));
    row = level_fields(pts({{"2020-04-20", -36.98}, {"2021-04-21", 60.0}}), nullptr);
    QVERIFY(row.value("yoy").isNull());
    row = level_fields(pts({{"2020-04-20", 0.0}, {"2021-04-21", 60.0}}), nullptr);
    QVERIFY(row.value("yoy").isNull() && row.value("chg_pct").isNull());

    // Friday prints: 365 days before 2025-12-12 is a Thursday, so the base is 2024-12-06.
    Points weekly = fridays(QDate(2024, 1, 5), REPORT, [](const QDate& d) {
        return d == QDate(2024, 12, 6) ? 100.0 : d == QDate(2024, 12, 13) ? 50.0 : 80.0;
    });
    weekly.back().value = 110.0;
    QCOMPARE(fmt_signed_pct_direct(level_fields(weekly, nullptr).value("yoy")), QStringLiteral("+10.00%"));

    // One print: level and date only; the percent switch keeps the spread's cells empty.
    row = level_fields(pts({{"2025-12-12", 5.0}}), nullptr);
    QCOMPARE(row.value("last").toDouble(), 5.0);
    QCOMPARE(row.value("date").toString(), QStringLiteral("2025-12-12"));
    for (const char* key : {"chg", "chg_pct", "yoy", "spark"}) QVERIFY2(row.value(key).isNull(), key);
    row = level_fields(pts({{"2025-12-11", 5.0}, {"2025-12-12", 6.0}}), nullptr, false);
    QVERIFY(row.contains("chg") && !row.contains("chg_pct") && !row.contains("yoy"));

    // Seven years of seasonal prints: the newest week sits in its band; a level above the
    // band's high reads over 100 %RNG.
    Points crude = fridays(FIRST_FRIDAY, REPORT, seasonal);
    energy::Band band = energy::seasonal_band(crude);
    QCOMPARE(int(band.size()), 52);  // 2020's week 53 has no five-year sample
    row = level_fields(crude, &band);
    QVERIFY(row.contains("avg5") && row.contains("vs5"));
    QVERIFY(to_float(row.value("rng")).value() > 100.0);  // the drift lifts 2025 above 2020-2024
    // A newest print in ISO week 53 (2027-01-01, week 53 of 2026) has no seasonal cells.
    Points late = fridays(QDate(2020, 1, 3), QDate(2027, 1, 1), seasonal);
    band = energy::seasonal_band(late);
    row = level_fields(late, &band);
    QVERIFY(!row.contains("avg5") && !row.contains("rng") && row.contains("yoy"));
}

void TestNrgyPanel::rail_rows()
{
    QHash<QString, Points> points;
    QHash<QString, energy::Band> bands;
    for (const Line& l : WEEKLY()) {
        points.insert(l.key, fridays(FIRST_FRIDAY, REPORT, seasonal));
        bands.insert(l.key, energy::seasonal_band(points[l.key]));
    }
    QCOMPARE(report_date(points), REPORT);
    // One line a week behind holds the report back, and the others are read at that week.
    points[QStringLiteral("US.NG.STORAGE")].pop_back();
    points[CRUDE].back().value = 9999.0;
    QCOMPARE(report_date(points), REPORT.addDays(-7));
    QList<QVariantMap> rows = report_rows(points, bands);
    QCOMPARE(rows.size(), 8);
    const double expected = seasonal(REPORT.addDays(-7)) - seasonal(REPORT.addDays(-14));
    QCOMPARE(rows[0].value("chg").toDouble(), expected);
    QCOMPARE(rows[0].value("command").toString(), QStringLiteral("ECWB US.OIL.STOCKS"));
    QVERIFY(!rows[0].value("normal").isNull() && !rows[0].value("surprise").isNull());
    // A line with a single print by the report date gets no row; an empty line empties the table.
    points[SPR] = pts({{"2025-12-05", 400.0}});
    QCOMPARE(report_rows(points, bands).size(), 7);
    points[SPR] = {};
    QVERIFY(report_rows(points, bands).isEmpty() && !report_date(points));

    // The normal change into week 1 runs from the band's highest week.
    QCOMPARE(energy::normal_change(bands[CRUDE], 1).value(), bands[CRUDE].at(1).mean - bands[CRUDE].at(52).mean);

    // The spread joins on dates; the ratio skips a zero gas print; crude with SPR on shared weeks.
    points[BRENT] = pts({{"2025-12-08", 70.0}, {"2025-12-09", 71.0}, {"2025-12-10", 72.5}});
    points[WTI] = pts({{"2025-12-08", 66.0}, {"2025-12-10", 68.0}, {"2025-12-11", 69.0}});
    points[HENRY_HUB] = pts({{"2025-12-08", 4.0}, {"2025-12-10", 0.0}, {"2025-12-11", 0.0}});
    points[SPR] = pts({{"2025-12-05", 400.0}, {"2025-12-12", 410.0}});
    points[CRUDE] = pts({{"2025-12-05", 420.0}});
    const Points spread = spread_points(points[BRENT], points[WTI]);
    QCOMPARE(int(spread.size()), 2);
    QCOMPARE(spread.back().value, 4.5);
    rows = derived_rows(points);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].value("note").toString(), QStringLiteral("USD/bbl \u00b7 2025-12-10"));
    QCOMPARE(rows[0].value("command").toString(), SPREAD_COMMAND);
    QCOMPARE(rows[1].value("value").toDouble(), 16.5);
    QCOMPARE(rows[1].value("note").toString(), QStringLiteral("price ratio \u00b7 2025-12-08"));
    QCOMPARE(rows[2].value("value").toDouble(), 820.0);
    QCOMPARE(rows[2].value("note").toString(), QStringLiteral("Mbbl \u00b7 2025-12-05"));
    QCOMPARE(fmt_level(rows[3].value("value")), QStringLiteral("48.78"));
    QCOMPARE(rows[3].value("command").toString(), QStringLiteral("ECWB US.OIL.SPR US.OIL.STOCKS"));
    points[SPR] = pts({{"2025-12-05", 0.0}});
    points[CRUDE] = pts({{"2025-12-05", 0.0}});
    QVERIFY(derived_rows(points).back().value("value").isNull());

    // Recent rows: never the first print, at most twelve.
    const energy::Band& band = bands[CRUDE];
    QCOMPARE(recent_rows(fridays(QDate(2025, 1, 3), QDate(2025, 1, 31), seasonal), band).size(), 4);
    rows = recent_rows(fridays(FIRST_FRIDAY, REPORT, seasonal), band);
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows.back().value("date").toString(), QStringLiteral("2025-12-12"));
    QCOMPARE(fmt_week(rows.back().value("week")), QStringLiteral("W50"));
    QVERIFY(!rows.back().value("mean").isNull() && !rows.back().value("surprise").isNull());
}

void TestNrgyPanel::month_ticks_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QList<int>>("weeks");
    QTest::newRow("2021: January in week 53 of 2020") << 2021 << QList<int>{1, 5, 9, 13, 17, 22, 26, 30, 35, 39, 44, 48};
    QTest::newRow("2025") << 2025 << QList<int>{1, 5, 9, 14, 18, 22, 27, 31, 36, 40, 44, 49};
}

void TestNrgyPanel::month_ticks()
{
    QFETCH(int, year);
    QFETCH(QList<int>, weeks);
    const auto ticks = nrgy::month_ticks(year);
    QList<int> got;
    for (const auto& t : ticks) got << int(t.first);
    QCOMPARE(got, weeks);
    QCOMPARE(ticks.front().second, QStringLiteral("Jan"));
    QCOMPARE(ticks.back().second, QStringLiteral("Dec"));
}

void TestNrgyPanel::board_chart_and_clicks()
{
    auto p = std::make_unique<NrgyPanel>(fx_.api());
    p->set_context(std::nullopt);
    p->detach();
    p->_latest_arrived(Json::parse(R"([{"key": "US.OIL.WTI", "stale": true}, {"key": "US.OIL.STOCKS", "stale": true},
                                      {"key": "US.OIL.BRENT", "stale": false}])"));
    p->_obs_arrived(WTI, answer(pts({{"2025-12-10", 60.0}})));
    p->_obs_arrived(WTI, answer(pts({{"2025-12-10", 68.0}, {"2025-12-11", 69.0}})));
    // Answers that land together before the last are drawn once, on the next turn of the
    // event loop, the later one shown.
    QCoreApplication::processEvents();
    QCOMPARE(cell(find_named<BoardModel>(p.get(), "board"), 1, 1), QStringLiteral("69.00"));
    p->_obs_arrived(BRENT, answer(pts({{"2025-12-10", 72.0}, {"2025-12-12", 74.0}})));
    p->_obs_arrived(HENRY_HUB, answer(pts({{"2025-12-09", 4.0}})));
    for (const Line& l : WEEKLY()) {
        Points weekly = fridays(FIRST_FRIDAY, l.key == QLatin1String("US.NG.STORAGE") ? REPORT.addDays(-7) : REPORT, seasonal);
        p->_obs_arrived(l.key, answer(weekly, l.scale));
    }
    QVERIFY(p->settled());

    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->rowCount(), 15);  // three bands, eleven lines and the spread
    QCOMPARE(cell(m, 0, 0), QStringLiteral("SPOT PRICES \u2014 daily"));
    QCOMPARE(cell(m, 4, 0), SPREAD_LABEL);
    QCOMPARE(cell(m, 4, 1), QStringLiteral("4.00"));  // the one shared day
    QCOMPARE(cell(m, 4, 5), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 1, 3), QStringLiteral("2025-12-11 \u26a0"));
    QCOMPARE(cell(m, 2, 3), QStringLiteral("2025-12-12"));
    QCOMPARE(cell(m, 1, 7), QStringLiteral("\u2014"));  // a price has no band
    QCOMPARE(cell(m, 6, 3), QStringLiteral("2025-12-12 \u26a0"));
    QCOMPARE(cell(m, 6, 1), fmt_level(seasonal(REPORT)));  // scaled back to million barrels
    QVERIFY(cell(m, 6, 7) != QStringLiteral("\u2014") && cell(m, 6, 9).endsWith('%'));
    QCOMPARE(m->headerData(7, Qt::Horizontal).toString(), QStringLiteral("5-yr avg"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("11/11 series loaded \u00b7 8/8 with a 5-year band \u00b7 2 stale"));
    QVERIFY(!error_tone(*p));

    const auto cells = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    QCOMPARE(cells.size(), 9);
    QCOMPARE(cells.value(0).second, QStringLiteral("69.00"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(0), UP_GREEN);
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(2), WHITE);  // one gas print
    QCOMPARE(cells.value(7).second, QStringLiteral("4.00"));
    QCOMPARE(cells.value(8).second, QStringLiteral("2025-12-05 W49"));
    QCOMPARE(find_named<BoardModel>(p.get(), "report")->rowCount(), 8);
    QCOMPARE(find_named<BoardModel>(p.get(), "derived")->rowCount(), 3);  // no common WTI and gas day

    // The chart draws the first weekly line: the average, 2024 and 2025 over the band.
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    QCOMPARE(chart->series_count(), 3);
    QVERIFY(chart->band_extent().has_value());
    QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(),
             QStringLiteral("Mbbl \u00b7 band = the 2020\u20132024 range and mean by ISO week, 52 weeks with a full "
                            "5-year sample \u00b7 2025 carries the markers, 2024 is the plain line"));
    QCOMPARE(find_named<BoardModel>(p.get(), "recent")->rowCount(), 12);

    // A click on a weekly row picks its line; one on a price row or a band changes nothing.
    auto* view = find_named<QTableView>(p.get(), "board_view");
    auto* combo = find_named<QComboBox>(p.get(), "line_box");
    emit view->clicked(m->index(7, 0));
    QCOMPARE(p->selected_key(), QStringLiteral("US.OIL.CUSHING"));
    QCOMPARE(find_named<SectionBox>(p.get(), "chart_box")->title_text(),
             QStringLiteral("CRUDE OIL AT CUSHING, OK \u2014 5-YEAR BAND"));
    for (int row : {1, 4, 5}) {
        emit view->clicked(m->index(row, 0));
        QCOMPARE(combo->currentIndex(), 1);
    }
    QCOMPARE(chart->series_count(), 3);

    // Drills: a line, the spread; never a band.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    emit view->doubleClicked(m->index(0, 0));
    emit view->doubleClicked(m->index(2, 0));
    emit view->doubleClicked(m->index(4, 0));
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("ECWB US.OIL.BRENT"));
    QCOMPARE(commands.at(1).at(0).toString(), SPREAD_COMMAND);

    // An answer out of shape is named on the status line and its line counts as not loaded.
    p->_obs_arrived(SPR, Json::parse(R"({"observations": [{"date": 5, "value": "x"}]})"));
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("10/11 series loaded \u00b7 7/8 with a 5-year band")),
             qPrintable(p->status_label()->text()));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("US.OIL.SPR: unexpected answer")));
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(8).second, QStringLiteral("\u2014"));
}

void TestNrgyPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<NrgyPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // Six calendar years back from the stand-in's year, never more.
    const QDate from(fx_.server().now().date().year() - FETCH_YEARS, 1, 1);
    for (const Line& l : LINES()) {
        const Points& points = p->points().value(l.key);
        QVERIFY2(!points.empty() && points.front().date >= from && points.front().date < from.addDays(10), qPrintable(l.key));
    }
    const QString status = p->status_label()->text();
    QVERIFY2(status.startsWith(QStringLiteral("11/11 series loaded \u00b7 ")) && status.contains(QStringLiteral(" stale")),
             qPrintable(status));
    QVERIFY(p->report_date().has_value());
    QCOMPARE(find_named<BoardModel>(p.get(), "report")->rowCount(), 8);
    QCOMPARE(find_named<BoardModel>(p.get(), "derived")->rowCount(), 4);
    QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->band_extent().has_value());
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("nrgy")));
}

void TestNrgyPanel::first_days_of_a_year()
{
    // Monday 4 January 2027: the fetch starts on 1 January 2021.
    PanelFixture early({QStringLiteral("--clock"), QStringLiteral("2027-01-04T10:00:00Z")});
    QVERIFY(early.start());
    auto p = early.open<NrgyPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    for (const Line& l : LINES()) QCOMPARE(p->points().value(l.key).front().date, QDate(2021, 1, 1));
    // The weekly lines' newest print, Friday 1 January 2027, lies in ISO week 53 of 2026: no
    // five-year band holds that week, the markers go on 2026 and the band is 2021 to 2025.
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("11/11 series loaded \u00b7 0/8 with a 5-year band")),
             qPrintable(p->status_label()->text()));
    const QString note = find_named<QLabel>(p.get(), "chartNote")->text();
    QVERIFY2(note.startsWith(QStringLiteral("Mbbl \u00b7 band = the 2021\u20132025 range")) &&
                 note.endsWith(QStringLiteral("2026 carries the markers, 2025 is the plain line")),
             qPrintable(note));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(8).second, QStringLiteral("2027-01-01 W53"));
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(cell(m, 6, 7), QStringLiteral("\u2014"));
    QVERIFY(cell(m, 6, 6) != QStringLiteral("\u2014"));
    p.reset();
    app_clock::pin(fx_.server().now());
}

void TestNrgyPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("live");
    QTest::newRow("one line 500") << "/v1/macro/series/US.OIL.SPR/" << "500" << "US.OIL.SPR: 500: injected fault" << 10;
    QTest::newRow("latest truncated") << "/v1/macro/latest" << "truncate" << "latest: network: invalid JSON" << 11;
    QTest::newRow("one line stalled") << "/v1/macro/series/US.NG.STORAGE/" << "stall" << "US.NG.STORAGE: network: timeout" << 10;
    QTest::newRow("one line wrong types") << "/v1/macro/series/US.OIL.WTI/" << "wrong_types" << "US.OIL.WTI: unexpected answer" << 10;
    QTest::newRow("every line 500") << "/v1/macro/series/" << "500" << "US.NG.STORAGE: 500: injected fault" << 0;
}

void TestNrgyPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    QFETCH(int, live);
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<NrgyPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    const QString status = p->status_label()->text();
    QVERIFY2(status.contains(piece) && status.startsWith(QStringLiteral("%1/11 series loaded").arg(live)), qPrintable(status));
    QVERIFY(error_tone(*p));
    if (live == 0) {
        BoardModel* m = find_named<BoardModel>(p.get(), "board");
        for (int row : {0, 5, 11}) QCOMPARE(cell(m, row, m->columnCount() - 1), QStringLiteral("no data"));
        QCOMPARE(cell(m, 1, 1), QStringLiteral("\u2014"));
        QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(), QStringLiteral("loading\u2026"));
    }
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled() && find_named<QComboBox>(p.get(), "line_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("11/11 series loaded")));
}

QTEST_MAIN(TestNrgyPanel)
#include "test_nrgy_panel.moc"
