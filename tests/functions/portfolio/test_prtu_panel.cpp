// PRTU against the real stand-in: the ledger of the selected portfolio; a portfolio created
// through its dialog and selected; trades entered through the trade dialog with its own
// checks (a resolved symbol, a quantity other than zero, a price); an oversell refused by the
// server with its detail, the dialog kept open with what was typed; edits that keep stored
// values the pickers do not offer; another account sees none of the demo account's.
#include <QtTest>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/portfolio/prtu_dialogs.h"
#include "functions/portfolio/prtu_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

// The slots share one server through fx_, so whatever a test stores is still there for the next
// one. Two tests open the panel through the fixture and drive it by its own methods and named
// children, one builds the dialogs directly, and the last makes a panel for a second account. Qt
// Test runs the slots in declaration order; the ledger test comes first and the create test
// deletes its portfolio at the end, so both meet the same first portfolio.
class TestPrtuPanel : public QObject {
    Q_OBJECT
private slots:
    // When this fails, Qt Test runs none of the test slots, so they can take a started server for
    // granted.
    void initTestCase() { QVERIFY(fx_.start()); }

    void loads_the_ledger_of_the_first_portfolio()
    {
        // The arguments are left empty on purpose: the panel has to pick a portfolio by itself.
        auto p = fx_.open<PrtuPanel>(QString(), {.args = {}, .size = {1300, 700}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return find_named<TradesModel>(*p, "board_model")->rowCount() > 0; }));
        QCOMPARE(find_named<QComboBox>(*p, "portfolios")->currentText(), QStringLiteral("Norway income"));
        QTRY_VERIFY(p->status_label()->text().contains(QStringLiteral(" trades · base NOK · benchmark ")));
        // Opened without arguments, the panel still reports the id of the portfolio it picked,
        // taken from the data of the selector's current entry, as the single argument that would
        // bring it back here.
        QCOMPARE(p->args(), QStringList{QString::number(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong())});
        // Without a current row the trade edits only ask for one.
        p->edit_trade();
        QCOMPARE(p->status_label()->text(), QStringLiteral("select a trade first"));
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QVERIFY(!maybe_named<TradeDialog>(*p, "trade_dialog"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("prtu_panel")));
    }

    // One long walk where each stage needs the one before: the portfolio must exist for the buy,
    // the buy of 10 gives the oversell something to exceed and the edit a row, and the delete
    // comes last. The stages cannot be reordered or run alone.
    void create_enter_refuse_and_edit()
    {
        auto p = fx_.open<PrtuPanel>(QString(), {.args = {}, .size = {1300, 700}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return find_named<TradesModel>(*p, "board_model")->rowCount() > 0; }));

        // A new portfolio: a blank name is not taken; a name is, and the portfolio is selected.
        p->new_portfolio();
        PortfolioDialog* pd = maybe_named<PortfolioDialog>(*p, "portfolio_dialog");
        QVERIFY(pd);
        // The test leaves the currency as it is, so the "base NOK" expected on the status line
        // below rests on this default.
        QCOMPARE(pd->currency_box()->currentText(), QStringLiteral("NOK"));
        pd->name_field()->setText(QStringLiteral("   "));
        pd->accept();
        QVERIFY(pd->isVisible());
        pd->name_field()->setText(QStringLiteral("Ledger demo"));
        pd->accept();
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QComboBox>(*p, "portfolios")->currentText(), QStringLiteral("Ledger demo"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), QStringLiteral("0 trades · base NOK · benchmark —"), 10000);
        QVERIFY(!maybe_named<PortfolioDialog>(*p, "portfolio_dialog"));

        // A buy: OK does nothing before the symbol resolves, with a zero quantity or no price.
        p->add_trade();
        TradeDialog* td = maybe_named<TradeDialog>(*p, "trade_dialog");
        QVERIFY(td);
        td->quantity_field()->setText(QStringLiteral("10"));
        td->price_field()->setText(QStringLiteral("0"));
        td->accept();
        QVERIFY(td->isVisible());
        td->symbol_field()->setText(QStringLiteral("eqnr:ol"));
        // The lookup is asynchronous, so the security is polled for. The lower-case "eqnr:ol"
        // typed here comes back as "EQNR:OL" when the trade is edited later.
        td->resolve_symbol();
        QTRY_VERIFY_WITH_TIMEOUT(td->security().has_value(), 10000);
        QVERIFY(td->resolution_label()->text().contains(QStringLiteral(" · NOK")));
        td->quantity_field()->setText(QStringLiteral("0"));
        td->accept();
        QVERIFY(td->isVisible());
        // The quantity is valid again and the symbol resolved, which leaves the empty price as
        // what holds OK back.
        td->quantity_field()->setText(QStringLiteral("10"));
        td->price_field()->clear();
        td->accept();
        QVERIFY(td->isVisible());
        td->price_field()->setText(QStringLiteral(" 250.5 "));
        td->fees_field()->clear();
        td->date_edit()->setDate(QDate(2024, 3, 1));
        // The body is read before OK, because a successful save closes the dialog. The amounts
        // travel as strings: " 250.5 " loses its spaces, empty fees become "0" and an empty note
        // becomes null.
        const Json body = td->body();
        QVERIFY(body["quantity"].is_string() && body["quantity"] == "10");
        QCOMPARE(body["price"].get<std::string>(), std::string("250.5"));
        QCOMPARE(body["fees"].get<std::string>(), std::string("0"));
        QVERIFY(body["note"].is_null());
        QVERIFY(body.contains("security_id"));
        td->accept();
        QTRY_COMPARE_WITH_TIMEOUT(find_named<TradesModel>(*p, "board_model")->rowCount(), 1, 10000);
        QVERIFY(!maybe_named<TradeDialog>(*p, "trade_dialog"));

        // An oversell: the server's detail in the dialog and on the status line; nothing lost.
        p->add_trade();
        // The earlier pointer belonged to a dialog that is gone after the save, so it is looked up
        // anew after each opening.
        td = maybe_named<TradeDialog>(*p, "trade_dialog");
        td->symbol_field()->setText(QStringLiteral("EQNR:OL"));
        td->resolve_symbol();
        QTRY_VERIFY_WITH_TIMEOUT(td->security().has_value(), 10000);
        td->side_box()->setCurrentText(QStringLiteral("sell"));
        // The portfolio holds 10 from the buy on 2024-03-01, so selling 25 a month later asks for
        // 15 more than there are.
        td->quantity_field()->setText(QStringLiteral("25"));
        td->price_field()->setText(QStringLiteral("260"));
        td->date_edit()->setDate(QDate(2024, 4, 2));
        td->accept();
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("422: ")), 10000);
        QVERIFY(p->status_label()->text().contains(QStringLiteral("sell of 25 EQNR on 2024-04-02")));
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QVERIFY(td->isVisible());
        QCOMPARE(td->error_label()->text(), p->status_label()->text());
        QCOMPARE(td->quantity_field()->text(), QStringLiteral("25"));
        QCOMPARE(find_named<TradesModel>(*p, "board_model")->rowCount(), 1);
        // The refusal left this dialog open, so it is dismissed by hand before the edit opens its
        // own.
        td->reject();

        // Editing the buy: the symbol is fixed and the body names no security.
        find_named<QTableView>(*p, "board_view")->setCurrentIndex(find_named<TradesModel>(*p, "board_model")->index(0, 0));
        p->edit_trade();
        td = maybe_named<TradeDialog>(*p, "trade_dialog");
        QVERIFY(td);
        QVERIFY(td->symbol_field()->isReadOnly());
        QCOMPARE(td->symbol_field()->text(), QStringLiteral("EQNR:OL"));
        QCOMPARE(td->quantity_field()->text(), QStringLiteral("10"));
        QVERIFY(!td->body().contains("security_id"));
        td->note_field()->setText(QStringLiteral("first lot"));
        td->accept();
        // Column 7 shows the note. The wait covers the save and the ledger's reload after it.
        QTRY_COMPARE_WITH_TIMEOUT(find_named<TradesModel>(*p, "board_model")->index(0, 7).data().toString(), QStringLiteral("first lot"), 10000);

        // Deleting the portfolio selects the first one again.
        p->submit_delete_portfolio(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong());
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QComboBox>(*p, "portfolios")->currentText(), QStringLiteral("Norway income"), 10000);
    }

    void edits_keep_values_the_pickers_do_not_offer()
    {
        // Neither SEK nor benchmark 777 is among the choices passed in (NOK and USD, 9001). If the
        // dialog fell back to an offered entry, merely opening and saving a portfolio would change
        // its stored currency or benchmark.
        PortfolioDialog d({QStringLiteral("NOK"), QStringLiteral("USD")}, {{QStringLiteral("GSPC — S&P 500"), 9001}}, nullptr,
                          PortfolioSeed{QStringLiteral("Old"), QStringLiteral("SEK"), 777});
        const Json b = d.body();
        QCOMPARE(b["base_currency"].get<std::string>(), std::string("SEK"));
        QCOMPARE(b["benchmark_security_id"].get<qint64>(), 777);
        TradeEntry t;
        t.trade_id = 1;
        t.security_id = 1001;
        t.ticker = QStringLiteral("EQNR");
        t.exchange = QStringLiteral("OL");
        t.side = QStringLiteral("buy");
        t.trade_date = QStringLiteral("2024-01-02");
        t.currency = QStringLiteral("DKK");
        t.quantity_text = QStringLiteral("1.123456");
        t.price_text = QStringLiteral("99.5");
        // DKK is not in the offered list, and the six decimals of 1.123456 must come back digit
        // for digit, so the stored text is what the body has to carry, not a rounded number.
        TradeDialog td(fx_.api(), {QStringLiteral("NOK")}, nullptr, t);
        const Json tb = td.body();
        QCOMPARE(tb["currency"].get<std::string>(), std::string("DKK"));
        QCOMPARE(tb["quantity"].get<std::string>(), std::string("1.123456"));
        QCOMPARE(tb["price"].get<std::string>(), std::string("99.5"));
    }

    void another_account_has_no_portfolios()
    {
        const QString token = fx_.server().new_account(QStringLiteral("prtu-second@tavrel.test"));
        ApiClient api(fx_.server().base_url(), token);
        // Declared after the client it uses, so it is destroyed before it.
        PrtuPanel p(api);
        p.show();
        // The argument names a portfolio this account does not have. The panel must end at its
        // empty message instead of showing a ledger.
        p.set_context(std::nullopt, {QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no portfolios — create one with “+ port”"), 10000);
        QCOMPARE(find_named<TradesModel>(p, "board_model")->rowCount(), 0);
        p.add_trade();
        // Checking right after the call is enough: in the other test the dialog can be found as
        // soon as add_trade() returns.
        QVERIFY(!maybe_named<TradeDialog>(p, "trade_dialog"));
        p.edit_portfolio();
        QVERIFY(!maybe_named<PortfolioDialog>(p, "portfolio_dialog"));
    }

private:
    // One fixture for the whole run; it outlives the panels the tests open from it.
    PanelFixture fx_;
};

QTEST_MAIN(TestPrtuPanel)
#include "test_prtu_panel.moc"
