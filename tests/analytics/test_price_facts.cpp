/*
 * Checks the price facts computed from candle bars: window slices, returns over them, the
 * annualised rate, volume figures and the change from the previous bar. The recurring rule is that
 * a long window may be sliced from a short history, but a return over it exists only when the
 * whole series passes spans(). bar() builds single candles by hand and daily() builds unbroken
 * runs, while near() compares computed ratios within a tolerance. Results that cannot be worked
 * out are expected to be missing, not zero.
 */
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "analytics/price_facts.h"
#include "core/formatters.h"

namespace {

// Open equals close, with the high one above and the low one below, so extremes can be predicted
// from the closes.
Candle bar(const char* day, double close, double volume = 1000.0) {
    return Candle{QString::fromLatin1(day), close, close + 1, close - 1, close, volume};
}

// Daily bars on every calendar day from `first`, closes 100, 101, ...
Candles daily(const char* first, int count) {
    Candles out;
    // `first` has to be a readable ISO date, since the result is dereferenced at once. Counting in
    // day numbers carries the run over month ends and leap days.
    const long long start = *iso_date_days(QString::fromLatin1(first));
    for (int i = 0; i < count; ++i) {
        const double close = 100.0 + i;
        out.push_back(Candle{iso_day_text(start + i), close, close + 1, close - 1, close, 10.0});
    }
    return out;
}

// Returns are ratios in floating point: compare to a relative tolerance.
bool near(const MaybeNumber& got, double expected) {
    // A missing value is never near anything. Below a magnitude of 1 the tolerance is absolute; an
    // expected 50 allows 5e-11.
    return got && std::fabs(*got - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
}

QStringList days_of(const Candles& bars) {
    QStringList out;
    for (const Candle& c : bars) out << c.day;
    return out;
}

}  // namespace

class TestPriceFacts : public QObject {
    Q_OBJECT

private slots:
    void short_history_gates_long_windows();
    void exact_span_uses_first_bar();
    void weekly_window_from_monday();
    void window_cutoff_on_weekend();
    void ytd_return_data();
    void ytd_return();
    void annualized_return();
    void volume_and_turnover();
    void change_against_previous();
    void intraday_labels();
};

void TestPriceFacts::short_history_gates_long_windows() {
    const Candles bars = daily("2024-05-01", 5);
    // The five bars span only four days, so the slice is the whole series while the gate stays
    // shut.
    QCOMPARE(window(bars, 366), bars);
    QVERIFY(!spans(bars, 366));
    QCOMPARE(window_return(bars, 366), std::nullopt);
    QCOMPARE(annualized(bars, 3 * 366), std::nullopt);
    QVERIFY(!spans(Candles{bars[0]}, 0));
    QVERIFY(window(Candles{}, 7).empty());
    // The 52-week extremes are shown only behind the gate; the figures themselves are there.
    const auto [hi, lo] = extremes(window(bars, 366));
    QCOMPARE(hi, 105.0);
    QCOMPARE(lo, 99.0);
    QCOMPARE(extremes(Candles{}), (std::pair<MaybeNumber, MaybeNumber>{}));
}

void TestPriceFacts::exact_span_uses_first_bar() {
    // 2023-05-01 .. 2024-05-01 is 366 calendar days (leap day inside).
    const Candles bars{bar("2023-05-01", 50), bar("2023-11-01", 70), bar("2024-05-01", 75)};
    QVERIFY(spans(bars, 366));
    QVERIFY(!spans(bars, 367));
    QCOMPARE(days_of(window(bars, 366)), (QStringList{"2023-05-01", "2023-11-01", "2024-05-01"}));
    QVERIFY(near(window_return(bars, 366), 50.0));
    QCOMPARE(window_return(bars, 367), std::nullopt);
    // A window's slice fails its own gate, which is why the gate is asked of the whole series.
    QVERIFY(near(window_return(bars, 200), (75.0 / 70.0 - 1.0) * 100.0));
}

void TestPriceFacts::weekly_window_from_monday() {
    // 2024-05-06 is a Monday: the 7-day cutoff is the Monday before.
    const Candles bars{bar("2024-04-26", 90), bar("2024-04-29", 100), bar("2024-04-30", 101),
                       bar("2024-05-03", 104), bar("2024-05-06", 110)};
    QCOMPARE(days_of(window(bars, 7)).first(), QStringLiteral("2024-04-29"));
    QVERIFY(near(window_return(bars, 7), 10.0));
}

void TestPriceFacts::window_cutoff_on_weekend() {
    // Cutoff 2024-05-04 (a Saturday): the first trading day after it is the base.
    const Candles bars{bar("2024-05-01", 90), bar("2024-05-03", 95), bar("2024-05-06", 100),
                       bar("2024-05-10", 105), bar("2024-05-11", 120)};
    QCOMPARE(days_of(window(bars, 7)), (QStringList{"2024-05-06", "2024-05-10", "2024-05-11"}));
    // 120 against 100 gives 20; taking the Friday close of 95 as base would give about 26.3.
    QVERIFY(near(window_return(bars, 7), 20.0));
    // A zero or negative base makes the return missing, never a number.
    const Candles zero_base{bar("2024-05-01", 0), bar("2024-05-20", 5)};
    // The bars are exactly 19 days apart, so the gate passes and only the zero base can make the
    // return missing.
    QCOMPARE(window_return(zero_base, 19), std::nullopt);
    QCOMPARE(pct_return(zero_base), std::nullopt);
    QCOMPARE(pct_return(Candles{bar("2024-05-01", -2), bar("2024-05-02", 5)}), std::nullopt);
}

void TestPriceFacts::ytd_return_data() {
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QList<double>>("closes");
    QTest::addColumn<MaybeNumber>("expected");
    QTest::newRow("base is last bar of previous year")
        << QStringList{"2023-12-28", "2023-12-29", "2024-01-02", "2024-03-01"}
        << QList<double>{90, 100, 101, 110} << MaybeNumber(10.0);
    // Without a bar from the previous year there is no base, and the first bar of the year does
    // not stand in for it.
    QTest::newRow("series starts on January 2")
        << QStringList{"2024-01-02", "2024-02-01", "2024-03-01"} << QList<double>{100, 105, 110}
        << MaybeNumber();
    QTest::newRow("base close zero")
        << QStringList{"2023-12-29", "2024-03-01"} << QList<double>{0, 110} << MaybeNumber();
    QTest::newRow("newest bar on January 1 itself")
        << QStringList{"2023-12-29", "2024-01-01"} << QList<double>{100, 102} << MaybeNumber(2.0);
    QTest::newRow("single bar") << QStringList{"2024-03-01"} << QList<double>{110} << MaybeNumber();
    // A time after the date makes the newest label unreadable as a day here, and the return is
    // missing even though both closes are usable.
    QTest::newRow("newest day unreadable")
        << QStringList{"2023-12-29", "2024-03-01 15:30"} << QList<double>{100, 110} << MaybeNumber();
}

void TestPriceFacts::ytd_return() {
    QFETCH(QStringList, days);
    QFETCH(QList<double>, closes);
    QFETCH(MaybeNumber, expected);
    Candles bars;
    for (qsizetype i = 0; i < days.size(); ++i)
        bars.push_back(Candle{days[i], closes[i], closes[i], closes[i], closes[i], 0.0});
    const MaybeNumber got = ::ytd_return(bars);
    QCOMPARE(got.has_value(), expected.has_value());
    if (expected) QVERIFY(near(got, *expected));
}

void TestPriceFacts::annualized_return() {
    // Three years of daily bars; the slice over 3 x 366 days starts 1098 days back.
    const Candles bars = daily("2020-01-01", 1200);
    const int days = 3 * 366;
    QVERIFY(spans(bars, days));
    const Candles slice = window(bars, days);
    // Both ends are included: 1098 days make 1099 bars, from a close of 201 to 1299.
    QCOMPARE(slice.size(), static_cast<size_t>(days + 1));
    const double total = slice.back().close / slice.front().close;
    const double expected = (std::pow(total, 365.25 / days) - 1.0) * 100.0;
    QVERIFY(near(annualized(bars, days), expected));
    QCOMPARE(annualized(bars, 1200), std::nullopt);  // the series spans only 1199 days

    // A total loss has no annualised rate.
    Candles wiped = daily("2020-01-01", 800);
    wiped.back().close = 0.0;
    // The 799 days covered pass the gate, so the zero close alone causes the missing result.
    QCOMPARE(annualized(wiped, 400), std::nullopt);
}

void TestPriceFacts::volume_and_turnover() {
    const Candles zero{bar("2024-05-01", 10, 0), bar("2024-05-02", 11, 0), bar("2024-05-03", 12, 0)};
    // Bars with zero volume still count, here as an average of 0 and below as (10 + 0) / 2 = 5. An
    // empty series has no average.
    QCOMPARE(average_volume(zero), 0.0);
    QCOMPARE(average_volume(Candles{}), std::nullopt);
    QCOMPARE(average_volume(Candles{bar("2024-05-01", 1, 10), bar("2024-05-02", 1, 0)}), 5.0);
    QCOMPARE(turnover(zero[0]), std::nullopt);
    QCOMPARE(turnover(bar("2024-05-01", 12.5, 200)), 2500.0);
}

void TestPriceFacts::change_against_previous() {
    const auto [abs0, pct0] = change(Candles{bar("2024-05-01", 0), bar("2024-05-02", 4.5)});
    QCOMPARE(abs0, 4.5);
    QCOMPARE(pct0, std::nullopt);
    const auto [abs1, pct1] = change(Candles{bar("2024-05-01", 7), bar("2024-05-02", 8), bar("2024-05-03", 6)});
    QCOMPARE(abs1, -2.0);
    QVERIFY(near(pct1, -25.0));
    QCOMPARE(change(Candles{bar("2024-05-01", 7)}), (std::pair<MaybeNumber, MaybeNumber>{}));
}

void TestPriceFacts::intraday_labels() {
    const Candles bars{bar("2024-05-01 09:00", 10), bar("2024-05-01 09:05", 11),
                       bar("2024-05-03 16:00", 12)};
    // Labels with a time are not cut by date: one day back from 3 May would otherwise drop both
    // bars of 1 May.
    QCOMPARE(window(bars, 1), bars);
    QVERIFY(!spans(bars, 0));
    QCOMPARE(window_return(bars, 1), std::nullopt);
    QCOMPARE(annualized(bars, 1), std::nullopt);
    // pct_return compares the first and last close and needs no dates.
    QVERIFY(near(pct_return(bars), 20.0));
    // A bare date at the start does not make an intraday series span.
    QVERIFY(!spans(Candles{bar("2024-05-01", 1), bar("", 2)}, 0));
}

QTEST_MAIN(TestPriceFacts)
#include "test_price_facts.moc"
