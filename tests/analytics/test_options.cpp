/*
 * Checks option pricing in three ways: against known reference values, against identities such as
 * put-call parity, and by round trips and numerical derivatives that play the functions off
 * against each other. The closed-form price is the yardstick for the greeks, the American tree and
 * the implied volatility, so a fault in bs_price can make several slots fail at once. The last
 * pair of slots covers parsing of OCC option symbols and uses none of the pricing. Table-driven
 * slots read rows filled by their _data partner.
 */
#include <QtTest>

#include "analytics/options.h"

#include <cmath>
#include <stdexcept>

using namespace options;

class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void european_reference_values_data();
    void european_reference_values();
    void put_call_parity();
    void spot_and_strike_must_be_positive();
    void degenerate_inputs_data();
    void degenerate_inputs();
    void greeks_reference_values();
    void greeks_signs_and_parity();
    void greeks_missing_for_degenerate_inputs();
    void american_put_reference_values_data();
    void american_put_reference_values();
    void american_exercise_floor();
    void american_call_without_dividends_is_european();
    void implied_vol_recovers_sigma_data();
    void implied_vol_recovers_sigma();
    void implied_vol_missing_data();
    void implied_vol_missing();
    void parse_occ_data();
    void parse_occ();
};

void OptionsTest::european_reference_values_data()
{
    QTest::addColumn<double>("spot");
    QTest::addColumn<double>("strike");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("vol");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("q");
    QTest::addColumn<bool>("call");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // The expected prices are rounded to four decimals, which is off by at most 0.00005, so a
    // tolerance of 1e-4 leaves room for the rounding and little else.
    QTest::newRow("atm call") << 100.0 << 100.0 << 1.0 << 0.2 << 0.05 << 0.0 << true << 10.4506 << 1e-4;
    QTest::newRow("atm put") << 100.0 << 100.0 << 1.0 << 0.2 << 0.05 << 0.0 << false << 5.5735 << 1e-4;
    // Six-month option on a 42 stock, strike 40, rate 10 %, volatility 20 %.
    QTest::newRow("itm call") << 42.0 << 40.0 << 0.5 << 0.2 << 0.1 << 0.0 << true << 4.7594 << 1e-4;
    QTest::newRow("otm put") << 42.0 << 40.0 << 0.5 << 0.2 << 0.1 << 0.0 << false << 0.8086 << 1e-4;
    // Index option with a continuous dividend yield: S 930, K 900, r 8 %, q 3 %, σ 20 %, 2 months.
    QTest::newRow("call with yield") << 930.0 << 900.0 << 2.0 / 12 << 0.2 << 0.08 << 0.03 << true
                                     << 51.83 << 0.01;
}

void OptionsTest::european_reference_values()
{
    QFETCH(double, spot);
    QFETCH(double, strike);
    QFETCH(double, t);
    QFETCH(double, vol);
    QFETCH(double, rate);
    QFETCH(double, q);
    QFETCH(bool, call);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double price = bs_price(spot, strike, t, vol, rate, q, call);
    // On failure the message shows the price that was computed, since QVERIFY2 alone would only
    // repeat the condition.
    QVERIFY2(std::abs(price - expected) < tolerance, qPrintable(QString::number(price, 'f', 6)));
}

void OptionsTest::put_call_parity()
{
    for (const double q : {0.0, 0.03}) {
        for (const double strike : {80.0, 100.0, 125.0}) {
            const double s = 100, t = 0.75, vol = 0.3, r = 0.04;
            const double c = bs_price(s, strike, t, vol, r, q, true);
            const double p = bs_price(s, strike, t, vol, r, q, false);
            // Call minus put equals the spot discounted at the yield minus the strike discounted
            // at the rate, whatever the volatility. Both prices come from the same inputs, so the
            // identity holds to rounding error, hence the tight 1e-10.
            QVERIFY(std::abs((c - p) - (s * std::exp(-q * t) - strike * std::exp(-r * t))) < 1e-10);
        }
    }
}

void OptionsTest::spot_and_strike_must_be_positive()
{
    // The first element fixes the list's type, so the bare braces after it also become pairs of
    // doubles. Zero and negative values are tried for both spot and strike.
    for (const auto& [s, k] : {std::pair{0.0, 100.0}, {100.0, 0.0}, {-1.0, 100.0}, {100.0, -5.0}}) {
        try {
            bs_price(s, k, 1, 0.2, 0.05);
            // Reached only if nothing was thrown. QFAIL returns from the slot and doesn't throw,
            // so the handler below can't swallow it.
            QFAIL("bs_price accepted a non-positive input");
        } catch (const std::invalid_argument& e) {
            // The exact wording is part of the check, so changing the message in bs_price means
            // changing it here.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("spot and strike must be positive"));
        }
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, binomial_american(s, k, 1, 0.2, 0.05));
    }
}

void OptionsTest::degenerate_inputs_data()
{
    QTest::addColumn<double>("spot");
    QTest::addColumn<double>("strike");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("vol");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("call");
    QTest::addColumn<double>("european");
    QTest::addColumn<double>("american");

    // With no time left both prices are the plain exercise value, 110 − 100 = 10. A negative t,
    // two rows down, counts as expired as well.
    QTest::newRow("expiry call") << 110.0 << 100.0 << 0.0 << 0.2 << 0.05 << true << 10.0 << 10.0;
    QTest::newRow("expiry otm put") << 110.0 << 100.0 << 0.0 << 0.2 << 0.05 << false << 0.0 << 0.0;
    QTest::newRow("past expiry put") << 90.0 << 100.0 << -0.5 << 0.2 << 0.05 << false << 10.0 << 10.0;
    // Zero volatility: discounted forward intrinsic; immediate exercise of this call is worth 0.
    const double fwd = 100.0 - 100.0 * std::exp(-0.05);
    // Without volatility the call is worth 100 − 100 × exp(−0.05), about 4.88. Waiting beats
    // exercising now, so the American value is the same.
    QTest::newRow("zero vol call") << 100.0 << 100.0 << 1.0 << 0.0 << 0.05 << true << fwd << fwd;
    // Zero volatility put in the money: the American value is immediate exercise.
    const double fwd_put = 100.0 * std::exp(-0.05) - 90.0;
    // Waiting is worth about 95.12 − 90 = 5.12, but exercising at once gives 100 − 90 = 10, so the
    // two prices differ.
    QTest::newRow("zero vol put") << 90.0 << 100.0 << 1.0 << 0.0 << 0.05 << false << fwd_put << 10.0;
}

void OptionsTest::degenerate_inputs()
{
    QFETCH(double, spot);
    QFETCH(double, strike);
    QFETCH(double, t);
    QFETCH(double, vol);
    QFETCH(double, rate);
    QFETCH(bool, call);
    QFETCH(double, european);
    QFETCH(double, american);
    const double e = bs_price(spot, strike, t, vol, rate, 0.0, call);
    const double a = binomial_american(spot, strike, t, vol, rate, 0.0, call);
    // The Black-Scholes formula divides by vol × sqrt(t), which is 0 or undefined in these rows.
    // The functions have to branch off before that, or infinities and NaN would come out.
    QVERIFY(std::isfinite(e) && std::isfinite(a));
    QVERIFY2(std::abs(e - european) < 1e-9, qPrintable(QString::number(e, 'f', 9)));
    QVERIFY2(std::abs(a - american) < 1e-9, qPrintable(QString::number(a, 'f', 9)));
}

void OptionsTest::greeks_reference_values()
{
    // Twenty-week call on a 49 stock, strike 50, rate 5 %, volatility 20 %.
    const double t = 0.3846;
    // The expected figures fix the units: theta is per year, and vega and rho are per 1.00 of
    // volatility or rate, not per percentage point.
    const Greeks g = bs_greeks(49, 50, t, 0.2, 0.05, 0.0, true);
    // QVERIFY returns from the slot when it fails, so the dereferences below never touch an empty
    // optional.
    QVERIFY(g.delta && g.gamma && g.theta && g.vega && g.rho);
    QVERIFY(std::abs(*g.delta - 0.522) < 1e-3);
    QVERIFY(std::abs(*g.gamma - 0.066) < 1e-3);
    QVERIFY(std::abs(*g.theta - -4.31) < 1e-2);
    QVERIFY(std::abs(*g.vega - 12.1) < 0.05);
    QVERIFY(std::abs(*g.rho - 8.91) < 1e-2);

    // Delta and vega against a central difference of the price.
    const double h = 1e-4;
    // The yield and the call flag are left to their defaults, which must mean a call without yield
    // for this to match g. The error of a central difference shrinks with h squared, about 1e-8
    // here, far below the tolerance.
    const double dp = (bs_price(49 + h, 50, t, 0.2, 0.05) - bs_price(49 - h, 50, t, 0.2, 0.05)) / (2 * h);
    QVERIFY(std::abs(dp - *g.delta) < 1e-6);
    const double dv = (bs_price(49, 50, t, 0.2 + h, 0.05) - bs_price(49, 50, t, 0.2 - h, 0.05)) / (2 * h);
    QVERIFY(std::abs(dv - *g.vega) < 1e-5);
}

void OptionsTest::greeks_signs_and_parity()
{
    const double s = 100, k = 105, t = 0.5, vol = 0.25, r = 0.03, q = 0.02;
    const Greeks c = bs_greeks(s, k, t, vol, r, q, true);
    const Greeks p = bs_greeks(s, k, t, vol, r, q, false);
    QVERIFY(*c.delta > 0 && *c.delta < 1);
    QVERIFY(*p.delta < 0 && *p.delta > -1);
    QVERIFY(*c.gamma > 0 && *c.vega > 0 && *c.rho > 0);
    QVERIFY(*p.rho < 0 && *c.theta < 0);
    // Parity has no term that is curved in the spot or depends on volatility, so gamma and vega
    // must be equal for call and put.
    QVERIFY(std::abs(*c.gamma - *p.gamma) < 1e-12);
    QVERIFY(std::abs(*c.vega - *p.vega) < 1e-12);
    // These are the derivatives of put-call parity by spot and by rate: exp(−q × t), and k × t ×
    // exp(−r × t), which is about 51.7 here.
    QVERIFY(std::abs((*c.delta - *p.delta) - std::exp(-q * t)) < 1e-12);
    QVERIFY(std::abs((*c.rho - *p.rho) - k * t * std::exp(-r * t)) < 1e-9);
}

// Expired, zero-volatility and non-positive inputs all give greeks with no values set. A bad spot
// or strike doesn't throw here, unlike in bs_price, so callers must test each field before reading
// it.
void OptionsTest::greeks_missing_for_degenerate_inputs()
{
    for (const auto& [s, k, t, vol] : {std::tuple{110.0, 100.0, 0.0, 0.2}, {100.0, 100.0, 1.0, 0.0},
                                       {0.0, 100.0, 1.0, 0.2}, {100.0, -1.0, 1.0, 0.2}}) {
        const Greeks g = bs_greeks(s, k, t, vol, 0.05);
        QVERIFY(!g.delta && !g.gamma && !g.theta && !g.vega && !g.rho);
    }
}

void OptionsTest::american_put_reference_values_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // Five-month put, S = K = 50, rate 10 %, volatility 40 %: the five-step tree gives 4.49,
    // and deeper trees converge on about 4.28.
    QTest::newRow("5 steps") << 5 << 4.49 << 0.005;
    QTest::newRow("200 steps") << 200 << 4.28 << 0.01;
    QTest::newRow("1000 steps") << 1000 << 4.283 << 0.003;
}

void OptionsTest::american_put_reference_values()
{
    QFETCH(int, steps);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    // 5.0 / 12 keeps the division in floating point; 5 / 12 would be 0 and turn the put into an
    // expired one worth nothing.
    const double v = binomial_american(50, 50, 5.0 / 12, 0.4, 0.1, 0.0, false, steps);
    QVERIFY2(std::abs(v - expected) < tolerance, qPrintable(QString::number(v, 'f', 5)));
    // Early exercise has value: the American put is worth more than the European one.
    QVERIFY(v > bs_price(50, 50, 5.0 / 12, 0.4, 0.1, 0.0, false));
}

void OptionsTest::american_exercise_floor()
{
    // Deep in the money: the American put is worth at least K − S, the European one less.
    const double american = binomial_american(50, 100, 1, 0.2, 0.1, 0.0, false);
    // Payment of the strike only comes at expiry, so the value is close to 100 × exp(−0.1) − 50,
    // about 40.5, below the 50 from exercising now.
    const double european = bs_price(50, 100, 1, 0.2, 0.1, 0.0, false);
    QVERIFY(american >= 50.0 - 1e-12);
    QVERIFY(european < 50.0);
}

void OptionsTest::american_call_without_dividends_is_european()
{
    // Without dividends, exercising a call early never pays, so the tree should approach the
    // European price of 10.4506. The tolerance of 0.02 allows for the tree's finite number of
    // steps.
    const double v = binomial_american(100, 100, 1, 0.2, 0.05, 0.0, true);
    QVERIFY2(std::abs(v - 10.4506) < 0.02, qPrintable(QString::number(v, 'f', 5)));
}

void OptionsTest::implied_vol_recovers_sigma_data()
{
    QTest::addColumn<double>("sigma");
    QTest::addColumn<bool>("call");
    QTest::addColumn<bool>("american");
    QTest::addColumn<double>("strike");
    QTest::newRow("textbook call") << 0.2 << true << false << 100.0;
    QTest::newRow("otm put") << 0.35 << false << false << 90.0;
    QTest::newRow("high vol call") << 1.5 << true << false << 120.0;
    QTest::newRow("american put") << 0.3 << false << true << 110.0;
}

void OptionsTest::implied_vol_recovers_sigma()
{
    QFETCH(double, sigma);
    QFETCH(bool, call);
    QFETCH(bool, american);
    QFETCH(double, strike);
    // implied_vol is passed no step count, so recovering sigma to 1e-5 relies on its own American
    // tree having the same depth as the 100 steps here. Change one and the other has to follow.
    const double price = american ? binomial_american(100, strike, 1, sigma, 0.05, 0.0, call, 100)
                                  : bs_price(100, strike, 1, sigma, 0.05, 0.0, call);
    const auto iv = implied_vol(price, 100, strike, 1, 0.05, 0.0, call, american);
    // An empty result ends the slot here, before *iv is read.
    QVERIFY(iv);
    QVERIFY2(std::abs(*iv - sigma) < 1e-5, qPrintable(QString::number(*iv, 'f', 8)));
}

void OptionsTest::implied_vol_missing_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("spot");
    QTest::addColumn<double>("t");
    // With spot 120 and strike 100 the call can't be worth less than 120 − 100 × exp(−0.05), about
    // 24.9, so no volatility gives a price of 5.
    QTest::newRow("below intrinsic") << 5.0 << 120.0 << 1.0;
    QTest::newRow("zero price") << 0.0 << 100.0 << 1.0;
    // A call is never worth more than its underlying, so 150 on a spot of 100 has no solution
    // either.
    QTest::newRow("above the spot") << 150.0 << 100.0 << 1.0;
    // At expiry the price no longer depends on volatility, so there is nothing to solve for.
    QTest::newRow("no time") << 10.0 << 100.0 << 0.0;
    // bs_price throws for this spot; implied_vol has to return an empty result, as an escaping
    // exception would fail the slot.
    QTest::newRow("zero spot") << 10.0 << 0.0 << 1.0;
}

void OptionsTest::implied_vol_missing()
{
    QFETCH(double, price);
    QFETCH(double, spot);
    QFETCH(double, t);
    QVERIFY(!implied_vol(price, spot, 100, t, 0.05));
}

// Rows for the symbol layout: a root of one to six characters, the date as yymmdd, C or P, then
// the strike as eight digits in thousandths. Accepted rows give the parsed fields.
void OptionsTest::parse_occ_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QDate>("expiry");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("strike");

    // Outer blanks are trimmed and letters raised to upper case. The strike 00150000 is 150000
    // thousandths, so 150.0.
    QTest::newRow("lower case, blanks around")
        << "  aapl240119c00150000 \t" << true << "AAPL" << QDate(2024, 1, 19) << "call" << 150.0;
    QTest::newRow("dotted root put")
        << "BRK.B250321P00400000" << true << "BRK.B" << QDate(2025, 3, 21) << "put" << 400.0;
    QTest::newRow("fractional strike")
        << "F250117C00012500" << true << "F" << QDate(2025, 1, 17) << "call" << 12.5;
    QTest::newRow("six-letter root")
        << "GOOGLX260116P01234567" << true << "GOOGLX" << QDate(2026, 1, 16) << "put" << 1234.567;
    // The digits fit the layout, but the day doesn't exist, so the date must be checked against
    // the calendar as well.
    QTest::newRow("no february 30") << "AAPL240230C00150000" << false << "" << QDate() << "" << 0.0;
    // Blanks inside the symbol aren't removed, so a root padded to six places is rejected.
    QTest::newRow("padded root field") << "AAPL  240119C00150000" << false << "" << QDate() << "" << 0.0;
    QTest::newRow("root too long") << "ABCDEFG240119C00150000" << false << "" << QDate() << "" << 0.0;
    QTest::newRow("root starts with digit") << "1AB240119C00150000" << false << "" << QDate() << "" << 0.0;
    QTest::newRow("bad type letter") << "AAPL240119X00150000" << false << "" << QDate() << "" << 0.0;
    QTest::newRow("short strike") << "AAPL240119C0015000" << false << "" << QDate() << "" << 0.0;
    QTest::newRow("empty") << "" << false << "" << QDate() << "" << 0.0;
}

void OptionsTest::parse_occ()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const auto c = options::parse_occ(text);
    QCOMPARE(c.has_value(), ok);
    // A rejected symbol has no contract, so leaving here keeps c-> below from reading an empty
    // optional.
    if (!ok)
        return;
    QFETCH(QString, root);
    QFETCH(QDate, expiry);
    QFETCH(QString, type);
    QFETCH(double, strike);
    QCOMPARE(c->root, root);
    QCOMPARE(c->exp_date, expiry);
    QCOMPARE(c->type, type);
    QCOMPARE(c->strike, strike);
}

QTEST_MAIN(OptionsTest)
#include "test_options.moc"
