// NCO: the register's texts on answers handed to it (the two headcount facts, the accounts'
// four histories on the status line and the rail, the company's status words, arrivals in any
// order, a match whose number is not nine digits); then against the stand-in: the hint, a
// search from the command that opens its first match with all four reads, a double-click on
// another match, no match, and every fault of the switch (the board emptied, the rail and the
// ribbon kept, the controls working, a later search loading again).
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/palette.h"
#include "functions/company/nco_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Stands for a missing value on the boards and in the ribbon.
const QString DASH = QStringLiteral("\u2014");

// Tests the label's tone property and not its text, so a message can be checked for its words and
// its severity separately.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Returns the colour property of the value beside the given key. An absent key gives an empty
// string, which equals none of the colour names expected here, so the comparison fails.
QString kv_colour(const QWidget& block, const QString& key)
{
    for (const auto& [k, v] : kv_labels(block))
        if (k->text() == key) return v->property(KV_COLOUR_PROPERTY).toString();
    return {};
}

// Builds the accounts answer with the newest year first: count 3 gives 2023, 2022 and 2021. The
// newest year has growth 0 and the older ones the text "-3.26", the margin is always null, the net
// result is 0, and only the second row has its audit waived. The board test relies on these to
// tell zero, missing and negative apart.
Json accounts(int count, bool pending = false, bool never = false)
{
    Json years = Json::array();
    for (int i = 0; i < count; ++i)
        years.push_back({{"fiscal_year", 2023 - i}, {"revenue", 1.2346e9}, {"revenue_growth", i == 0 ? Json(0) : Json("-3.26")},
                         {"operating_result", -5e6}, {"operating_margin", nullptr}, {"net_result", 0}, {"audit_waived", i == 1}});
    return {{"years", years}, {"count", count}, {"never_filed", never}, {"pending_fetch", pending}, {"expected_year", 2024}};
}

}  // namespace

// The detached tests feed the panel piece by piece through accept_search(), accept_profile(),
// accept_accounts(), accept_roles() and accept_units(). The rest open it with a query and let the
// chain run on the server: a search, then the reads of the first match. All share one fixture, and
// init() clears its faults before each row.
class TestNcoPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void headcount_data();
    void headcount();
    void accounts_history_data();
    void accounts_history();
    void status_words_data();
    void status_words();
    void board_cells_and_arrival_order();
    void match_without_a_valid_number_does_not_open();
    void hint_without_a_query();
    void search_opens_the_first_match();
    void double_click_opens_another_match();
    void no_match_empties_board_and_matches();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<NcoPanel> open(const QStringList& args)
    {
        // The symbol is empty because this panel finds its company from the query words in args
        // and not from a security.
        return fx_.open<NcoPanel>(QString(), {.args = args});
    }
    bool wait_company(NcoPanel& p, const QString& name)
    {
        // The name alone is not enough. When the same company is searched again the ribbon already
        // shows it, so the status line must also have landed and be neither searching nor loading
        // before the wait may end.
        return fx_.wait_painted(p, [&] {
            return ribbon_value(p, QStringLiteral("company")) == name && load_landed(p.status_label()) &&
                   !p.status_label()->text().startsWith(QStringLiteral("searching")) &&
                   !p.status_label()->text().startsWith(QStringLiteral("loading"));
        });
    }
    // A panel that reads only the answers a test hands it.
    std::unique_ptr<NcoPanel> detached()
    {
        auto p = std::make_unique<NcoPanel>(fx_.api());
        p->set_context(std::nullopt);
        p->detach();
        return p;
    }
    PanelFixture fx_;
};

void TestNcoPanel::headcount_data()
{
    QTest::addColumn<Json>("employees");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("muted");
    // Null and 0 are two different facts: nobody reported a number, or zero was reported. Both are
    // muted, but the words must keep them apart.
    QTest::newRow("never reported") << Json(nullptr) << "not reported" << true;
    QTest::newRow("reported none") << Json(0) << "0 (reported)" << true;
    QTest::newRow("a count") << Json(1234) << "1,234" << false;
}

void TestNcoPanel::headcount()
{
    QFETCH(Json, employees);
    QFETCH(QString, text);
    QFETCH(bool, muted);
    auto p = detached();
    p->accept_profile({{"orgnr", "123456789"}, {"name", "TEST AS"}, {"employees", employees}});
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "scale_box"), QStringLiteral("Employees")), text);
    QCOMPARE(kv_colour(*find_named<SectionBox>(*p, "scale_box"), QStringLiteral("Employees")), muted ? MUTED : WHITE);
    // The ribbon repeats the rail's words in full, so the two cannot tell different stories about
    // the headcount.
    QCOMPARE(ribbon_value(*p, QStringLiteral("employees")), text);
}

void TestNcoPanel::accounts_history_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("status");
    // With a single year there is no span to show, so the history says where it starts from and
    // the status line explains why it is short.
    QTest::newRow("one year") << accounts(1) << "accrues from first sweep"
                              << "1 filed year stored \u2014 the register serves one year and this history accrues from here";
    // The history names the oldest stored year: three years back from 2023 begin in 2021.
    QTest::newRow("three years") << accounts(3) << "2021\u2192 (accrued)" << "3 filed years stored, accrued";
    // Pending changes only the status line, which names expected_year, 2024, as filed but not
    // stored. The history still follows the number of stored years, and "year" turns to "years" at
    // two.
    QTest::newRow("pending, one") << accounts(1, true) << "accrues from first sweep"
                                  << "register reports 2024 filed, 1 year stored \u2014 not swept yet";
    QTest::newRow("pending, two") << accounts(2, true) << "2022\u2192 (accrued)"
                                  << "register reports 2024 filed, 2 years stored \u2014 not swept yet";
    QTest::newRow("never filed") << accounts(0, false, true) << "never filed"
                                 << "no accounts filed \u2014 normal for 6.5% of Norwegian AS";
}

void TestNcoPanel::accounts_history()
{
    QFETCH(Json, answer);
    QFETCH(QString, history);
    QFETCH(QString, status);
    auto p = detached();
    // The profile comes first because the status line is about the company as well as its
    // accounts.
    p->accept_profile({{"orgnr", "123456789"}, {"name", "TEST AS"}});
    p->accept_accounts(answer);
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "filings_box"), QStringLiteral("History")), history);
    // No roles were handed in, so the line has no remark about a missing daglig leder; compare the
    // board test below, where the roles have arrived.
    QCOMPARE(p->status_label()->text(), status);
    // None of these is an error: a short, pending or absent history is a normal state of the
    // register.
    QVERIFY(!error_tone(*p));
    const bool never = answer["never_filed"].get<bool>();
    // isVisibleTo() asks whether the note would show if the panel were shown, so the check works
    // on a panel that is not on screen. isVisible() would be false for it in every row.
    QCOMPARE(find_named<QLabel>(*p, "never_filed_note")->isVisibleTo(p.get()), never);
    QCOMPARE(find_named<BoardModel>(*p, "accounts_model")->rowCount(), int(answer["years"].size()));
}

void TestNcoPanel::status_words_data()
{
    QTest::addColumn<Json>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("tail");
    // A null status reads as "active" and adds nothing to the status line.
    QTest::newRow("missing") << Json(nullptr) << "active" << WHITE << "";
    QTest::newRow("forced liquidation") << Json("forced_liquidation") << "forced liquidation" << DOWN_RED << " \u00b7 forced liquidation";
    QTest::newRow("liquidation") << Json("liquidation") << "liquidation" << AMBER_DIM << " \u00b7 liquidation";
    // A word with no colour of its own still has its underscore turned into a blank, stays white
    // in the rail, and is added to the status line.
    QTest::newRow("another word") << Json("under_merger") << "under merger" << WHITE << " \u00b7 under merger";
}

void TestNcoPanel::status_words()
{
    QFETCH(Json, status);
    QFETCH(QString, shown);
    QFETCH(QString, colour);
    QFETCH(QString, tail);
    auto p = detached();
    p->accept_profile({{"orgnr", "123456789"}, {"name", "TEST AS"}, {"status", status}});
    p->accept_accounts(accounts(3));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "company_box"), QStringLiteral("Status")), shown);
    QCOMPARE(kv_colour(*find_named<SectionBox>(*p, "company_box"), QStringLiteral("Status")), colour);
    QCOMPARE(p->status_label()->text(), QStringLiteral("3 filed years stored, accrued") + tail);
    // A status given in the answer, even one shown in white, puts the line in the error tone
    // although the accounts text before it is a normal one.
    QCOMPARE(error_tone(*p), !tail.isEmpty());
}

void TestNcoPanel::board_cells_and_arrival_order()
{
    auto p = detached();
    // Roles first, then the profile (count 0 until the accounts land), then the accounts.
    p->accept_roles({{"officers", Json::array({{{"role_type", "REVI"}, {"role_group", "REVI"}, {"holder_name", "NORSK REVISJON AS"}},
                                              {{"role_type_label", "Styrets leder"}, {"holder_name", "Kari Nordmann"}, {"birth_year", 1970}}})}});
    // The auditor is found among the roles by the code REVI. No role names an accountant, which
    // reads as "none registered" and not as a dash.
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "filings_box"), QStringLiteral("Auditor")), QStringLiteral("NORSK REVISJON AS"));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "filings_box"), QStringLiteral("Accountant")), QStringLiteral("none registered"));
    BoardModel* officers = find_named<BoardModel>(*p, "officers_model");
    // This role has no role_type_label, so its bare code is shown in the label's place.
    QCOMPARE(officers->index(0, 0).data().toString(), QStringLiteral("REVI"));
    QCOMPARE(officers->index(0, 2).data().toString(), DASH);
    QCOMPARE(officers->index(1, 2).data().toString(), QStringLiteral("1970"));
    p->accept_profile({{"orgnr", "123456789"}, {"name", "TEST AS"}, {"share_capital", "30000.00"}, {"capital_currency", "NOK"},
                       {"in_vat_register", true}, {"purpose", "Drift av betongstasjon."}});
    // The roles are in and none of them is a daglig leder, so the remark appears. It would be
    // premature before the roles have arrived, as their absence proves nothing.
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 filed year stored \u2014 the register serves one year and this history accrues from here \u00b7 no daglig leder registered \u2014 normal, the chair runs it"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("revenue")), DASH);
    // The text "30000.00" is parsed, grouped and stripped of its empty decimals, with the currency
    // placed after it.
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "scale_box"), QStringLiteral("Share capital")), QStringLiteral("30,000 NOK"));
    // Only the VAT register is set in this profile, so only its short form is listed.
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "scale_box"), QStringLiteral("Registers")), QStringLiteral("MVA"));
    QCOMPARE(find_named<QLabel>(*p, "purpose_line")->text(), QStringLiteral("Form\u00e5l: Drift av betongstasjon."));
    QCOMPARE(p->display_title(), QStringLiteral("NCO TEST AS"));
    p->accept_accounts(accounts(2));
    // Revenue of 1.2346e9 is 1,234.6 million, rounded to 1,235. The ribbon adds the unit m, while
    // the board cell below shows the bare number.
    QCOMPARE(ribbon_value(*p, QStringLiteral("revenue")), QStringLiteral("1,235m"));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "filings_box"), QStringLiteral("Years stored")), QStringLiteral("2"));
    BoardModel* board = find_named<BoardModel>(*p, "accounts_model");
    // Zero in WHITE, missing MUTED, signs coloured; fmt_millions on the board.
    QCOMPARE(board->index(0, 1).data().toString(), QStringLiteral("1,235"));
    // Zero growth still gets a plus sign from the signed format, but its colour is that of a
    // neutral figure and not of a gain.
    QCOMPARE(board->index(0, 2).data().toString(), QStringLiteral("+0.0"));
    QCOMPARE(board->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    // The growth arrives as text: "-3.26" is parsed and rounded to -3.3, and its sign decides the
    // colour.
    QCOMPARE(board->index(1, 2).data().toString(), QStringLiteral("-3.3"));
    QCOMPARE(board->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(board->index(0, 4).data().toString(), DASH);
    QCOMPARE(board->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    // The net result is a real 0 and is white, unlike the null margin beside it, which is muted.
    QCOMPARE(board->index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board->index(0, 10).data().toString(), QStringLiteral("audited"));
    // Only the second row of accounts() has its audit waived, so this and the line above cover
    // both words.
    QCOMPARE(board->index(1, 10).data().toString(), QStringLiteral("waived"));
    // A failure forgets the profile and the accounts; the rail and ribbon stay as shown.
    p->fail(QStringLiteral("500: boom"));
    // The company's accounts leave the board at once, while the ribbon checked below still names
    // the company they belonged to.
    QCOMPARE(board->rowCount(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("register data unavailable (500: boom)"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("company")), QStringLiteral("TEST AS"));
    // A later piece of the same chain still renders, and the error stays on the status line.
    p->accept_units({{"units", Json::array({{{"name", "AVD NORD"}, {"municipality", "BODØ"}, {"employees", nullptr}}})}});
    BoardModel* sites = find_named<BoardModel>(*p, "sites_model");
    QCOMPARE(sites->index(0, 1).data().toString(), QStringLiteral("BODØ"));
    // A site without a headcount gets a plain dash; the wording "not reported" belongs to the
    // company's own headcount.
    QCOMPARE(sites->index(0, 2).data().toString(), DASH);
    // The units did render, but a piece that succeeds must not hide that another one failed.
    QVERIFY(error_tone(*p));
}

void TestNcoPanel::match_without_a_valid_number_does_not_open()
{
    auto p = detached();
    // The first number has characters other than digits and the second, 92360901, has eight digits
    // where nine are needed. Checking only the characters or only the length would let one of them
    // pass.
    p->accept_search({{"companies", Json::array({{{"orgnr", "12/../34"}, {"name", "ODD AS"}}, {{"orgnr", "92360901"}, {"name", "SHORT AS"}}})},
                      {"query", "ODD"}, {"coverage", {{"companies", 12}}}});
    // Neither number may name a path: no company opens, and the search reads as no match.
    QCOMPARE(find_named<BoardModel>(*p, "matches_model")->rowCount(), 2);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no company matches \u201cODD\u201d among 12 stored"));
    // The row is opened by hand this time, and the unchanged status line shows that the same check
    // holds on this way in.
    p->open_match(0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no company matches \u201cODD\u201d among 12 stored"));
    p->accept_search({{"companies", Json::array()}, {"query", "X"}, {"coverage", {{"companies", 0}}}});
    // With no companies stored at all, "no match" would mislead, so a coverage of 0 gets a text of
    // its own about the register not being loaded.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("the Norwegian company register is not loaded on this server yet \u2014 no companies stored"));
    QVERIFY(error_tone(*p));
}

void TestNcoPanel::hint_without_a_query()
{
    // The server is shared with the other tests, so the count is compared with its value at the
    // start and not with zero.
    const int before = fx_.server().answered("GET", QStringLiteral("/v1/no/companies"));
    auto p = open({});
    // An opened panel without a query only invites one; the same empty box becomes an error once
    // the user presses search.
    QCOMPARE(p->status_label()->text(), NcoPanel::HINT);
    QVERIFY(!error_tone(*p));
    find_named<QPushButton>(*p, "search_button")->click();
    QCOMPARE(p->status_label()->text(), QStringLiteral("enter a company name or organisasjonsnummer"));
    QVERIFY(error_tone(*p));
    // Gives a request sent by mistake time to reach the server. Without the pause the count could
    // be compared before it was answered.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/no/companies")), before);
}

void TestNcoPanel::search_opens_the_first_match()
{
    auto p = open({QStringLiteral("AS"), QStringLiteral("BETONG")});
    // The command's words are joined with blanks into one query and put in the box, so the user
    // can see and edit what was searched.
    QCOMPARE(find_named<QLineEdit>(*p, "query_box")->text(), QStringLiteral("AS BETONG"));
    QVERIFY(wait_company(*p, QStringLiteral("AS BETONG VEST")));
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 filed year stored \u2014 the register serves one year and this history "
                                                       "accrues from here \u00b7 no daglig leder registered \u2014 normal, the chair runs it"));
    QCOMPARE(find_named<BoardModel>(*p, "accounts_model")->rowCount(), 1);
    QVERIFY(find_named<BoardModel>(*p, "matches_model")->rowCount() >= 2);
    // wait_company() covers the company's name and the status line only. The sites and the
    // officers come from reads of their own that may land later, hence the retrying checks here
    // and below.
    QTRY_COMPARE(find_named<BoardModel>(*p, "sites_model")->rowCount(), 1);
    QTRY_VERIFY(find_named<BoardModel>(*p, "officers_model")->rowCount() > 0);
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "company_box"), QStringLiteral("Kommune")), QStringLiteral("BERGEN (4601)"));
    QCOMPARE(p->display_title(), QStringLiteral("NCO AS BETONG VEST"));

    // A number typed as the query opens that company through the same search, in its own case.
    auto* box = find_named<QLineEdit>(*p, "query_box");
    box->setText(QStringLiteral("923609016"));
    // Return in the box starts the search, as the button does.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(wait_company(*p, QStringLiteral("EQUINOR ASA")));
    // The number belongs to one company, so the old list of matches is replaced by a single row.
    QCOMPARE(find_named<BoardModel>(*p, "matches_model")->rowCount(), 1);
    QVERIFY(find_named<BoardModel>(*p, "accounts_model")->rowCount() > 1);
    // With several years stored the line is short again, and the previous company's remark about
    // the daglig leder must be gone.
    QCOMPARE(p->status_label()->text(), QStringLiteral("5 filed years stored, accrued"));
}

void TestNcoPanel::double_click_opens_another_match()
{
    auto p = open({QStringLiteral("BETONG")});
    QVERIFY(wait_company(*p, QStringLiteral("AS BETONG VEST")));
    BoardModel* matches = find_named<BoardModel>(*p, "matches_model");
    int other = -1;
    for (int r = 0; r < matches->rowCount(); ++r)
        if (matches->index(r, 0).data().toString() == QLatin1String("NORDIC BETONG OG MUR AS")) other = r;
    // Above 0 means both found and not the first row. The first match is already open, so a
    // double-click on it would prove nothing.
    QVERIFY(other > 0);
    auto* view = find_named<QTableView>(*p, "matches_view");
    // visualRect() is in the viewport's coordinates, which is why the clicks below go to the
    // viewport and not to the view.
    const QRect cell = view->visualRect(matches->index(other, 0));
    // A single click goes first, because an item view takes a double-click only on the cell that
    // was last pressed.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(wait_company(*p, QStringLiteral("NORDIC BETONG OG MUR AS")));
    // This company never reported a headcount, so the ribbon must not keep the number of the
    // company shown before.
    QCOMPARE(ribbon_value(*p, QStringLiteral("employees")), QStringLiteral("not reported"));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "company_box"), QStringLiteral("Industry")), QStringLiteral("43.999"));
    QCOMPARE(matches->rowCount(), 2);  // the matches stay
}

void TestNcoPanel::no_match_empties_board_and_matches()
{
    auto p = open({QStringLiteral("EQUINOR")});
    QVERIFY(wait_company(*p, QStringLiteral("EQUINOR ASA")));
    auto* box = find_named<QLineEdit>(*p, "query_box");
    box->setText(QStringLiteral("Nothing Like This"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("no company matches")), 15000);
    QVERIFY(QRegularExpression(QStringLiteral("^no company matches \u201cNothing Like This\u201d among \\d+ stored$"))
                .match(p->status_label()->text()).hasMatch());
    QVERIFY(error_tone(*p));
    // The accounts go as well as the matches, though the ribbon still names the earlier company.
    QCOMPARE(find_named<BoardModel>(*p, "accounts_model")->rowCount(), 0);
    QCOMPARE(find_named<BoardModel>(*p, "matches_model")->rowCount(), 0);
    // Nothing else changes: the rail and the ribbon keep the company shown.
    QCOMPARE(ribbon_value(*p, QStringLiteral("company")), QStringLiteral("EQUINOR ASA"));
    QVERIFY(find_named<BoardModel>(*p, "sites_model")->rowCount() > 0);
}

void TestNcoPanel::server_faults_data()
{
    // The path is a column of its own because two requests of the chain are tested, the search and
    // the accounts; the last argument of add_fault_rows() supplies it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    const QString base = QStringLiteral("/v1/no/companies");
    add_fault_rows("search", {.wrong_types = "register data unavailable (malformed search answer)",
                              .lead = "register data unavailable (", .path = base, .close = ")"}, base);
    // The number is that of EQUINOR ASA, the company the test opens, so the fault hits the
    // accounts read of the company on screen.
    const QString accounts = QStringLiteral("/v1/no/companies/923609016/accounts");
    add_fault_rows("accounts", {.wrong_types = "register data unavailable (malformed accounts answer)",
                                .lead = "register data unavailable (", .path = accounts, .close = ")"}, accounts);
}

void TestNcoPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = open({QStringLiteral("EQUINOR")});
    // A company must be fully shown before the fault is switched on, or there would be no ribbon
    // to keep and no accounts to empty.
    QVERIFY(wait_company(*p, QStringLiteral("EQUINOR ASA")));
    QVERIFY(fx_.fault(path, kind));
    // The search path fails on a new search; the accounts on a reload of the company.
    find_named<QPushButton>(*p, path.endsWith(QLatin1String("/accounts")) ? "reload_button" : "search_button")->click();
    // The start of the text is compared, so a fault's message may go on after the expected words.
    // The second argument prints the line actually shown when the wait runs out.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<BoardModel>(*p, "accounts_model")->rowCount(), 0);
    // Whichever of the two requests failed, the ribbon goes on showing the company that was loaded
    // before.
    QCOMPARE(ribbon_value(*p, QStringLiteral("company")), QStringLiteral("EQUINOR ASA"));
    for (const char* name : {"query_box", "search_button", "reload_button"})
        QVERIFY(find_named<QWidget>(*p, name)->isEnabled());

    QVERIFY(fx_.clear_faults());
    // One click recovers from both faults: the box still holds the query, and a search leads on to
    // the accounts of its first match.
    find_named<QPushButton>(*p, "search_button")->click();
    // The ribbon has shown this name all along, so here it is the status conditions of
    // wait_company() that do the waiting.
    QVERIFY(wait_company(*p, QStringLiteral("EQUINOR ASA")));
    QVERIFY(!error_tone(*p));
    // The board was emptied by the fault, so rows here can only come from the new load.
    QVERIFY(find_named<BoardModel>(*p, "accounts_model")->rowCount() > 0);
}

QTEST_MAIN(TestNcoPanel)
#include "test_nco_panel.moc"
