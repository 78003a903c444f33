// The risk measures behind the portfolio risk answer: the empirical tail's day count and the
// loss read off it, the underwater curve with its peak, trough and recovery, tracking, and the
// volatility contributions, whose sum closes on the book's volatility when the book's return
// is the weighted sum of its positions'.
#include "server/risk_measures.h"

#include <QtTest>

#include <cmath>

using namespace risk_measures;

namespace {

std::vector<double> ramp(int n, double first, double step)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(first + step * i);
    return out;
}

}  // namespace

class TestRiskMeasures : public QObject {
    Q_OBJECT
private slots:
    void tail_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("tail_obs");
        QTest::addColumn<double>("var");   // NaN: withheld
        QTest::addColumn<double>("cvar");
        // Returns -0.05, -0.049, ... one per thousandth: the k-th worst is -0.05 + (k-1)/1000.
        QTest::newRow("95% of 200 days rests on 10") << 200 << 0.95 << 10 << 0.041 << 0.0455;
        QTest::newRow("99% of 250 days rests on 2") << 250 << 0.99 << 2 << 0.049 << 0.0495;
        QTest::newRow("99% of 60 days is withheld") << 60 << 0.99 << 0 << qQNaN() << qQNaN();
        QTest::newRow("no days") << 0 << 0.95 << 0 << qQNaN() << qQNaN();
    }
    void tail()
    {
        QFETCH(int, n);
        QFETCH(double, confidence);
        QFETCH(int, tail_obs);
        QFETCH(double, var);
        QFETCH(double, cvar);
        std::vector<double> returns = ramp(n, -0.05, 0.001);
        std::reverse(returns.begin(), returns.end());  // the order does not matter
        const Tail t = empirical_tail(returns, confidence);
        QCOMPARE(t.tail_obs, tail_obs);
        if (qIsNaN(var)) {
            QVERIFY(!t.var);
            QVERIFY(!t.cvar);
            return;
        }
        QVERIFY(t.var && t.cvar);
        QVERIFY2(std::abs(*t.var - var) < 1e-12, qPrintable(QString::number(*t.var)));
        QVERIFY2(std::abs(*t.cvar - cvar) < 1e-12, qPrintable(QString::number(*t.cvar)));
    }

    void a_tail_that_gained_is_a_negative_loss()
    {
        const Tail t = empirical_tail(ramp(100, 0.001, 0.0001), 0.95);
        QCOMPARE(t.tail_obs, 5);
        QVERIFY(t.var && *t.var < 0);
        QVERIFY(*t.cvar < 0);
    }

    void drawdown_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<double>("worst");  // NaN: never under water
        QTest::addColumn<int>("peak");
        QTest::addColumn<int>("trough");
        QTest::addColumn<int>("recovered");  // -1: still under water
        QTest::addColumn<double>("current");
        QTest::newRow("falls and recovers") << QList<double>{100, 120, 90, 110, 125} << -0.25 << 1 << 2 << 4 << 0.0;
        QTest::newRow("still under water") << QList<double>{100, 80, 90} << -0.2 << 0 << 1 << -1 << -0.1;
        QTest::newRow("only rises") << QList<double>{100, 101, 102} << qQNaN() << -1 << -1 << -1 << 0.0;
        QTest::newRow("back exactly to the peak") << QList<double>{100, 50, 100} << -0.5 << 0 << 1 << 2 << 0.0;
        QTest::newRow("the deeper of two falls") << QList<double>{100, 90, 100, 70, 80} << -0.3 << 2 << 3 << -1 << -0.2;
    }
    void drawdown()
    {
        QFETCH(QList<double>, levels);
        QFETCH(double, worst);
        QFETCH(int, peak);
        QFETCH(int, trough);
        QFETCH(int, recovered);
        QFETCH(double, current);
        const Drawdown d = risk_measures::drawdown(std::vector<double>(levels.begin(), levels.end()));
        QCOMPARE(d.curve.size(), size_t(levels.size()));
        for (double v : d.curve) QVERIFY(v <= 0);
        QVERIFY(d.current && std::abs(*d.current - current) < 1e-12);
        if (qIsNaN(worst)) {
            QVERIFY(!d.max_drawdown);
            QVERIFY(!d.recovered);
            return;
        }
        QVERIFY(d.max_drawdown && std::abs(*d.max_drawdown - worst) < 1e-12);
        QCOMPARE(d.peak, peak);
        QCOMPARE(d.trough, trough);
        QCOMPARE(d.recovered.value_or(-1), recovered);
    }

    void contributions_close_on_the_volatility_of_a_weighted_book()
    {
        // Two positions with different paths; the book is exactly 0.6 a + 0.4 b.
        std::vector<double> a, b, book;
        for (int i = 0; i < 120; ++i) {
            a.push_back(0.01 * std::sin(i * 0.7) + 0.002 * (i % 3));
            b.push_back(0.015 * std::cos(i * 1.3) - 0.001 * (i % 5));
            book.push_back(0.6 * a.back() + 0.4 * b.back());
        }
        const Contribution ca = contribution(0.6, a, book);
        const Contribution cb = contribution(0.4, b, book);
        QVERIFY(ca.contribution && cb.contribution && ca.beta && cb.beta);
        const double vol = *annualized_vol(book);
        QVERIFY(std::abs(*ca.contribution + *cb.contribution - vol) < 1e-12);
        // Weighted betas to the book add up to one.
        QVERIFY(std::abs(0.6 * *ca.beta + 0.4 * *cb.beta - 1.0) < 1e-12);
        // A flat book has no volatility to share.
        const std::vector<double> flat(120, 0.001);
        QVERIFY(!contribution(1.0, a, flat).contribution);
    }

    void tracking_against_a_benchmark()
    {
        const std::vector<double> bench = ramp(50, -0.01, 0.0004);
        std::vector<double> book;
        for (size_t i = 0; i < bench.size(); ++i) book.push_back(bench[i] + (i % 2 ? 0.002 : -0.001));
        const Tracking t = tracking(book, bench);
        QVERIFY(t.tracking_error && t.active_return_annualized && t.information_ratio);
        QVERIFY(std::abs(*t.active_return_annualized - 0.0005 * TRADING_DAYS) < 1e-12);
        QVERIFY(std::abs(*t.information_ratio - *t.active_return_annualized / *t.tracking_error) < 1e-12);
        // The same path: no error and so no ratio.
        const Tracking same = tracking(bench, bench);
        QCOMPARE(same.tracking_error.value_or(-1), 0.0);
        QVERIFY(!same.information_ratio);
        QVERIFY(!tracking({0.01}, {0.01}).tracking_error);
        QVERIFY(!tracking({0.01, 0.02}, {0.01}).tracking_error);
    }
};

QTEST_APPLESS_MAIN(TestRiskMeasures)
#include "test_risk_measures.moc"
