/*
 * Table-driven checks of the formulas in namespace wacc: cost of equity, after-tax cost of debt,
 * capital weights and the full build-up that combines them. Each _data slot fills a table, and Qt
 * Test runs the slot of the matching name once per row, which fetches the cells by column name.
 * Rates and taxes are in percent, weights are fractions. An unknown figure travels as an empty
 * optional, and the rows pin down where it must empty a result and where it must not.
 */
#include <QtTest>

#include "analytics/cost_of_capital.h"

#include <cmath>

using std::nullopt;
using std::optional;

// Table cells pass through Qt's meta-type system, which has to know this type before addColumn and
// QFETCH can use it. The macro belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Two empty values count as equal, and an empty one never equals a number, not even 0. Numbers may
// differ by less than 1e-12, because sums such as 4 + 1.2 * 4.23 are rounded in binary.
bool same(optional<double> a, optional<double> b)
{
    if (a.has_value() != b.has_value())
        return false;
    // The check above leaves both filled or both empty, so testing a alone makes both dereferences
    // valid.
    return !a || std::abs(*a - *b) < 1e-12;
}

// Text for failure messages. Seventeen significant digits tell any two doubles apart, so even a
// miss just over the tolerance shows.
QString show(optional<double> v)
{
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("missing");
}

} // namespace

class CostOfCapitalTest : public QObject {
    Q_OBJECT
private slots:
    void cost_of_equity_data();
    void cost_of_equity();
    void after_tax_debt_data();
    void after_tax_debt();
    void weights_data();
    void weights();
    void build_up_data();
    void build_up();
};

void CostOfCapitalTest::cost_of_equity_data()
{
    QTest::addColumn<optional<double>>("rf");
    QTest::addColumn<optional<double>>("beta");
    QTest::addColumn<optional<double>>("erp");
    QTest::addColumn<optional<double>>("crp");
    QTest::addColumn<optional<double>>("expected");
    // 4 + 1.2 * 4.23 = 9.076. The premium of 0 is a known value here, unlike the empty one further
    // down.
    QTest::newRow("no country premium") << optional(4.0) << optional(1.2) << optional(4.23) << optional(0.0)
                                        << optional(9.076);
    // 3 + 1.5 * (4 + 2) = 12. Adding the country premium outside beta would give 3 + 1.5 * 4 + 2 =
    // 11.
    QTest::newRow("beta scales both halves")
        << optional(3.0) << optional(1.5) << optional(4.0) << optional(2.0) << optional(12.0);
    // A missing premium must not be read as 0, which would quietly give 9.076.
    QTest::newRow("country premium missing")
        << optional(4.0) << optional(1.2) << optional(4.23) << optional<double>() << optional<double>();
    QTest::newRow("beta missing")
        << optional(4.0) << optional<double>() << optional(4.23) << optional(0.0) << optional<double>();
    QTest::newRow("rf missing")
        << optional<double>() << optional(1.0) << optional(4.23) << optional(0.0) << optional<double>();
}

void CostOfCapitalTest::cost_of_equity()
{
    QFETCH(optional<double>, rf);
    QFETCH(optional<double>, beta);
    QFETCH(optional<double>, erp);
    QFETCH(optional<double>, crp);
    QFETCH(optional<double>, expected);
    const auto got = wacc::cost_of_equity(rf, beta, erp, crp);
    QVERIFY2(same(got, expected), qPrintable(show(got)));
}

void CostOfCapitalTest::after_tax_debt_data()
{
    QTest::addColumn<optional<double>>("cost");
    QTest::addColumn<optional<double>>("tax");
    QTest::addColumn<optional<double>>("expected");
    // 5 * (1 - 22 / 100) = 3.9, so the tax is a percentage and not a fraction.
    QTest::newRow("5 at 22") << optional(5.0) << optional(22.0) << optional(3.9);
    QTest::newRow("untaxed") << optional(6.0) << optional(0.0) << optional(6.0);
    QTest::newRow("tax missing") << optional(5.0) << optional<double>() << optional<double>();
    QTest::newRow("cost missing") << optional<double>() << optional(22.0) << optional<double>();
}

void CostOfCapitalTest::after_tax_debt()
{
    QFETCH(optional<double>, cost);
    QFETCH(optional<double>, tax);
    QFETCH(optional<double>, expected);
    const auto got = wacc::after_tax_debt(cost, tax);
    QVERIFY2(same(got, expected), qPrintable(show(got)));
}

void CostOfCapitalTest::weights_data()
{
    QTest::addColumn<optional<double>>("equity");
    QTest::addColumn<optional<double>>("debt");
    QTest::addColumn<optional<double>>("we");
    QTest::addColumn<optional<double>>("wd");
    QTest::newRow("75/25") << optional(300.0) << optional(100.0) << optional(0.75) << optional(0.25);
    QTest::newRow("all equity") << optional(100.0) << optional(0.0) << optional(1.0) << optional(0.0);
    QTest::newRow("nothing") << optional(0.0) << optional(0.0) << optional<double>() << optional<double>();
    // The total is -40. Plain division would give 1.25 and -0.25, which still add up to 1, so the
    // sign of the total has to be tested.
    QTest::newRow("negative total") << optional(-50.0) << optional(10.0) << optional<double>() << optional<double>();
    // One unknown side makes the total unknown, so both weights are empty, not just the debt one.
    QTest::newRow("debt missing") << optional(100.0) << optional<double>() << optional<double>() << optional<double>();
}

void CostOfCapitalTest::weights()
{
    QFETCH(optional<double>, equity);
    QFETCH(optional<double>, debt);
    QFETCH(optional<double>, we);
    QFETCH(optional<double>, wd);
    const auto [e, d] = wacc::weights(equity, debt);
    QVERIFY2(same(e, we), qPrintable(show(e)));
    QVERIFY2(same(d, wd), qPrintable(show(d)));
}

void CostOfCapitalTest::build_up_data()
{
    QTest::addColumn<optional<double>>("crp");
    QTest::addColumn<optional<double>>("cost_of_debt");
    QTest::addColumn<optional<double>>("equity");
    QTest::addColumn<optional<double>>("debt");
    QTest::addColumn<optional<double>>("coe");
    QTest::addColumn<optional<double>>("kd");
    QTest::addColumn<optional<double>>("we");
    QTest::addColumn<optional<double>>("wacc");

    // rf 4, beta 1.2, erp_base 4.23, tax 22 in every row.
    QTest::newRow("levered") << optional(0.0) << optional(5.0) << optional(300.0) << optional(100.0)
                             << optional(9.076) << optional(3.9) << optional(0.75)
                             << optional(0.75 * 9.076 + 0.25 * 3.9);
    QTest::newRow("country premium missing")
        << optional<double>() << optional(5.0) << optional(300.0) << optional(100.0)
        << optional<double>() << optional(3.9) << optional(0.75) << optional<double>();
    // With a debt weight of 0 the unknown cost of debt has no effect, and the result is the cost
    // of equity alone.
    QTest::newRow("all equity without a cost of debt")
        << optional(0.0) << optional<double>() << optional(100.0) << optional(0.0)
        << optional(9.076) << optional<double>() << optional(1.0) << optional(9.076);
    // Here debt weighs 0.25, so its unknown cost leaves the average empty while the equity side
    // stays known.
    QTest::newRow("levered without a cost of debt")
        << optional(0.0) << optional<double>() << optional(300.0) << optional(100.0)
        << optional(9.076) << optional<double>() << optional(0.75) << optional<double>();
    QTest::newRow("no capital")
        << optional(0.0) << optional(5.0) << optional(0.0) << optional(0.0)
        << optional(9.076) << optional(3.9) << optional<double>() << optional<double>();
}

void CostOfCapitalTest::build_up()
{
    QFETCH(optional<double>, crp);
    QFETCH(optional<double>, cost_of_debt);
    QFETCH(optional<double>, equity);
    QFETCH(optional<double>, debt);
    QFETCH(optional<double>, coe);
    QFETCH(optional<double>, kd);
    QFETCH(optional<double>, we);
    QFETCH(optional<double>, wacc);
    // The fetched local wacc hides the namespace of that name, but a name in front of :: is looked
    // up among namespaces and types only, so the calls still resolve.
    const wacc::WaccResult r = wacc::wacc({.rf = 4.0, .beta = 1.2, .erp_base = 4.23, .crp = crp,
                                           .cost_of_debt = cost_of_debt, .tax = 22.0,
                                           .equity_mv = equity, .debt = debt});
    QVERIFY2(same(r.cost_of_equity, coe), qPrintable(show(r.cost_of_equity)));
    QVERIFY2(same(r.cost_of_debt_at, kd), qPrintable(show(r.cost_of_debt_at)));
    QVERIFY2(same(r.weight_equity, we), qPrintable(show(r.weight_equity)));
    // The debt weight has no column of its own: it must complete the equity weight to 1, and be
    // empty when that is empty.
    QVERIFY(same(r.weight_debt, we ? optional(1.0 - *we) : nullopt));
    QVERIFY2(same(r.wacc, wacc), qPrintable(show(r.wacc)));
}

QTEST_MAIN(CostOfCapitalTest)
#include "test_cost_of_capital.moc"
