// PHDC: the tier texts, the status pieces and the exit band on answers handed to it; the kind
// selector re-rendering without a request; then against the stand-in: AAPL's institutions and
// funds with their captures, a stock outside the sweep, the needs-a-symbol text, and every
// fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/palette.h"
#include "functions/company/phdc_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Marks a missing figure, and is also the whole status line when there is nothing to say.
const QString DASH = QStringLiteral("\u2014");

// Reads the tone property that the panel sets on its status label, so the check does not depend on
// a painted colour.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Builds one holder row. Only name, status and change vary; the share counts stay fixed, so change
// agrees with them just for 5e6 (1.25e8 - 1.2e8). A null change makes change_pct null as well.
// Shares are text and prior_shares a number, so both forms get read.
Json holder(const char* name, const char* status, Json change)
{
    return {{"name", name}, {"status", status}, {"report_date", "2026-09-30"}, {"shares", "1.25e8"}, {"pct_out", 4.1},
            {"prior_shares", 1.2e8}, {"change", change}, {"change_pct", change.is_null() ? Json(nullptr) : Json(0.0)}};
}

// Builds the block for one kind. The holder count follows the array, but added and trimmed are
// fixed and need not match the rows passed in. The default vintages supply the "2 filings" of the
// status line; an empty array leaves that piece out.
Json group(const char* kind, Json holders, Json exited, Json tiers, Json vintages = Json::array({"2026-09-30", "2026-06-30"}))
{
    return {{"kind", kind}, {"holders", holders}, {"exited", exited},
            {"counts", {{"holders", holders.size()}, {"added", 1}, {"trimmed", 2}}}, {"concentration", tiers},
            {"hhi", "123.456"}, {"net_shares", -2.5e6}, {"vintages", vintages},
            {"newest_report", "2026-09-30"}, {"oldest_report", "2026-06-30"}};
}

// The capture count and the capture rows are independent here: the rows are fixed at one for
// institutions and two for funds, whatever number is passed. The count decides whether the
// captures box shows, the rows what it lists.
Json answer(int captures, Json kinds)
{
    return {{"symbol", "AAPL"}, {"captures", captures}, {"kinds", kinds},
            {"capture_rows", Json::array({{{"kind", "institution"}, {"asof", "2026-11-09"}, {"holders", 20}},
                                          {{"kind", "fund"}, {"asof", "2026-11-09"}, {"holders", 19}},
                                          {{"kind", "fund"}, {"asof", "2026-11-16"}, {"holders", 20}}})}};
}

// One tier for each format: no change at all, a change with its first-filing parts, and a change
// of exactly zero. The last tier exceeds 100 percent and must be shown as it is, not capped.
const Json TIERS = Json::array({{{"tier", 5}, {"pct_out", 20}},
                                {{"tier", 10}, {"pct_out", 41.5}, {"change", 0.3}, {"change_ex_new", "-0.1"}, {"new_holders", 1}, {"new_pct_out", 6.49}},
                                {{"tier", 20}, {"pct_out", 101.2}, {"change", 0}}});

}  // namespace

// Three levels are covered: phdc_status() called directly, a detached panel fed through accept()
// and fail(), and panels opened against the server. What ties them is the stored answer, from
// which the kind selector renders again without asking for more.
class TestPhdcPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Clears what a failed row left behind, since server_faults returns at its first failing
    // check.
    void init() { QVERIFY(fx_.clear_faults()); }

    void board_rail_and_kinds();
    void status_pieces_data();
    void status_pieces();
    void needs_a_symbol();
    void loads_aapl_and_switches_kind_without_a_request();
    void stock_outside_the_sweep();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The steps build on one another: two kinds are accepted, the selector moves to funds, a second
// answer replaces the first, then a failure drops it. Moving a step changes what the later checks
// see.
void TestPhdcPanel::board_rail_and_kinds()
{
    auto p = detached_panel<PhdcPanel>(fx_, QStringLiteral("AAPL:US"));
    const Json exits = Json::array({holder("Gone A", "exited", -1e6), holder("Gone B", "exited", -2e6)});
    p->accept(answer(3, Json::array({group("institution", Json::array({holder("Alpha", "added", 5e6), holder("Beta", "unchanged", 0),
                                                                       holder("Gamma", "unknown", nullptr)}), exits, TIERS),
                                     group("fund", Json::array({holder("Fund One", "new", 1.25e8)}), Json::array(), Json::array())})));
    BoardModel* board = find_named<BoardModel>(*p, "holders_model");
    // Three holders, one section row and two exits make six, which puts the section at row 3.
    QCOMPARE(board->rowCount(), 6);
    QVERIFY(board->is_section(3));
    QCOMPARE(board->index(3, 0).data().toString(), QStringLiteral("Left the reported list"));
    QCOMPARE(board->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    // A change of zero is a known figure: it prints as 0.0 in white. The null change of row 2 is
    // unknown, so it gets a muted dash. The two must stay distinct.
    QCOMPARE(board->index(1, 6).data().toString(), QStringLiteral("0.0"));
    QCOMPARE(board->index(1, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board->index(2, 6).data().toString(), DASH);
    QCOMPARE(board->index(2, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    QCOMPARE(board->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    // Shares are shown in millions: 1.25e8 becomes 125.
    QCOMPARE(board->index(0, 3).data().toString(), QStringLiteral("125"));
    const SectionBox& conc = *find_named<SectionBox>(*p, "concentration_box");
    // This tier has no change, so no brackets follow; a change of zero, as in the top 20, still
    // prints as (+0.00).
    QCOMPARE(kv_value(conc, QStringLiteral("Top 5")), QStringLiteral("20.00%"));
    QCOMPARE(kv_value(conc, QStringLiteral("Top 10")), QStringLiteral("41.50% (+0.30)"));
    QCOMPARE(kv_value(conc, QStringLiteral("Top 20")), QStringLiteral("101.20% (+0.00)"));
    // The top 10 rose by 0.30, but fell by 0.10 once holders filing for the first time are left
    // out.
    QCOMPARE(kv_value(conc, QStringLiteral("ex first filings")), QStringLiteral("-0.10"));
    QCOMPARE(kv_value(conc, QStringLiteral("HHI")), QStringLiteral("123.46"));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "movement_box"), QStringLiteral("Net shares")), QStringLiteral("-2.5 m"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("top 10")), QStringLiteral("41.50%"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("top 10 \u0394")), QStringLiteral("+0.30"));
    // Of the three capture rows, one belongs to institutions; after the switch to funds the other
    // two are listed.
    QCOMPARE(find_named<BoardModel>(*p, "captures_model")->rowCount(), 1);
    // isVisibleTo() asks whether the box would show if the panel did, so the check holds for a
    // panel that is not on screen.
    QVERIFY(find_named<SectionBox>(*p, "captures_box")->isVisibleTo(p.get()));

    // The detached panel sends nothing: funds render from the stored answer alone.
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("funds"));
    // Funds have no exits, so the section row goes as well and one holder is left.
    QCOMPARE(board->rowCount(), 1);
    QCOMPARE(board->index(0, 0).data().toString(), QStringLiteral("Fund One"));
    QCOMPARE(find_named<BoardModel>(*p, "captures_model")->rowCount(), 2);
    QCOMPARE(ribbon_value(*p, QStringLiteral("kind")), QStringLiteral("funds"));
    // The fund block has no tiers. A dash here shows that the institutions' 41.50% was not left
    // over from the previous kind.
    QCOMPARE(kv_value(conc, QStringLiteral("Top 10")), DASH);
    QCOMPARE(p->status_label()->text(), QStringLiteral("2 filings, 2026-06-30 \u2192 2026-09-30"));

    // One capture hides the captures; a failure empties both tables and keeps the rail.
    p->accept(answer(1, Json::array({group("fund", Json::array({holder("Fund One", "new", 1.25e8)}), Json::array(), Json::array())})));
    QVERIFY(!find_named<SectionBox>(*p, "captures_box")->isVisibleTo(p.get()));
    // Unlike OWN, a failure here empties the board, while the rail keeps its last values until
    // something renders it again.
    p->fail(QStringLiteral("500: injected fault"));
    QCOMPARE(board->rowCount(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("holder history unavailable (500: injected fault)"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("kind")), QStringLiteral("funds"));
    // A kind change then renders the empty state.
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("institutions"));
    // The failure also discarded the stored answer, so the selector now finds no kinds and gives
    // the text of an empty answer, no longer the 500.
    QCOMPARE(p->status_label()->text(), QStringLiteral("no holder data \u2014 the ownership sweep is US-only"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("holders")), QStringLiteral("0"));
}

// Each row is a whole answer, always read for institutions, with the exact text and whether it
// counts as an error.
void TestPhdcPanel::status_pieces_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    const Json unknowns = Json::array({holder("A", "unknown", nullptr), holder("B", "unknown", nullptr), holder("C", "unknown", nullptr)});
    const Json two_exits = Json::array({holder("X", "exited", -1), holder("Y", "exited", -1)});
    // Two captures, no holders and no filing dates leave no piece to report, so the line is a lone
    // dash.
    QTest::newRow("nothing to say") << answer(2, Json::array({group("institution", Json::array(), Json::array(), Json::array(), Json::array())}))
                                    << DASH << false;
    QTest::newRow("no capture stored") << answer(0, Json::array({group("institution", Json::array(), Json::array(), Json::array(), Json::array())}))
                                       << "no capture stored" << false;
    // The pieces keep this order: 1 capture, 3 unknown changes, 2 exits, the 6.49 from new_pct_out
    // of the top 10 tier, then the two filing dates, oldest first. None of them is an error.
    QTest::newRow("every piece")
        << answer(1, Json::array({group("institution", unknowns, two_exits, TIERS)}))
        << "1 capture \u2014 no entrant/exit diff yet \u00b7 3 with no change filed \u00b7 2 left the reported list \u00b7 6.49 of the top 10 "
           "is a first filing \u00b7 2 filings, 2026-06-30 \u2192 2026-09-30" << false;
    // The answer has funds but no institutions, so the text stays short. The US-only explanation
    // belongs to an answer with no kinds at all, as in the next row.
    QTest::newRow("other kind only") << answer(1, Json::array({group("fund", Json::array(), Json::array(), Json::array())}))
                                     << "no holder data" << true;
    QTest::newRow("no kinds") << answer(0, Json::array()) << "no holder data \u2014 the ownership sweep is US-only" << true;
}

void TestPhdcPanel::status_pieces()
{
    QFETCH(Json, answer);
    QFETCH(QString, status);
    QFETCH(bool, error);
    // Calls the same lookup and wording functions without a panel: the selector's text becomes a
    // key, the key picks the block, and the block gives the text and the error flag.
    const auto [text, red] = phdc_status(answer, phdc_group(answer, phdc_group_key(QStringLiteral("institutions"))));
    QCOMPARE(text, status);
    QCOMPARE(red, error);
}

void TestPhdcPanel::needs_a_symbol()
{
    // Built directly on the client, so no security is ever set. PHDC treats that as an error and
    // shows an example command, where OWN stays silent.
    PhdcPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("PHDC needs a symbol \u2014 try \u201cAAPL:US PHDC\u201d"));
    QVERIFY(error_tone(p));
}

void TestPhdcPanel::loads_aapl_and_switches_kind_without_a_request()
{
    auto p = fx_.open<PhdcPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* board = find_named<BoardModel>(*p, "holders_model");
    // Waits for the board and not the status line, because the first row is read next and would be
    // empty before the answer lands.
    QVERIFY(fx_.wait_painted(*p, [&] { return board->rowCount() >= 20; }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(p->display_title(), QStringLiteral("PHDC AAPL"));
    QVERIFY(find_named<SectionBox>(*p, "captures_box")->isVisibleTo(p.get()));
    const QString first_institution = board->index(0, 0).data().toString();
    const QString path = QStringLiteral("/v1/securities/%1/holder-history").arg(*p->security()->id());
    // Counted after the load, so the panel's own first request is already included.
    const int before = fx_.server().answered("GET", path);
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("funds"));
    QVERIFY(board->index(0, 0).data().toString() != first_institution);  // at once, from the stored answer
    QCOMPARE(ribbon_value(*p, QStringLiteral("kind")), QStringLiteral("funds"));
    // A request sent by mistake would not be counted at once; the pause gives it time to reach the
    // server before the counts are compared.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", path), before);
}

void TestPhdcPanel::stock_outside_the_sweep()
{
    auto p = fx_.open<PhdcPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    // No rows will ever come for this listing, so the wait watches the status line instead of the
    // board.
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no holder data \u2014 the ownership sweep is US-only"));
    QVERIFY(error_tone(*p));
}

void TestPhdcPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The lead and the closing bracket wrap the fault texts, because this panel puts the cause in
    // brackets after its own sentence.
    add_fault_rows("", {.wrong_types = "holder history unavailable (malformed answer)", .lead = "holder history unavailable (",
                        .path = "/v1/securities/", .close = ")"});
}

void TestPhdcPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<PhdcPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* board = find_named<BoardModel>(*p, "holders_model");
    QVERIFY(fx_.wait_painted(*p, [&] { return board->rowCount() >= 20; }));
    // Set once the board is full, so the empty board below is the work of the failed reload.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/holder-history").arg(*p->security()->id()), kind));
    find_named<QPushButton>(*p, "reload_button")->click();
    // Compared by its start, as the text of a fault may run on past the expected part.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    QCOMPARE(board->rowCount(), 0);
    // The symbol and the selector outlive the failure, so the user can still see what was asked
    // for and change the kind.
    QCOMPARE(ribbon_value(*p, QStringLiteral("symbol")), QStringLiteral("AAPL"));
    QVERIFY(find_named<QComboBox>(*p, "kind_box")->isEnabled());
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "reload_button")->click();
    // Both conditions are needed: rows alone would not show that the error tone was lifted after
    // the recovery.
    QTRY_VERIFY_WITH_TIMEOUT(board->rowCount() >= 20 && !error_tone(*p), 15000);
}

QTEST_MAIN(TestPhdcPanel)
#include "test_phdc_panel.moc"
