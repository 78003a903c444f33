// The alert rule editor against the real stand-in: a new rule prefilled from the board's
// symbol, its gate, a refused write kept open with what was typed and the server's detail, a
// corrected one written and the board reloaded; an edit that sends back what the user did not
// touch (a stored field or series the lists do not offer, the stored threshold text); the
// body of each kind; and symbol resolutions that survive a reload of the board.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "functions/tools/alrt_dialog.h"
#include "functions/tools/alrt_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

namespace {

// The rule editor while the panel has one open.
AlertDialog* open_editor(const AlrtPanel& p) { return maybe_named<AlertDialog>(p, "alert_dialog"); }


// Indexes shared by the kind box, the stacked pages and the per-page symbol fields, so the order
// must follow the editor's kind list. The tests ask for a symbol field on PRICE, METRIC, NEWS and
// EARNINGS only.
enum Page { PRICE, METRIC, MACRO, NEWS, EARNINGS, ECON };

// The summary shows once every part of the load is in.
bool loaded(const AlrtPanel& p) { return p.status_label()->text().contains(QStringLiteral(" rules · ")); }

// Enters a symbol and starts its lookup. setText does not emit editingFinished, so the lookup is
// asked for directly. The answer comes later through the event loop, and callers have to wait for
// it.
void resolve(AlertDialog& d, int page, const QString& symbol)
{
    d.symbol_field(page)->setText(symbol);
    d.resolve_symbol(page);
}

// A catalogue of two series, the second without a title, to show that a series is found by its
// key. XX.GONE in the edit cases is left out of it on purpose.
const QList<QPair<QString, QString>> SERIES = {{QStringLiteral("US.CPI"), QStringLiteral("Consumer price index")},
                                               {QStringLiteral("US.UNEMP"), QString()}};

}  // namespace

class TestAlrtDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    // The stored column is JSON source, so a threshold kept as text has its own quotes inside the
    // raw literal and one kept as a number has none. Both must give the plain digits a user would
    // type.
    void threshold_shown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trailing zeros") << R"("250.000")" << "250";
        QTest::newRow("half") << "0.5" << "0.5";
        QTest::newRow("million and a quarter") << "1250000.25" << "1250000.25";
        QTest::newRow("tiny") << "0.00001" << "0.00001";
        // Written out in full, a one and twenty zeros, without an exponent.
        QTest::newRow("exponent number") << "1e20" << "100000000000000000000";
        QTest::newRow("negative text") << R"("-2.125")" << "-2.125";
        QTest::newRow("not a number") << R"("abc")" << "";
        // Too large for a double, so the field stays empty. It has to be text: a bare 1e999 would
        // already make Json::parse throw.
        QTest::newRow("non-finite") << R"("1e999")" << "";
        QTest::newRow("null") << "null" << "";
    }

    void threshold_shown()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Qualified because the slot has the same name and would otherwise be found first.
        QCOMPARE(functions::tools::threshold_shown(Json::parse(stored.toStdString())), shown);
    }

    // The board's symbol in the form a user types. EQNR.OL becomes EQNR:OL and AAPL stays bare,
    // although it has an exchange. The point in BRK.B belongs to the ticker, so it must not turn
    // into BRK:B. With the symbol alone, HSBA.L is split at its point.
    void prefilled_symbols_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("typed");
        QTest::newRow("listing suffix") << R"({"id":1001,"ticker":"EQNR","exchange":"OL","symbol":"EQNR.OL"})" << "EQNR:OL";
        QTest::newRow("no suffix") << R"({"id":2001,"ticker":"AAPL","exchange":"US","symbol":"AAPL"})" << "AAPL";
        QTest::newRow("ticker with a point") << R"({"id":9,"ticker":"BRK.B","exchange":"US","symbol":"BRK.B"})" << "BRK.B";
        QTest::newRow("symbol only") << R"({"id":9,"symbol":"HSBA.L"})" << "HSBA:L";
    }

    void prefilled_symbols()
    {
        QFETCH(QString, security);
        QFETCH(QString, typed);
        SymbolResolver resolver(fx_.api());
        // No metric fields, no series and no stored rule: only the last argument, the board's
        // security, fills anything.
        AlertDialog d(fx_.api(), resolver, {}, {}, nullptr, std::nullopt, SecuritySummary(Json::parse(security.toStdString())));
        for (int page : {PRICE, METRIC, NEWS, EARNINGS}) QCOMPARE(d.symbol_field(page)->text(), typed);
        // A prefilled security that has an id counts as resolved at once; no lookup is waited for.
        QVERIFY(d.resolved() && d.resolved()->id());
    }

    // Follows one rule from refusal through writing, editing and deleting. Each step needs the one
    // before it, and the rule is found by its row, so the board must not gain other rules
    // meanwhile.
    void a_new_rule_refused_then_written()
    {
        auto p = fx_.open<AlrtPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1300, 800}});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
        // Both the starting count and, later, the row of the new rule, which the board puts last:
        // with seven rules it would be row 7.
        const int before = find_named<AlertsModel>(p.get(), "model")->rowCount();
        p->add_dialog();
        AlertDialog* d = open_editor(*p);
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("New alert"));
        QCOMPARE(d->hint_label()->text(), AlertDialog::kind_hint(QStringLiteral("price")));
        // The board's symbol on every symbol page.
        for (int page : {PRICE, METRIC, NEWS, EARNINGS}) {
            QCOMPARE(d->symbol_field(page)->text(), QStringLiteral("EQNR:OL"));
            QCOMPARE(d->resolution_label(page)->text(), QStringLiteral("Equinor ASA"));
        }
        // The gate: a name and a number first.
        QVERIFY(!d->complete());
        // The blanks around the name stay in the field, even after a refusal, and are trimmed only
        // in what is sent: the written rule is called "Equinor record".
        d->name_field()->setText(QStringLiteral("  Equinor record  "));
        d->threshold_field()->setText(QStringLiteral("-"));
        // A lone minus sign can be typed but is not yet a number, so the rule stays incomplete.
        QVERIFY(!d->complete());
        // Accepting an incomplete rule must neither close the editor nor lose the input.
        d->accept();
        QVERIFY(d->isVisible());

        // A threshold past what the server keeps: refused, the editor keeps everything.
        d->threshold_field()->setText(QStringLiteral("9999999999999999"));
        d->note_field()->setText(QStringLiteral("too high"));
        // The editor's gate lets this number through. The limit is the server's, and it answers
        // with 422.
        QVERIFY(d->complete());
        d->accept();
        // The write is answered asynchronously, so the refusal is awaited on the panel's status
        // line before the editor is examined.
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("422: threshold")), 10000);
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QVERIFY(d->isVisible());
        // The refusal is shown twice, in the editor and on the panel behind it, with the same
        // text.
        QCOMPARE(d->error_label()->text(), p->status_label()->text());
        QCOMPARE(d->name_field()->text(), QStringLiteral("  Equinor record  "));
        QCOMPARE(d->threshold_field()->text(), QStringLiteral("9999999999999999"));
        QCOMPARE(d->note_field()->text(), QStringLiteral("too high"));
        QVERIFY(d->grab().save(test_artifact_path(QStringLiteral("alrt_editor_refused.png"))));

        // Corrected: written, the editor closes and the board has the rule.
        d->threshold_field()->setText(QStringLiteral("320.5"));
        d->accept();
        // The editor is gone from here on, so d must not be used again until it is set to the next
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(!open_editor(*p), 10000);
        // The summary alone does not show that the new rule is in, so the row count is awaited
        // along with it.
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && find_named<AlertsModel>(p.get(), "model")->rowCount() == before + 1, 10000);
        // A reference into the model's data, read here before the next write reloads the board.
        const Json& made = *find_named<AlertsModel>(p.get(), "model")->rule_at(before);
        QCOMPARE(made.at("name").get<std::string>(), std::string("Equinor record"));
        QCOMPARE(made.at("security").at("symbol").get<std::string>(), std::string("EQNR.OL"));
        // Column 1 is the condition in words, with two decimals: 320.5 is shown as 320.50.
        QCOMPARE(find_named<AlertsModel>(p.get(), "model")->index(before, 1).data().toString(), QStringLiteral("EQNR.OL close > 320.50"));

        // Edited without a change: the same rule goes back; then one flag changed.
        find_named<QTableView>(p.get(), "alrtBoard")->selectRow(before);
        // The editor opens on the selected row, so the selection has to come first.
        p->edit_dialog();
        d = open_editor(*p);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit alert"));
        // The editor shows 320.5 where the board shows 320.50: the threshold is not taken from the
        // board's text.
        QCOMPARE(d->threshold_field()->text(), QStringLiteral("320.5"));
        d->enabled_box()->setChecked(false);
        d->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!open_editor(*p), 10000);
        // Column 3 is the rule's state. Waiting for "disabled" shows that the change went to the
        // server and came back with the reload.
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && find_named<AlertsModel>(p.get(), "model")->index(before, 3).data().toString() == QLatin1String("disabled"), 10000);
        QCOMPARE(find_named<AlertsModel>(p.get(), "model")->index(before, 1).data().toString(), QStringLiteral("EQNR.OL close > 320.50"));

        // Deleted.
        find_named<QTableView>(p.get(), "alrtBoard")->selectRow(before);
        // Takes the rule away again, so the board has its starting count for the slots that
        // follow.
        p->delete_selected(false);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && find_named<AlertsModel>(p.get(), "model")->rowCount() == before, 10000);
    }

    // Each case pairs a stored rule with the exact body that saving it untouched must send.
    // Members that do not belong to the kind are sent as null, not left out.
    void an_edit_keeps_what_was_not_touched_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("body");
        // pe_ttm is missing from the offered fields and must survive all the same. The threshold
        // goes back as "12.50", the stored text, not as the 12.5 shown in the field.
        QTest::newRow("metric field not offered")
            << R"({"id":3,"name":"PE","kind":"metric","op":"lt","threshold":"12.50","one_shot":true,"enabled":true,
                   "note":"cheap","field":"pe_ttm","security":{"id":2001,"symbol":"AAPL","name":"Apple Inc."}})"
            << R"({"name":"PE","kind":"metric","op":"lt","threshold":"12.50","one_shot":true,"enabled":true,"note":"cheap",
                   "security_id":2001,"macro_key":null,"field":"pe_ttm","news_query":null,"window_hours":null,
                   "econ_country":null,"econ_event":null})";
        // A number comes back as text, "1250000.25", and the absent one_shot and note become false
        // and null. The unknown series key is kept rather than replaced by the first one offered.
        QTest::newRow("macro series not offered")
            << R"({"id":4,"name":"Gone","kind":"macro","op":"gt","threshold":1250000.25,"enabled":false,"macro":{"key":"XX.GONE"}})"
            << R"({"name":"Gone","kind":"macro","op":"gt","threshold":"1250000.25","one_shot":false,"enabled":false,"note":null,
                   "security_id":null,"macro_key":"XX.GONE","field":null,"news_query":null,"window_hours":null,
                   "econ_country":null,"econ_event":null})";
        QTest::newRow("macro series offered")
            << R"({"id":5,"name":"Jobs","kind":"macro","op":"gt","threshold":"5","enabled":true,"macro":{"key":"US.UNEMP"}})"
            << R"({"name":"Jobs","kind":"macro","op":"gt","threshold":"5","one_shot":false,"enabled":true,"note":null,
                   "security_id":null,"macro_key":"US.UNEMP","field":null,"news_query":null,"window_hours":null,
                   "econ_country":null,"econ_event":null})";
        // The rule has no window, so the body carries 24 hours.
        QTest::newRow("news of a text, no window")
            << R"({"id":6,"name":"Strike","kind":"news","op":"gt","threshold":0,"enabled":true,"news_query":"strike"})"
            << R"({"name":"Strike","kind":"news","op":"gt","threshold":"0","one_shot":false,"enabled":true,"note":null,
                   "security_id":null,"macro_key":null,"field":null,"news_query":"strike","window_hours":24,
                   "econ_country":null,"econ_event":null})";
        // The stored field, surprise, must not be replaced by std_surprise, which a new econ rule
        // sends.
        QTest::newRow("econ")
            << R"({"id":7,"name":"Beat","kind":"econ","op":"lt","threshold":"-2","enabled":true,"field":"surprise",
                   "econ_country":"UK","econ_event":"Inflation Rate"})"
            << R"({"name":"Beat","kind":"econ","op":"lt","threshold":"-2","one_shot":false,"enabled":true,"note":null,
                   "security_id":null,"macro_key":null,"field":"surprise","news_query":null,"window_hours":null,
                   "econ_country":"UK","econ_event":"Inflation Rate"})";
    }

    void an_edit_keeps_what_was_not_touched()
    {
        QFETCH(QString, rule);
        QFETCH(QString, body);
        SymbolResolver resolver(fx_.api());
        // Only last_close is offered as a metric field, which makes pe_ttm a value the list does
        // not know.
        AlertDialog d(fx_.api(), resolver, {QStringLiteral("last_close")}, SERIES, nullptr, Json::parse(rule.toStdString()));
        // Complete straight away: the security's id comes from the stored rule, and no lookup is
        // waited for.
        QVERIFY(d.complete());
        // Both sides are compared as dumped text, so the order of the members counts too. Parsing
        // the expected body first removes its line breaks.
        QCOMPARE(QString::fromStdString(d.body().dump()), QString::fromStdString(Json::parse(body.toStdString()).dump()));
        // Only the rule's own page is filled.
        for (int page : {PRICE, METRIC, NEWS, EARNINGS})
            if (page != d.kind_box()->currentIndex()) QVERIFY(d.symbol_field(page)->text().isEmpty());
    }

    // One editor is switched through the kinds, so the name, the threshold and the resolved
    // security carry over from step to step; the order of the steps matters.
    void bodies_of_typed_rules()
    {
        SymbolResolver resolver(fx_.api());
        AlertDialog d(fx_.api(), resolver, {}, {}, nullptr);
        d.name_field()->setText(QStringLiteral("x"));
        d.threshold_field()->setText(QStringLiteral("2"));
        // A security resolved on the price page serves the earnings page too.
        resolve(d, PRICE, QStringLiteral("aapl"));
        // The label changes before resolve_symbol returns. The answer cannot have been handled
        // yet, because the event loop has not run.
        QCOMPARE(d.resolution_label(PRICE)->text(), QStringLiteral("resolving…"));
        QTRY_VERIFY_WITH_TIMEOUT(d.resolved().has_value(), 10000);
        d.kind_box()->setCurrentIndex(EARNINGS);
        QCOMPARE(d.pages()->currentIndex(), int(EARNINGS));
        QCOMPARE(d.hint_label()->text(), AlertDialog::kind_hint(QStringLiteral("earnings")));
        QVERIFY(d.complete());
        QCOMPARE(d.body().at("security_id").get<qint64>(), 2001);
        // Metric with no screener fields sends an empty field; macro without a catalogue is held.
        d.kind_box()->setCurrentIndex(METRIC);
        QVERIFY(d.complete());
        QCOMPARE(d.body().at("field").get<std::string>(), std::string());
        d.kind_box()->setCurrentIndex(MACRO);
        QVERIFY(!d.complete());
        // News: a symbol that does not resolve sends no security, with its query.
        d.kind_box()->setCurrentIndex(NEWS);
        // The security resolved earlier does not complete a news rule by itself; the query typed
        // next does.
        QVERIFY(!d.complete());
        d.news_text_field()->setText(QStringLiteral(" rights issue "));
        resolve(d, NEWS, QStringLiteral("NOSUCH:XX"));
        QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(d.resolution_label(NEWS)), 10000);
        // The failed lookup also drops the earlier AAPL. If it stayed, the news rule would be tied
        // to a security the user had replaced.
        QVERIFY(!d.resolved());
        QVERIFY(d.complete());
        Json b = d.body();
        QVERIFY(b.at("security_id").is_null());
        QCOMPARE(b.at("news_query").get<std::string>(), std::string("rights issue"));
        d.window_box()->setValue(500);
        // The window is held between 1 and 168 hours, one week: 500 becomes 168, and 0 becomes 1.
        QCOMPARE(d.window_box()->value(), 168);
        d.window_box()->setValue(0);
        QCOMPARE(d.body().at("window_hours").get<int>(), 1);
        // Econ: the country goes upper-cased; both flags and a blank note go with every kind.
        d.kind_box()->setCurrentIndex(ECON);
        QVERIFY(!d.complete());
        d.country_field()->setText(QStringLiteral(" us "));
        d.release_field()->setText(QStringLiteral("CPI"));
        d.note_field()->setText(QStringLiteral("   "));
        QVERIFY(d.complete());
        b = d.body();
        QCOMPARE(b.at("econ_country").get<std::string>(), std::string("US"));
        // No field was chosen here, so this is what a new econ rule starts with.
        QCOMPARE(b.at("field").get<std::string>(), std::string("std_surprise"));
        QVERIFY(b.at("note").is_null());
        QCOMPARE(b.at("enabled").get<bool>(), true);
        QCOMPARE(b.at("one_shot").get<bool>(), false);
        QVERIFY(b.at("security_id").is_null());
        // Every kind sends the same fourteen members, with null for those that do not apply.
        QCOMPARE(b.size(), std::size_t(14));
    }

    // Starts a lookup and reloads the board before its answer can arrive. The open editor must
    // still receive the answer and not stay at "resolving…".
    void a_reload_never_strands_a_resolution()
    {
        auto p = fx_.open<AlrtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
        p->add_dialog();
        AlertDialog* d = open_editor(*p);
        QVERIFY(d);
        resolve(*d, PRICE, QStringLiteral("DNB:OL"));
        // Called without returning to the event loop, so the lookup is certainly still open when
        // the reload begins.
        p->reload();
        QTRY_VERIFY_WITH_TIMEOUT(d->resolved().has_value(), 10000);
        QVERIFY(d->resolution_label(PRICE)->text() != QLatin1String("resolving…"));
        // The listing typed after the colon is the one that was resolved.
        QCOMPARE(d->resolved()->exchange(), QStringLiteral("OL"));
        d->reject();
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestAlrtDialog)
#include "test_alrt_dialog.moc"
