// YC: the tenor table's changes against the newest stored day, the ribbon's spreads, words and
// colours, the peer rail's stars and tips, and the panel against the stand-in: arguments,
// the country combo, the compare curve, the drill, the export, and its error paths with the
// stand-in's faults switched on.
#include <QtTest>

#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>

#include "functions/curve_panel_harness.h"
#include "support/client/chart_ticks.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "functions/macro/yc_panel.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::macro;

using TenorRates = QList<QPair<int, double>>;

namespace {

// The snapshot's day as the status line names it ("curve 2027-01-04 · …").
QString shown_date(const YcPanel& yc)
{
    // The second blank-separated word is the day only while the line leads with "curve " and a
    // date. During an error this can be another word, so callers wait for a finished load first.
    return yc.status_label()->text().section(QLatin1Char(' '), 1, 1);
}

// Points keep the order given, so callers write them oldest first with ISO days. The rate is
// optional, which lets a list hold a day without a value.
curves::DatedRates rows(std::initializer_list<std::pair<const char*, std::optional<double>>> list)
{
    curves::DatedRates out;
    for (const auto& [d, v] : list) out.push_back({QString::fromLatin1(d), v});
    return out;
}

// The first item with the key wins. An absent key gives "?", which differs from the "—" of an item
// that has no value, so a failed comparison tells a dropped item from an empty one.
QString cell(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("?");
}

// An absent key gives a null string here. The ribbon test compares the text of the same keys
// through cell() beforehand, so a missing item has already failed there.
QString colour(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.colour;
    return {};
}

}  // namespace

// The first group of tests calls the panel's free functions on literal data and needs no server;
// the second opens real panels through the one harness that all tests share. Tests that open a
// panel own it locally, so it is gone before cleanupTestCase stops the harness.
class TestYcPanel : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes QtTest skip every test function, so a server that does not start
    // gives one failure instead of a timeout per panel test.
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void tenor_row_needs_a_current_history();
    void ribbon_data();
    void ribbon();
    void slope_word_data();
    void slope_word();
    void peer_rows_star_and_drill_only_plain_codes();

    void loads_a_country_with_its_peers();
    void arguments_pick_the_country_data();
    void arguments_pick_the_country();
    void compare_draws_an_earlier_curve();
    void combo_change_reloads_and_drill_retargets();
    void export_writes_the_tenor_table();
    void faults_show_and_clear_data();
    void faults_show_and_clear();

private:
    // Opens a panel and waits until all its parts are filled, or gives null after the timeout.
    // QtTest's check macros by default return without a value, which this return type rules out,
    // so each caller must verify the pointer before using it.
    std::unique_ptr<YcPanel> loaded(const QStringList& args);
    CurvePanelHarness harness_;
};

void TestYcPanel::tenor_row_needs_a_current_history()
{
    // A year of history ending on the snapshot's day.
    const curves::DatedRates h = rows({{"2024-03-13", 3.50}, {"2025-02-11", 4.10}, {"2025-03-07", 4.30},
                                       {"2025-03-13", 4.38}, {"2025-03-14", 4.40}});
    // The level 4.42 deliberately differs from the history's 4.40 on the same day. That makes the
    // starting point of each change visible: from 4.40 the one-day change would be 2 bp, from 4.42
    // it is 4 bp.
    const BoardRow r = yc_tenor_row(24, 4.42, QStringLiteral("2025-03-14"), &h);
    // Tenors are keyed in months, so 24 is labelled "2Y".
    QCOMPARE(r.value("tenor").toString(), QStringLiteral("2Y"));
    // The changes run from the snapshot level shown, not the history's own newest rate.
    QVERIFY(std::abs(r.value("d1").toDouble() - 4.0) < 1e-9);
    // A week before 2025-03-14 is 2025-03-07, which is stored at 4.30: 4.42 - 4.30 = 0.12 points,
    // or 12 bp.
    QVERIFY(std::abs(r.value("d7").toDouble() - 12.0) < 1e-9);
    // No rate is stored exactly a month back, so the newest one before that day counts: 2025-02-11
    // at 4.10, giving 32 bp. Taking the next later day instead would give 12 bp.
    QVERIFY(std::abs(r.value("d30").toDouble() - 32.0) < 1e-9);
    // The level a month ago is the same stored point that d30 subtracts, so the two columns of a
    // row agree.
    QCOMPARE(r.value("m1").toDouble(), 4.10);
    // The same rule a year back: 2024-03-14 has no rate, so 2024-03-13 supplies 3.50.
    QCOMPARE(r.value("y1").toDouble(), 3.50);
    // A history that ends a day early gives the level and nothing else.
    const curves::DatedRates stale = rows({{"2025-03-12", 4.3}, {"2025-03-13", 4.38}});
    // The snapshot is of the 14th but this history stops on the 13th. Measuring against it would
    // present changes from a history that does not reach the day shown, so the row must leave them
    // out.
    const BoardRow s = yc_tenor_row(24, 4.42, QStringLiteral("2025-03-14"), &stale);
    QCOMPARE(s.value("last").toDouble(), 4.42);
    // The keys must be unset, not zero: a zero would read as an unchanged rate.
    for (const char* key : {"d1", "d7", "d30", "m1", "y1"}) QVERIFY(!s.value(QLatin1String(key)).isValid());
    // A null history is a valid argument and acts like a stale one.
    QVERIFY(!yc_tenor_row(24, 4.42, QStringLiteral("2025-03-14"), nullptr).value("d1").isValid());
}

void TestYcPanel::ribbon_data()
{
    QTest::addColumn<TenorRates>("rates");
    QTest::addColumn<double>("breakeven");  // NaN: none
    QTest::addColumn<QStringList>("expected");  // 3m10y, 2s10s, 2s5s, 5s30s, 10y real, inversion, level
    // The spreads are the longer rate less the shorter in bp, for example 10Y 4.36 - 3M 4.30 = +6.
    // The real yield is 4.36 - 2.51 = 1.85, and the level is the plain mean, 21.36 / 5 = 4.272,
    // shown as 4.27%.
    QTest::newRow("full curve")
        << TenorRates{{3, 4.3}, {24, 4.0}, {60, 4.1}, {120, 4.36}, {360, 4.6}} << 2.51
        << QStringList{"+6 bp", "+36 bp", "+10 bp", "+50 bp", "+1.85%", "none", "4.27%"};
    // A spread with a missing leg shows a dash and does not count as inverted, so the inversion is
    // still "none". The level averages the rates there are: 12.46 / 3 gives 4.15%.
    QTest::newRow("no 3M and no breakeven")
        << TenorRates{{24, 4.0}, {60, 4.1}, {120, 4.36}} << qQNaN()
        << QStringList{"—", "+36 bp", "+10 bp", "—", "—", "none", "4.15%"};
    // 3m10y, 2s10s and 2s5s are all below zero here. The name comes from the order of the spreads,
    // not their depth: 3m10y at -20 is reported although 2s5s stands at -50.
    QTest::newRow("two inversions name the first in order")
        << TenorRates{{3, 4.5}, {24, 4.6}, {60, 4.1}, {120, 4.3}, {360, 4.4}} << qQNaN()
        << QStringList{"-20 bp", "-30 bp", "-50 bp", "+30 bp", "—", "3m10y", "4.38%"};
    // With no curve the inversion is a dash, since "none" would claim that a curve was examined.
    // The breakeven of 2.0 alone yields no real yield either, as that needs the 10Y rate.
    QTest::newRow("no rates") << TenorRates{} << 2.0
                              << QStringList{"—", "—", "—", "—", "—", "—", "—"};
}

void TestYcPanel::ribbon()
{
    // The alias is needed by this macro: the comma inside QList<QPair<int, double>> would be taken
    // as a separator between macro arguments.
    QFETCH(TenorRates, rates);
    QFETCH(double, breakeven);
    QFETCH(QStringList, expected);
    QMap<int, double> map;
    for (const auto& [t, r] : rates) map.insert(t, r);
    // NaN in the data column means no breakeven and must become an empty optional. Passed on as a
    // number it would turn the real yield into NaN instead of a dash.
    const StatItems items = yc_ribbon_items(map, std::isnan(breakeven) ? std::nullopt : std::optional<double>(breakeven),
                                            nullptr, nullptr);
    // Eight items are the seven keys compared below and the slope, which is checked apart because
    // both histories are null in this test.
    QCOMPARE(items.size(), 8);
    const QStringList keys{"3m10y", "2s10s", "2s5s", "5s30s", "10y real", "inversion", "curve level"};
    for (int i = 0; i < keys.size(); ++i) QCOMPARE(cell(items, keys[i]), expected[i]);
    QCOMPARE(cell(items, QStringLiteral("curve slope")), QStringLiteral("—"));
    // A missing spread shows an em dash, which is not the hyphen tested for here, so it is
    // expected in white like a positive one.
    for (const QString& spread : {QStringLiteral("3m10y"), QStringLiteral("2s10s")})
        QCOMPARE(colour(items, spread), cell(items, spread).startsWith(QLatin1Char('-')) ? DOWN_RED : WHITE);
    // A spread's name such as "3m10y" holds a "y", while "none" and "—" do not, so the letter
    // tells an inverted row from the others.
    QCOMPARE(colour(items, QStringLiteral("inversion")), expected[5].contains(QLatin1String("y")) ? DOWN_RED : WHITE);
}

void TestYcPanel::slope_word_data()
{
    QTest::addColumn<double>("ten_year_move");  // bp over the month, the 2Y moving +10 bp
    QTest::addColumn<QString>("word");
    // The 10Y gains 10.5 bp against 10 for the 2Y, so the slope moves by exactly half a basis
    // point. That limit still counts as unchanged, and the rates are binary fractions, so rounding
    // must not push it over.
    QTest::newRow("exactly +0.5 bp more") << 10.5 << "unchanged";
    QTest::newRow("exactly -0.5 bp less") << 9.5 << "unchanged";
    QTest::newRow("steepening") << 11.0 << "steepening";
    // The 10Y rises too, but by 2 bp less than the 2Y. The word follows the change of the gap
    // between them, not the direction of the rates.
    QTest::newRow("flattening") << 8.0 << "flattening";
}

void TestYcPanel::slope_word()
{
    QFETCH(double, ten_year_move);
    QFETCH(QString, word);
    // The earlier point lies a little over a month before the last one, so it is the newest rate
    // on or before the day a month back. The 2Y goes from 4.00 to 4.10, the fixed +10 bp that the
    // data rows are measured against.
    const curves::DatedRates two = rows({{"2025-02-10", 4.00}, {"2025-03-14", 4.10}});
    const curves::DatedRates ten = rows({{"2025-02-10", 4.20}, {"2025-03-14", 4.20 + ten_year_move / 100.0}});
    const auto [text, tint] = yc_slope_word(&two, &ten);
    QCOMPARE(text, word);
    QCOMPARE(tint, word == QLatin1String("steepening") ? UP_GREEN : word == QLatin1String("flattening") ? DOWN_RED : WHITE);
    // One history is not enough for a slope: the answer is a dash, not "unchanged".
    QCOMPARE(yc_slope_word(&two, nullptr).first, QStringLiteral("—"));
}

void TestYcPanel::peer_rows_star_and_drill_only_plain_codes()
{
    CurveSpreadCountry no;
    no.country = QStringLiteral("NO");
    no.date = QStringLiteral("2025-03-14");
    // This leg is marked as interpolated and carries the two stored tenors around it. The mark
    // puts the star on the text, and the tenors go into the tip.
    no.short_ = curves::CurveLeg{3.92, true, QStringLiteral("12"), QStringLiteral("36")};
    no.long_ = curves::CurveLeg{3.88, false, {}, {}};
    no.spread = -0.04;
    // The last point is the row's own day, so the one-day change is -0.04 - (-0.05) = 0.01 points,
    // or +1 bp.
    no.history = {{QStringLiteral("2025-03-13"), -0.05}, {QStringLiteral("2025-03-14"), -0.04}};
    const BoardRow r = yc_peer_row(no);
    QCOMPARE(r.value("y2").toString(), QStringLiteral("3.92*"));
    QCOMPARE(r.value("y2_tip").toString(), QStringLiteral("interpolated between the stored 12m and 36m tenors"));
    // A leg read from a stored tenor leaves the tip's key out altogether instead of setting an
    // empty text.
    QVERIFY(!r.contains(QStringLiteral("y10_tip")));
    QVERIFY(std::abs(r.value("spread").toDouble() + 4.0) < 1e-9);
    QVERIFY(std::abs(r.value("d1").toDouble() - 1.0) < 1e-9);
    QCOMPARE(r.value("command").toString(), QStringLiteral("YC NO"));

    CurveSpreadCountry kr;
    kr.country = QStringLiteral("KR");
    kr.date = QStringLiteral("2025-03-14");
    // The short leg is left unset, which stands for a tenor that the curve cannot supply even by
    // interpolation. The row must then explain the dash in its tip.
    kr.long_ = curves::CurveLeg{2.95, false, {}, {}};
    const BoardRow k = yc_peer_row(kr);
    QCOMPARE(k.value("y2").toString(), QStringLiteral("—"));
    QCOMPARE(k.value("y2_tip").toString(), QStringLiteral("outside this curve's stored tenor range"));

    // A served code that is no plain code gets no drill.
    CurveSpreadCountry odd = kr;
    // The codes cover a path step, a blank that would split into a further command word, an empty
    // code and lower case. The rest of the row is KR's, so the code alone decides about the drill.
    for (const char* code : {"../GP", "YC NO", "", "us"}) {
        odd.country = QString::fromLatin1(code);
        QVERIFY2(!yc_peer_row(odd).contains(QStringLiteral("command")), code);
    }
}

std::unique_ptr<YcPanel> TestYcPanel::loaded(const QStringList& args)
{
    auto yc = harness_.open<YcPanel>(args);
    // The parts are answered separately, so no single one shows that the load is done. The status
    // text alone would not do either, because a failed peer request also writes "peer curves"
    // there; the peer rows rule that case out.
    const bool ok = QTest::qWaitFor(
        [&] {
            return find_named<BoardModel>(*yc, "tenor_model")->rowCount() > 0 && find_named<BoardModel>(*yc, "peer_model")->rowCount() > 0 &&
                   find_named<MultiLineChart>(*yc, "history_chart")->series_count() > 0 && yc->status_label()->text().contains(QLatin1String("peer curves"));
        },
        15000);
    // The move must be written out: within a conditional expression the local is an ordinary
    // lvalue, and a unique_ptr cannot be copied.
    return ok ? std::move(yc) : nullptr;
}

void TestYcPanel::loads_a_country_with_its_peers()
{
    auto yc = loaded({QStringLiteral("NO")});
    QVERIFY(yc);
    QCOMPARE(find_named<QComboBox>(*yc, "country_box")->currentText(), QStringLiteral("NO"));
    QCOMPARE(yc->display_title(), QStringLiteral("YC NO"));
    // Norway stores six tenors and no 2-year point: the history chart draws 3M and 10Y only.
    QCOMPARE(find_named<BoardModel>(*yc, "tenor_model")->rowCount(), 6);
    // Of the three lines, 2Y drops out without leaving an empty series behind.
    QCOMPARE(find_named<MultiLineChart>(*yc, "history_chart")->series_count(), 2);
    // The expected number of peers is taken from the server's own list, so adding a country there
    // does not break the test.
    const nlohmann::ordered_json meta = *harness_.api().meta();
    QCOMPARE(std::size_t(find_named<BoardModel>(*yc, "peer_model")->rowCount()), meta["curve_countries"].size());
    const QString date = shown_date(*yc);
    QVERIFY(QDate::fromString(date, Qt::ISODate).isValid());
    // QString::arg replaces both %2 marks with the one number, so the line must report every
    // listed country as answered.
    QCOMPARE(yc->status_label()->text(), QStringLiteral("curve %1 · 6 tenors · %2 of %2 peer curves")
                                             .arg(date)
                                             .arg(meta["curve_countries"].size()));
    QVERIFY(!CurvePanelHarness::is_error(yc->status_label()));
    // Every tenor's history ends on the snapshot's day: each row has its changes.
    for (int row = 0; row < 6; ++row) QVERIFY(find_named<BoardModel>(*yc, "tenor_model")->entry_at(row)->value("d7").isValid());
    // The log axis ticks name the stored tenors.
    QStringList ticks;
    for (const auto& t : bottom_ticks(*find_named<MultiLineChart>(*yc, "curve_chart"))) ticks << t.second;
    QCOMPARE(ticks, (QStringList{"3M", "6M", "1Y", "3Y", "5Y", "10Y"}));
    // The slope needs a 2-year history; NO's peer row stars its interpolated 2Y.
    QCOMPARE(yc->findChild<const StatRibbon*>()->cells().last().second, QStringLiteral("—"));
    for (int row = 0; row < find_named<BoardModel>(*yc, "peer_model")->rowCount(); ++row)
        if (find_named<BoardModel>(*yc, "peer_model")->entry_at(row)->value("country") == QStringLiteral("NO"))
            QVERIFY(find_named<BoardModel>(*yc, "peer_model")->entry_at(row)->value("y2").toString().endsWith(QLatin1Char('*')));
}

void TestYcPanel::arguments_pick_the_country_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("status");  // a piece the status line holds
    QTest::newRow("none opens US") << QStringList{} << "US" << "13 tenors";
    QTest::newRow("lower case") << QStringList{"se"} << "SE" << "5 tenors";
    // The code has a valid form but no stored curve. It is sent as typed, the server's 404 is
    // shown, and the combo gains the code as an entry.
    QTest::newRow("unlisted code is requested unchanged") << QStringList{"ZZ"} << "ZZ" << "curve: 404: no curve stored for ZZ";
    // This argument is turned down before any request, so the message carries no HTTP status and
    // the combo stays on US.
    QTest::newRow("path steps are refused") << QStringList{"../US"} << "US" << "../US: not a curve country code";
}

void TestYcPanel::arguments_pick_the_country()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, status);
    // The panel is opened directly, not through loaded(), because the refused and unknown codes do
    // not fill all the parts that loaded() waits for.
    auto yc = harness_.open<YcPanel>(args);
    QTRY_VERIFY_WITH_TIMEOUT(yc->status_label()->text().contains(status), 15000);
    QCOMPARE(find_named<QComboBox>(*yc, "country_box")->currentText(), country);
    QCOMPARE(find_named<QComboBox>(*yc, "country_box")->findText(country) >= 0, true);
    // The expected pieces for errors hold a colon and the tenor counts do not, so the colon
    // doubles as the error flag of the data row.
    QCOMPARE(CurvePanelHarness::is_error(yc->status_label()), status.contains(QLatin1Char(':')));
    // value(0) gives an empty string for the row without arguments, where at(0) would fail.
    if (args.value(0).startsWith(QLatin1Char('.'))) {
        // Nothing asked, nothing drawn.
        QCOMPARE(find_named<BoardModel>(*yc, "tenor_model")->rowCount(), 0);
        QCOMPARE(find_named<MultiLineChart>(*yc, "curve_chart")->series_count(), 0);
    }
}

void TestYcPanel::compare_draws_an_earlier_curve()
{
    auto yc = loaded({QStringLiteral("US")});
    QVERIFY(yc);
    const QString date = shown_date(*yc);
    find_named<QComboBox>(*yc, "compare_box")->setCurrentText(QStringLiteral("-1W"));
    auto* curve_chart = find_named<MultiLineChart>(*yc, "curve_chart");
    // The second series is the earlier curve. The tenor table must keep the snapshot's 13 rows,
    // since the comparison adds to the chart and does not replace the table.
    QTRY_VERIFY_WITH_TIMEOUT(curve_chart->series_count() == 2 && find_named<BoardModel>(*yc, "tenor_model")->rowCount() == 13, 15000);
    // The status line names the earlier curve's day beside the snapshot's.
    QTRY_VERIFY(yc->status_label()->text().startsWith(QStringLiteral("curve %1 vs ").arg(date)));
    // The ten characters after "vs " are the other ISO day, cut out by position.
    const QString compared = yc->status_label()->text().mid(QStringLiteral("curve %1 vs ").arg(date).size(), 10);
    const QDate snap = QDate::fromString(date, Qt::ISODate);
    const QDate then = QDate::fromString(compared, Qt::ISODate);
    QVERIFY2(then.isValid(), qPrintable(yc->status_label()->text()));
    // The target is a week back, and if that day has no curve an earlier one serves, so a later
    // day is wrong. The four extra days leave room for a weekend with holidays.
    QVERIFY(then <= snap.addDays(-7) && then >= snap.addDays(-11));
    QVERIFY(yc->status_label()->text().startsWith(QStringLiteral("curve %1 vs %2 · 13 tenors").arg(date, compared)));
}

void TestYcPanel::combo_change_reloads_and_drill_retargets()
{
    auto yc = loaded({});
    QVERIFY(yc);
    // The spies start after the first load, so they count just what the change of country causes.
    QSignalSpy titles(yc.get(), &Panel::title_changed);
    LoadAnswers answers(harness_.api());
    find_named<QComboBox>(*yc, "country_box")->setCurrentText(QStringLiteral("GB"));
    // The title changes within the call itself, before any answer has arrived, so no waiting is
    // needed.
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("YC GB"));
    // The curve, the peers, the breakeven and the history have come back.
    QTRY_COMPARE_WITH_TIMEOUT(answers.of(*yc), 4, 15000);
    QCOMPARE(find_named<BoardModel>(*yc, "tenor_model")->rowCount(), 12);
    QCOMPARE(ribbon_value(*yc, QStringLiteral("10y real")), QStringLiteral("—"));  // GB has no breakeven series: no error either
    QTRY_VERIFY(yc->status_label()->text().contains(QLatin1String("peer curves")));
    QVERIFY(!CurvePanelHarness::is_error(yc->status_label()));

    QSignalSpy commands(yc.get(), &Panel::command_requested);
    // The row is searched for by country, so the test does not depend on how the peer rail is
    // sorted.
    int se = -1;
    for (int row = 0; row < find_named<BoardModel>(*yc, "peer_model")->rowCount(); ++row)
        if (find_named<BoardModel>(*yc, "peer_model")->entry_at(row)->value("country") == QStringLiteral("SE")) se = row;
    QVERIFY(se >= 0);
    // Emitting the view's signal reaches the same handler as a mouse double-click without
    // depending on row geometry or scrolling.
    emit find_named<QTableView>(*yc, "peer_view")->doubleClicked(find_named<BoardModel>(*yc, "peer_model")->index(se, 1));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("YC SE"));
}

void TestYcPanel::export_writes_the_tenor_table()
{
    auto yc = loaded({QStringLiteral("SE")});
    QVERIFY(yc);
    const QString csv = *yc->export_content();
    // Skipping empty parts drops the piece after a closing line break, which would otherwise count
    // as a row.
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Tenor,Last,Δ1D,Δ1W,Δ1M,1M ago,1Y ago"));
    // One header and SE's five tenors.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("3M,")));
}

void TestYcPanel::faults_show_and_clear_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // a piece of the status line while the fault is on
    add_fault_rows("curve", {.wrong_types = "no curve data", .lead = "curve: "}, "/v1/curves/<arg>");
    QTest::newRow("peers 500") << "/v1/curves/spreads" << "500" << "peer curves: 500: injected fault";
    QTest::newRow("history 500") << "/v1/curves/<arg>/history" << "500" << "tenor history: 500: injected fault";
}

void TestYcPanel::faults_show_and_clear()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto yc = loaded({QStringLiteral("US")});
    QVERIFY(yc);
    // The fault is switched on after a complete load, so the failure meets a panel that already
    // shows good data.
    QVERIFY(harness_.fault(target, kind, 0, true));
    LoadAnswers answers(harness_.api());
    yc->reload();
    // The failure stays on the status line, in the error colour, whatever arrives after it.
    QTRY_VERIFY_WITH_TIMEOUT(yc->status_label()->text().contains(status), 15000);
    QVERIFY(CurvePanelHarness::is_error(yc->status_label()));
    if (target == QLatin1String("/v1/curves/spreads")) {
        // The history answers after the failed peers: the line still leads with the failure.
        QTRY_COMPARE_WITH_TIMEOUT(answers.of(*yc), 4, 15000);
        QVERIFY(find_named<MultiLineChart>(*yc, "history_chart")->series_count() > 0);
        QVERIFY(yc->status_label()->text().contains(status));
    }
    // Checked once more because, in the peers case, later successful answers have arrived since
    // the first check and could have reset the colour.
    QVERIFY(CurvePanelHarness::is_error(yc->status_label()));
    // A failed load must leave both combos usable, or the user could not move to another curve.
    QVERIFY(find_named<QComboBox>(*yc, "country_box")->isEnabled() && find_named<QComboBox>(*yc, "compare_box")->isEnabled());
    QVERIFY(harness_.clear_faults());
    yc->reload();
    // All three conditions are needed together: the error colour may go before the answers are in,
    // so the tenor count and the peer text show that the reload completed.
    QTRY_VERIFY_WITH_TIMEOUT(!CurvePanelHarness::is_error(yc->status_label()) &&
                                 yc->status_label()->text().contains(QLatin1String("13 tenors")) &&
                                 yc->status_label()->text().contains(QLatin1String("peer curves")),
                             15000);
}

// The class is declared in a .cpp file, so its moc output has to be included at the end, after the
// definition it refers to.
QTEST_MAIN(TestYcPanel)
#include "test_yc_panel.moc"
