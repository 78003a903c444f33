// INVP: the exit band, withheld values, the notice and the status pieces on answers handed to
// it; then against the stand-in: the hint, a search from the command that opens its first
// match at its latest quarter, another quarter chosen, a second search opening a different
// filer at its own latest quarter (never the previous filer's), the notice filer, a filer
// without filings, a double-click on a match, no match, and every fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/palette.h"
#include "functions/company/invp_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/detached_panel.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const QString DASH = QStringLiteral("\u2014");

// Compares the tone property of the status label, which is set whether or not the panel has been
// painted.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Builds one line of the portfolio. The weight is null exactly when the value is, as a share of an
// unknown value is unknown too. The share counts and the 25 percent are fixed (2.0M to 2.5M is
// +25%) and do not follow the change argument, so a held or exited line carries them as well.
Json position(const char* issuer, Json ticker, const char* status, Json value, Json change)
{
    return {{"issuer_name", issuer}, {"ticker", ticker}, {"status", status}, {"value", value},
            {"weight", value.is_null() ? Json(nullptr) : Json(12.345)}, {"shares", 2.5e6}, {"prior_shares", 2e6},
            {"share_change", change}, {"change_pct", 25}, {"rows", 2}};
}

// Builds a whole answer with two positions and three exits. The coverage counts are independent of
// those lists: it says 3 positions and 5 filed rows, and the status and the rail must quote these
// instead of counting lines. The scale may be null or a word, and previous says whether an earlier
// quarter is stored.
Json portfolio(Json scale, bool previous = true)
{
    return {{"filer_name", "TEST CAPITAL"}, {"period", "2026Q3"}, {"periods", Json::array({"2026Q3", "2026Q2"})},
            {"filed_at", "2026-11-12"}, {"form_type", "13F-HR"}, {"value_scale", scale}, {"scale_anchors", 2},
            {"amendments_applied", Json::array({"13F-HR/A restating", "13F-HR/A adding"})}, {"is_notice", false},
            {"total_value", "60123456789"},
            {"coverage", {{"filings", 4}, {"positions", 3}, {"filing_rows", 5}, {"resolved_positions", 2}, {"option_lines", 1},
                          {"has_previous", previous}}},
            {"concentration", {{"top5", 25.44}, {"top10", "40"}}},
            {"positions", Json::array({position("APPLE INC", "AAPL", "added", 1.5e9, 5e5), position("SPDR GOLD TRUST", nullptr, "held", 2e8, 0)})},
            {"exits", Json::array({position("X", "X", "exited", 0, -2e6), position("Y", "Y", "exited", 0, -2e6), position("Z", "Z", "exited", 0, -2e6)})}};
}

}  // namespace

// The panel works in two steps, a search for filers and then the portfolio of the one opened.
// Tests that call detached() skip both and hand over the portfolio answer themselves; the others
// open the panel through fx_ and follow the two requests with wait_filer(). The fixture is shared,
// hence the clearing of faults in init().
class TestInvpPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void board_rail_and_exits();
    void status_pieces_data();
    void status_pieces();
    void hint_without_a_query();
    void search_quarters_and_a_second_filer();
    void notice_empty_and_double_click();
    void server_faults_data();
    void server_faults();

private:
    // This panel looks up filers and needs no security, so the context is set to none before it is
    // detached. The caller owns the result.
    std::unique_ptr<InvpPanel> detached()
    {
        auto p = std::make_unique<InvpPanel>(fx_.api());
        p->set_context(std::nullopt);
        p->detach();
        return p;
    }
    // Waits until the named filer is fully loaded. The name in the ribbon is not enough: it
    // outlives a failure and is already right when the same filer is searched for again. The
    // status must therefore also have landed and be past its "searching" and "loading" texts.
    bool wait_filer(InvpPanel& p, const QString& name)
    {
        return fx_.wait_painted(p, [&] { return ribbon_value(p, QStringLiteral("filer")) == name && load_landed(p.status_label()) &&
                                                !p.status_label()->text().startsWith(QStringLiteral("searching")) &&
                                                !p.status_label()->text().startsWith(QStringLiteral("loading")); });
    }
    PanelFixture fx_;
};

// The first answer has a null scale but does send values, the second lacks the quarters, and the
// third has its values withheld.
void TestInvpPanel::board_rail_and_exits()
{
    auto p = detached();
    p->accept_portfolio(portfolio(nullptr));
    BoardModel* board = find_named<BoardModel>(*p, "positions_model");
    // Two positions, one heading and three exits make six rows, which puts the heading at row 2
    // and the first exit at row 3.
    QCOMPARE(board->rowCount(), 6);
    QVERIFY(board->is_section(2));
    QCOMPARE(board->index(2, 0).data().toString(), QStringLiteral("Left the portfolio"));
    QCOMPARE(board->index(3, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(board->index(1, 1).data().toString(), DASH);  // no ticker, listed like any other
    // Values are shown in millions, so 1.5e9 reads 1,500. The share columns below use millions
    // too.
    QCOMPARE(board->index(0, 3).data().toString(), QStringLiteral("1,500"));
    // The weight 12.345 is rounded to two decimals.
    QCOMPARE(board->index(0, 4).data().toString(), QStringLiteral("12.35"));
    // A position that did not move shows a measured zero in WHITE and without a sign, whereas a
    // rise gets a plus.
    QCOMPARE(board->index(1, 7).data().toString(), QStringLiteral("0.0"));
    QCOMPARE(board->index(1, 7).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board->index(0, 8).data().toString(), QStringLiteral("+25.0"));
    const SectionBox& filing = *find_named<SectionBox>(*p, "filing_box");
    QCOMPARE(kv_value(filing, QStringLiteral("Scale")), QStringLiteral("unknown"));
    // Amendments are listed in the order sent, joined by a semicolon.
    QCOMPARE(kv_value(filing, QStringLiteral("Amendments")), QStringLiteral("13F-HR/A restating; 13F-HR/A adding"));
    const SectionBox& conc = *find_named<SectionBox>(*p, "concentration_box");
    QCOMPARE(kv_value(conc, QStringLiteral("Top 5")), QStringLiteral("25.4%"));
    // The answer has no figure for the top 20, so the rail shows a dash and does not reuse the top
    // 10.
    QCOMPARE(kv_value(conc, QStringLiteral("Top 20")), DASH);
    const SectionBox& port = *find_named<SectionBox>(*p, "portfolio_box");
    // The total comes as text: 60123456789 is 60,123.456789 million, shown without decimals.
    QCOMPARE(kv_value(port, QStringLiteral("Total value")), QStringLiteral("$60,123m"));
    QCOMPARE(kv_value(port, QStringLiteral("Resolved")), QStringLiteral("2 / 3"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("value")), QStringLiteral("$60,123m"));
    QCOMPARE(p->display_title(), QStringLiteral("INVP TEST CAPITAL"));
    // The selector holds the answer's quarters with its period selected; without periods, "latest".
    auto* quarters = find_named<QComboBox>(*p, "quarter_box");
    QCOMPARE(quarters->count(), 2);
    QCOMPARE(quarters->currentText(), QStringLiteral("2026Q3"));
    // The answer still names its period, but with no list of quarters the selector falls back to a
    // single entry.
    Json bare = portfolio("dollars");
    bare.erase("periods");
    p->accept_portfolio(bare);
    QCOMPARE(quarters->count(), 1);
    QCOMPARE(quarters->currentText(), QStringLiteral("latest"));

    // Values the server withheld read "—", share columns stay.
    Json withheld = portfolio("unresolved");
    withheld["positions"] = Json::array({position("APPLE INC", "AAPL", "added", nullptr, 5e5)});
    p->accept_portfolio(withheld);
    QCOMPARE(board->index(0, 3).data().toString(), DASH);
    QCOMPARE(board->index(0, 4).data().toString(), DASH);
    // The 2.5e6 shares do not depend on a value scale and stay readable.
    QCOMPARE(board->index(0, 5).data().toString(), QStringLiteral("2.5"));
}

void TestInvpPanel::status_pieces_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    QTest::newRow("dollars") << portfolio("dollars") << "3 positions from 5 filed rows" << false;
    // Thousands is an established scale, so only the missing previous quarter is added, and that
    // is not an error.
    QTest::newRow("no previous, thousands") << portfolio("thousands", false)
                                            << "3 positions from 5 filed rows \u00b7 no previous quarter stored \u2014 moves unavailable" << false;
    // A null scale is an error, and the number in the text is the answer's scale_anchors.
    QTest::newRow("scale missing") << portfolio(nullptr)
                                   << "3 positions from 5 filed rows \u00b7 value scale not established (2 price anchors) \u2014 values "
                                      "withheld, shares unaffected" << true;
    // The notice text replaces the position count entirely, although this answer still contains
    // positions.
    Json notice = portfolio("dollars");
    notice["is_notice"] = true;
    QTest::newRow("notice") << notice << "13F-NT notice \u2014 holdings are reported in another manager's filing" << false;
    // With no filings stored the other counts no longer matter, and the status turns to the error
    // tone.
    Json none = portfolio("dollars");
    none["coverage"]["filings"] = 0;
    QTest::newRow("no filings") << none << "no 13F filings stored for this filer" << true;
}

void TestInvpPanel::status_pieces()
{
    QFETCH(Json, answer);
    QFETCH(QString, status);
    QFETCH(bool, error);
    auto p = detached();
    p->accept_portfolio(answer);
    QCOMPARE(p->status_label()->text(), status);
    QCOMPARE(error_tone(*p), error);
    // The separate notice line follows is_notice alone, so it must be hidden in every other row,
    // the error ones included.
    QCOMPARE(find_named<QLabel>(*p, "notice_line")->isVisibleTo(p.get()), answer["is_notice"].get<bool>());
}

void TestInvpPanel::hint_without_a_query()
{
    // Counted before the panel opens, so a search sent by opening it without a query would be
    // noticed too.
    const int before = fx_.server().answered("GET", QStringLiteral("/v1/filers"));
    auto p = fx_.open<InvpPanel>(QString(), {});
    QCOMPARE(p->status_label()->text(), InvpPanel::HINT);
    QVERIFY(!error_tone(*p));
    // Return in an empty box is answered on the spot with an error, and no request goes out.
    QTest::keyClick(find_named<QLineEdit>(*p, "query_box"), Qt::Key_Return);
    QCOMPARE(p->status_label()->text(), QStringLiteral("enter a filer name"));
    QVERIFY(error_tone(*p));
    // Gives a request sent by mistake time to reach the server before the count is compared.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/filers")), before);
}

void TestInvpPanel::search_quarters_and_a_second_filer()
{
    // The two arguments form one query of two words, and the first match is opened without a
    // click.
    auto p = fx_.open<InvpPanel>(QString(), {.args = {QStringLiteral("BERKSHIRE"), QStringLiteral("HATHAWAY")}});
    QVERIFY(wait_filer(*p, QStringLiteral("BERKSHIRE HATHAWAY INC")));
    auto* quarters = find_named<QComboBox>(*p, "quarter_box");
    QCOMPARE(quarters->count(), 4);
    // The first entry is the newest quarter; it is kept to compare with the second filer's quarter
    // further down.
    const QString latest = quarters->itemText(0);
    QCOMPARE(quarters->currentText(), latest);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY(find_named<BoardModel>(*p, "positions_model")->rowCount() > 0);

    // Another quarter is fetched for; the refill selects it and sends nothing more.
    const QString path = QStringLiteral("/v1/filers/1067983/portfolio");
    // Taken after the first load, so one quarter change must raise it by exactly one.
    const int before = fx_.server().answered("GET", path);
    quarters->setCurrentIndex(2);
    const QString chosen = quarters->itemText(2);
    QTRY_VERIFY_WITH_TIMEOUT(ribbon_value(*p, QStringLiteral("period")) == chosen && load_landed(p->status_label()), 15000);
    QCOMPARE(quarters->currentText(), chosen);
    // Refilling the selector with the new answer could set off a second request, which would
    // arrive late, so the test waits before counting.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", path), before + 1);

    // A search that opens a different filer starts at that filer's latest quarter.
    auto* box = find_named<QLineEdit>(*p, "query_box");
    // The older quarter is still selected at this point. If the search carried it over, the checks
    // on the latest quarter below would fail.
    box->setText(QStringLiteral("norges"));
    find_named<QPushButton>(*p, "search_button")->click();
    QVERIFY(wait_filer(*p, QStringLiteral("NORGES BANK")));
    QCOMPARE(ribbon_value(*p, QStringLiteral("period")), latest);
    QCOMPARE(quarters->currentText(), latest);
    QCOMPARE(p->display_title(), QStringLiteral("INVP NORGES BANK"));
}

void TestInvpPanel::notice_empty_and_double_click()
{
    // A notice filer has a portfolio answer without positions. That is a normal result, so the
    // status text explains it and the table stays empty.
    auto p = fx_.open<InvpPanel>(QString(), {.args = {QStringLiteral("NORTHGATE")}});
    QVERIFY(wait_filer(*p, QStringLiteral("NORTHGATE WEALTH PARTNERS LLC")));
    QCOMPARE(p->status_label()->text(), QStringLiteral("13F-NT notice \u2014 holdings are reported in another manager's filing"));
    QVERIFY(find_named<QLabel>(*p, "notice_line")->isVisibleTo(p.get()));
    QCOMPARE(find_named<BoardModel>(*p, "positions_model")->rowCount(), 0);

    auto* box = find_named<QLineEdit>(*p, "query_box");
    box->setText(QStringLiteral("LLC"));  // several filers: Fjordview first, Glacier Point among them
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(wait_filer(*p, QStringLiteral("FJORDVIEW CAPITAL MANAGEMENT LLC")));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "filing_box"), QStringLiteral("Scale")), QStringLiteral("thousands"));
    BoardModel* matches = find_named<BoardModel>(*p, "matches_model");
    // Starts at -1 so that a missing row is noticed. The check asks for more than 0, because row 0
    // is the match already open and a double-click there would prove nothing.
    int glacier = -1;
    for (int r = 0; r < matches->rowCount(); ++r)
        if (matches->index(r, 0).data().toString() == QLatin1String("GLACIER POINT HOLDINGS LLC")) glacier = r;
    QVERIFY(glacier > 0);
    auto* view = find_named<QTableView>(*p, "matches_view");
    // visualRect() gives viewport coordinates, so the mouse events go to the viewport and not to
    // the view. A plain click comes before the double-click, as from a real mouse.
    const QRect cell = view->visualRect(matches->index(glacier, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(wait_filer(*p, QStringLiteral("GLACIER POINT HOLDINGS LLC")));
    // The filer is opened and named in the ribbon although it has no filings, and the selector
    // falls back to "latest".
    QCOMPARE(p->status_label()->text(), QStringLiteral("no 13F filings stored for this filer"));
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<QComboBox>(*p, "quarter_box")->currentText(), QStringLiteral("latest"));

    box->setText(QStringLiteral("no such filer"));
    QTest::keyClick(box, Qt::Key_Return);
    // The status quotes the query in capitals, although it was typed in lower case.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), QStringLiteral("no filer matches \u201cNO SUCH FILER\u201d in the loaded quarters"), 15000);
    QVERIFY(error_tone(*p));
    // The matches of the earlier search must go, or a double-click could open a filer that the new
    // query did not find.
    QCOMPARE(matches->rowCount(), 0);
}

void TestInvpPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // Two groups of rows cover the two requests. Each has its own malformed-answer text, which
    // tells the user whether the search or the portfolio failed.
    add_fault_rows("search", {.wrong_types = "13F data unavailable (malformed search answer)", .lead = "13F data unavailable (",
                              .path = "/v1/filers", .close = ")"}, QStringLiteral("/v1/filers"));
    // Inside this function the name hides the portfolio() helper above.
    const QString portfolio = QStringLiteral("/v1/filers/1067983/portfolio");
    add_fault_rows("portfolio", {.wrong_types = "13F data unavailable (malformed portfolio answer)", .lead = "13F data unavailable (",
                                 .path = portfolio, .close = ")"}, portfolio);
}

void TestInvpPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<InvpPanel>(QString(), {.args = {QStringLiteral("BERKSHIRE")}});
    // A good load comes first, so there is something for the failure to empty and something for it
    // to keep.
    QVERIFY(wait_filer(*p, QStringLiteral("BERKSHIRE HATHAWAY INC")));
    QVERIFY(fx_.fault(path, kind));
    // Each fault is met through the button that sends the request concerned: reload for the
    // portfolio, search for the list of filers.
    find_named<QPushButton>(*p, path.endsWith(QLatin1String("/portfolio")) ? "reload_button" : "search_button")->click();
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // Positions are dropped on either failure, while the filer's name and the quarters stay, so
    // that the user can retry from the same place.
    QCOMPARE(find_named<BoardModel>(*p, "positions_model")->rowCount(), 0);
    QCOMPARE(ribbon_value(*p, QStringLiteral("filer")), QStringLiteral("BERKSHIRE HATHAWAY INC"));
    QVERIFY(find_named<QComboBox>(*p, "quarter_box")->count() > 0);
    // All four controls must remain usable after the failure.
    for (const char* name : {"query_box", "search_button", "quarter_box", "reload_button"})
        QVERIFY(find_named<QWidget>(*p, name)->isEnabled());
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "search_button")->click();
    // The ribbon already shows this name, so here the wait rests on the status conditions of
    // wait_filer(). The rows checked last show that the table was filled again.
    QVERIFY(wait_filer(*p, QStringLiteral("BERKSHIRE HATHAWAY INC")));
    QVERIFY(!error_tone(*p));
    QVERIFY(find_named<BoardModel>(*p, "positions_model")->rowCount() > 0);
}

QTEST_MAIN(TestInvpPanel)
#include "test_invp_panel.moc"
