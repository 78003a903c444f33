// CRVS: which structures a composition wants, the workbench and cross readers on malformed
// answers, the board, rail, ribbon, chart note and status line from held answers, and the
// panel against the stand-in: the default load, the curve argument, composing, cross rows
// with and without their currency pair, the export, and its error paths with the stand-in's
// faults switched on.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "functions/curve_panel_harness.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "functions/macro/crvs_panel.h"
#include "support/client/panel_text.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

using namespace functions::macro;
using Json = nlohmann::ordered_json;

namespace {

// Checks the curve panel at two levels: free functions that turn a hand-built view into rows,
// notes and status text, and the live panel fed by a test server. Held JSON goes through the same
// readers the answers use, lands in a CrvsView, and the text builders are compared against exact
// strings. The live cases share one harness, open a fresh panel each time and wait until its view
// is complete before they look at widgets. Fault cases load first, switch a fault on, and clear it
// again before they end, because the next case uses the same server.
QString cell(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("?");
}

// Gives "?" for an absent key, as the lookups beside it do. The panel writes "—" for missing data,
// so a mistyped key can't pass for an empty value.
QString colour(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.colour;
    return QStringLiteral("?");
}

// Returns the first match, and keys must match exactly, including the two leading spaces the rail
// puts before leg names such as "  2Y".
QString kv(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return e.value.toString();
    return QStringLiteral("?");
}

// The text must be valid JSON, since Json::parse throws otherwise; malformed answers in these
// tests are well-formed JSON of the wrong shape.
CurveStructurePayload structure(const char* json) { return read_curve_structure(Json::parse(json)); }

// Expects a data row at index i. A section entry in that place makes std::get throw, which fails
// the test instead of reading a wrong cell.
QString text_of(const BoardEntries& rows, int i, const char* key)
{
    return std::get<BoardRow>(rows.at(i)).value(QLatin1String(key)).toString();
}

}  // namespace

// The first group of slots needs no panel and works on held data; the second group opens panels
// through the harness.
class TestCrvsPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    // QtTest pairs a slot with the slot of the same name ending in _data and runs it once per row,
    // so the two names must be kept in step.
    void wanted_structures_data();
    void wanted_structures();
    void malformed_answers_read_as_missing_data();
    void malformed_answers_read_as_missing();
    void board_rail_and_ribbon_from_held_answers();
    void cross_rows_notes_and_pairs();
    void status_pieces();

    void loads_the_standing_structures();
    void curve_argument_data();
    void curve_argument();
    void composing_a_structure();
    void cross_rows_bring_their_pair();
    void faults_show_and_clear_data();
    void faults_show_and_clear();

private:
    // Null means the panel never became complete in time, so callers verify the pointer before
    // using it.
    std::unique_ptr<CrvsPanel> loaded(const QStringList& args = {});
    // Compares what has been answered with what was asked for. A structure answered with a null
    // level still counts, but one whose call failed is not in the map, so a panel with a failed
    // structure does not become complete. The cross list must also hold a row.
    static bool complete(const CrvsPanel& p)
    {
        return p.view().structures.size() == p.view().wanted.size() && !p.view().cross.isEmpty();
    }
    // Shared by the live cases, so a fault left switched on would reach the next one.
    CurvePanelHarness harness_;
};

// Seven structures are standing; a composition adds an eighth at the end when it is valid and new.
// The last label therefore shows whether it was added: 2Y/7Y ends the list, while 5Y/2Y leaves
// 5s10s30s there.
void TestCrvsPanel::wanted_structures_data()
{
    QTest::addColumn<QList<int>>("legs");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QString>("last");
    QTest::newRow("default 2Y/5Y/10Y is 2s5s10s") << QList<int>{24, 60, 120} << 7 << "5s10s30s";
    QTest::newRow("2Y/7Y") << QList<int>{24, 84} << 8 << "2Y/7Y";
    // Valid legs that already stand on the board under another label: 3 and 120 months are 3s10s,
    // so nothing is added.
    QTest::newRow("3M/10Y repeats 3s10s") << QList<int>{3, 120} << 7 << "5s10s30s";
    QTest::newRow("3M/2Y/10Y") << QList<int>{3, 24, 120} << 8 << "3M/2Y/10Y";
    QTest::newRow("5Y/2Y descends") << QList<int>{60, 24} << 7 << "5s10s30s";
    QTest::newRow("2Y/2Y/5Y repeats a leg") << QList<int>{24, 24, 60} << 7 << "5s10s30s";
    // A tenor without a name of its own is written in months, so 18 and 120 give "18m/10Y".
    QTest::newRow("an unnamed tenor") << QList<int>{18, 120} << 8 << "18m/10Y";
}

void TestCrvsPanel::wanted_structures()
{
    QFETCH(QList<int>, legs);
    QFETCH(int, wanted);
    QFETCH(QString, last);
    const std::vector<int> v(legs.begin(), legs.end());
    const QList<CrvsStructure> w = crvs_wanted(v);
    QCOMPARE(int(w.size()), wanted);
    QCOMPARE(w.last().label, last);
    QCOMPARE(w.first().label, QStringLiteral("3s10s"));
    // A count of 7 has two causes, a valid repeat of a standing structure or an invalid
    // composition, so the two valid repeats are named here. With legs 60 and 24 the count is 7 and
    // neither repeat matches, so the legs must be reported invalid.
    QCOMPARE(crvs_legs_valid(v), wanted == 8 || legs == QList<int>({24, 60, 120}) || legs == QList<int>({3, 120}));
}

// Every row is valid JSON with unusable content, and both the structure reader and the cross
// reader are given it.
void TestCrvsPanel::malformed_answers_read_as_missing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("not an object") << R"([1,2])";
    QTest::newRow("members of wrong types") << R"({"kind":5,"value":[1],"date":7,"legs":{"a":1},"changes":[1],"stats":"x","history":{}})";
    // Numbers may arrive as text, as "3.81" does in the held answers further down, so text that
    // spells infinity, not-a-number or an overflowing value has to be refused explicitly.
    QTest::newRow("non-finite numbers") << R"({"value":"inf","changes":{"1d":"1e999","1w":"nan","1m":null},
        "stats":{"percentile":"inf","min":"nan","n":"1e999"},"history":[{"date":"2025-01-02","value":"inf"}]})";
    // A leg needs a whole, positive tenor. Missing, boolean, 0 and 1.5 are refused here although
    // two of these legs carry a usable rate.
    QTest::newRow("legs without tenors") << R"({"legs":[{"rate":4},{"tenor_months":true,"rate":4},{"tenor_months":0},{"tenor_months":1.5}]})";
    // A history point needs both a readable date and a value; each of these rows lacks one or is
    // not an object, so none is kept.
    QTest::newRow("history rows unreadable") << R"({"history":[{"date":"soon","value":1},{"value":2},{"date":"2025-01-02"},5]})";
    QTest::newRow("negative count") << R"({"stats":{"n":-4}})";
    QTest::newRow("cross rows mistyped") << R"({"countries":[5,{"country":7,"rate":"x","shared_days":"many","history":[{"date":1}]}]})";
}

// Missing must come out as an empty optional or an empty list, because a 0 put in its place would
// be drawn as a real level.
void TestCrvsPanel::malformed_answers_read_as_missing()
{
    QFETCH(QString, answer);
    const Json j = Json::parse(answer.toStdString());
    const CurveStructurePayload s = read_curve_structure(j);
    QVERIFY(!s.value && !s.change_1d && !s.change_1w && !s.change_1m);
    QVERIFY(s.legs.isEmpty() && s.history.empty() && !s.butterfly());
    // Whether a stats block is kept at all depends on the row. Where it is kept, its unreadable
    // members must be empty, and so must the count of -4.
    if (s.stats) QVERIFY(!s.stats->percentile && !s.stats->min && !s.stats->n);
    const CurveCrossPayload c = read_curve_cross(j);
    for (const CurveCrossRow& row : c.countries) {
        QVERIFY(!row.rate && !row.spread && row.history.empty());
        // The shared-day count is a plain number, so "many" falls back to 0 instead of to an empty
        // optional.
        QCOMPARE(row.shared_days, qint64(0));
    }
    // Drawn as missing, never as 0.
    CrvsView view;
    view.wanted = crvs_wanted({24, 60, 120});
    view.structures.insert(QStringLiteral("2s10s"), s);
    view.cross = c.countries;
    // Rows are built for structures that have an answer, so the single one inserted is row 0
    // although seven are wanted.
    const BoardEntries rows = crvs_structure_rows(view);
    QCOMPARE(text_of(rows, 0, "level"), QStringLiteral("—"));
    // The change cell holds an invalid variant, not a dash or a 0, so the model has no number to
    // show for it.
    QVERIFY(!std::get<BoardRow>(rows.at(0)).value(QStringLiteral("1d")).isValid());
    // Unreadable cells do not drop a row: every country the reader kept gets one.
    QCOMPARE(crvs_cross_rows(view).size(), c.countries.size());
}

void TestCrvsPanel::board_rail_and_ribbon_from_held_answers()
{
    CrvsView view;
    view.country = QStringLiteral("NO");
    // The default composition repeats a standing structure, so seven are wanted while only two get
    // answers below.
    view.wanted = crvs_wanted({24, 60, 120});
    // A fly whose 2-year leg NO interpolates, and a spread whose 30-year leg NO lacks.
    view.structures.insert(QStringLiteral("2s5s10s"), structure(R"({"kind":"butterfly","value":"0.0","date":"2025-03-14",
        "legs":[{"tenor_months":24,"rate":3.92,"interpolated":true,"tenor_low":12,"tenor_high":36},
                {"tenor_months":60,"rate":"3.81","interpolated":false},{"tenor_months":120,"rate":3.88}],
        "changes":{"1d":-2.7,"1w":1.2,"1m":0},
        "stats":{"percentile":70.6,"min":-59.5,"max":-6.5,"mean":-26.62,"extreme_value":-59.5,"extreme_date":"2023-07-06","n":1897},
        "history":[{"date":"2025-03-13","value":-1.5},{"date":"2025-03-14","value":0}]})"));
    view.structures.insert(QStringLiteral("10s30s"), structure(R"({"kind":"spread","value":null,"date":"2025-03-13",
        "legs":[{"tenor_months":120,"rate":3.88},{"tenor_months":360,"rate":null}],"stats":{"n":0},"history":[]})"));

    const BoardEntries rows = crvs_structure_rows(view);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(text_of(rows, 0, "structure"), QStringLiteral("10s30s"));  // board order, not arrival order
    QCOMPARE(text_of(rows, 0, "level"), QStringLiteral("—"));
    QCOMPARE(text_of(rows, 0, "legs_tip"), QStringLiteral("30Y: outside this curve's stored tenor range"));
    QCOMPARE(text_of(rows, 1, "kind"), QStringLiteral("fly"));
    // The level arrives as the text "0.0" and is shown with its sign. The star comes from the
    // interpolated 2-year leg; one such leg is enough to mark the whole structure.
    QCOMPARE(text_of(rows, 1, "level"), QStringLiteral("+0.0*"));
    // The bounds named in the tip are the answer's tenor_low of 12 and tenor_high of 36.
    QCOMPARE(text_of(rows, 1, "legs_tip"), QStringLiteral("2Y: interpolated between the stored 12m and 36m tenors"));
    QCOMPARE(crvs_structures_note(view),
             QStringLiteral("NO · bp · fly = 2 x belly − wings, positive = cheap belly · * = an interpolated leg"));

    // Nothing selected yet: the rail says so.
    QCOMPARE(crvs_selection_entries(view).size(), 1);
    QCOMPARE(kv(crvs_selection_entries(view), "Selection"), QStringLiteral("—"));
    QCOMPARE(kv(crvs_where_entries(view), "Window"), QStringLiteral("—"));
    QCOMPARE(crvs_chart_note(view), QStringLiteral("nothing selected · bp on the left axis"));

    view.selected = QStringLiteral("2s5s10s");
    const KvEntries sel = crvs_selection_entries(view);
    QCOMPARE(kv(sel, "Structure"), QStringLiteral("2s5s10s (fly)"));
    // The star sits on the interpolated leg itself here, so the 5-year leg and the level in the
    // rail go without one, unlike the board's level cell.
    QCOMPARE(kv(sel, "  2Y"), QStringLiteral("3.92*"));
    QCOMPARE(kv(sel, "  5Y"), QStringLiteral("3.81"));
    QCOMPARE(kv(sel, "Level"), QStringLiteral("+0.0 bp"));
    const KvEntries where = crvs_where_entries(view);
    // The percentile of 70.6 is rounded to a whole number, and the ribbon below has to show the
    // same 71.
    QCOMPARE(kv(where, "Percentile"), QStringLiteral("71th"));
    QCOMPARE(kv(where, "Range"), QStringLiteral("-59.5 … -6.5"));
    // Taken from extreme_value and extreme_date in the answer, not searched for in the history,
    // whose two points never reach -59.5.
    QCOMPARE(kv(where, "Widest"), QStringLiteral("-59.5 on 2023-07-06"));
    QCOMPARE(kv(where, "Observations"), QStringLiteral("1,897"));
    // The view's window was left untouched, so this also pins its default of 2Y.
    QCOMPARE(crvs_where_note(view), QStringLiteral("over the 2Y window — a different window is a different rank"));

    const StatItems ribbon = crvs_ribbon(view);
    QCOMPARE(ribbon.size(), 7);
    QCOMPARE(cell(ribbon, "curve"), QStringLiteral("NO"));
    QCOMPARE(cell(ribbon, "as of"), QStringLiteral("2025-03-14"));
    QCOMPARE(cell(ribbon, "level"), QStringLiteral("+0.0 bp"));  // a zero level is a level
    QCOMPARE(colour(ribbon, "level"), UP_GREEN);
    QCOMPARE(cell(ribbon, "%ile"), QStringLiteral("71"));
    // Counted over the structures that have answered: 10s30s has no level and two are held, so "1
    // of 2" and not a share of the seven wanted.
    QCOMPARE(cell(ribbon, "no data"), QStringLiteral("1 of 2"));
    QCOMPARE(colour(ribbon, "no data"), DOWN_RED);

    // The selected structure without a level: its leg in red, no window block.
    view.selected = QStringLiteral("10s30s");
    // Entry 0 is the structure line and the legs follow in tenor order, so index 2 is the 30-year
    // leg with the null rate.
    QCOMPARE(crvs_selection_entries(view).at(2).colour, DOWN_RED);
    QCOMPARE(kv(crvs_where_entries(view), "Window"), QStringLiteral("—"));
    QCOMPARE(cell(crvs_ribbon(view), "level"), QStringLiteral("—"));
    // A missing level has no sign, so it takes the neutral colour instead of green or red.
    QCOMPARE(colour(crvs_ribbon(view), "level"), WHITE);
}

// Covers the three states a cross row can be in: a stored tenor, an interpolated one, and a curve
// that does not reach the tenor at all.
void TestCrvsPanel::cross_rows_notes_and_pairs()
{
    CrvsView view;
    // The spreads are deliberately not the plain differences: 2.89 − 4.45 would be -156 bp, yet
    // -158.2 is given and expected further down. The panel must show the server's figure and not
    // work out its own.
    view.cross = read_curve_cross(Json::parse(R"({"countries":[
        {"country":"EA","rate":2.89,"interpolated":false,"base_rate":4.45,"spread":-158.2,"changes":{"1w":5.2},
         "shared_days":482,"date":"2025-03-14","spread_date":"2025-03-14","history":[{"date":"2025-03-14","value":-158.2}]},
        {"country":"US-HQM","rate":"5.79","interpolated":true,"base_rate":4.45,"spread":95.7,"shared_days":12,
         "date":"2025-02-28","spread_date":"2025-02-28"},
        {"country":"KR","rate":null,"base_rate":4.45,"spread":null,"shared_days":0}]})")).countries;
    const BoardEntries rows = crvs_cross_rows(view);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(text_of(rows, 1, "yield"), QStringLiteral("5.79*"));
    QCOMPARE(text_of(rows, 1, "leg_tip"), QStringLiteral("interpolated between this curve's stored tenors"));
    QCOMPARE(text_of(rows, 2, "yield"), QStringLiteral("—"));
    QCOMPARE(text_of(rows, 2, "leg_tip"), QStringLiteral("outside this curve's stored tenor range"));
    // The row for KR carries neither date, so both places in the tip show a dash.
    QCOMPARE(text_of(rows, 2, "shared_tip"), QStringLiteral("newest stored — · newest shared with US —"));
    // One curve between 0 and 60 shared days; the one with none is not counted.
    QCOMPARE(crvs_cross_note(view), QStringLiteral("10Y vs US, bp, on shared days only · 1 curve under 60 shared days"));

    // Structures and cross rows share the one selected field; the prefix keeps a curve name from
    // being taken for a structure label.
    view.selected = CRVS_CROSS_PREFIX + QStringLiteral("EA");
    const KvEntries sel = crvs_selection_entries(view);
    QCOMPARE(kv(sel, "Structure"), QStringLiteral("EA − US 10Y"));
    QCOMPARE(kv(sel, "US yield"), QStringLiteral("4.45"));
    QCOMPARE(kv(sel, "Spread"), QStringLiteral("-158.2 bp"));
    QCOMPARE(sel.at(3).colour, DOWN_RED);
    QCOMPARE(kv(crvs_where_entries(view), "Window"), QStringLiteral("—"));  // cross rows carry no statistics
    QCOMPARE(cell(crvs_ribbon(view), "%ile"), QStringLiteral("—"));
    // Curves map to currencies and the base comes first: US and EA give USD and EUR, hence USDEUR.
    // No value means that no pair can be drawn.
    QCOMPARE(crvs_pair(QStringLiteral("US"), QStringLiteral("EA")), std::optional<QString>(QStringLiteral("USDEUR")));
    QCOMPARE(crvs_chart_note(view), QStringLiteral("EA − US selected · bp on the left axis · USDEUR loading…"));
    // Points are epoch seconds and a rate. Their presence under the pair's name is what turns the
    // note from loading to drawn.
    view.fx_series.insert(QStringLiteral("USDEUR"), {{1.7e9, 0.91}});
    QCOMPARE(crvs_chart_note(view), QStringLiteral("EA − US selected · bp on the left axis · USDEUR on the right — the "
                                                   "spread and the pair are two series, never one ratio"));
    view.selected = CRVS_CROSS_PREFIX + QStringLiteral("US-HQM");
    // Both curves are in dollars, so there is no exchange rate between them, although the curve
    // names differ.
    QCOMPARE(crvs_pair(QStringLiteral("US"), QStringLiteral("US-HQM")), std::nullopt);
    QCOMPARE(crvs_pair(QStringLiteral("US"), QStringLiteral("GB")), std::nullopt);  // a curve the table lacks
    QCOMPARE(crvs_pair(QStringLiteral("NO"), QStringLiteral("KR")), std::optional<QString>(QStringLiteral("NOKKRW")));
    QCOMPARE(crvs_chart_note(view),
             QStringLiteral("US-HQM − US selected · bp on the left axis · no FX overlay — both curves are USD"));
    // A curve the cross list lacks: selected by name, nothing to show.
    view.selected = CRVS_CROSS_PREFIX + QStringLiteral("GB");
    QCOMPARE(kv(crvs_selection_entries(view), "Selection"), QStringLiteral("—"));
    // The ribbon builds its label from the selection alone, so it still names the curve when the
    // list has no row for it.
    QCOMPARE(cell(crvs_ribbon(view), "selected"), QStringLiteral("GB − US"));
}

// Walks one view through the status line's cases in turn, each step changing the view left by the
// step before it, so the order of the blocks matters.
void TestCrvsPanel::status_pieces()
{
    CrvsView view;
    view.wanted = crvs_wanted({24, 84});
    QCOMPARE(crvs_status(view), std::make_pair(QStringLiteral("0/8 structures"), false));
    // The first six of the eight wanted structures are answered, which leaves 5s10s30s and 2Y/7Y
    // open for the two errors below.
    for (const CrvsStructure& s : view.wanted.mid(0, 6))
        view.structures.insert(s.label, structure(R"({"value":1.5,"date":"2025-03-14"})"));
    // An empty row is enough, since the status line needs just the number of curves.
    view.cross.push_back({});
    view.errors << QStringLiteral("5s10s30s: 500: injected fault") << QStringLiteral("2Y/7Y: network: timeout on x");
    // Two errors are summed up as a count because the line has room for one message; with a single
    // error left, its own text is shown.
    QCOMPARE(crvs_status(view), std::make_pair(QStringLiteral("2 calls failed · 6/8 structures"), true));
    view.errors.removeLast();
    QCOMPARE(crvs_status(view), std::make_pair(QStringLiteral("5s10s30s: 500: injected fault · 6/8 structures"), true));
    view.errors.clear();
    view.structures.insert(QStringLiteral("5s10s30s"), structure(R"({"value":null})"));
    view.structures.insert(QStringLiteral("2Y/7Y"), structure(R"({"value":-3})"));
    // All eight have answered, so the progress count is gone, and the null level of 5s10s30s is
    // reported as empty. That is not an error, so the flag stays false.
    QCOMPARE(crvs_status(view), std::make_pair(QStringLiteral("1 structures empty on US"), false));
    view.structures.insert(QStringLiteral("5s10s30s"), structure(R"({"value":2})"));
    QCOMPARE(crvs_status(view), std::make_pair(QStringLiteral("8 structures · 1 curves"), false));
    view.compose_error = QStringLiteral("legs must be strictly ascending and distinct — 5Y/2Y is not a structure");
    // The composition error takes the place of the finished line even though every structure is
    // held.
    QCOMPARE(crvs_status(view), std::make_pair(*view.compose_error, true));
}

// Opens a panel with the given arguments and hands it over once it is complete and painted. The
// caller owns it, and it is closed when the test function returns.
std::unique_ptr<CrvsPanel> TestCrvsPanel::loaded(const QStringList& args)
{
    auto p = harness_.open<CrvsPanel>(args);
    if (!harness_.fixture().wait_painted(*p, [&] { return complete(*p); })) return nullptr;
    return p;
}

// Checks the default load from the requests through to the widgets, then a row click and the
// export on the same panel.
void TestCrvsPanel::loads_the_standing_structures()
{
    auto p = loaded();
    QVERIFY(p);
    const CrvsView& v = p->view();
    QCOMPARE(v.country, QStringLiteral("US"));
    QCOMPARE(find_named<BoardModel>(*p, "structures_model")->rowCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const CrvsStructure& s = CRVS_STRUCTURES().at(i);
        QCOMPARE(find_named<BoardModel>(*p, "structures_model")->entry_at(i)->value("structure").toString(), s.label);
        // Each request named its structure's legs, in order, over the 2-year window.
        const CurveStructurePayload& answer = v.structures.value(s.label);
        QCOMPARE(int(answer.legs.size()), int(s.legs.size()));
        // The order of legs matters as well as the set, since a fly treats its middle leg as the
        // belly.
        for (std::size_t k = 0; k < s.legs.size(); ++k) QCOMPARE(answer.legs.at(int(k)).tenor_months, s.legs[k]);
        QVERIFY(answer.value.has_value());
        const QDate first = QDate::fromString(answer.history.front().first, Qt::ISODate);
        // Two years can hold a leap day, which makes 731 days. The five days of slack let the
        // first stored date fall after a weekend or holiday.
        const QDate from = app_clock::today().addDays(-731);
        QVERIFY(first >= from && first <= from.addDays(5));
    }
    // One cross row for each other curve the server stores, at 10 years.
    const int curves = int((*harness_.api().meta())["curve_countries"].size());
    // The base curve is not compared with itself, so there is one row fewer than there are stored
    // curves.
    QCOMPARE(int(v.cross.size()), curves - 1);
    QCOMPARE(v.cross_tenor, 120);
    QCOMPARE(find_named<QComboBox>(*p, "cross_box")->currentText(), QStringLiteral("10Y cross"));
    QCOMPARE(find_named<QComboBox>(*p, "window_box")->currentText(), QStringLiteral("2Y window"));
    // The first structure to arrive with a level is selected, charted and ranked.
    QVERIFY(v.selected && v.structures.value(*v.selected).value.has_value());
    QCOMPARE(find_named<DualAxisChart>(*p, "chart")->left_lines().size(), std::size_t(1));
    QCOMPARE(find_named<DualAxisChart>(*p, "chart")->right_item_count(), 0);
    QCOMPARE(find_named<ElidedLabel>(*p, "chartNote")->text(), QStringLiteral("%1 selected · bp on the left axis").arg(*v.selected));
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "where_block")).at(0).first->text(), QStringLiteral("Percentile"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("7 structures · %1 curves").arg(curves - 1));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    QCOMPARE(p->findChild<StatRibbon*>()->cells().size(), 7);
    QCOMPARE(p->display_title(), QStringLiteral("CRVS"));

    // A click on a board row selects it; the export writes the board.
    emit find_named<QTableView>(*p, "structures_view")->clicked(find_named<BoardModel>(*p, "structures_model")->index(5, 0));
    QCOMPARE(p->view().selected, std::optional<QString>(QStringLiteral("2s5s10s")));
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "selection_block")).at(0).second->text(), QStringLiteral("2s5s10s (fly)"));
    QCOMPARE(find_named<QTableView>(*p, "structures_view")->selectionModel()->selectedRows().value(0).row(), 5);
    const QStringList lines = p->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Structure,Kind,Level,Δ1D,Δ1W,Δ1M,%ile,Min,Max,Days"));
    // One header and seven structures; empty parts are skipped, so a closing line break adds
    // nothing to the count.
    QCOMPARE(lines.size(), 8);
}

// Case does not matter, so "no" selects NO. The unknown XX falls back to US and stays in the
// title.
void TestCrvsPanel::curve_argument_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("title");
    QTest::newRow("no") << "no" << "NO" << "CRVS";
    QTest::newRow("US-HQM") << "US-HQM" << "US-HQM" << "CRVS";
    QTest::newRow("XX") << "XX" << "US" << "CRVS XX";
}

void TestCrvsPanel::curve_argument()
{
    QFETCH(QString, arg);
    QFETCH(QString, country);
    QFETCH(QString, title);
    auto p = loaded({arg});
    QVERIFY(p);
    QCOMPARE(p->view().country, country);
    QCOMPARE(find_named<QComboBox>(*p, "country_box")->currentText(), country);
    QCOMPARE(p->display_title(), title);
    // An argument the panel has taken up is no longer kept in its navigation state, while the
    // unknown XX is still there.
    QCOMPARE(p->nav_state().args.isEmpty(), title == QLatin1String("CRVS"));
    // A curve picked afterwards is never overridden by the argument.
    find_named<QComboBox>(*p, "country_box")->setCurrentText(QStringLiteral("EA"));
    // The country is part of the condition because the earlier curve's view may still be complete
    // when the wait begins.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p) && p->view().country == QStringLiteral("EA"); }));
    p->reload();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QCOMPARE(p->view().country, QStringLiteral("EA"));
}

// Takes one panel through a valid composition, two invalid ones and a reload; each step starts
// from the leg boxes as the last one left them.
void TestCrvsPanel::composing_a_structure()
{
    auto p = loaded();
    QVERIFY(p);
    // 2Y, 7Y and no third leg: an eighth structure, shown last; the selection starts over.
    find_named<QComboBox>(*p, "leg_box_1")->setCurrentText(QStringLiteral("7Y"));
    // Both boxes change before the event loop runs again, so the wait sees the final 2Y/7Y and not
    // the passing 2Y/7Y/10Y, which would also make eight.
    find_named<QComboBox>(*p, "leg_box_2")->setCurrentText(CRVS_NO_LEG);
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p) && p->view().wanted.size() == 8; }));
    QCOMPARE(find_named<BoardModel>(*p, "structures_model")->rowCount(), 8);
    QCOMPARE(find_named<BoardModel>(*p, "structures_model")->entry_at(7)->value("structure").toString(), QStringLiteral("2Y/7Y"));
    const CurveStructurePayload& custom = p->view().structures.value(QStringLiteral("2Y/7Y"));
    QCOMPARE(custom.legs.size(), 2);
    QCOMPARE(custom.legs.at(1).tenor_months, 84);

    // 2Y/2Y, then 5Y/2Y: the error on the status line, nothing requested, the board as it was.
    QSignalSpy answers(&harness_.api(), &ApiClient::answered);
    find_named<QComboBox>(*p, "leg_box_1")->setCurrentText(QStringLiteral("2Y"));
    // Read without waiting: the legs are checked as the box changes, before any request could go
    // out.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("legs must be strictly ascending and distinct — 2Y/2Y is not a structure"));
    find_named<QComboBox>(*p, "leg_box_0")->setCurrentText(QStringLiteral("5Y"));
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("legs must be strictly ascending and distinct — 5Y/2Y is not a structure"));
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    QCOMPARE(find_named<BoardModel>(*p, "structures_model")->rowCount(), 8);
    // The next load asks for the seven standing structures and the cross board, and nothing else.
    find_named<QPushButton>(*p, "reload_button")->click();
    // The old board of eight is complete too, so without the size the wait could end before the
    // reload had begun.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p) && p->view().wanted.size() == 7; }));
    // Seven structures and one cross call make 8. A request sent for 2Y/2Y or 5Y/2Y would have
    // raised the count.
    QCOMPARE(answers.count(), 8);
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
}

// Follows the currency pair through being fetched, left out, reused and fetched again for another
// window.
void TestCrvsPanel::cross_rows_bring_their_pair()
{
    auto p = loaded();
    QVERIFY(p);
    // EA on US: the spread on the left, USDEUR asked for and drawn on the right.
    QSignalSpy answers(&harness_.api(), &ApiClient::answered);
    // The panel's own requests that have come back, after a barrier for any still on the wire.
    const auto asked = [&] {
        // The probe's answer comes back after the earlier requests, so none is missed by counting
        // too soon. A failed probe gives -1, which no expected count equals.
        if (!probe_answered(harness_.api())) return -1;
        // The first signal argument is the requester's id, which keeps the probe's own answer out
        // of the count.
        return int(std::count_if(answers.begin(), answers.end(),
                                 [&](const QList<QVariant>& a) { return a.at(0).toString() == p->panel_id(); }));
    };
    p->select_cross(QStringLiteral("EA"));
    // No event has been processed since the selection, so the answer cannot be there yet and the
    // note must say it is loading.
    QVERIFY(find_named<ElidedLabel>(*p, "chartNote")->text().endsWith(QStringLiteral("USDEUR loading…")));
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return find_named<DualAxisChart>(*p, "chart")->right_item_count() == 1; }));
    // One request, for the pair alone.
    QCOMPARE(asked(), 1);
    QCOMPARE(p->view().selected, std::optional<QString>(QStringLiteral("cross:EA")));
    QVERIFY(!p->view().fx_series.value(QStringLiteral("USDEUR")).empty());
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "selection_block")).at(0).second->text(), QStringLiteral("EA − US 10Y"));
    QVERIFY(find_named<ElidedLabel>(*p, "chartNote")->text().contains(QStringLiteral("USDEUR on the right")));
    // US-HQM is a dollar curve too: no pair.
    p->select_cross(QStringLiteral("US-HQM"));
    // Still 1: the count runs over the whole test, so an unchanged number means nothing new was
    // requested.
    QCOMPARE(asked(), 1);
    QCOMPARE(find_named<DualAxisChart>(*p, "chart")->right_item_count(), 0);
    QVERIFY(find_named<ElidedLabel>(*p, "chartNote")->text().endsWith(QStringLiteral("no FX overlay — both curves are USD")));
    // Back to EA: the pair is held, nothing is asked.
    p->select_cross(QStringLiteral("EA"));
    QCOMPARE(asked(), 1);
    QCOMPARE(find_named<DualAxisChart>(*p, "chart")->right_item_count(), 1);
    QCOMPARE(find_named<QTableView>(*p, "cross_view")->selectionModel()->selectedRows().size(), 1);
    // Another window asks for the pair again, over the new window.
    find_named<QComboBox>(*p, "window_box")->setCurrentText(QStringLiteral("1Y window"));
    // Waiting for the right-hand line as well matters, because the structures and the pair are
    // separate requests and can finish in either order.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p) && find_named<DualAxisChart>(*p, "chart")->right_item_count() == 1; }));
    const auto& points = p->view().fx_series.value(QStringLiteral("USDEUR"));
    // Midnight UTC 366 days back, in seconds to match the points. A year of up to 366 days fits,
    // and the six days allowed after it cover days without a rate.
    const double from = double(QDateTime(app_clock::today().addDays(-366), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    // Points kept from the two-year window would start about a year earlier and fail the lower
    // bound.
    QVERIFY(points.front().first >= from && points.front().first < from + 6 * 86400.0);
    QCOMPARE(p->view().window, QStringLiteral("1Y"));
    // A cross row has no statistics, so the block opens with its "Window" placeholder where a
    // structure shows "Percentile".
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "where_block")).at(0).first->text(), QStringLiteral("Window"));
}

// A count of 1 makes a single request fail, and 0 keeps the fault on for every matching request
// until it is cleared.
void TestCrvsPanel::faults_show_and_clear_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status");  // a piece of the status line while the fault is on
    // The piece starts at the colon because which of the seven structures meets the fault depends
    // on the order of the requests.
    QTest::newRow("one structure 500") << "/v1/curves/workbench" << "500" << 1 << ": 500: injected fault · 6/7 structures";
    QTest::newRow("every structure 500") << "/v1/curves/workbench" << "500" << 0 << "7 calls failed · 0/7 structures";
    QTest::newRow("structures truncated") << "/v1/curves/workbench" << "truncate" << 0 << "7 calls failed";
    // Texts arrive as 0 and numbers as words: reported, never shown as empty structures.
    QTest::newRow("structures of wrong types") << "/v1/curves/workbench" << "wrong_types" << 0 << "7 calls failed";
    QTest::newRow("cross of wrong types") << "/v1/curves/cross" << "wrong_types" << 0 << "cross: malformed answer";
    QTest::newRow("cross stalls") << "/v1/curves/cross" << "stall" << 0 << "cross: network: timeout";
    QTest::newRow("pair 500") << "/v1/fx" << "500" << 0 << "USDEUR: 500: injected fault";
}

// Runs each fault against a panel that has already loaded, then clears it and expects a full
// recovery on the same panel.
void TestCrvsPanel::faults_show_and_clear()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QString, status);
    auto p = loaded();
    QVERIFY(p);
    QVERIFY(harness_.fault(target, kind, count, true));
    // The pair is requested when a cross row is selected, so a plain reload with a structure
    // selected would never meet this fault.
    if (target == QLatin1String("/v1/fx")) {
        p->select_cross(QStringLiteral("EA"));
        QTRY_VERIFY_WITH_TIMEOUT(find_named<ElidedLabel>(*p, "chartNote")->text().endsWith(QStringLiteral("USDEUR unavailable")), 15000);
    } else {
        p->reload();
    }
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(status), 15000);
    // Whatever arrives after the failure leaves it on the line, in the error colour.
    QTRY_VERIFY_WITH_TIMEOUT(p->view().structures.size() + p->view().errors.size() >= 7, 15000);
    // Checked a second time because later successful answers rewrite the status line and could
    // have hidden the failure.
    QVERIFY(p->status_label()->text().contains(status));
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    // A failed load must not leave the controls disabled, or the user could not retry. The casts
    // give the list one common element type.
    for (QWidget* w : {static_cast<QWidget*>(find_named<QComboBox>(*p, "country_box")), static_cast<QWidget*>(find_named<QComboBox>(*p, "window_box")),
                       static_cast<QWidget*>(find_named<QComboBox>(*p, "leg_box_0")), static_cast<QWidget*>(find_named<QPushButton>(*p, "reload_button"))})
        QVERIFY(w->isEnabled());
    QVERIFY(harness_.clear_faults());
    p->reload();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    // The finished form of the line ends with the number of curves, so this rules out a leftover
    // error or progress count.
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral(" curves")));
    // The EA row is still selected after the reload, so its pair is requested again. It may arrive
    // after the view is complete, hence the separate wait.
    if (target == QLatin1String("/v1/fx"))
        QTRY_VERIFY_WITH_TIMEOUT(find_named<DualAxisChart>(*p, "chart")->right_item_count() == 1, 15000);
}

// The moc output must follow the class it describes, since the class is defined here and not in a
// header.
QTEST_MAIN(TestCrvsPanel)
#include "test_crvs_panel.moc"
