// MMR: the rates board's currency groups, labels, changes and stale dates, the stress board,
// rail, ribbon and status line from held answers, the funding-stress reader on malformed
// answers, and the panel against the stand-in: its load, selection, drill-down, export, reload
// timer and error paths with the stand-in's faults switched on.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "functions/curve_panel_harness.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "functions/macro/mmr_panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::macro;
using Json = nlohmann::ordered_json;

namespace {

// The category is fixed at policy_rate even for rows a test files under reference_rate, so a
// drill-down command built from such a row still names policy_rate. The title is derived from the
// key ("US.SOFR" gives "US.SOFR title"), which lets a test tell a title from a mapped label.
// Passing {} for the date gives a row without one.
MacroLatestRow rate(const QString& key, const QString& country, std::optional<double> value,
                    std::optional<double> prev, const QString& date = QStringLiteral("2025-03-14"), bool stale = false)
{
    MacroLatestRow r;
    r.key = key;
    r.title = key + QStringLiteral(" title");
    r.country = country;
    r.category = QStringLiteral("policy_rate");
    r.value = value;
    r.prev_value = prev;
    r.date = date;
    r.stale = stale;
    return r;
}

// Returns the first entry with this key. A missing key gives "?", which differs from the "—" shown
// for an empty value, so an absent entry cannot pass for an empty one.
QString kv(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return e.value.toString();
    return QStringLiteral("?");
}

// Same search as kv(), but for the entry's colour; "?" matches none of the colours the tests
// expect.
QString kv_colour(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return e.colour;
    return QStringLiteral("?");
}

// The ribbon's counterpart of kv(): the first cell with this key as text, "?" when there is none.
QString cell(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("?");
}

// Runs the text through read_funding_stress, so the board and status tests start from spreads as
// the reader delivers them. The text must be valid JSON, because Json::parse throws on a syntax
// error.
QList<StressSpread> spreads(const char* json) { return read_funding_stress(Json::parse(json)).spreads; }

// Each spread covers a different case. EFFR_TARGET has all its fields and sits at +10.0; SOFR_EFFR
// sits at -10.0, has no previous value and gives a leg and its n as strings; BGCR_TGCR is just
// inside the limit at 9.9 and has neither legs nor stats; ESTR_DFR has a null value and n 0.
// Changing a number here shifts the counts, texts and colours expected in
// stress_board_rail_and_ribbon and status_pieces.
const char* FOUR_SPREADS = R"({"spreads":[
    {"key":"EFFR_TARGET","label":"EFFR−floor","caption":"c1","value":10.0,"prev":8,"date":"2025-03-14",
     "long":{"key":"US.POLICY_RATE","value":4.35},"short":{"key":"US.FED_TARGET_LOWER","value":4.25},
     "high_1m":10,"low_1m":7,"stats":{"percentile":91.6,"stdev":8.3,"extreme_value":295,"extreme_date":"2019-09-17","n":2279},
     "history":[{"date":"2025-03-13","value":8},{"date":"2025-03-14","value":10}]},
    {"key":"SOFR_EFFR","label":"SOFR−EFFR","value":-10.0,"date":"2025-03-13","long":{"key":"US.SOFR","value":"4.25"},
     "short":{"key":"US.POLICY_RATE","value":4.35},"stats":{"n":"1500"}},
    {"key":"BGCR_TGCR","label":"BGCR−TGCR","value":9.9,"date":"2025-03-12"},
    {"key":"ESTR_DFR","label":"€STR−DFR","value":null,"stats":{"n":0}}],
  "corridor":{"US.FED_TARGET_UPPER":{"value":4.5},"US.FED_TARGET_LOWER":{"value":"4.25"}}})";

}  // namespace

// The slots up to malformed_stress_answers mostly fill an MmrView by hand and check the mmr_
// functions on it. The later ones open a panel through the harness, wait until its view is
// complete and then drive its widgets. QtTest pairs each _data slot with the test of the same name
// and runs that test once per row.
class TestMmrPanel : public QObject {
    Q_OBJECT
private slots:
    // If this check fails, QtTest runs none of the test functions, so they can rely on a started
    // harness.
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void rates_group_by_currency();
    void stress_board_rail_and_ribbon();
    void corridor_data();
    void corridor();
    void status_pieces();
    void malformed_stress_answers_data();
    void malformed_stress_answers();

    void loads_rates_and_spreads();
    void selection_window_and_timer();
    void faults_show_and_clear_data();
    void faults_show_and_clear();

private:
    std::unique_ptr<MmrPanel> loaded();
    // A pending count of 0 only says that the calls have ended, which also holds after failures.
    // Spreads and both rate categories must therefore be there too.
    static bool complete(const MmrPanel& p)
    {
        return p.view().pending == 0 && !p.view().stress.isEmpty() && p.view().by_category.size() == 2;
    }
    // One harness serves all the tests, so a fault switched on in one would reach the next;
    // faults_show_and_clear therefore clears its own.
    CurvePanelHarness harness_;
};

// Checks the order, labels and commands of the rates board on the plain rows first, then loads the
// same rows into a panel's model to check the formatted cells and colours.
void TestMmrPanel::rates_group_by_currency()
{
    MmrView view;
    // The reference rates go in ahead of the policy rates, and the countries are out of board
    // order, so the expected sequence has to come from mmr_merged and mmr_rate_rows. ZZ.X lacks
    // both a country and a date and is stale, for the "?" band and the bare warning mark.
    view.by_category.insert(QStringLiteral("reference_rate"),
                            {rate(QStringLiteral("US.SOFR"), QStringLiteral("US"), 4.31, 4.30),
                             rate(QStringLiteral("ZZ.X"), QString(), 1.0, 1.0, QString(), true)});
    view.by_category.insert(QStringLiteral("policy_rate"),
                            {rate(QStringLiteral("SE.POLICY_RATE"), QStringLiteral("SE"), 2.25, 2.5),
                             rate(QStringLiteral("NO.POLICY_RATE"), QStringLiteral("NO"), 4.25, 4.5),
                             rate(QStringLiteral("US.POLICY_RATE"), QStringLiteral("US"), 4.33, 4.58),
                             rate(QStringLiteral("EA.POLICY_RATE"), QStringLiteral("EA"), 2.0, std::nullopt)});
    const QList<MacroLatestRow> merged = mmr_merged(view);
    QCOMPARE(merged.first().key, QStringLiteral("SE.POLICY_RATE"));  // policy rows, then reference rows
    const BoardEntries rows = mmr_rate_rows(merged);
    QStringList shape;
    // An entry is either a band or a rate. Writing bands in brackets puts both kinds into one
    // list, so a single comparison checks grouping and order together.
    for (const BoardEntry& e : rows) {
        if (const SectionRow* band = std::get_if<SectionRow>(&e))
            shape << QStringLiteral("[%1]").arg(band->title);
        else
            shape << std::get<BoardRow>(e).value(QStringLiteral("key")).toString();
    }
    // The mapped currencies in their order, then the others by code ("?" for no country).
    QCOMPARE(shape, (QStringList{"[USD]", "US.POLICY_RATE", "US.SOFR", "[EUR]", "EA.POLICY_RATE", "[NOK]",
                                 "NO.POLICY_RATE", "[?]", "ZZ.X", "[SE]", "SE.POLICY_RATE"}));
    // Bands count as rows: 0 is [USD], 1 is US.POLICY_RATE, 2 is US.SOFR, 4 is EA.POLICY_RATE and
    // 8 is ZZ.X. std::get throws if an index lands on a band, so a change to the input rows means
    // recounting these.
    const BoardRow effr = std::get<BoardRow>(rows.at(1));
    QCOMPARE(effr.value("series").toString(), QStringLiteral("EFFR (fed funds)"));
    QCOMPARE(effr.value("command").toString(), QStringLiteral("ECST US policy_rate"));
    // US.SOFR falls back to its own title, whereas US.POLICY_RATE above shows a label that differs
    // from its title.
    QCOMPARE(std::get<BoardRow>(rows.at(2)).value("series").toString(), QStringLiteral("US.SOFR title"));
    QVERIFY(!std::get<BoardRow>(rows.at(4)).value("change_bp").isValid());  // no previous print
    // Without a country the command drops that word and leaves no double space.
    QCOMPARE(std::get<BoardRow>(rows.at(8)).value("command").toString(), QStringLiteral("ECST policy_rate"));

    // Through the panel's board: Δbp -25.0 in red, a stale row without a date "⚠ —" in red.
    MmrPanel panel(harness_.api());
    // The rows go straight into the panel's own model, so its column formatting is tested without
    // a load. The columns are series, rate, previous, Δbp and date, numbered from 0.
    find_named<BoardModel>(panel, "rates_model")->set_rows(rows);
    BoardModel* m = find_named<BoardModel>(panel, "rates_model");
    // 4.33 less 4.58 is -0.25 percentage points, which is -25.0 bp.
    QCOMPARE(m->data(m->index(1, 3)).toString(), QStringLiteral("-25.0"));
    QCOMPARE(m->data(m->index(1, 3), Qt::ForegroundRole).value<QColor>(), QColor::fromString(DOWN_RED));
    QCOMPARE(m->data(m->index(1, 1)).toString(), QStringLiteral("4.33%"));
    QCOMPARE(m->data(m->index(8, 4)).toString(), QStringLiteral("\u26a0 —"));
    QCOMPARE(m->data(m->index(8, 4), Qt::ForegroundRole).value<QColor>(), QColor::fromString(DOWN_RED));
    // Row 1 is not stale, so its date must not be red; this ties the colour of row 8 to staleness
    // and not to the column.
    QVERIFY(m->data(m->index(1, 4), Qt::ForegroundRole).value<QColor>() != QColor::fromString(DOWN_RED));

    // Tokens that are not one plain word never reach a command.
    MacroLatestRow odd = rate(QStringLiteral("X"), QStringLiteral("US GP"), 1.0, 1.0);
    // The space in "US GP" would turn one argument of the command into two.
    QCOMPARE(mmr_drill(odd), std::nullopt);
    // The country is made valid again so that the semicolon in the category is the only reason
    // left for refusing.
    odd.country = QStringLiteral("US");
    odd.category = QStringLiteral("policy;rate");
    QCOMPARE(mmr_drill(odd), std::nullopt);
}

// Takes the same four spreads through the board rows, the two rail blocks and the ribbon, changing
// the selection on the way to reach the filled and the empty texts.
void TestMmrPanel::stress_board_rail_and_ribbon()
{
    MmrView view;
    view.stress = spreads(FOUR_SPREADS);
    QCOMPARE(view.stress.size(), 4);
    const BoardEntries rows = mmr_stress_rows(view.stress);
    const BoardRow first = std::get<BoardRow>(rows.at(0));
    QCOMPARE(first.value("legs").toString(), QStringLiteral("4.35% − 4.25%"));
    QCOMPARE(first.value("legs_tip").toString(), QStringLiteral("US.POLICY_RATE minus US.FED_TARGET_LOWER, on days both printed"));
    // The change is value less previous value: 10.0 - 8 = 2.0 bp.
    QCOMPARE(first.value("change").toDouble(), 2.0);
    QCOMPARE(first.value("extreme").toString(), QStringLiteral("+295 2019-09-17"));
    // The long leg arrives as the string "4.25" and still reads as a number.
    QCOMPARE(std::get<BoardRow>(rows.at(1)).value("legs").toString(), QStringLiteral("4.25% − 4.35%"));
    QCOMPARE(std::get<BoardRow>(rows.at(2)).value("extreme").toString(), QStringLiteral("—"));
    // A spread without legs shows a dash for each one and keeps the minus sign between them.
    QCOMPARE(std::get<BoardRow>(rows.at(3)).value("legs").toString(), QStringLiteral("— − —"));
    // +10.0 and -10.0 are wide, +9.9 is not, and a spread without a shared day never is.
    QVERIFY(mmr_wide(10.0) && mmr_wide(-10.0) && !mmr_wide(9.9) && !mmr_wide(std::nullopt));

    // No selection yet.
    QCOMPARE(kv(mmr_stress_entries(view), "Stress"), QStringLiteral("—"));
    // With nothing selected the block holds one placeholder entry, not a list of empty fields.
    QCOMPARE(mmr_stress_entries(view).size(), 1);
    view.selected = QStringLiteral("EFFR_TARGET");
    const KvEntries today = mmr_stress_entries(view);
    QCOMPARE(kv(today, "Spread"), QStringLiteral("EFFR−floor"));
    QCOMPARE(kv(today, "Today"), QStringLiteral("+10.0 bp"));
    // A spread above zero is green; the null value further down is white, so a missing number does
    // not look like a move in either direction.
    QCOMPARE(kv_colour(today, "Today"), UP_GREEN);
    QCOMPARE(kv(today, "Percentile"), QStringLiteral("92th"));
    QCOMPARE(kv(today, "Widest"), QStringLiteral("+295.0 on 2019-09-17"));
    QCOMPARE(kv(today, "Sigma"), QStringLiteral("+8.3 bp"));
    view.selected = QStringLiteral("ESTR_DFR");
    QCOMPARE(kv(mmr_stress_entries(view), "Today"), QStringLiteral("—"));
    QCOMPARE(kv_colour(mmr_stress_entries(view), "Today"), WHITE);
    QCOMPARE(kv(mmr_stress_entries(view), "Widest"), QStringLiteral("— on —"));

    // These entries cover all four spreads, whatever is selected: ESTR_DFR is still the selection
    // and has n 0, yet the window shows 2,279 days. +10.0 and -10.0 make the two beyond the limit.
    // Only ESTR_DFR counts as having no shared day, because BGCR_TGCR has a value although it
    // carries no stats.
    const KvEntries coverage = mmr_coverage_entries(view);
    QCOMPARE(kv(coverage, "Spreads"), QStringLiteral("4"));
    QCOMPARE(kv(coverage, "In window"), QStringLiteral("2,279 days"));
    QCOMPARE(kv(coverage, "Beyond ±10bp"), QStringLiteral("2 today"));
    QCOMPARE(kv_colour(coverage, "Beyond ±10bp"), DOWN_RED);
    QCOMPARE(kv(coverage, "No shared day"), QStringLiteral("1"));
    QCOMPARE(kv_colour(coverage, "No shared day"), DOWN_RED);

    // Two rates, the second stale and without a date, give the ribbon its rate and stale counts.
    view.by_category.insert(QStringLiteral("policy_rate"), {rate("A", "US", 1, 1), rate("B", "US", 1, 1, {}, true)});
    view.selected = QStringLiteral("SOFR_EFFR");
    const StatItems ribbon = mmr_ribbon(view);
    QCOMPARE(ribbon.size(), 7);
    // The selected SOFR_EFFR is dated 2025-03-13, so the date shown here is not taken from the
    // selection, unlike the level below.
    QCOMPARE(cell(ribbon, "as of"), QStringLiteral("2025-03-14"));
    QCOMPARE(cell(ribbon, "rates"), QStringLiteral("2"));
    QCOMPARE(cell(ribbon, "stale"), QStringLiteral("1"));
    QCOMPARE(cell(ribbon, "level"), QStringLiteral("-10.0 bp"));
    // SOFR_EFFR has stats but no percentile in them, which gives a dash and not a zero.
    QCOMPARE(cell(ribbon, "%ile"), QStringLiteral("—"));
    QCOMPARE(cell(ribbon, "window"), QStringLiteral("FULL"));

    // A stress answer without spreads: nothing selected, the chart says so.
    MmrPanel panel(harness_.api());
    // No event loop runs between building the panel and these checks, so both texts must already
    // be in place when the constructor returns.
    QCOMPARE(find_named<ElidedLabel>(panel, "chartNote")->text(), QStringLiteral("no funding spread selected"));
    QCOMPARE(kv_labels(*find_named<QWidget>(panel, "stress_today_block")).at(0).first->text(), QStringLiteral("Stress"));
}

// The corridor in the test runs from 4.25 to 4.50. The rows take a rate inside it, one exactly on
// the lower limit, which counts as inside, one 0.01 above the upper limit, and none at all.
void TestMmrPanel::corridor_data()
{
    QTest::addColumn<QString>("effr");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("colour");
    QTest::newRow("inside") << "4.33" << "yes" << UP_GREEN;
    QTest::newRow("on the floor") << "4.25" << "yes" << UP_GREEN;
    QTest::newRow("above") << "4.51" << "no" << DOWN_RED;
    // The text goes into the JSON without quotes, so this becomes a real null and not the word as
    // a string.
    QTest::newRow("missing") << "null" << "—" << DOWN_RED;
}

void TestMmrPanel::corridor()
{
    QFETCH(QString, effr);
    QFETCH(QString, shown);
    QFETCH(QString, colour);
    MmrView view;
    // The rate is read from the long leg of EFFR_TARGET and the limits from the corridor object,
    // so the answer needs both parts. The lower limit is a string on purpose, to show that it is
    // compared as a number.
    const QString json = QStringLiteral(R"({"spreads":[{"key":"EFFR_TARGET","long":{"key":"US.POLICY_RATE","value":%1}}],
        "corridor":{"US.FED_TARGET_UPPER":{"value":4.5},"US.FED_TARGET_LOWER":{"value":"4.25"}}})").arg(effr);
    const FundingStressPayload p = read_funding_stress(Json::parse(json.toStdString()));
    view.stress = p.spreads;
    view.corridor = p.corridor;
    const KvEntries entries = mmr_corridor_entries(view);
    QCOMPARE(kv(entries, "Target upper"), QStringLiteral("4.50%"));
    QCOMPARE(kv(entries, "Target lower"), QStringLiteral("4.25%"));
    QCOMPARE(kv(entries, "In range"), shown);
    // An unknown rate is red like one outside the range, although its text is a dash and not "no".
    QCOMPARE(kv_colour(entries, "In range"), colour);
}

// Walks one view through the states of the status line. The second half of each pair is the error
// flag: it is false while loading and for stale or wide readings, and true once a call has failed.
void TestMmrPanel::status_pieces()
{
    MmrView view;
    view.pending = 3;
    QCOMPARE(mmr_status(view), std::make_pair(QStringLiteral("loading…"), false));
    view.by_category.insert(QStringLiteral("policy_rate"), {rate("A", "US", 1, 1), rate("B", "US", 1, 1, {}, true)});
    view.by_category.insert(QStringLiteral("reference_rate"), {rate("C", "US", 1, 1)});
    view.errors << QStringLiteral("funding stress: 500: injected fault");
    view.pending = 0;
    // Both categories loaded and the stress call failed: the failure, never "loading…".
    QCOMPARE(mmr_status(view), std::make_pair(QStringLiteral("1 stale · funding stress: 500: injected fault"), true));
    view.errors << QStringLiteral("policy_rate: network: timeout on /v1/macro/latest");
    // A single error is spelled out, but two are reduced to a count; the stale count stays in
    // front either way.
    QCOMPARE(mmr_status(view), std::make_pair(QStringLiteral("1 stale · 2 calls failed"), true));
    view.errors.clear();
    view.stress = spreads(FOUR_SPREADS);
    // Without errors the wide spreads come first: +10.0 and -10.0 count, 9.9 does not.
    QCOMPARE(mmr_status(view), std::make_pair(QStringLiteral("2 spreads beyond ±10bp · 1 stale"), false));
    view.stress = spreads(R"({"spreads":[{"key":"A","value":1}]})");
    // Removing B takes away the only stale row and leaves A and C. With a spread of 1 bp there is
    // nothing to warn about, so the line falls back to plain totals.
    view.by_category[QStringLiteral("policy_rate")].removeLast();
    QCOMPARE(mmr_status(view), std::make_pair(QStringLiteral("2 rates · 1 spreads"), false));
}

// All of these are valid JSON with the wrong shape, so the parser accepts them and the reader has
// to cope. The number is how many spreads must survive: an entry without a string key is dropped,
// while one with a key is kept and its bad fields are left empty.
void TestMmrPanel::malformed_stress_answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("spreads");
    QTest::newRow("not an object") << R"([{"key":"A"}])" << 0;
    QTest::newRow("spreads not a list") << R"({"spreads":{"key":"A"}})" << 0;
    QTest::newRow("entries without a key") << R"({"spreads":[5,null,{"key":7},{"label":"x"}]})" << 0;
    // "1e999" is too large for a double, and 1e300 is far beyond what a qint64 can hold, so n must
    // come back as 0 and not as the result of an out-of-range conversion.
    QTest::newRow("non-finite numbers") << R"({"spreads":[{"key":"A","value":"inf","prev":"1e999","high_1m":"nan",
        "stats":{"percentile":"inf","stdev":[1],"n":1e300},"history":[{"date":"2025-01-02","value":"inf"}]}],
        "corridor":{"US.FED_TARGET_UPPER":{"value":"1e999"}}})" << 1;
    // The history points lack a usable date, so they must be dropped even though their values are
    // good numbers.
    QTest::newRow("legs and corridor of wrong types") << R"({"spreads":[{"key":"A","long":[4],"short":"4.2",
        "history":[{"date":5,"value":1},{"value":2}]}],"corridor":[1,2]})" << 1;
}

void TestMmrPanel::malformed_stress_answers()
{
    QFETCH(QString, answer);
    // This local hides the spreads() helper, so the reader is called directly below.
    QFETCH(int, spreads);
    const FundingStressPayload p = read_funding_stress(Json::parse(answer.toStdString()));
    QCOMPARE(int(p.spreads.size()), spreads);
    for (const StressSpread& s : p.spreads) {
        // The same checks hold for each row that keeps a spread, since none of them supplies a
        // usable number in these fields.
        QVERIFY(!s.value && !s.prev && !s.high_1m && !s.percentile && !s.stdev && !s.long_.value && !s.short_.value);
        QVERIFY(s.history.empty());
        QCOMPARE(s.n, qint64(0));
    }
    for (const auto& bound : p.corridor) QVERIFY(!bound);
    MmrView view;
    view.stress = p.spreads;
    view.corridor = p.corridor;
    // The view functions must also accept what the reader leaves behind: an empty limit prints as
    // a dash, and a spread with nothing but a key still gets its board row.
    QCOMPARE(kv(mmr_corridor_entries(view), "Target upper"), QStringLiteral("—"));
    QCOMPARE(mmr_stress_rows(view.stress).size(), spreads);
}

// Opens a panel and waits for its first full load. QVERIFY returns without a value and cannot be
// used here, so a failed wait gives a null pointer, which the caller must check before using the
// panel.
std::unique_ptr<MmrPanel> TestMmrPanel::loaded()
{
    auto p = harness_.open<MmrPanel>();
    if (!harness_.fixture().wait_painted(*p, [&] { return complete(*p); })) return nullptr;
    return p;
}

void TestMmrPanel::loads_rates_and_spreads()
{
    auto p = loaded();
    QVERIFY(p);
    BoardModel* rates = find_named<BoardModel>(*p, "rates_model");
    QStringList bands;
    // Only band rows are collected, so the list shows which currencies were served and in what
    // order.
    for (int r = 0; r < rates->rowCount(); ++r)
        if (rates->is_section(r)) bands << rates->data(rates->index(r, 0)).toString();
    // Every currency of the catalogue's policy and reference rates; Sweden's after the five.
    QCOMPARE(bands, (QStringList{"USD", "EUR", "GBP", "NOK", "CAD", "SE"}));
    QCOMPARE(rates->entry_at(1)->value("series").toString(), QStringLiteral("EFFR (fed funds)"));
    bool stale_shown = false;
    // entry_at can return nothing, so the row is tested before its date is read. The loop looks
    // for the warning mark anywhere on the board and does not depend on a fixed row.
    for (int r = 0; r < rates->rowCount(); ++r)
        if (const auto row = rates->entry_at(r); row && row->value("date").toString().startsWith(QStringLiteral("\u26a0 ")))
            stale_shown = true;
    QVERIFY(stale_shown);  // the overdue krona fixing

    // The stress board has no bands: its row r is the spread at index r, which
    // selection_window_and_timer relies on when it clicks row 1.
    QCOMPARE(find_named<BoardModel>(*p, "stress_model")->rowCount(), int(p->view().stress.size()));
    QVERIFY(find_named<BoardModel>(*p, "stress_model")->rowCount() >= 6);
    // Nothing has been clicked yet, so this is the selection the panel makes by itself after a
    // load.
    QCOMPARE(p->view().selected, std::optional<QString>(QStringLiteral("EFFR_TARGET")));
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 1);
    QVERIFY(find_named<ElidedLabel>(*p, "chartNote")->text().startsWith(QStringLiteral("EFFR−floor — ")));
    // Labels are fetched by position, so an entry added ahead of the fourth one would move this
    // check to another value.
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "corridor_block")).at(3).second->text(), QStringLiteral("yes"));
    QCOMPARE(p->findChild<StatRibbon*>()->cells().size(), 7);
    // A stale rate is mentioned in the status line but does not put it into its error state.
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    QVERIFY(p->status_label()->text().contains(QStringLiteral("1 stale")));
    QVERIFY(find_named<SectionBox>(*p, "stress_block")->note_text().contains(QStringLiteral("over the FULL window")));

    // Double-click a rate for its catalogue category; the export writes the rates board.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    // Emitting the view's signal by hand avoids aiming a mouse event at a cell. The spy has to
    // exist before this, as it records only what is emitted after its construction.
    emit find_named<QTableView>(*p, "rates_view")->doubleClicked(rates->index(1, 0));
    emit find_named<QTableView>(*p, "rates_view")->doubleClicked(rates->index(0, 0));  // a band: nothing
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("ECST US policy_rate"));
    const QStringList lines = p->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Series,Rate,Prev,Δbp,Date"));
    // One line per board row, bands included, plus the header.
    QCOMPARE(lines.size(), rates->rowCount() + 1);
}

void TestMmrPanel::selection_window_and_timer()
{
    auto p = loaded();
    QVERIFY(p);
    // 600000 ms is ten minutes.
    QCOMPARE(find_named<QTimer>(*p, "reload_timer")->interval(), 600000);
    QVERIFY(find_named<QTimer>(*p, "reload_timer")->isActive());
    // Taken before the window changes, as the day count to compare the 1Y window against.
    const qint64 full_n = p->view().stress.front().n;

    emit find_named<QTableView>(*p, "stress_view")->clicked(find_named<BoardModel>(*p, "stress_model")->index(1, 0));
    const QString second = p->view().stress.at(1).key;
    QCOMPARE(p->view().selected, std::optional<QString>(second));
    QCOMPARE(kv_labels(*find_named<QWidget>(*p, "stress_today_block")).at(0).second->text(), p->view().stress.at(1).label);
    // The selection survives a reload, and a window change ranks over the new window.
    find_named<QComboBox>(*p, "window_box")->setCurrentText(QStringLiteral("1Y"));
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QCOMPARE(p->view().selected, std::optional<QString>(second));
    // The first spread's day count must drop below a third of the full one, which shows that the
    // new window reached the statistics and not just the label in the ribbon.
    QVERIFY(p->view().stress.front().n < full_n / 3);
    QCOMPARE(p->findChild<StatRibbon*>()->cells().last().second, QStringLiteral("1Y"));
    // A key the answer no longer holds moves the selection to the first spread.
    p->select_spread(QStringLiteral("NOT_SERVED"));
    // An unknown key is accepted as the selection and simply matches no spread. It is replaced
    // only when the next answer arrives, hence the reload before the selection is checked again.
    QCOMPARE(find_named<ElidedLabel>(*p, "chartNote")->text(), QStringLiteral("no funding spread selected"));
    find_named<QPushButton>(*p, "reload_button")->click();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    QCOMPARE(p->view().selected, std::optional<QString>(p->view().stress.front().key));
    // Detached, the panel's timer stops.
    p->detach();
    QVERIFY(!find_named<QTimer>(*p, "reload_timer")->isActive());
}

// The columns are target path, kind of fault and a piece of the expected status text.
void TestMmrPanel::faults_show_and_clear_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("stress", {.wrong_types = "funding stress: malformed answer", .lead = "funding stress: "},
                   "/v1/macro/funding-stress");
    // Both rate categories are fetched from this one path, so a single fault fails two calls and
    // the status shows the count, while the stress call still succeeds.
    QTest::newRow("rates 500") << "/v1/macro/latest" << "500" << "2 calls failed";
    // Keys arrive as numbers: no row reads, and the answer is reported, not shown as empty.
    QTest::newRow("rates of wrong types") << "/v1/macro/latest" << "wrong_types" << "2 calls failed";
}

// The panel loads cleanly first, then reloads with the fault on, then once more with it cleared,
// so both the appearance and the removal of the error are checked on the same panel.
void TestMmrPanel::faults_show_and_clear()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = loaded();
    QVERIFY(p);
    QVERIFY(harness_.fault(target, kind, 0, true));
    p->reload();
    // Waits for the calls to end and no more: complete() also asks for the data that a faulted
    // answer does not bring.
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return p->view().pending == 0; }));
    QVERIFY2(p->status_label()->text().contains(status), qPrintable(p->status_label()->text()));
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("loading…")));
    // The target decides which board must still be filled. When the rates fail their board is
    // emptied, so no old rates stay beside the error.
    const bool stress_failed = target.endsWith(QLatin1String("funding-stress"));
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    // What did arrive stays on screen; the controls stay usable.
    if (stress_failed)
        QVERIFY(find_named<BoardModel>(*p, "rates_model")->rowCount() > 10);
    else
        QVERIFY(find_named<BoardModel>(*p, "stress_model")->rowCount() >= 6 && find_named<BoardModel>(*p, "rates_model")->rowCount() == 0);
    QVERIFY(find_named<QComboBox>(*p, "window_box")->isEnabled() && find_named<QPushButton>(*p, "reload_button")->isEnabled());
    QVERIFY(harness_.clear_faults());
    p->reload();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return complete(*p); }));
    // A good reload has to remove the error state and fill both boards again.
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    QVERIFY(find_named<BoardModel>(*p, "rates_model")->rowCount() > 10 && find_named<BoardModel>(*p, "stress_model")->rowCount() >= 6);
}

// The class is declared in this .cpp, so the moc output must be included after it; without that
// the members Q_OBJECT declares would have no definitions to link.
QTEST_MAIN(TestMmrPanel)
#include "test_mmr_panel.moc"
