// NOWN: the register's rules (stake grade, labels, local combination), the board built from
// handed answers (treasury, remainder, chains with repeats and cut branches, captions, the
// card's chain), the tables, rail and status lines, the pairing of answers of another
// company-year, the fold threshold setting and the exports; then against the real stand-in:
// a search that opens Equinor, a walk, a year change and every fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/palette.h"
#include "core/settings.h"
#include "functions/company/nown_board.h"
#include "functions/company/nown_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "widgets/org_chart.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// This is the em dash U+2014, the mark for a value that is not known. The register's year ranges,
// as in “2023–2025 (3)”, use the shorter U+2013, and the two are not interchangeable in a
// whole-text comparison.
const QString DASH = QStringLiteral("\u2014");

// Reads the tone from the label's dynamic property rather than from a painted colour, so it also
// works on a panel that was never shown.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString kv(const QWidget* block, const QString& key)
{
    for (const KvPair& r : shown_pairs(block))
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// One row stands for one holder in one share class, so a holder of two classes needs two rows with
// the same number. The share change starts as null and callers overwrite it; the two lots reappear
// in the tooltip as “2 lots”.
Json holder_row(const char* orgnr, const char* name, Json shares, Json pct, const char* share_class = "Ordinære aksjer")
{
    // nlohmann turns a braced list into an object only when every element is a pair that begins
    // with a string; one malformed pair would make the whole answer an array.
    return {{"holder_orgnr", orgnr}, {"holder_name", name}, {"country", "NO"},  {"share_class", share_class},
            {"shares", shares},      {"pct", pct},          {"share_change", nullptr}, {"lots", 2},
            {"industry", "Holdingselskaper"}, {"municipality", "Bergen"}};
}

// A company of two classes: a renamed holder in both, its own shares, and a plain holder.
Json shareholders_answer()
{
    // The same holder number appears with 500 shares here and 4,000 in the other class. The board
    // must add them up, 0.5 + 4.0 = 4.50 %, while the table keeps both rows.
    Json renamed_b = holder_row("986154868", "ARKTISK KAPITAL AS", 500, 0.5, "B-aksjer");
    renamed_b["current_name"] = "ARCTIC VEKST AS";
    renamed_b["share_change"] = 1500;
    Json renamed_a = holder_row("986154868", "ARKTISK KAPITAL AS", 4000, 4.0, "A-aksjer");
    renamed_a["current_name"] = "ARCTIC VEKST AS";
    renamed_a["share_change"] = -20;
    Json self = holder_row("937855402", "KYSTFISK HOLDING ASA", 1200, 1.2, "B-aksjer");
    Json big = holder_row("947120311", "HAVBRUK INVEST AS", 34500, 34.5, "A-aksjer");
    big["share_change"] = 0;
    // The company's number is a JSON integer here but a string in the holder rows, and the two
    // must still match for the row of own shares to be recognised. The percentages add up: 34.5 +
    // 4.0 + 0.5 = 39.0 corporate, and with 1.2 treasury and 59.8 other that makes 100. The count
    // of 3 is of distinct holders, own shares included. The loaded years are out of order on
    // purpose of the checks on the year range and selector.
    return {{"orgnr", 937855402},       {"company_name", "KYSTFISK HOLDING ASA"}, {"fiscal_year", 2025},
            {"as_of", "2025-12-31"},    {"total_shares", 100000},                 {"count", 3},
            {"corporate_pct", 39.0},    {"other_pct", 59.8},                      {"other_shares", 59800},
            {"treasury_rows", 1},       {"treasury_pct", 1.2},                    {"multi_class", true},
            {"share_classes", 2},       {"has_previous", true},                   {"has_total", true},
            {"rows_reconcile", true},   {"wholly_private", false},
            {"coverage", {{"years_loaded", Json::array({2023, 2025, 2024})}, {"has_year", true}}},
            {"shareholders", Json::array({big, renamed_a, self, renamed_b})}};
}

// The number and the year can be set so that a test can hand in an answer of another company-year;
// the rows stay the same. Unlike the shareholder rows, these carry an explicit treasury flag. The
// company count is 1 for two rows, because the row of own shares is not a company owned.
Json holdings_answer(const char* orgnr = "937855402", int year = 2025)
{
    Json own = {{"orgnr", "968332170"}, {"company_name", "KYSTFISK OPPDRETT AS"}, {"share_class", "Ordinære aksjer"},
                {"shares", 10000},      {"pct", 100.0},    {"share_change", nullptr}, {"industry", "Fiskeoppdrett"},
                {"municipality", "Ålesund"}, {"is_treasury", false}};
    Json self = {{"orgnr", "937855402"}, {"company_name", "KYSTFISK HOLDING ASA"}, {"share_class", "B-aksjer"},
                 {"shares", 1200}, {"pct", 1.2}, {"share_change", 1500}, {"is_treasury", true}};
    return {{"orgnr", orgnr}, {"fiscal_year", year}, {"holder_name", "KYSTFISK HOLDING ASA"}, {"companies", 1},
            {"majority_stakes", 1}, {"holdings", Json::array({own, self})}};
}

// The look-through percentage is set to half the direct one, so the two cannot be mistaken for
// each other: a 60 % stake must show ≈30.00 %. The children total equals the children handed in,
// so no branch is cut until a test overwrites the members.
Json entry(const char* orgnr, const char* name, double pct, int depth, Json children = Json::array())
{
    return {{"orgnr", orgnr}, {"name", name},   {"country", "NO"}, {"pct", pct},         {"shares", 100},
            {"classes", 1},   {"depth", depth}, {"path_pct", pct / 2}, {"other_pct", 12.0}, {"is_treasury", false},
            {"repeat", false}, {"truncated", false}, {"children_total", children.size()}, {"children", children}};
}

// The number of companies is 3 whatever nodes are passed. A list of one node that is still shown
// as “3 down” therefore proves that the rail prints the answer's own count instead of counting
// boxes.
Json graph_answer(const char* direction, Json nodes, const char* orgnr = "937855402", int year = 2025)
{
    return {{"direction", direction}, {"orgnr", orgnr}, {"fiscal_year", year}, {"as_of", "2025-12-31"},
            {"companies", 3}, {"depth_reached", 3}, {"nodes", nodes}};
}

// An owner chain three deep whose top is a repeat and a cut branch at once, and a truncated
// entry whose count does not say how many were cut.
Json up_chain()
{
    // With four children counted and none handed over, the tooltip has to announce “4 more one
    // level above”.
    Json top = entry("947120311", "HAVBRUK INVEST AS", 60.0, 3);
    top["repeat"] = true;
    top["truncated"] = true;
    top["children_total"] = 4;
    // The total of 2.5 is a number but no integer, so it cannot say how many owners were left out.
    Json odd = entry("951488736", "LOFOTEN SJØMAT AS", 5.0, 1);
    odd["truncated"] = true;
    odd["children_total"] = 2.5;
    // On the upward side a node's children are its owners, so nesting climbs: ARCTIC VEKST holds
    // the focal company, NORDKAPP holds ARCTIC VEKST and HAVBRUK holds NORDKAPP.
    return Json::array({entry("986154868", "ARCTIC VEKST AS", 40.0, 1,
                              Json::array({entry("919273844", "NORDKAPP HOLDING AS", 100.0, 2, Json::array({top}))})),
                        odd});
}

// Tests keep the result in a local, since build_nown_board is handed a pointer to the payload
// inside the optional.
std::optional<ShareholdersPayload> holders(const Json& j = shareholders_answer()) { return read_shareholders(j); }

// Searches depth first, a node before its children, so with equal titles the first one on that
// path wins. The returned pointer owns nothing and is good only while the nodes it came from are
// alive; null means no such title.
const OrgNode* find_title(const OrgNodes& nodes, const QString& title)
{
    for (const OrgNodePtr& n : nodes) {
        if (n->title == title) return n.get();
        if (const OrgNode* c = find_title(n->children, title)) return c;
    }
    return nullptr;
}

}  // namespace

// Tests on detached() call the panel's answer handlers themselves and so choose the order in which
// answers land, with no waiting. Tests on fx_.open_on() talk to the running server and have to
// poll. A slot ending in _data fills the rows for the slot of the same name, which QtTest then
// runs once per row.
class TestNownPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void stake_grade_data();
    void stake_grade();
    void owner_boxes_from_the_shareholders();
    void chain_boxes_and_captions();
    void tables_rail_and_status();
    void status_lines_data();
    void status_lines();
    void answers_of_another_company_wait();
    void fold_threshold_setting_data();
    void fold_threshold_setting();
    void exports();
    void search_opens_the_first_match_and_walks();
    void arguments_data();
    void arguments();
    void search_without_match();
    void first_days_of_a_year();
    void server_faults_data();
    void server_faults();

private:
    // The caller owns the panel, which has no parent widget. It is detached before it is handed
    // out, so the answers a test checks are those it passed in itself.
    std::unique_ptr<NownPanel> detached()
    {
        auto p = std::make_unique<NownPanel>(fx_.api());
        p->detach();
        return p;
    }
    // One fixture serves all the tests, so a fault set on its server stays in force until it is
    // cleared.
    PanelFixture fx_;
};

// QtTest runs this once before the tests, and a failure here keeps the rest from running.
void TestNownPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

// QtTest calls this before each test and each data row. The path chooser has to be reset as well,
// because the one set in exports() captures that function's locals by reference and must not be
// called after it has returned.
void TestNownPanel::init()
{
    QVERIFY(fx_.clear_faults());
    set_save_path_chooser({});
}

// Control needs strictly more than 50, so 50.0 falls in the third grade and 50.01 in the majority
// grade.
void TestNownPanel::stake_grade_data()
{
    QTest::addColumn<QVariant>("pct");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("edge");
    QTest::newRow("exactly half is a third") << QVariant(50.0) << QString(AMBER_DIM) << "third";
    QTest::newRow("above half is control") << QVariant(50.01) << QString(UP_GREEN) << "majority";
    // The floor belongs to the grade: 33.34 is in and 33.335 is out. The grading must therefore
    // use the unrounded value, since rounding to two decimals first could lift 33.335 over the
    // floor.
    QTest::newRow("the third's floor") << QVariant(33.34) << QString(AMBER_DIM) << "third";
    QTest::newRow("below the floor") << QVariant(33.335) << QString(WHITE) << "base";
    QTest::newRow("a plain stake") << QVariant(33.33) << QString(WHITE) << "base";
    // An invalid QVariant stands for a missing percentage, which a plain double column could not
    // express.
    QTest::newRow("missing") << QVariant() << QString(MUTED) << "base";
}

void TestNownPanel::stake_grade()
{
    QFETCH(QVariant, pct);
    QFETCH(QString, colour);
    QFETCH(QString, edge);
    const std::optional<double> v = pct.isValid() ? std::optional<double>(pct.toDouble()) : std::nullopt;
    QCOMPARE(stake_colour(v), colour);
    QCOMPARE(edge_class(v), edge);
}

void TestNownPanel::owner_boxes_from_the_shareholders()
{
    // No combined rows: one box per holder summed over its classes, largest first; its own
    // shares (no flag: the number tells) a dashed box that is no door and never folds.
    const auto p = holders();
    QVERIFY(p);
    // The members are positional: the shareholders payload comes first, the upward and downward
    // graphs third and fourth, and the error text of the upward side fifth. A null graph with no
    // error means the answer is still on its way, which the caption shows as climbing.
    const auto board = build_nown_board({&*p, nullptr, nullptr, nullptr, {}, {}, {}});
    QVERIFY(board);
    // Four rows become four boxes by way of a merge and an addition: the two classes of the
    // renamed holder share one box, and the remainder adds one.
    QCOMPARE(board->owners.size(), std::size_t(4));
    const OrgNode& havbruk = *board->owners[0];
    QCOMPARE(havbruk.title, QStringLiteral("HAVBRUK INVEST AS"));
    QCOMPARE(havbruk.pct_text, QStringLiteral("34.50%"));
    // 34.5 lies between the floor of 33.34 and the half, hence the amber colour and the third
    // edge.
    QCOMPARE(havbruk.pct_colour, QString(AMBER_DIM));
    QCOMPARE(havbruk.edge, QStringLiteral("third"));
    QCOMPARE(havbruk.value_text, QStringLiteral("34,500 sh"));
    QCOMPARE(havbruk.key.value_or(QString()), QStringLiteral("947120311"));
    const OrgNode& arctic = *board->owners[1];
    // 4.0 % of A shares and 0.5 % of B shares, summed under one holder number.
    QCOMPARE(arctic.pct_text, QStringLiteral("4.50%"));
    QCOMPARE(arctic.lines.at(1).first, QStringLiteral("now ARCTIC VEKST AS"));
    QVERIFY(arctic.tooltip.contains(QStringLiteral("ARKTISK KAPITAL AS (now ARCTIC VEKST AS)")));
    QVERIFY(arctic.tooltip.contains(QStringLiteral("B-aksjer: 500 sh · 2 lots · 0.50% · Δ +1,500")));
    const OrgNode& self = *board->owners[2];
    // The row carries 1.2 %, yet the box keeps no stake value, and its text takes the muted colour
    // that a missing stake gets.
    QVERIFY(self.dashed && !self.activatable() && !self.pct && self.fold_exempt);
    QCOMPARE(self.pct_colour, QString(MUTED));
    QCOMPARE(self.lines.at(0).first, QStringLiteral("egne aksjer"));
    QVERIFY(self.tooltip.endsWith(QStringLiteral("no vote, not control")));
    // The remainder comes last although its 59.8 % is the largest share; the order by size holds
    // for the holders before it.
    const OrgNode& other = *board->owners[3];
    QCOMPARE(other.title, QStringLiteral("OTHER — NOT SHOWN"));
    QVERIFY(other.dashed && other.fold_exempt && !other.activatable());
    QCOMPARE(other.value_text, QStringLiteral("59,800 sh"));
    QCOMPARE(board->caption_top, QStringLiteral("WHO OWNS THIS COMPANY — EVERY LEVEL — climbing the register…"));
    QVERIFY(board->holdings.empty());
    QCOMPARE(board->focus->lines.at(2).first, QStringLiteral("100,000 shares"));

    // No remainder without other capital; none at all while the company is not in the register.
    Json thin = shareholders_answer();
    // The remainder's share count stays at 59,800, so this shows that the percentage alone decides
    // whether the box appears.
    thin["other_pct"] = 0;
    const auto no_other = holders(thin);
    QCOMPARE(build_nown_board({&*no_other, nullptr, nullptr, nullptr, {}, {}, {}})->owners.size(), std::size_t(3));
    // The base answer lacks this member altogether and still gets a board. Only the explicit null
    // says that the company is absent, and then no board is built even though shareholder rows are
    // present.
    thin["in_register"] = nullptr;
    const auto absent = holders(thin);
    QVERIFY(!build_nown_board({&*absent, nullptr, nullptr, nullptr, {}, {}, {}}));
}

void TestNownPanel::chain_boxes_and_captions()
{
    const auto p = holders();
    const auto up = read_ownership_graph(graph_answer("up", up_chain()));
    // An empty list of nodes is a finished answer and reads as “nothing in the 2025 register”,
    // unlike a null graph, which reads as still climbing.
    const auto down = read_ownership_graph(graph_answer("down", Json::array()));
    const auto board = build_nown_board({&*p, nullptr, &*up, &*down, {}, {}, {}});
    QVERIFY(board);
    QCOMPARE(board->caption_top, QStringLiteral("WHO OWNS THIS COMPANY — EVERY LEVEL — 2025-12-31"));
    QCOMPARE(board->caption_bottom, QStringLiteral("WHAT THIS COMPANY OWNS — nothing in the 2025 register"));
    QCOMPARE(board->owners.size(), std::size_t(3));  // two chains and the remainder

    // This box sits three levels up, so finding it also shows that the nesting of the answer
    // survived in the board.
    const OrgNode* top = find_title(board->owners, QStringLiteral("HAVBRUK INVEST AS"));
    QVERIFY(top);
    QCOMPARE(top->lines.at(1).first, QStringLiteral("↺ also on this chart"));
    QVERIFY(top->fold_exempt);
    QVERIFY(top->tooltip.contains(QStringLiteral("already on this chart")));
    QVERIFY(top->tooltip.contains(QStringLiteral("4 more one level above — not walked here")));
    // Half of the 60 % direct stake, as entry() sets it: the look-through share, not the direct
    // one, is given for the chain.
    QVERIFY(top->tooltip.contains(QStringLiteral("≈30.00% of KYSTFISK HOLDING ASA through this chain")));
    QVERIFY(top->activatable());
    KvEntries card = top->card;
    auto row = [&](const QString& key) {
        for (const KvEntry& e : card)
            if (e.key == key) return e.value.toString();
        return QStringLiteral("<none>");
    };
    // The chain runs from the selected box down to the focal company, the reverse of the order in
    // which the answer nests its nodes.
    QCOMPARE(row(QStringLiteral("Chain")),
             QStringLiteral("HAVBRUK INVEST AS ▸ NORDKAPP HOLDING AS ▸ ARCTIC VEKST AS ▸ KYSTFISK HOLDING ASA"));
    QCOMPARE(row(QStringLiteral("Level")), QStringLiteral("3"));
    QCOMPARE(row(QStringLiteral("Look-through")), QStringLiteral("≈30.00%"));

    // A truncated entry whose count is no integer is no cut branch and may fold.
    const OrgNode* odd = find_title(board->owners, QStringLiteral("LOFOTEN SJØMAT AS"));
    QVERIFY(odd && !odd->fold_exempt && odd->pct);
    QVERIFY(!odd->tooltip.contains(QStringLiteral("more one level")));

    // A failed side stays on one level under its error.
    const auto failed = build_nown_board({&*p, nullptr, nullptr, &*down, QStringLiteral("500: injected fault"), {}, {}});
    QCOMPARE(failed->caption_top,
             QStringLiteral("WHO OWNS THIS COMPANY — chain view unavailable (500: injected fault) — one level shown"));
    // The upper side falls back to the boxes made from the shareholders answer: two holders, own
    // shares and the remainder, instead of the two chains and the remainder.
    QCOMPARE(failed->owners.size(), std::size_t(4));
}

void TestNownPanel::tables_rail_and_status()
{
    auto p = detached();
    const auto* graph = find_named<SectionBox>(p.get(), "graph_block");
    // Before any answer has landed the rows already exist and hold dashes.
    QCOMPARE(kv(graph, QStringLiteral("Companies")), DASH);
    QCOMPARE(kv(graph, QStringLiteral("Cut branches")), DASH);
    p->on_shareholders(shareholders_answer());
    p->on_holdings(holdings_answer());
    p->on_graph(graph_answer("down", Json::array({entry("968332170", "KYSTFISK OPPDRETT AS", 100.0, 1)})));
    // Only the downward graph has landed, so the upward half shows an ellipsis while the other
    // half already has its number.
    QCOMPARE(kv(graph, QStringLiteral("Companies")), QStringLiteral("… up · 3 down"));
    QCOMPARE(kv(graph, QStringLiteral("Majority")), QStringLiteral("1"));
    p->on_graph(graph_answer("up", up_chain()));
    // The rail counts truncated flags, so LOFOTEN SJØMAT with its total of 2.5 is included here,
    // although its box on the board is not treated as a cut branch.
    QCOMPARE(kv(graph, QStringLiteral("Cut branches")), QStringLiteral("2"));
    QCOMPARE(kv(graph, QStringLiteral("Repeats")), QStringLiteral("1"));

    // In the holders table column 0 is the shareholder, 4 the percentage and 5 the share change;
    // the rows follow the order of the answer.
    auto* holders_model = find_named<BoardModel>(p.get(), "holders_model");
    QCOMPARE(holders_model->rowCount(), 4);  // one row per holder and class
    QCOMPARE(holders_model->index(1, 0).data().toString(), QStringLiteral("ARKTISK KAPITAL AS (now ARCTIC VEKST AS)"));
    QCOMPARE(holders_model->index(2, 0).data().toString(), QStringLiteral("KYSTFISK HOLDING ASA — egne aksjer"));
    // Own shares are graded in the table like any plain stake of 1.2 %, hence white, whereas their
    // box on the board is muted.
    QCOMPARE(holders_model->index(2, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(holders_model->index(0, 4).data().toString(), QStringLiteral("34.50"));
    QCOMPARE(holders_model->index(3, 5).data().toString(), QStringLiteral("+1,500"));
    // The sign of the change picks the colour: +1,500 is green, -20 red and 0 muted.
    QCOMPARE(holders_model->index(3, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(holders_model->index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(holders_model->index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    auto* holdings_model = find_named<BoardModel>(p.get(), "holdings_model");
    QCOMPARE(holdings_model->index(1, 0).data().toString(), QStringLiteral("KYSTFISK HOLDING ASA — egne aksjer"));
    QCOMPARE(holdings_model->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));

    const auto* reg = find_named<SectionBox>(p.get(), "register_block");
    QCOMPARE(kv(reg, QStringLiteral("Split")), QStringLiteral("39.00 corp · 1.20 egne · 59.80 other"));
    // The answer lists 2023, 2025, 2024; the rail takes the lowest and the highest year and puts
    // the number of years in brackets.
    QCOMPARE(kv(reg, QStringLiteral("Years")), QStringLiteral("2023–2025 (3)"));
    QCOMPARE(kv(reg, QStringLiteral("Orgnr")), QStringLiteral("937855402"));
    // The holdings table has two rows, but own shares do not count as a company owned.
    QCOMPARE(ribbon_value(*p, QStringLiteral("OWNS")), QStringLiteral("1"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("CORP %")), QStringLiteral("39.0"));
    QVERIFY(find_named<QLabel>(p.get(), "other_note")->text().startsWith(QStringLiteral("59.8% of the shares (59,800) are not shown")));
    QCOMPARE(p->display_title(), QStringLiteral("NOWN KYSTFISK HOLDING ASA 2025"));
    auto* years = find_named<QComboBox>(p.get(), "year");
    QCOMPARE(years->count(), 3);
    // The selector is sorted with the newest year first, whatever the order in the answer.
    QCOMPARE(years->itemText(0), QStringLiteral("2025"));

    // Without egne aksjer' percentage the split carries the bare piece; without the previous
    // year every Δ is a dash.
    Json a = shareholders_answer();
    a["treasury_pct"] = nullptr;
    a["coverage"]["years_loaded"] = Json::array();
    for (int y = 2005; y <= 2025; ++y) a["coverage"]["years_loaded"].push_back(y);
    // The loop variable must be a reference, otherwise the nulls would go into copies and the
    // answer would keep its changes.
    for (Json& r : a["shareholders"]) r["share_change"] = nullptr;
    // A second answer for the same company replaces the rows in place, so the model and block
    // pointers fetched above are used again.
    p->on_shareholders(a);
    QCOMPARE(kv(reg, QStringLiteral("Split")), QStringLiteral("39.00 corp · egne · 59.80 other"));
    QCOMPARE(kv(reg, QStringLiteral("Years")), QStringLiteral("2005–2025 (21)"));
    for (int r = 0; r < holders_model->rowCount(); ++r) QCOMPARE(holders_model->index(r, 5).data().toString(), DASH);

    // Selecting a box fills the Selected block with its name and card.
    auto* chart = find_named<OrgChart>(p.get(), "board");
    const auto* selected = find_named<SectionBox>(p.get(), "selected_block");
    // isHidden() reads the block's own flag and so does not depend on whether the panel around it
    // is on screen; isVisible() would.
    QVERIFY(selected->isHidden());
    // The signal is emitted directly, which spares finding the box's position with the mouse. The
    // first parent node is ARCTIC VEKST because the upward chains have replaced the one-level
    // boxes.
    emit chart->node_selected(chart->parent_nodes().front());
    QVERIFY(!selected->isHidden());
    QCOMPARE(kv(selected, QStringLiteral("Name")), QStringLiteral("ARCTIC VEKST AS"));
    // A null node stands for an emptied selection and hides the block again.
    emit chart->node_selected(nullptr);
    QVERIFY(selected->isHidden());
}

// Each row overwrites one member of the standard answer and gives the complete status line
// expected from it.
void TestNownPanel::status_lines_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    // The number of corporate shareholders is the count less own shares: 3 - 1 = 2.
    const QString lead = QStringLiteral("2 corporate shareholders + egne aksjer at 2025-12-31 · 2 share classes — the table rows "
                                        "are per class, the board and the rail carry the combined stake");
    // The count is replaced by the value it already has, so this row checks the untouched answer.
    QTest::newRow("whole") << "count" << "3" << lead << false;
    // Here 2 - 1 = 1, which must switch the noun to the singular.
    QTest::newRow("one holder") << "count" << "2"
                                << QStringLiteral("1 corporate shareholder + egne aksjer at 2025-12-31 · 2 share classes — "
                                                  "the table rows are per class, the board and the rail carry the combined stake")
                                << false;
    // The year named is the fiscal year less one, 2025 - 1 = 2024. A missing previous year only
    // withholds the moves, so the line keeps its normal tone, unlike the next two rows.
    QTest::newRow("no previous year") << "has_previous" << "false" << lead + QStringLiteral(" · 2024 not loaded — no moves computed") << false;
    QTest::newRow("no total") << "has_total" << "null"
                              << lead + QStringLiteral(" · the extract ships no share total for this company-year — percentages withheld")
                              << true;
    QTest::newRow("rows past the total") << "rows_reconcile" << "false"
                                         << lead + QStringLiteral(" · the stored rows exceed the register's own share total — "
                                                                  "treat the percentages with care")
                                         << true;
    // This sentence replaces the whole line, lead included, and is no error.
    QTest::newRow("wholly private") << "wholly_private" << "true"
                                    << QStringLiteral("in the 2025 register with no corporate shareholders — every owner is a "
                                                      "private person or a holder with no Norwegian organisasjonsnummer, and the "
                                                      "terminal stores neither")
                                    << false;
    // The whole coverage object is replaced. The years are handed newest first and still print
    // from lowest to highest.
    QTest::newRow("not in the year") << "coverage" << R"({"years_loaded": [2025, 2021], "has_year": false})"
                                     << "this company is not in the 2025 share register — loaded years: 2021–2025" << true;
    QTest::newRow("nothing loaded") << "coverage" << R"({"has_year": false})"
                                    << "this company is not in the 2025 share register — no income year is loaded on this server"
                                    << true;
}

void TestNownPanel::status_lines()
{
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, status);
    QFETCH(bool, error);
    Json a = shareholders_answer();
    // Parsing keeps the JSON type, so false, null and the coverage object arrive as such and not
    // as strings.
    a[member.toStdString()] = Json::parse(value.toStdString());
    auto p = detached();
    p->on_shareholders(a);
    QCOMPARE(p->status_label()->text(), status);
    QCOMPARE(error_tone(*p), error);
}

void TestNownPanel::answers_of_another_company_wait()
{
    auto p = detached();
    p->on_shareholders(shareholders_answer());
    p->on_holdings(holdings_answer());
    p->on_graph(graph_answer("up", up_chain()));
    auto* chart = find_named<OrgChart>(p.get(), "board");
    const std::size_t owners = chart->parent_nodes().size();
    // The count of 3 tells that the chains are drawn; the one-level board of the same answer would
    // have 4 boxes.
    QCOMPARE(owners, std::size_t(3));

    // A walk: the new company's holdings and graph land before its shareholders answer.
    p->open_company(QStringLiteral("923609016"));
    p->on_holdings(holdings_answer("923609016"));
    QCOMPARE(find_named<BoardModel>(p.get(), "holdings_model")->rowCount(), 0);
    QCOMPARE(ribbon_value(*p, QStringLiteral("OWNS")), DASH);
    p->on_graph(graph_answer("up", Json::array({entry("912660680", "STATEN", 67.0, 1)}), "923609016"));
    // The old chains no longer fit the company asked for, so the upper side goes back to climbing
    // while the old focal box stays.
    QCOMPARE(chart->captions().first, QStringLiteral("WHO OWNS THIS COMPANY — EVERY LEVEL — climbing the register…"));
    QCOMPARE(chart->focus_node()->title, QStringLiteral("KYSTFISK HOLDING ASA"));

    // Its shareholders answer pairs them all.
    Json eq = shareholders_answer();
    eq["orgnr"] = "923609016";
    eq["company_name"] = "EQUINOR ASA";
    p->on_shareholders(eq);
    QCOMPARE(chart->focus_node()->title, QStringLiteral("EQUINOR ASA"));
    QCOMPARE(chart->captions().first, QStringLiteral("WHO OWNS THIS COMPANY — EVERY LEVEL — 2025-12-31"));
    // No holdings were handed in after the shareholders answer, so the two rows prove that the
    // early answer was kept and not dropped.
    QCOMPARE(find_named<BoardModel>(p.get(), "holdings_model")->rowCount(), 2);

    // A graph answer of another year reads as still climbing.
    p->on_graph(graph_answer("down", Json::array({entry("968332170", "X AS", 10.0, 1)}), "923609016", 2024));
    QCOMPARE(chart->captions().second, QStringLiteral("WHAT THIS COMPANY OWNS — EVERY LEVEL — climbing the register…"));

    // A failed part empties the board and the tables; a later shareholders answer draws again.
    p->on_failed(QStringLiteral("500: injected fault"));
    QVERIFY(!chart->focus_node());
    QCOMPARE(p->status_label()->text(), QStringLiteral("share register unavailable (500: injected fault)"));
    // The ribbon keeps the last company's name, so a failure empties the board without losing
    // sight of what was loaded.
    QCOMPARE(ribbon_value(*p, QStringLiteral("COMPANY")), QStringLiteral("EQUINOR ASA"));
    p->on_shareholders(eq);
    QVERIFY(chart->focus_node());
    QVERIFY(!error_tone(*p));
}

// Zero, unreadable text and a missing key all give the default of 10. The label drops needless
// decimals, “5” but “7.5”.
void TestNownPanel::fold_threshold_setting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("threshold");
    QTest::newRow("five") << "5" << "FOLD <5%" << 5.0;
    QTest::newRow("a fraction") << "7.5" << "FOLD <7.5%" << 7.5;
    QTest::newRow("zero") << "0" << "FOLD <10%" << 10.0;
    QTest::newRow("unreadable") << "many" << "FOLD <10%" << 10.0;
    QTest::newRow("unset") << "" << "FOLD <10%" << 10.0;
}

void TestNownPanel::fold_threshold_setting()
{
    QFETCH(QString, stored);
    QFETCH(QString, label);
    QFETCH(double, threshold);
    {
        // The store is closed at the end of this block, before the panel is built, and sync()
        // writes the value out so that a separately opened settings object finds it.
        const auto store = open_qsettings();
        // The empty text marks the unset case, which is tested by removing the key rather than by
        // storing an empty value.
        if (stored.isEmpty())
            store->remove(NownPanel::FOLD_THRESHOLD_KEY);
        else
            store->setValue(NownPanel::FOLD_THRESHOLD_KEY, stored);
        store->sync();
    }
    auto p = detached();
    QCOMPARE(find_named<QPushButton>(p.get(), "fold")->text(), label);
    QCOMPARE(find_named<OrgChart>(p.get(), "board")->fold_threshold(), threshold);
    open_qsettings()->remove(NownPanel::FOLD_THRESHOLD_KEY);
}

void TestNownPanel::exports()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString asked;
    // Stands in for the save dialog: it records the name the panel suggests and redirects the file
    // into the temporary folder. Only the file name is kept, so a folder in the suggestion has no
    // effect.
    set_save_path_chooser([&](QWidget*, const QString&, const QString& suggested, const QString&) -> std::optional<QString> {
        asked = suggested;
        return dir.filePath(QFileInfo(suggested).fileName());
    });
    auto p = detached();
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));
    QVERIFY(error_tone(*p));

    p->on_shareholders(shareholders_answer());
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("board exported — the whole graph, viewport ignored"));
    // The suggested name carries eight and then six digits, and the ending tells which page was
    // exported: png for the board, csv for the table.
    QVERIFY2(QRegularExpression(QStringLiteral("NOWN_\\d{8}_\\d{6}\\.png$")).match(asked).hasMatch(), qPrintable(asked));
    QImage image(dir.filePath(QFileInfo(asked).fileName()));
    QVERIFY(!image.isNull() && image.width() > 200);

    // The TABLE page writes the shareholders table.
    find_named<QPushButton>(p.get(), "table")->click();
    p->export_csv();
    QVERIFY2(asked.endsWith(QStringLiteral(".csv")), qPrintable(asked));
    QFile csv(dir.filePath(QFileInfo(asked).fileName()));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("KYSTFISK HOLDING ASA — egne aksjer,937855402")));

    // A save that cannot be written says so in the error colour.
    find_named<QPushButton>(p.get(), "table")->click();
    set_save_path_chooser([&](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
        // The folder “missing” does not exist inside the temporary folder, so the write fails
        // whatever rights the user running the tests has.
        return dir.filePath(QStringLiteral("missing/board.png"));
    });
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("export failed (%1)").arg(dir.filePath(QStringLiteral("missing/board.png"))));
    QVERIFY(error_tone(*p));
}

void TestNownPanel::search_opens_the_first_match_and_walks()
{
    auto p = fx_.open_on<NownPanel>(std::nullopt, {.args = {QStringLiteral("EQUINOR")}});
    auto* chart = find_named<OrgChart>(p.get(), "board");
    // The shareholders and the two graphs land separately. Waiting for the focal box alone could
    // return while the sides still show one level, where the boxes looked up below may differ.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return chart->focus_node() && !chart->captions().first.contains(QStringLiteral("climbing")) &&
               !chart->captions().second.contains(QStringLiteral("climbing")) && load_settled(p->status_label());
    }));
    QCOMPARE(chart->focus_node()->title, QStringLiteral("EQUINOR ASA"));
    QVERIFY2(p->status_label()->text().contains(QStringLiteral(" corporate shareholders + egne aksjer at ")),
             qPrintable(p->status_label()->text()));
    QVERIFY(!error_tone(*p));
    QVERIFY(!find_named<SectionBox>(p.get(), "matches_block")->isHidden());
    QVERIFY(find_title(chart->parent_nodes(), QStringLiteral("NÆRINGS- OG FISKERIDEPARTEMENTET")));
    const OrgNode* energy = find_title(chart->child_nodes(), QStringLiteral("EQUINOR ENERGY AS"));
    QVERIFY(energy);
    QCOMPARE(energy->pct_colour, QString(UP_GREEN));
    // The year is taken from the last word of the title, so the check after the walk does not
    // depend on which year is newest.
    const QString year = p->display_title().section(QLatin1Char(' '), -1);

    // A double-click on a holding walks there with the year kept.
    for (const OrgNodePtr& n : chart->child_nodes())
        if (n.get() == energy) chart->activate(n);
    QTRY_COMPARE_WITH_TIMEOUT(p->display_title(), QStringLiteral("NOWN EQUINOR ENERGY AS ") + year, 15000);
    // The list of matches belongs to the search; after a walk it no longer describes the company
    // shown.
    QVERIFY(find_named<SectionBox>(p.get(), "matches_block")->isHidden());

    // The year selector loads the same company in another year.
    auto* years = find_named<QComboBox>(p.get(), "year");
    QVERIFY(years->count() >= 3);
    // Index 2 is the third newest year. Changing the index in code emits the same change signal as
    // a choice by the user.
    years->setCurrentIndex(2);
    const QString older = years->itemText(2);
    QTRY_COMPARE_WITH_TIMEOUT(p->display_title(), QStringLiteral("NOWN EQUINOR ENERGY AS ") + older, 15000);
    // The history table is filled apart from the title, so it is polled for rather than read at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && find_named<BoardModel>(p.get(), "history_model")->rowCount() >= 3, 15000);
}

void TestNownPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("query");   // the query box once read
    QTest::addColumn<QString>("title");   // once loaded
    QTest::addColumn<QString>("status");  // the status line's beginning once settled
    // A loaded status line opens with the number of corporate shareholders, so its first digits
    // are enough to tell it from a hint or an error.
    QTest::newRow("a name and a year") << QStringList{"EQUINOR", "2023"} << "EQUINOR" << "NOWN EQUINOR ASA 2023" << "41";
    QTest::newRow("an organisation number") << QStringList{"923609016"} << "923609016" << "NOWN EQUINOR ASA 2025" << "41";
    // With no name there is nothing to search for: the year is not put into the query box and the
    // panel stays on its hint.
    QTest::newRow("a year alone") << QStringList{"2023"} << "" << "NOWN" << NownPanel::HINT;
    // A year is read as such only at the end of the arguments; in front it stays in the query, and
    // the search runs in the newest year.
    QTest::newRow("a leading year is part of the name") << QStringList{"2023", "BETONG"} << "2023 BETONG" << "NOWN"
                                                        << "no company matches “2023 BETONG” in the 2025 register";
    QTest::newRow("a year not loaded") << QStringList{"EQUINOR", "1999"} << "EQUINOR" << "NOWN EQUINOR ASA 1999"
                                       << "this company is not in the 1999 share register — loaded years: 2021–2025";
}

void TestNownPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QString, status);
    auto p = fx_.open_on<NownPanel>(std::nullopt, {.args = args});
    // Checked without waiting, because the arguments are put into the box before any answer is
    // needed.
    QCOMPARE(find_named<QLineEdit>(p.get(), "query")->text(), query);
    // The expected beginning is part of the polled condition, since the line passes through
    // “searching” and other loading texts first.
    QTRY_VERIFY2_WITH_TIMEOUT(load_landed(p->status_label()) && !p->status_label()->text().startsWith(QStringLiteral("searching")) &&
                                  p->status_label()->text().startsWith(status),
                              qPrintable(p->status_label()->text()), 15000);
    QCOMPARE(p->display_title(), title);
    // A year not loaded is asked as typed; the selector shows the newest loaded year.
    if (args.last() == QLatin1String("1999"))
        QCOMPARE(find_named<QComboBox>(p.get(), "year")->currentText(), QStringLiteral("2025"));
}

void TestNownPanel::search_without_match()
{
    auto p = fx_.open_on<NownPanel>(std::nullopt, {.args = {QStringLiteral("KYSTFISK")}});
    auto* chart = find_named<OrgChart>(p.get(), "board");
    // More than 200 rows make sure that there is something to fold.
    QTRY_VERIFY_WITH_TIMEOUT(chart->focus_node() && find_named<BoardModel>(p.get(), "holders_model")->rowCount() > 200, 15000);
    // Hundreds of small holders fold behind one chip.
    find_named<QPushButton>(p.get(), "fold")->click();
    QVERIFY(chart->folding());
    auto* query = find_named<QLineEdit>(p.get(), "query");
    query->setText(QStringLiteral("NO SUCH COMPANY"));
    QTest::keyClick(query, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("no company matches “NO SUCH COMPANY” in the ")), 15000);
    QVERIFY(error_tone(*p));
    // A search without a match empties the board and tables, but the ribbon and the title keep the
    // last company loaded.
    QVERIFY(!chart->focus_node());
    QCOMPARE(find_named<BoardModel>(p.get(), "holders_model")->rowCount(), 0);
    QVERIFY(find_named<SectionBox>(p.get(), "matches_block")->isHidden());
    QCOMPARE(ribbon_value(*p, QStringLiteral("COMPANY")), QStringLiteral("KYSTFISK HOLDING ASA"));
    // The first 25 characters are exactly “NOWN KYSTFISK HOLDING ASA”; the year behind them is
    // left out of the check.
    QCOMPARE(p->display_title().left(25), QStringLiteral("NOWN KYSTFISK HOLDING ASA"));

    query->clear();
    find_named<QPushButton>(p.get(), "search")->click();
    // Compared at once with no polling, because an empty query is answered by the panel itself
    // without a request.
    QCOMPARE(p->status_label()->text(), QStringLiteral("enter a company name or organisasjonsnummer"));
}

void TestNownPanel::first_days_of_a_year()
{
    // In January the newest extract is still the year before last: the same five years as in
    // the autumn before.
    PanelFixture january({QStringLiteral("--clock"), QStringLiteral("2027-01-04T10:00:00Z")});
    QVERIFY(january.start());
    auto p = january.open_on<NownPanel>(std::nullopt, {.args = {QStringLiteral("923609016")}});
    QTRY_COMPARE_WITH_TIMEOUT(p->display_title(), QStringLiteral("NOWN EQUINOR ASA 2025"), 15000);
    QCOMPARE(kv(find_named<SectionBox>(p.get(), "register_block"), QStringLiteral("Years")), QStringLiteral("2021–2025 (5)"));
}

void TestNownPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("register",
                   {.wrong_types = "share register unavailable (malformed answer)", .lead = "share register unavailable (",
                    .path = "/v1/no-ownership/", .close = ")"},
                   "/v1/no-ownership/");
    // The empty status marks the one case that is no failure of the whole panel: only the graph
    // request for Equinor's number fails, in both directions.
    QTest::newRow("graph 500") << "/v1/no-ownership/923609016/graph" << "500" << "";
}

void TestNownPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // The fault has to be in place before the panel opens, since opening it sends the first
    // requests.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open_on<NownPanel>(std::nullopt, {.args = {QStringLiteral("EQUINOR")}});
    auto* chart = find_named<OrgChart>(p.get(), "board");
    if (status.isEmpty()) {
        // A failed chain keeps that side on one level under its error.
        QTRY_VERIFY_WITH_TIMEOUT(chart->captions().second.contains(QStringLiteral("chain view unavailable (500: injected fault)")) &&
                                     chart->captions().first.contains(QStringLiteral("chain view unavailable")),
                                 15000);
        // The lower side still has boxes from the holdings answer, and the failed chains are told
        // in the captions only, not in the error tone of the status line.
        QVERIFY(!chart->child_nodes().empty());
        QVERIFY(!error_tone(*p));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
        QVERIFY(error_tone(*p));
        QVERIFY(!chart->focus_node());
    }
    // The query box and the search button must be usable again after a failure, or the user could
    // not try another company.
    QVERIFY(find_named<QLineEdit>(p.get(), "query")->isEnabled() && find_named<QPushButton>(p.get(), "search")->isEnabled());

    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(p.get(), "reload_button")->click();
    // A caption with “EVERY LEVEL — 20” carries a date, so it matches neither the climbing text
    // nor the error text and proves that the chain itself arrived after the reload.
    QTRY_VERIFY_WITH_TIMEOUT(chart->focus_node() && chart->captions().second.contains(QStringLiteral("EVERY LEVEL — 20")), 15000);
    QVERIFY(!error_tone(*p));
}

// Supplies main() with an application object and runs the slots. The include after it is needed
// because the Q_OBJECT class is declared in a .cpp file, so its moc output has to be compiled in
// here.
QTEST_MAIN(TestNownPanel)
#include "test_nown_panel.moc"
