// INSD: the role rule, the A/D colours and the figure cells on answers handed to it; then
// against the stand-in: AAPL's legs agreeing with the insider flow's coverage and owners, an
// Oslo listing with none stored, no security, and every fault.
#include <QtTest>

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/company/insd_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Expected text of a cell, role or date that the answer leaves out or sends as null.
const QString DASH = QStringLiteral("\u2014");

// Reads the cell's ForegroundRole. A cell without that role yields an invalid QColor, which equals
// no valid palette colour, so the "neither green nor red" checks below also pass on a cell that
// sets no colour.
QColor colour(const BoardModel& m, int row, int column) { return m.index(row, column).data(Qt::ForegroundRole).value<QColor>(); }

}  // namespace

// Two kinds of test share this class. Some hand an answer straight to a detached panel or to the
// free functions insd_role() and insd_status(), and need no reply from the server. The others open
// a panel through fx_ and wait for a real exchange. The one fixture serves every test function, so
// a fault set in one would reach the next if init() did not clear it.
class TestInsdPanel : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once, before everything else, and runs no test function if it fails.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // QtTest calls this before each data row as well as before each function, so a server_faults()
    // row that returns early on a failed check does not pass its fault on to the next row.
    void init() { QVERIFY(fx_.clear_faults()); }

    void role_data();
    void role();
    void cells_and_colours();
    void status_data();
    void status();
    void aapl_agrees_with_the_insider_flow();
    void owner_column_takes_the_slack_data();
    void owner_column_takes_the_slack();
    void oslo_listing_has_none();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The rows pin an order of precedence: written title, director, ten percent owner, officer, then
// the dash. Where a row sets two of these, the expected text shows which of them wins. A braced
// list of pairs that begin with a string becomes a JSON object, even when it holds a single pair.
void TestInsdPanel::role_data()
{
    QTest::addColumn<Json>("leg");
    QTest::addColumn<QString>("role");
    QTest::newRow("title beats the director flag") << Json{{"owner_title", "Chief Financial Officer"}, {"is_director", true}}
                                                   << "Chief Financial Officer";
    // A title of one space counts as no title, so the flags decide, and with both set the director
    // comes first.
    QTest::newRow("director before ten percent") << Json{{"owner_title", " "}, {"is_director", true}, {"is_ten_percent_owner", true}}
                                                 << "Director";
    QTest::newRow("ten percent before officer") << Json{{"is_ten_percent_owner", true}, {"is_officer", true}} << "10% owner";
    QTest::newRow("officer alone") << Json{{"owner_title", ""}, {"is_officer", true}} << "Officer";
    // The value must be a JSON boolean. The text "yes" is not read as true, so the leg falls
    // through to the dash.
    QTest::newRow("flags as text do not count") << Json{{"is_director", "yes"}} << DASH;
    QTest::newRow("nothing") << Json::object() << DASH;
}

void TestInsdPanel::role()
{
    QFETCH(Json, leg);
    QFETCH(QString, role);
    QCOMPARE(insd_role(leg), role);
}

// Four rows go in, each with a job: row 0 is a complete disposal, row 1 an acquisition with a null
// price, row 2 has a direction letter that is neither A nor D, and row 3 carries a zero price and
// nothing else.
void TestInsdPanel::cells_and_colours()
{
    auto p = detached_panel<InsdPanel>(fx_, QStringLiteral("AAPL:US"));
    // Numbers arrive both as JSON numbers and as text (price "1234.5", shares "5000") and must
    // format alike. Json::array() keeps the outer list an array of rows instead of leaving its
    // type to be deduced from the braces.
    p->accept({{"transactions", Json::array({{{"transaction_date", "2026-12-01"}, {"owner_name", "A. Person"}, {"code", "S"},
                                              {"acquired_disposed", "D"}, {"shares", 1200}, {"price", "1234.5"},
                                              {"value", 1.5e6}, {"shares_owned_after", 950}},
                                             {{"transaction_date", "2026-11-30"}, {"code", "A"}, {"acquired_disposed", "A"},
                                              {"shares", "5000"}, {"price", nullptr}, {"value", 0}},
                                             {{"code", "J"}, {"acquired_disposed", "X"}, {"price", 0.5}},
                                             {{"price", 0}}})},
               {"coverage", {{"transactions", 0}}}});
    const BoardModel& m = *find_named<BoardModel>(*p, "transactions_model");
    // Rows sent with a zero count still fill the table under the empty-state message.
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no insider data collected (US watchlist names; weekly sweep)"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // Decimals depend on the price: 1234.5 and 0 get two, while 0.5 in row 2 gets four. A sent
    // zero reads 0.00, and only a null or absent price becomes a dash.
    QCOMPARE(m.index(0, 6).data().toString(), QStringLiteral("1,234.50"));
    QCOMPARE(m.index(0, 7).data().toString(), QStringLiteral("1.50M"));
    QCOMPARE(m.index(0, 8).data().toString(), QStringLiteral("950.00"));
    // Columns 3 and 4 both take their colour from acquired_disposed, so D turns the two of them
    // red.
    QCOMPARE(colour(m, 0, 3), QColor(DOWN_RED));
    QCOMPARE(colour(m, 0, 4), QColor(DOWN_RED));
    QCOMPARE(colour(m, 1, 3), QColor(UP_GREEN));
    QCOMPARE(m.index(1, 5).data().toString(), QStringLiteral("5,000"));
    QCOMPARE(m.index(1, 6).data().toString(), DASH);  // a grant: no price, never 0
    QVERIFY(colour(m, 1, 6) != QColor(WHITE));
    QCOMPARE(m.index(2, 6).data().toString(), QStringLiteral("0.5000"));
    QCOMPARE(m.index(3, 6).data().toString(), QStringLiteral("0.00"));
    // The letter X in row 2 and the missing field in row 3 must both stay uncoloured, so an
    // unknown direction is not taken for a sale or a purchase.
    for (int column : {3, 4}) {
        QVERIFY(colour(m, 2, column) != QColor(UP_GREEN) && colour(m, 2, column) != QColor(DOWN_RED));
        QVERIFY(colour(m, 3, column) != QColor(UP_GREEN) && colour(m, 3, column) != QColor(DOWN_RED));
    }
    QCOMPARE(m.index(3, 0).data().toString(), DASH);
    QCOMPARE(m.index(3, 4).data().toString(), DASH);
    // A row offers no command to run.
    QCOMPARE(m.command_at(0), QString());
}

void TestInsdPanel::status_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("status");
    // There is no coverage object at all here, which must read the same as a coverage that counts
    // zero transactions.
    QTest::newRow("no coverage") << Json{{"transactions", nullptr}}
                                 << "no insider data collected (US watchlist names; weekly sweep)";
    // Expected texts are narrow literals that QtTest turns into QString as UTF-8, which is how the
    // escapes for the dot and the arrow survive.
    QTest::newRow("stored legs") << Json{{"coverage", {{"transactions", 171}, {"owners", 7}, {"first", "2025-11-11"}, {"last", "2027-03-01"}}}}
                                 << "171 transactions \u00b7 7 owners \u00b7 2025-11-11 \u2192 2027-03-01";
    // Gaps are filled differently by kind: a null owner count reads 0, while each missing date
    // reads as a dash of its own.
    QTest::newRow("owners and dates missing") << Json{{"coverage", {{"transactions", 3}, {"owners", nullptr}}}}
                                              << "3 transactions \u00b7 0 owners \u00b7 \u2014 \u2192 \u2014";
}

void TestInsdPanel::status()
{
    QFETCH(Json, answer);
    QFETCH(QString, status);
    // Only the text is compared; the second member of the returned pair is left out of this test.
    QCOMPARE(insd_status(answer).first, status);
}

void TestInsdPanel::aapl_agrees_with_the_insider_flow()
{
    auto p = fx_.open<InsdPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "transactions_model");
    // The load is asynchronous, so the comparisons below would meet an empty table without this
    // wait.
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() > 0; }));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), QStringLiteral("INSD \u2014 %1 insiders").arg(p->security()->name()));

    // The test asks a different endpoint from the panel's own, which is insider-transactions, so
    // agreement below means that two separate answers describe the same stored legs.
    const auto reply = fx_.server().call("GET", QStringLiteral("/v1/securities/%1/insider-flow").arg(*p->security()->id()), {}, fx_.token());
    QCOMPARE(reply.status, 200);
    const Json flow = Json::parse(reply.body.toStdString());
    const Json& c = flow["coverage"];
    // Equal counts also show that the table holds every leg the coverage counts, with none cut
    // off.
    QCOMPARE(m->rowCount(), c["transactions"].get<int>());
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("%1 transactions \u00b7 %2 owners \u00b7 %3 \u2192 %4")
                 .arg(c["transactions"].get<int>())
                 .arg(c["owners"].get<int>())
                 .arg(QString::fromStdString(c["first"].get<std::string>()), QString::fromStdString(c["last"].get<std::string>())));
    // Newest first, as stored; everyone who traded in the flow's year appears in the list.
    QCOMPARE(m->index(0, 0).data().toString(), QString::fromStdString(c["last"].get<std::string>()));
    // The check runs one way only: the table may name owners whose trades lie outside the flow's
    // year, so the two sets need not be equal.
    QStringList owners;
    for (int r = 0; r < m->rowCount(); ++r) owners << m->index(r, 1).data().toString();
    for (const Json& o : flow["owners"]) QVERIFY(owners.contains(QString::fromStdString(o["name"].get<std::string>())));
}

void TestInsdPanel::owner_column_takes_the_slack_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("full") << 1400 << false;
    QTest::newRow("half") << 840 << false;
    QTest::newRow("quarter") << 460 << true;
}

// The Owner column takes what the others leave, never less than its names (up to a floor);
// the one-letter columns stay narrow, and only a dock too narrow for all of it scrolls.
void TestInsdPanel::owner_column_takes_the_slack()
{
    QFETCH(int, width);
    QFETCH(bool, scrolls);
    auto p = fx_.open<InsdPanel>(QStringLiteral("AAPL:US"), {.args = {}, .size = {width, 700}});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "transactions_model");
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() > 0; }));
    auto* view = find_named<QTableView>(*p, "transactions_view");
    QHeaderView* header = view->horizontalHeader();
    // Measures the longest owner name in the view's own font, without cell padding. The floor caps
    // the demand at 180 pixels: a widest name of 240 asks for 180, one of 120 asks for 120.
    int widest = 0;
    for (int r = 0; r < m->rowCount(); ++r) widest = std::max(widest, view->fontMetrics().horizontalAdvance(m->index(r, 1).data().toString()));
    // Polls, because the header may still be resized after the rows have been painted.
    QTRY_VERIFY2(header->sectionSize(1) >= std::min(widest, 180), qPrintable(QString::number(header->sectionSize(1))));
    QVERIFY(header->sectionSize(4) < header->sectionSize(5));  // A/D narrower than Shares
    // A scroll bar whose maximum is 0 has nowhere to go, which means that all columns fit.
    QCOMPARE(view->horizontalScrollBar()->maximum() > 0, scrolls);
    // Without scrolling, the column widths must add up to the viewport exactly, leaving neither a
    // gap at the right nor an overflow.
    if (!scrolls) QCOMPARE(header->length(), view->viewport()->width());
}

void TestInsdPanel::oslo_listing_has_none()
{
    auto p = fx_.open<InsdPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    // No rows will come, so the wait goes by the status label instead of the row count.
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no insider data collected (US watchlist names; weekly sweep)"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));

    // A panel without a security shows an empty status, not the "none collected" text, which is
    // kept for a security that was asked about.
    InsdPanel none(fx_.api());
    none.set_context(std::nullopt);
    QCOMPARE(none.status_label()->text(), QString());
}

void TestInsdPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/securities/"});
}

void TestInsdPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<InsdPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "transactions_model");
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() > 0; }));
    // Taken while the good answer is on show, to prove later that a failed reload leaves the old
    // rows in place.
    const int rows = m->rowCount();
    // The fault is set only after the first load has succeeded, so it is the reload that meets it.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/insider-transactions").arg(*p->security()->id()), kind));
    find_named<QPushButton>(*p, "reload_button")->click();
    // Compares the start only, since the label may go on with further detail; on failure the
    // actual text is printed.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(m->rowCount(), rows);
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "reload_button")->click();
    // Both conditions are needed: the error colour could already be gone while the new request is
    // still under way.
    QTRY_VERIFY_WITH_TIMEOUT(!PanelFixture::error_coloured(p->status_label()) && load_landed(p->status_label()), 15000);
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the slots to be found and linked.
QTEST_MAIN(TestInsdPanel)
#include "test_insd_panel.moc"
