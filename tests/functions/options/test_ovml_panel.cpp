// OVML on typed inputs and given answers: published reference values (the Black-Scholes
// at-the-money pair, with and without a dividend yield; the textbook American put on a tree;
// an American call without dividends at its European value), the greeks per day and per
// point, the implied volatility round trip, expiry at or past today, zero volatility, the
// contract argument, the spot prefill and its failure. OVML against the stand-in is covered
// by test_calculator_faults.cpp and the started terminal.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/options/ovml_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/field_grid.h"

using functions::options::OvmlPanel;
using Json = nlohmann::ordered_json;

namespace {

// Parsed once on the first call and kept in a function-local static, so the returned reference
// stays valid for every panel in the run.
const SecuritySummary& stock()
{
    static const SecuritySummary s(Json::parse(
        R"({"id":2001,"ticker":"AAPL","exchange":"US","symbol":"AAPL","name":"Apple Inc.","currency":"USD","type":"common_stock"})"));
    return s;
}

// Replaces the field's text through key events, as a user would. The Backspace after selecting all
// is what empties the field when `text` is empty, since keyClicks then sends nothing; Return ends
// the edit.
void type_into(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The error look is accepted in either form: the "down" tone property or the red written straight
// into the style sheet.
bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

// The greeks' labels in the row's order: delta, gamma, theta/day, vega/1%, rho/1%.
QLabel* greek_label(const OvmlPanel* p, int index)
{
    // The index is used unchecked, so it has to be 0 to 4 and this order has to match the numbers
    // used in the tests.
    static const char* const NAMES[] = {"delta_label", "gamma_label", "theta_label", "vega_label", "rho_label"};
    return find_named<QLabel>(p, NAMES[index]);
}

}  // namespace

// Each test builds its own panel, mostly through priced(), and reads the results back from the
// named labels. Only the client and the answer counter are shared between tests, so no typed input
// carries over. Panels that are detached get their price answer by hand through on_eod();
// prefill_failure_stays() alone lets the panel's own request run to its end.
class TestOvmlPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test pairs a slot with its `_data` twin by name and runs the slot once per row, so the
    // two have to be renamed together.
    void reference_values_data();
    void reference_values();
    void greeks_per_day_and_point();
    void implied_vol_round_trip();
    void degenerate_inputs_data();
    void degenerate_inputs();
    void invalid_inputs_data();
    void invalid_inputs();
    void contract_argument_and_spot_prefill();
    void prefill_failure_stays();
    void missing_symbol();

private:
    // A panel with `inputs` (spot, strike, expiry, vol %, rate %, div yield %) typed in, the
    // type and style picked.
    std::unique_ptr<OvmlPanel> priced(const QStringList& inputs, bool put = false, bool american = false);
    // Declared before `answers_`, which is built on it; members are destroyed in reverse order, so
    // the counter goes before the client.
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<LoadAnswers> answers_;
};

void TestOvmlPanel::initTestCase()
{
    init_theme();
    // A loopback port where no server is expected: a panel's spot request ends in a network error,
    // which prefill_failure_stays() relies on.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    answers_ = std::make_unique<LoadAnswers>(*api_);
}

// Detaching right after the context is set keeps the failing spot request from changing the status
// or the fields while a test reads them. Inputs missing from a short list become empty text.
std::unique_ptr<OvmlPanel> TestOvmlPanel::priced(const QStringList& inputs, bool put, bool american)
{
    auto p = std::make_unique<OvmlPanel>(*api_);
    p->set_context(stock());
    p->detach();
    // Same order as `inputs`; the loop and the typed last field pair them by position.
    const QString keys[] = {OvmlPanel::SPOT, OvmlPanel::STRIKE, OvmlPanel::EXPIRY,
                            OvmlPanel::VOL,  OvmlPanel::RATE,   OvmlPanel::YIELD};
    for (int i = 0; i < 5; ++i) find_named<FieldGrid>(p.get(), "fields")->set_text(keys[i], inputs.value(i));
    // The last field is typed and ended with Return, so the panel sees a real edit once the other
    // five are filled. For a European call this is the last event before the labels are read,
    // because setting a combo box to the index it already has emits no change signal.
    type_into(find_named<FieldGrid>(p.get(), "fields")->field(keys[5]), inputs.value(5));
    find_named<QComboBox>(p.get(), "type_box")->setCurrentIndex(put ? 1 : 0);
    find_named<QComboBox>(p.get(), "style_box")->setCurrentIndex(american ? 1 : 0);
    return p;
}

void TestOvmlPanel::reference_values_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("put");
    QTest::addColumn<bool>("american");
    QTest::addColumn<QString>("price");
    const QStringList atm{"100", "100", "365", "20", "5", "0"};
    const QStringList atm_yield{"100", "100", "365", "20", "5", "2"};
    // By hand: d1 = (0.05 + 0.02) / 0.2 = 0.35 and d2 = 0.15, so the call is 100 × 0.6368 − 95.123
    // × 0.5596 ≈ 10.45.
    QTest::newRow("BS call S=K=100 r=5% σ=20% T=1") << atm << false << false << "10.4506";
    // Put-call parity ties this to the row above: 10.4506 − 100 + 95.1229 = 5.5735.
    QTest::newRow("BS put, same") << atm << true << false << "5.5735";
    // The yield discounts the spot to 98.0199, so call minus put becomes 98.0199 − 95.1229 ≈
    // 2.897, which this pair keeps to within rounding.
    QTest::newRow("BSM call, yield 2%") << atm_yield << false << false << "9.2270";
    QTest::newRow("BSM put, yield 2%") << atm_yield << true << false << "6.3301";
    // The textbook American put (S=K=50, r=10%, σ=40%, five months): about 4.28 on deep
    // trees; 152 days is the closest whole day count.
    QTest::newRow("American put on the tree") << QStringList{"50", "50", "152", "40", "10", "0"} << true << true << "4.2803";
    // Without dividends an American call is never exercised early: the European value, to
    // the tree's error.
    QTest::newRow("American call without dividends") << atm << false << true << "10.4406";
    // Rate and yield may be below zero, unlike volatility, which invalid_inputs() expects to be
    // refused.
    QTest::newRow("negative rate and yield") << QStringList{"100", "100", "365", "20", "-1", "-0.5"} << false << false
                                            << "7.7762";
}

void TestOvmlPanel::reference_values()
{
    QFETCH(QStringList, inputs);
    QFETCH(bool, put);
    QFETCH(bool, american);
    QFETCH(QString, price);
    auto p = priced(inputs, put, american);
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), price);  // no currency without a price answer
    QVERIFY(!shows_error(p->status_label()));
}

void TestOvmlPanel::greeks_per_day_and_point()
{
    auto p = priced({"100", "100", "365", "20", "5", "0"});
    // Without a yield the call's delta is N(d1) = N(0.35).
    QCOMPARE(greek_label(p.get(), 0)->text(), QStringLiteral("delta +0.6368"));
    QCOMPARE(greek_label(p.get(), 1)->text(), QStringLiteral("gamma +0.0188"));
    // A year's theta is divided by 365, vega and rho by 100: −6.414 / 365 = −0.0176.
    QCOMPARE(greek_label(p.get(), 2)->text(), QStringLiteral("theta/day -0.0176"));  // -6.414 a year
    QCOMPARE(greek_label(p.get(), 3)->text(), QStringLiteral("vega/1% +0.3752"));    // 37.52 per unit
    QCOMPARE(greek_label(p.get(), 4)->text(), QStringLiteral("rho/1% +0.5323"));     // 53.23 per unit
    QCOMPARE(p->status_label()->text(), QStringLiteral("European call · T = 365d (1.0000y)"));
    // The greeks stay European analytics on the American style; the put's delta is negative.
    find_named<QComboBox>(p.get(), "type_box")->setCurrentIndex(1);
    find_named<QComboBox>(p.get(), "style_box")->setCurrentIndex(1);
    // The call's delta less one, as there is no yield: 0.6368 − 1 = −0.3632.
    QCOMPARE(greek_label(p.get(), 0)->text(), QStringLiteral("delta -0.3632"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("American put · T = 365d (1.0000y)"));
}

void TestOvmlPanel::implied_vol_round_trip()
{
    // The volatility field holds 35, so an answer of 20.00% can only come from solving the market
    // price, not from echoing the input.
    auto p = priced({"100", "100", "365", "35", "5", "0"});
    // The reference call price at 20% volatility, with the other inputs unchanged.
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("10.4506"));
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol 20.00%"));
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("150"));  // above the value at 500 %
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol — (price outside model range)"));
    // Below what any volatility can give: the call is worth at least 100 − 95.12 = 4.88. Zero is
    // still a price, so the label gives the reason, while text that is no price leaves a bare
    // dash.
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("0"));
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol — (price outside model range)"));
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("inf"));  // reads as no price at all
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol —"));
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QString());
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol —"));
    // The American style solves on its own tree.
    find_named<QComboBox>(p.get(), "style_box")->setCurrentIndex(1);
    // The tree's own price at 20% from the reference rows, not the closed-form 10.4506.
    type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("10.4406"));
    // Takes the third word, "20.00%", and drops the percent sign. A dash converts to 0 and so
    // fails the check. The 0.1 point allowed is worth about 0.04 in price at a vega of 0.375.
    QVERIFY2(std::abs(find_named<QLabel>(p.get(), "implied_label")->text().section(QLatin1Char(' '), 2).chopped(1).toDouble() - 20.0) < 0.1,
             qPrintable(find_named<QLabel>(p.get(), "implied_label")->text()));
}

void TestOvmlPanel::degenerate_inputs_data()
{
    // Counted back from the application's clock, so the day count is −5 whenever the test runs.
    const QString past = app_clock::today().addDays(-5).toString(Qt::ISODate);
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("put");
    QTest::addColumn<bool>("american");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("status");
    // With no time left the value is max(110 − 100, 0) = 10, whatever the volatility.
    QTest::newRow("expiry 0: intrinsic") << QStringList{"110", "100", "0", "20", "5", "0"} << false << false << "10.0000"
                                         << "European call · T = 0d (0.0000y)";
    // The status keeps the −5 days while the year fraction stops at zero; the put is worth 100 −
    // 90 = 10.
    QTest::newRow("a past date: intrinsic, raw day count") << QStringList{"90", "100", past, "20", "5", "0"} << true
                                                           << true << "10.0000" << "American put · T = -5d (0.0000y)";
    // At zero volatility the European value is the discounted forward's intrinsic value,
    // the American one at least immediate exercise.
    QTest::newRow("zero vol, European call") << QStringList{"100", "100", "182", "0", "5", "2"} << false << false
                                             << "1.4700" << "European call · T = 182d (0.4986y)";
    // Held to expiry the put would be worth 97.54 − 90 = 7.54, so exercising now at 10 wins.
    QTest::newRow("zero vol, American put in the money") << QStringList{"90", "100", "182", "0", "5", "0"} << true
                                                         << true << "10.0000" << "American put · T = 182d (0.4986y)";
    // An ordinary option among the edge cases, so that the greeks are also checked for showing
    // figures.
    QTest::newRow("thirty days") << QStringList{"100", "100", "30", "25", "4", "0"} << false << false << "3.0211"
                                 << "European call · T = 30d (0.0822y)";
}

void TestOvmlPanel::degenerate_inputs()
{
    QFETCH(QStringList, inputs);
    QFETCH(bool, put);
    QFETCH(bool, american);
    QFETCH(QString, price);
    QFETCH(QString, status);
    auto p = priced(inputs, put, american);
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), price);
    QCOMPARE(p->status_label()->text(), status);
    // Greeks are expected only with time left and some volatility. The hyphen stands for the past
    // date, which works because no row here has a future ISO date; adding one would need another
    // test.
    const bool defined = inputs[2] != QLatin1String("0") && !inputs[2].contains(QLatin1Char('-')) &&
                         inputs[3] != QLatin1String("0");
    for (int i = 0; i < 5; ++i)
        QCOMPARE(greek_label(p.get(), i)->text().endsWith(QStringLiteral(" —")), !defined);
    // At or past expiry the price no longer depends on volatility, so even a market price of 10,
    // equal to the model's value, has no solution. The zero-volatility rows still have time left,
    // where a price may be solvable, so nothing is asserted for them.
    if (!defined) {
        type_into(find_named<QLineEdit>(p.get(), "calcField_market"), QStringLiteral("10"));
        if (inputs[2] == QLatin1String("0") || inputs[2].contains(QLatin1Char('-')))
            QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol — (price outside model range)"));
    }
}

void TestOvmlPanel::invalid_inputs_data()
{
    // Every row spoils one field of an otherwise usable set, so a failure points at that field's
    // check.
    QTest::addColumn<QStringList>("inputs");
    QTest::newRow("no spot") << QStringList{"", "100", "30", "25", "4", "0"};
    QTest::newRow("zero strike") << QStringList{"100", "0", "30", "25", "4", "0"};
    // Zero volatility is accepted in degenerate_inputs(); the limit lies just below it.
    QTest::newRow("negative vol") << QStringList{"100", "100", "30", "-1", "4", "0"};
    QTest::newRow("no rate") << QStringList{"100", "100", "30", "25", "", "0"};
    QTest::newRow("no yield") << QStringList{"100", "100", "30", "25", "4", ""};
    QTest::newRow("expiry not digits or a date") << QStringList{"100", "100", "30.5", "25", "4", "0"};
    QTest::newRow("an impossible date") << QStringList{"100", "100", "2027-02-30", "25", "4", "0"};
    QTest::newRow("a day count beyond nine digits") << QStringList{"100", "100", "99999999999999", "25", "4", "0"};
    // Words such as "inf" and "nan" can pass a text-to-number conversion, and 1e999 is beyond a
    // double's range, so these rows need a check for finite values.
    QTest::newRow("infinite spot") << QStringList{"inf", "100", "30", "25", "4", "0"};
    QTest::newRow("1e999 vol") << QStringList{"100", "100", "30", "1e999", "4", "0"};
    QTest::newRow("nan rate") << QStringList{"100", "100", "30", "25", "nan", "0"};
}

// One bad field blanks everything: price, greeks and implied volatility show dashes, and the same
// prompt appears in the error look whichever field was wrong.
void TestOvmlPanel::invalid_inputs()
{
    QFETCH(QStringList, inputs);
    auto p = priced(inputs);
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("\u2014"));
    QCOMPARE(greek_label(p.get(), 2)->text(), QStringLiteral("theta/day \u2014"));
    QCOMPARE(find_named<QLabel>(p.get(), "implied_label")->text(), QStringLiteral("implied vol \u2014"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("enter spot, strike, expiry, vol, rate"));
    QVERIFY(shows_error(p->status_label()));
}

void TestOvmlPanel::contract_argument_and_spot_prefill()
{
    OvmlPanel p(*api_);
    // Put is picked first, so "Call" further down shows that the contract changed the type.
    find_named<QComboBox>(&p, "type_box")->setCurrentIndex(1);
    // The first argument is no contract and is passed over. The second reads as ticker, yymmdd
    // date, C or P, and strike in thousandths: 270115 is 2027-01-15 and 00250000 is 250.
    p.set_context(stock(), {QStringLiteral("IGNORED"), QStringLiteral("AAPL270115C00250000")});
    p.detach();
    QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::STRIKE), QStringLiteral("250"));
    QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::EXPIRY), QStringLiteral("2027-01-15"));
    QCOMPARE(find_named<QComboBox>(&p, "type_box")->currentText(), QStringLiteral("Call"));
    QCOMPARE(p.status_label()->text(), QStringLiteral("loading spot…"));
    // The last bar supplies the spot, and a close sent as a string is read too. Six significant
    // digits turn 187.4512 into 187.451.
    p.on_eod(Json::parse(R"({"bars":[{"close":180},{"close":"187.4512"}],"currency":"USD"})"));
    QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::SPOT), QStringLiteral("187.451"));
    QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::STRIKE), QStringLiteral("250"));  // a filled strike stays
    QVERIFY(find_named<QLabel>(&p, "calcValue")->text().endsWith(QStringLiteral(" USD")));
    QVERIFY(!shows_error(p.status_label()));

    // An impossible date (month 13) is no contract: the strike fills from the close.
    OvmlPanel q(*api_);
    q.set_context(stock(), {QStringLiteral("AAPL271315P00250000")});
    q.detach();
    QVERIFY(find_named<FieldGrid>(&q, "fields")->text(OvmlPanel::STRIKE).isEmpty());
    // The rejected contract leaves the expiry at the 30 days that the panel starts with.
    QCOMPARE(find_named<FieldGrid>(&q, "fields")->text(OvmlPanel::EXPIRY), QStringLiteral("30"));
    // A large close is filled in exponent form, and the priced status below shows that the panel
    // can read that text back.
    q.on_eod(Json::parse(R"({"bars":[{"close":1234567.8}],"currency":null})"));
    QCOMPARE(find_named<FieldGrid>(&q, "fields")->text(OvmlPanel::SPOT), QStringLiteral("1.23457e+06"));
    QCOMPARE(find_named<FieldGrid>(&q, "fields")->text(OvmlPanel::STRIKE), QStringLiteral("1.23457e+06"));
    QCOMPARE(q.status_label()->text(), QStringLiteral("European call · T = 30d (0.0822y)"));
    QVERIFY(!find_named<QLabel>(&q, "calcValue")->text().contains(QLatin1Char(' ')));  // no currency named
    // Even a priced panel offers nothing to export.
    QVERIFY(!q.export_content());
}

// The panel stays attached here, so its own spot request fails and the status reports it.
void TestOvmlPanel::prefill_failure_stays()
{
    OvmlPanel p(*api_);
    p.set_context(stock());
    // Waits up to ten seconds for the panel's one answer, the failure, before the status is read.
    QTRY_COMPARE_WITH_TIMEOUT(answers_->of(p), 1, 10000);
    QVERIFY2(p.status_label()->text().startsWith(QStringLiteral("spot prefill unavailable (network: ")),
             qPrintable(p.status_label()->text()));
    QVERIFY(shows_error(p.status_label()));
    find_named<FieldGrid>(&p, "fields")->set_text(OvmlPanel::SPOT, QStringLiteral("100"));
    type_into(find_named<FieldGrid>(&p, "fields")->field(OvmlPanel::STRIKE), QStringLiteral("100"));
    // Only spot and strike were entered, yet this is the value of the "thirty days" row: the
    // untouched fields price like 30 days, 25% volatility, 4% rate and no yield.
    QCOMPARE(find_named<QLabel>(&p, "calcValue")->text(), QStringLiteral("3.0211"));
    QVERIFY(p.status_label()->text().startsWith(QStringLiteral("spot prefill unavailable")));
    // The failure notice stays in front of the pricing status instead of being replaced by it, so
    // a hand-entered spot is still marked as such.
    QVERIFY(p.status_label()->text().endsWith(QStringLiteral(" — enter manually · European call · T = 30d (0.0822y)")));
}

void TestOvmlPanel::missing_symbol()
{
    OvmlPanel p(*api_);
    // Without a security there is nothing to load or price, and the error appears at once, with no
    // wait for an answer.
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("OVML needs a symbol"));
    QVERIFY(shows_error(p.status_label()));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOvmlPanel)
#include "test_ovml_panel.moc"
