/*
 * Checks credit measures: two Z-scores and their zones, a default barrier, and a Merton solve for
 * asset value and volatility. The Z-score slots work from known balance-sheet figures and then
 * spoil single fields. The Merton slot stores no expected numbers but puts the solution back into
 * the model's equations. Input that allows no answer must give an empty optional.
 */
#include <QtTest>

#include "analytics/credit.h"
#include "analytics/options.h"

#include <cmath>

using std::optional;

Q_DECLARE_METATYPE(std::optional<double>)

class CreditTest : public QObject {
    Q_OBJECT
private slots:
    void altman_z_value();
    void altman_z_missing_data();
    void altman_z_missing();
    void altman_z_double_prime_value();
    void zones_data();
    void zones();
    void kmv_barrier();
    void merton_missing_data();
    void merton_missing();
    void merton_solution();
};

namespace {

// A complete set of inputs that yields a score, about 2.996. Tests that need a gap change a copy,
// so any empty result comes from the field they changed.
credit::AltmanZInputs sample_z()
{
    return {.total_assets = 1000, .current_assets = 400, .current_liabilities = 250,
            .retained_earnings = 300, .ebit = 120, .revenue = 1100, .total_liabilities = 600,
            .market_equity = 900};
}

} // namespace

void CreditTest::altman_z_value()
{
    // X1 0.15, X2 0.3, X3 0.12, X4 1.5, X5 1.1.
    const auto z = credit::altman_z(sample_z());
    QVERIFY(z);
    QVERIFY(std::abs(*z - (1.2 * 0.15 + 1.4 * 0.3 + 3.3 * 0.12 + 0.6 * 1.5 + 1.0 * 1.1)) < 1e-12);
}

// The number selects a case of the switch in altman_z_missing. A new row needs a new case too:
// without one the sample stays complete, a score comes back and the row fails.
void CreditTest::altman_z_missing_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("total liabilities 0") << 0;
    QTest::newRow("retained earnings missing") << 1;
    QTest::newRow("total assets negative") << 2;
    QTest::newRow("current liabilities missing") << 3;
}

void CreditTest::altman_z_missing()
{
    QFETCH(int, variant);
    credit::AltmanZInputs in = sample_z();
    switch (variant) {
    // Total liabilities divide the market equity in X4, so 0 leaves that ratio undefined.
    case 0: in.total_liabilities = 0.0; break;
    case 1: in.retained_earnings.reset(); break;
    case 2: in.total_assets = -10.0; break;
    case 3: in.current_liabilities.reset(); break;
    }
    QVERIFY(!credit::altman_z(in));
}

void CreditTest::altman_z_double_prime_value()
{
    const credit::AltmanZDoublePrimeInputs in{.total_assets = 1000, .current_assets = 400,
                                              .current_liabilities = 250, .retained_earnings = 300,
                                              .ebit = 120, .total_liabilities = 600,
                                              .book_equity = 400};
    const auto z = credit::altman_z_double_prime(in);
    QVERIFY(z);
    // Four terms, without revenue, and the last uses book instead of market equity: 0.984 + 0.978
    // + 0.8064 + 0.7 = 3.4684.
    QVERIFY(std::abs(*z - (6.56 * 0.15 + 3.26 * 0.3 + 6.72 * 0.12 + 1.05 * (400.0 / 600))) < 1e-12);
    auto no_equity = in;
    no_equity.book_equity.reset();
    QVERIFY(!credit::altman_z_double_prime(no_equity));
}

void CreditTest::zones_data()
{
    QTest::addColumn<optional<double>>("z");
    QTest::addColumn<bool>("double_prime");
    QTest::addColumn<QString>("zone");
    // Both cut values belong to the grey zone, so the comparisons are strict on either side. The
    // flag switches to the second pair of cuts: 1.1 and 2.7 would be distress and grey on the
    // first scale but are grey and safe on the second.
    QTest::newRow("1.80") << optional(1.80) << false << "distress";
    QTest::newRow("1.81 cut") << optional(1.81) << false << "grey";
    QTest::newRow("2.99 cut") << optional(2.99) << false << "grey";
    QTest::newRow("3.0") << optional(3.0) << false << "safe";
    QTest::newRow("z'' 1.05") << optional(1.05) << true << "distress";
    QTest::newRow("z'' 1.1 cut") << optional(1.1) << true << "grey";
    QTest::newRow("z'' 2.6 cut") << optional(2.6) << true << "grey";
    QTest::newRow("z'' 2.7") << optional(2.7) << true << "safe";
    QTest::newRow("missing") << optional<double>() << false << "";
}

void CreditTest::zones()
{
    QFETCH(optional<double>, z);
    QFETCH(bool, double_prime);
    QFETCH(QString, zone);
    const auto got = credit::altman_zone(z, double_prime);
    // An empty expectation means that no zone may come back. Otherwise an absent zone turns into
    // the text "missing", which equals no zone name and shows up in the failure message.
    if (zone.isEmpty())
        QVERIFY(!got);
    else
        QCOMPARE(got.value_or(QStringLiteral("missing")), zone);
}

void CreditTest::kmv_barrier()
{
    // The first figure counts in full and the second by half: 100 + 0.5 * 50 = 125. Either one
    // missing leaves no barrier.
    QCOMPARE(credit::kmv_barrier(100.0, 50.0), optional(125.0));
    QVERIFY(!credit::kmv_barrier(100.0, std::nullopt));
    QVERIFY(!credit::kmv_barrier(std::nullopt, 50.0));
}

void CreditTest::merton_missing_data()
{
    QTest::addColumn<optional<double>>("equity");
    QTest::addColumn<optional<double>>("vol");
    QTest::addColumn<optional<double>>("barrier");
    QTest::addColumn<double>("t");
    // Each row spoils one input and keeps the rest solvable. The model takes the log of assets
    // over barrier and divides by volatility times the root of time, so zeros there have no
    // meaning.
    QTest::newRow("equity 0") << optional(0.0) << optional(0.4) << optional(80.0) << 1.0;
    QTest::newRow("t 0") << optional(100.0) << optional(0.4) << optional(80.0) << 0.0;
    QTest::newRow("vol 0") << optional(100.0) << optional(0.0) << optional(80.0) << 1.0;
    QTest::newRow("barrier 0") << optional(100.0) << optional(0.4) << optional(0.0) << 1.0;
    QTest::newRow("equity missing") << optional<double>() << optional(0.4) << optional(80.0) << 1.0;
}

void CreditTest::merton_missing()
{
    QFETCH(optional<double>, equity);
    QFETCH(optional<double>, vol);
    QFETCH(optional<double>, barrier);
    QFETCH(double, t);
    QVERIFY(!credit::merton_dd(equity, vol, barrier, 0.03, t));
}

void CreditTest::merton_solution()
{
    const double e = 100, se = 0.4, d = 80, r = 0.03, t = 1;
    const auto m = credit::merton_dd(e, se, d, r, t);
    QVERIFY(m);
    // Assets also cover the debt, so they exceed the equity, and leverage makes equity swing more
    // than assets. Here the value is near 100 + 80 * exp(-0.03), about 177.6, and the volatility
    // near 40 / 177.6, about 0.225.
    QVERIFY(m->asset_value > e);
    QVERIFY(m->asset_vol < se && m->asset_vol > 0);
    // The solution satisfies both Merton equations: equity as a call on the assets, and
    // σE·E = N(d1)·σA·V.
    const double st = std::sqrt(t);
    const double d1 = (std::log(m->asset_value / d) + (r + 0.5 * m->asset_vol * m->asset_vol) * t)
        / (m->asset_vol * st);
    const double d2 = d1 - m->asset_vol * st;
    const double n1 = options::norm_cdf(d1);
    const double equity = m->asset_value * n1 - d * std::exp(-r * t) * options::norm_cdf(d2);
    QVERIFY(std::abs(equity - e) < 1e-6);
    QVERIFY(std::abs(n1 * m->asset_vol * m->asset_value - se * e) < 1e-6);
    // The distance to default is d2, with the risk-free rate as the drift of the assets.
    QVERIFY(std::abs(m->dd - d2) < 1e-9);
    QVERIFY(m->pd > 0 && m->pd < 0.5);
    // Converges within a handful of iterations: a tight cap still solves it.
    QVERIFY(credit::merton_dd(e, se, d, r, t, 1e-9, 40));
    // The last two arguments are the tolerance and the iteration cap. A solve that runs out of
    // iterations returns nothing rather than its last estimate.
    QVERIFY(!credit::merton_dd(e, se, d, r, t, 1e-9, 1));
}

QTEST_MAIN(CreditTest)
#include "test_credit.moc"
