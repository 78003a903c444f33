// WACC on answers given to it and on typed fields: the prefill rules (percent fields, the ERP
// split), the worked example, the all-equity cases, the status pieces, the rail blocks,
// "reset" after edits and after a failure, and a typed negative net debt. WACC against the
// stand-in is covered by test_calculator_faults.cpp and the started terminal.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/wacc_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/field_grid.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Parsed on the first call and then shared, so each panel is opened on the same security. Its
// symbol appears in the expected title and its currency matches the one in FULL.
const SecuritySummary& stock()
{
    static const SecuritySummary s(Json::parse(
        R"({"id":1001,"ticker":"EQNR","exchange":"OL","symbol":"EQNR.OL","name":"Equinor ASA","currency":"NOK","type":"common_stock"})"));
    return s;
}

// A full payload that mixes the forms the panel has to read. Beta and tax are strings, and rates
// in "inputs" are fractions while the statutory tax in "assumptions" is already a percentage. The
// source for debt is an empty string and those for the premiums are absent. An empty note and a
// number stand among the notes and must not be shown.
const char* FULL = R"({"inputs":{"beta":"1.2345","rf":0.0425,"erp":0.055,"country_risk_premium":0.01,
    "cost_of_debt":0.05,"tax_rate":"0.22","equity_mv":8e11,"debt":2e11,"statutory_tax_rate":0.22},
  "outputs":{"cost_of_equity":0.096},
  "assumptions":{"reporting_currency":"NOK","country":"Norway","sovereign_edition":"Jan 2026","constant_erp":0.05,
    "benchmark":"OSEBX","beta_window_years":5,"statutory_tax_rate":22.0},
  "sources":{"beta":"OLS 5y weekly vs OSEBX","rf":"NO 10Y, ingested curve","debt":""},
  "notes":["stored note one","",7,"stored note two"]})";

// Edits a field through key events as a user would, so the panel's own edit handling runs.
// Selecting all and pressing Backspace empties the field even when the new text is empty, and
// Return commits it.
void type_into(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// What the rail block named `block` shows for `key`.
QString kv(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& p : shown_pairs(find_named<SectionBox>(panel, block)))
        if (p.first->text() == key) return p.second->text();
    // Not a text the panel uses for gaps, which are a dash, "not stored" or "none stored", so an
    // absent row cannot be taken for an empty one.
    return QStringLiteral("<none>");
}

// The error colour can be set in two ways, by the tone property or by the red in the label's own
// style sheet. Either one counts.
bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

}  // namespace

// No test here waits for a server. A panel gets its figures through prefill(), through failed() or
// from fields set by fill(), and each time the labels are compared with what the panel worked out.
// opened() gives each test its own panel, so edits do not carry over; only the client is shared.
class TestWaccPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void prefill_rules();
    void worked_example();
    void cases_data();
    void cases();
    void negative_net_debt_weighs_as_none();
    void reset_restores_and_failure_forgets();
    void missing_symbol();

private:
    std::unique_ptr<WaccPanel> opened();
    void fill(WaccPanel& p, const QStringList& values);  // in field order; the last one typed
    std::unique_ptr<ApiClient> api_;
};

// The client is made once and handed by reference to each panel. As a member it outlives the
// panels, which are local to the test functions.
void TestWaccPanel::initTestCase()
{
    init_theme();
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
}

// The context is set before detach(), so the panel already has its title and its "loading
// prefills…" status. prefill_rules checks both before it hands over a payload.
std::unique_ptr<WaccPanel> TestWaccPanel::opened()
{
    auto p = std::make_unique<WaccPanel>(*api_);
    p->set_context(stock());
    p->detach();
    return p;
}

// Sets every field but the last without key events and then types the last one. That final edit
// makes the panel compute with all the values in place, so the labels tell the result for the
// whole list. A list that is too short leaves the remaining fields empty.
void TestWaccPanel::fill(WaccPanel& p, const QStringList& values)
{
    const QList<WaccPanel::Field>& fields = WaccPanel::FIELDS();
    // Stops one short of the end, because the last field is typed below.
    for (int i = 0; i + 1 < fields.size(); ++i) find_named<FieldGrid>(&p, "fields")->set_text(fields[i].key, values.value(i));
    type_into(find_named<FieldGrid>(&p, "fields")->field(fields.last().key), values.value(fields.size() - 1));
}

// Gives one panel three payloads in turn: a complete one, one with a total premium only, and one
// with a country premium only. Each must replace what the one before it left in the fields and
// blocks.
void TestWaccPanel::prefill_rules()
{
    auto p = opened();
    QCOMPARE(p->status_label()->text(), QStringLiteral("loading prefills…"));
    QCOMPARE(p->display_title(), QStringLiteral("WACC EQNR.OL"));
    p->prefill(Json::parse(FULL));
    const FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    QCOMPARE(f.text("beta"), QStringLiteral("1.234"));  // three decimals of the double nearest 1.2345
    QCOMPARE(f.text("rf"), QStringLiteral("4.250"));
    // The payload holds the total premium of 0.055, which includes the country premium of 0.010.
    // The base is the difference, 0.045, shown as 4.500. Showing 5.500 here would count the
    // country twice.
    QCOMPARE(f.text("erp_base"), QStringLiteral("4.500"));
    QCOMPARE(f.text("crp"), QStringLiteral("1.000"));
    QCOMPARE(f.text("cost_of_debt"), QStringLiteral("5.000"));
    QCOMPARE(f.text("tax"), QStringLiteral("22.00"));
    // Amounts read abbreviated; the stored figure stands behind the text until it is edited.
    QCOMPARE(f.text("equity_mv"), QStringLiteral("800.00B"));
    QCOMPARE(f.text("debt"), QStringLiteral("200.00B"));
    // Reads the number behind the text. Once a field is edited the number comes from the text
    // instead: "2.65T" gives 2.65e12.
    QCOMPARE(p->inputs().value(QStringLiteral("equity_mv")), std::optional<double>(8e11));
    find_named<FieldGrid>(p.get(), "fields")->set_text(QStringLiteral("debt"), QStringLiteral("2.65T"));
    QCOMPARE(p->inputs().value(QStringLiteral("debt")), std::optional<double>(2.65e12));
    // Puts the net debt back for the checks that follow: 800B of equity and 200B of debt make the
    // capital of 1.00T.
    find_named<FieldGrid>(p.get(), "fields")->set_text(QStringLiteral("debt"), QStringLiteral("200.00B"));
    // Notes only: the build-up is complete.
    QCOMPARE(p->status_label()->text(), QStringLiteral("stored note one · stored note two"));
    QVERIFY(find_named<QLabel>(p.get(), "weights_label")->text().endsWith(QStringLiteral("capital 1.00T NOK")));

    QCOMPARE(kv(p.get(), "sources_box", "beta"), QStringLiteral("OLS 5y weekly vs OSEBX"));
    // An empty source text reads the same as an absent one, which the next check covers with the
    // ERP base.
    QCOMPARE(kv(p.get(), "sources_box", "net debt"), QStringLiteral("not stored"));
    QCOMPARE(kv(p.get(), "sources_box", "ERP base %"), QStringLiteral("not stored"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Edition"), QStringLiteral("Jan 2026"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Constant ERP"), QStringLiteral("5.00% (SCR/FA)"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Beta window"), QStringLiteral("5y weekly"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Risk-free"), QStringLiteral("NO 10Y, ingested curve"));
    // The value in "assumptions" is a percentage, 22.0, and must not be multiplied by 100 again.
    // The rates in "inputs" are fractions and are.
    QCOMPARE(kv(p.get(), "assumptions_box", "Statutory tax"), QStringLiteral("22.0%"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Currency"), QStringLiteral("NOK"));

    // A total premium without a country premium: all of it is the base, the country 0.000.
    // A country premium without a total: the base is empty and the cost of equity missing.
    p->prefill(Json::parse(R"({"inputs":{"erp":"0.05"},"assumptions":{"statutory_tax_rate":null},
                               "sources":null,"notes":null})"));
    QCOMPARE(f.text("erp_base"), QStringLiteral("5.000"));
    QCOMPARE(f.text("crp"), QStringLiteral("0.000"));
    // The statutory rate is null here and "inputs" has none either, so nothing is left to show but
    // the dash.
    QCOMPARE(kv(p.get(), "assumptions_box", "Statutory tax"), QStringLiteral("\u2014"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Edition"), QStringLiteral("none stored"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Benchmark"), QStringLiteral("none wired"));
    p->prefill(Json::parse(R"({"inputs":{"country_risk_premium":0.01,"statutory_tax_rate":0.25,"beta":"inf"}})"));
    // Without a total there is nothing to take the country premium from. The base stays empty and
    // is not set to zero or below.
    QVERIFY(f.text("erp_base").isEmpty());
    QCOMPARE(f.text("crp"), QStringLiteral("1.000"));
    // The text "inf" can be read as a number but is not a finite one, so the field is left empty.
    QVERIFY(f.text("beta").isEmpty());
    // With no rate in "assumptions" the fraction in "inputs" is used and turned into a percentage,
    // 0.25 to 25.0%.
    QCOMPARE(kv(p.get(), "assumptions_box", "Statutory tax"), QStringLiteral("25.0%"));
    QCOMPARE(find_named<QLabel>(p.get(), "legs_label")->text(), QStringLiteral("cost of equity —  ·  after-tax cost of debt —"));
    // Only the country premium was filled of the eight fields. The statutory rate of 0.25 shows in
    // the rail but does not fill the tax field, which is one of the seven.
    QCOMPARE(p->status_label()->text(), QStringLiteral("7 fields still empty"));
}

void TestWaccPanel::worked_example()
{
    auto p = opened();
    fill(*p, {"1.000", "4.000", "4.500", "0.000", "5.000", "22.00", "800", "200"});
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("WACC 7.58%"));
    QCOMPARE(find_named<QLabel>(p.get(), "legs_label")->text(), QStringLiteral("cost of equity 8.50%  ·  after-tax cost of debt 3.90%"));
    QCOMPARE(find_named<QLabel>(p.get(), "weights_label")->text(), QStringLiteral("weights  E 80.0%  ·  D 20.0%  ·  capital 1.00K"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("model inputs editable — edits recompute, nothing refetches"));
    QVERIFY(!shows_error(p->status_label()));
    // Even with a complete result the panel has nothing to export.
    QVERIFY(!p->export_content());
}

// The values are in field order: beta, risk-free, ERP base, country risk, cost of debt, tax,
// equity and net debt. An empty string is a field left blank, which differs from a typed "0".
void TestWaccPanel::cases_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("wacc");
    QTest::addColumn<QString>("weights");
    QTest::addColumn<QString>("status");
    // With no debt its cost has no weight, so the blank is not reported as missing and the result
    // is the 8.5 % cost of equity.
    QTest::newRow("no debt, no cost of debt: the cost of equity")
        << QStringList{"1", "4", "4.5", "0", "", "22", "800", "0"} << "WACC 8.50%"
        << "weights  E 100.0%  ·  D 0.0%  ·  capital 800.00" << "model inputs editable — edits recompute, nothing refetches";
    // The debt of 200 alone is no capital base. Weights from it would show a company financed by
    // debt only.
    QTest::newRow("no equity MV")
        << QStringList{"1", "4", "4.5", "0", "5", "22", "", "200"} << "WACC —"
        << "weights — (no capital base entered)" << "needs equity MV";
    // The weights need only the two amounts, so they are still shown while the result waits for
    // the country risk.
    QTest::newRow("empty country risk is missing, not zero")
        << QStringList{"1", "4", "4.5", "", "5", "22", "800", "200"} << "WACC —"
        << "weights  E 80.0%  ·  D 20.0%  ·  capital 1.00K" << "needs country risk %";
    // A blank net debt is missing, not zero, so the equity of 800 gives no weights by itself. The
    // names follow the field order.
    QTest::newRow("three missing are named")
        << QStringList{"", "4", "", "0", "5", "22", "800", ""} << "WACC —" << "weights — (no capital base entered)"
        << "needs beta, ERP base %, net debt";
    // Beta, risk-free, ERP base, equity and net debt are blank. This many are given as a number,
    // which keeps the status line short.
    QTest::newRow("five missing are counted")
        << QStringList{"", "", "", "0", "5", "22", "", ""} << "WACC —" << "weights — (no capital base entered)"
        << "5 fields still empty";
    // "1,000" is one thousand, so the capital reads 1.00K. Read as a decimal it would be 1.00.
    QTest::newRow("a comma groups thousands only")
        << QStringList{"1", "4", "4.5", "0", "5", "22", "1,000", "0"} << "WACC 8.50%"
        << "weights  E 100.0%  ·  D 0.0%  ·  capital 1.00K" << "model inputs editable — edits recompute, nothing refetches";
    // A decimal comma is neither read as a point nor with the comma dropped (45 %).
    QTest::newRow("a decimal comma is refused")
        << QStringList{"1", "4,5", "4.5", "0", "5", "22", "1 000", "0"} << "WACC —"
        << "weights  E 100.0%  ·  D 0.0%  ·  capital 1.00K"
        << "risk-free %: “4,5” — a comma only groups thousands (1,000,000) — write decimals with a point · needs risk-free %";
    // A plain number parser may accept "nan", and 1e999 is beyond the largest double. Both have to
    // count as missing, or the result would be no number at all.
    QTest::newRow("non-finite text is empty")
        << QStringList{"nan", "4", "4.5", "0", "5", "22", "1e999", "0"} << "WACC —"
        << "weights — (no capital base entered)" << "needs beta, equity MV";
}

// Uses a new panel for each row, so the result depends on that row's values alone.
void TestWaccPanel::cases()
{
    QFETCH(QStringList, values);
    QFETCH(QString, wacc);
    QFETCH(QString, weights);
    QFETCH(QString, status);
    auto p = opened();
    fill(*p, values);
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), wacc);
    QCOMPARE(find_named<QLabel>(p.get(), "weights_label")->text(), weights);
    QCOMPARE(p->status_label()->text(), status);
}

// Taken as typed, 800 and -200 would give a capital of 600 with weights of about 133 % and -33 %,
// and a WACC near 10.03 %. Counting the debt as 0 leaves the 8.50 % cost of equity on a capital of
// 800.
void TestWaccPanel::negative_net_debt_weighs_as_none()
{
    auto p = opened();
    fill(*p, {"1", "4", "4.5", "0", "5", "22", "800", "-200"});
    // Never a debt weight below zero beside an equity weight above 100 %.
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("WACC 8.50%"));
    QCOMPARE(find_named<QLabel>(p.get(), "weights_label")->text(), QStringLiteral("weights  E 100.0%  ·  D 0.0%  ·  capital 800.00"));
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("net debt below zero counts as 0 — a net-cash company is financed by equity"));
    // Only the calculation treats the debt as 0. The field keeps what the user typed, and the
    // status line explains the difference.
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("debt"), QStringLiteral("-200"));
    // Equity smaller than the net cash: still the cost of equity, not a missing or negative base.
    fill(*p, {"1", "4", "4.5", "0", "5", "22", "100", "-200"});
    // Without the floor the capital would be 100 - 200 = -100, and both weights would have the
    // wrong sign.
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("WACC 8.50%"));
}

// Reset fills the panel from the last payload it holds, so its effect depends on whether that load
// succeeded. The test presses it once after a good prefill and once after a failure.
void TestWaccPanel::reset_restores_and_failure_forgets()
{
    auto p = opened();
    p->prefill(Json::parse(FULL));
    const QString prefilled = find_named<QLabel>(p.get(), "calcValue")->text();
    type_into(find_named<FieldGrid>(p.get(), "fields")->field("beta"), QStringLiteral("2"));
    // Makes sure the edit changed the result; otherwise the comparison after the reset would hold
    // without any reset.
    QVERIFY(find_named<QLabel>(p.get(), "calcValue")->text() != prefilled);
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reset_button"), Qt::LeftButton);
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("beta"), QStringLiteral("1.234"));
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), prefilled);

    // A failed load keeps the fields and blocks, says so first on the status line in the
    // error colour, and forgets the payload: a reset then empties everything.
    p->failed(ApiError{500, QStringLiteral("injected fault")});
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("beta"), QStringLiteral("1.234"));
    QCOMPARE(kv(p.get(), "sources_box", "beta"), QStringLiteral("OLS 5y weekly vs OSEBX"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("prefills unavailable (500: injected fault) — enter inputs manually"));
    QVERIFY(shows_error(p->status_label()));
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reset_button"), Qt::LeftButton);
    QVERIFY(find_named<FieldGrid>(p.get(), "fields")->text("beta").isEmpty());
    // Unlike the failure itself, the reset also clears the rail blocks, since there is no payload
    // left to describe.
    QCOMPARE(kv(p.get(), "sources_box", "beta"), QStringLiteral("not stored"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Edition"), QStringLiteral("none stored"));
    QCOMPARE(kv(p.get(), "assumptions_box", "Country"), QStringLiteral("\u2014"));
    // The reason for the failure stays in front after the reset, and the count of empty fields is
    // added behind it. All eight are empty now.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("prefills unavailable (500: injected fault) — enter inputs manually · 8 fields still empty"));
}

// The panel is built directly and given no security, so it shows how to call it, in the error
// colour, under a title with no symbol.
void TestWaccPanel::missing_symbol()
{
    WaccPanel p(*api_);
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("WACC needs a symbol — try “EQNR:OL WACC”"));
    QVERIFY(shows_error(p.status_label()));
    QCOMPARE(p.display_title(), QStringLiteral("WACC"));
}

// Provides main() and the application object. The generated moc code is included below because the
// test class is declared in this .cpp file.
QTEST_MAIN(TestWaccPanel)
#include "test_wacc_panel.moc"
