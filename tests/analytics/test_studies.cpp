/*
 * Tests the technical studies and seasonal calculations against short series worked by hand,
 * against formulas repeated inside the test, and against properties such as where the first value
 * appears. Rolling studies are expected to return one optional per input, with the lead-in
 * missing, and expect_values() compares both the gaps and the numbers. The seasonal tests feed
 * labelled closes through monthly returns and yearly paths, and feed monthly returns into
 * per-month statistics.
 */
#include "analytics/studies.h"

#include <QtTest>

#include <cmath>
#include <stdexcept>

using studies::OptionalValues;
using studies::Values;

// Qt Test handles table cells through the metatype system; these declarations, which must stand at
// global scope, register the two types for addColumn and QFETCH.
Q_DECLARE_METATYPE(studies::Values)
Q_DECLARE_METATYPE(studies::OptionalValues)

namespace {

constexpr std::nullopt_t M = std::nullopt;

QString describe(const OptionalValues& values)
{
    QStringList parts;
    for (const auto& v : values)
        parts << (v ? QString::number(*v, 'g', 12) : QStringLiteral("-"));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Same length, missing in the same places, present values equal to within eps.
void expect_values(const OptionalValues& actual, const OptionalValues& expected, double eps = 1e-9)
{
    // The flag also guards the loop, so lists of unequal length are never indexed. Presence is
    // compared before the values, which means that a present actual entry has a present expected
    // one when both are dereferenced.
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i) {
        if (actual[i].has_value() != expected[i].has_value())
            same = false;
        else if (actual[i] && std::abs(*actual[i] - *expected[i]) > eps)
            same = false;
    }
    if (!same) {
        QFAIL(qPrintable(QStringLiteral("got %1, expected %2")
                             .arg(describe(actual), describe(expected))));
    }
}

void expect_path(const studies::Path& actual, const studies::Path& expected)
{
    // A size mismatch returns here, before the loop could index past the shorter path. The message
    // in the loop is the index of the failing point.
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        QVERIFY2(std::abs(actual[i].first - expected[i].first) < 1e-9, qPrintable(QString::number(i)));
        QVERIFY2(std::abs(actual[i].second - expected[i].second) < 1e-9, qPrintable(QString::number(i)));
    }
}

int first_present(const OptionalValues& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i])
            return static_cast<int>(i);
    }
    return -1;
}

Values ramp(int n, double start = 1.0, double step = 1.0)
{
    Values out;
    for (int i = 0; i < n; ++i)
        out.push_back(start + step * i);
    return out;
}

// A wavy price path, so studies see both gains and losses.
Values wave(int n)
{
    // The swing of 10 around a rising base of 100 keeps each value at 90 or more, so logarithms
    // and ratios of it are defined.
    Values out;
    for (int i = 0; i < n; ++i)
        out.push_back(100.0 + 10.0 * std::sin(i * 0.7) + 0.3 * i);
    return out;
}

} // namespace

class StudiesTest : public QObject {
    Q_OBJECT
private slots:
    void rolling_data()
    {
        // The name in this column chooses the function in rolling(); there, any name other than
        // sma or ema runs rsi.
        QTest::addColumn<QString>("study");
        QTest::addColumn<Values>("values");
        QTest::addColumn<int>("window");
        QTest::addColumn<OptionalValues>("expected");

        QTest::newRow("sma shorter than window") << "sma" << Values{1, 2} << 3 << OptionalValues{M, M};
        QTest::newRow("sma exactly window") << "sma" << Values{1, 2, 6} << 3 << OptionalValues{M, M, 3.0};
        // Window sums are 9, 15 and 15, hence 3, 5 and 5; the first two entries lack a full
        // window.
        QTest::newRow("sma rolling") << "sma" << Values{1, 2, 6, 7, 2} << 3
                                     << OptionalValues{M, M, 3.0, 5.0, 5.0};
        QTest::newRow("ema shorter than window") << "ema" << Values{1, 2} << 3 << OptionalValues{M, M};
        QTest::newRow("ema exactly window is the mean") << "ema" << Values{2, 4, 9} << 3
                                                        << OptionalValues{M, M, 5.0};
        // k = 0.5: 4, then 4 + 0.5 × (8 − 4) = 6, then 6 + 0.5 × (12 − 6) = 9.
        QTest::newRow("ema seeded then smoothed") << "ema" << Values{2, 4, 6, 8, 12} << 3
                                                  << OptionalValues{M, M, 4.0, 6.0, 9.0};
        // RSI works on changes, so a window of 3 needs four values: three give just two changes.
        QTest::newRow("rsi no more than window") << "rsi" << Values{1, 2, 3} << 3
                                                 << OptionalValues{M, M, M};
        QTest::newRow("rsi rising is 100") << "rsi" << Values{1, 2, 3, 4, 5} << 3
                                           << OptionalValues{M, M, M, 100.0, 100.0};
        // With neither gains nor losses the ratio is undefined, and the middle value 50 is
        // expected instead.
        QTest::newRow("rsi constant is 50") << "rsi" << Values{5, 5, 5, 5, 5} << 3
                                            << OptionalValues{M, M, M, 50.0, 50.0};
        QTest::newRow("rsi falling is 0") << "rsi" << Values{5, 4, 3, 2} << 2
                                          << OptionalValues{M, M, 0.0, 0.0};
        // Steps +1 −1 +1 +1: averages 0.5/0.5 (50), then Wilder: 0.75/0.25 (75),
        // then 0.875/0.125 (87.5).
        QTest::newRow("rsi Wilder smoothing") << "rsi" << Values{1, 2, 1, 2, 3} << 2
                                              << OptionalValues{M, M, 50.0, 75.0, 87.5};
    }
    void rolling()
    {
        QFETCH(QString, study);
        QFETCH(Values, values);
        QFETCH(int, window);
        QFETCH(OptionalValues, expected);
        OptionalValues actual;
        if (study == QLatin1String("sma"))
            actual = studies::sma(values, window);
        else if (study == QLatin1String("ema"))
            actual = studies::ema(values, window);
        else
            actual = studies::rsi(values, window);
        expect_values(actual, expected);
    }

    void rsi_default_window_starts_at_14()
    {
        const OptionalValues out = studies::rsi(ramp(20));
        QCOMPARE(first_present(out), 14);
        QCOMPARE(*out[14], 100.0);
    }

    void bollinger_population_deviation()
    {
        // Window 5 over 1..5: mid 3, population deviation sqrt(2).
        const studies::Bands b = studies::bollinger({1, 2, 3, 4, 5, 10}, 5, 2.0);
        // The second window is 2, 3, 4, 5, 10 with mean 4.8. Its squared deviations sum to 38.8
        // and are divided by 5, not 4, which gives a deviation of about 2.786.
        expect_values(b.mid, {M, M, M, M, 3.0, 4.8});
        expect_values(b.upper, {M, M, M, M, 3.0 + 2.0 * std::sqrt(2.0),
                                4.8 + 2.0 * std::sqrt(((2 - 4.8) * (2 - 4.8) + (3 - 4.8) * (3 - 4.8)
                                                       + (4 - 4.8) * (4 - 4.8) + (5 - 4.8) * (5 - 4.8)
                                                       + (10 - 4.8) * (10 - 4.8)) / 5.0)});
        expect_values(b.lower, {M, M, M, M, 3.0 - 2.0 * std::sqrt(2.0),
                                4.8 - (*b.upper[5] - 4.8)});
    }

    void macd_small_reference()
    {
        // fast 2 (k 2/3), slow 3 (k 1/2), signal 2 (k 2/3) over 1 3 2 5 4 6.
        const studies::Macd m = studies::macd({1, 3, 2, 5, 4, 6}, 2, 3, 2);
        // The fast average runs 2, 2, 4, 4, 16/3 from index 1 and the slow one 2, 3.5, 3.75, 4.875
        // from index 2. The line is their difference and exists only where both do.
        const double line5 = 16.0 / 3.0 - 4.875;
        expect_values(m.line, {M, M, 0.0, 0.5, 0.25, line5});
        // The signal smooths the line, not the prices. It starts at index 3 with the mean of 0 and
        // 0.5.
        const double signal5 = 0.25 + 2.0 / 3.0 * (line5 - 0.25);
        expect_values(m.signal_line, {M, M, M, 0.25, 0.25, signal5});
        expect_values(m.histogram, {M, M, M, 0.25, 0.0, line5 - signal5});
    }

    void macd_default_lengths()
    {
        // 33 closes leave eight line values, at 25 to 32, one short of the nine that seed the
        // signal.
        const studies::Macd short_run = studies::macd(wave(33));
        QCOMPARE(first_present(short_run.line), 25);
        QCOMPARE(first_present(short_run.signal_line), -1);
        QCOMPARE(first_present(short_run.histogram), -1);

        const Values values = wave(34);
        const studies::Macd m = studies::macd(values);
        QCOMPARE(first_present(m.signal_line), 33);
        const OptionalValues fast = studies::ema(values, 12);
        const OptionalValues slow = studies::ema(values, 26);
        // One more close completes the seed: the first signal value is the plain mean of line
        // entries 25 to 33.
        double seed = 0.0;
        for (int i = 25; i <= 33; ++i) {
            QVERIFY(std::abs(*m.line[i] - (*fast[i] - *slow[i])) < 1e-12);
            seed += *m.line[i];
        }
        QVERIFY(std::abs(*m.signal_line[33] - seed / 9.0) < 1e-12);
        QVERIFY(std::abs(*m.histogram[33] - (*m.line[33] - *m.signal_line[33])) < 1e-12);
    }

    void realized_vol_reference()
    {
        // Returns ln 1.1, ln 0.9, ln 1.1: each two-return window has the sample deviation
        // |ln 1.1 − ln 0.9| / sqrt 2.
        const double sd = std::abs(std::log(1.1) - std::log(0.9)) / std::sqrt(2.0);
        const double annual = sd * std::sqrt(252.0);
        // The default scales by the square root of 252; passing 1 as the last argument in the next
        // call leaves the plain deviation.
        expect_values(studies::realized_vol({100, 110, 99, 108.9}, 2), {M, M, annual, annual});
        expect_values(studies::realized_vol({100, 110, 99}, 2, 1), {M, M, sd});
        expect_values(studies::realized_vol({100, 110, 99}, 3), {M, M, M});
        // A single return has no sample deviation, since the divisor would be 0.
        expect_values(studies::realized_vol({100, 110, 99, 108.9}, 1), {M, M, M, M});
        // Equal returns have no dispersion.
        expect_values(studies::realized_vol({100, 110, 121, 133.1}, 2), {M, M, 0.0, 0.0}, 1e-7);
    }

    void realized_vol_gap_blanks_windows()
    {
        Values closes = wave(14);
        const int j = 6;
        // A zero close spoils two returns, the one into it and the one out of it.
        closes[j] = 0.0;
        const int window = 3;
        const OptionalValues out = studies::realized_vol(closes, window);
        for (int i = 0; i < 14; ++i) {
            // Window ending at i holds returns i − 2 to i; returns j and j + 1 are missing.
            const bool touches = i - window + 1 <= j + 1 && i >= j;
            // Return i needs close i - 1, so the first full window ends at index 3. Values are
            // then expected at 3 to 5 and 10 to 13, with 6 to 9 blank.
            const bool expect_present = i >= window && !touches;
            QVERIFY2(out[i].has_value() == expect_present, qPrintable(QString::number(i)));
            if (!expect_present)
                continue;
            // Recompute the window directly.
            std::vector<double> r;
            for (int k = i - window + 1; k <= i; ++k)
                r.push_back(std::log(closes[k] / closes[k - 1]));
            double mean = 0.0;
            for (double x : r)
                mean += x / window;
            double ss = 0.0;
            for (double x : r)
                ss += (x - mean) * (x - mean);
            QVERIFY(std::abs(*out[i] - std::sqrt(ss / (window - 1)) * std::sqrt(252.0)) < 1e-12);
        }
    }

    void realized_vol_long_run_matches_direct()
    {
        // The rolling sums must not drift over a long history.
        const int n = 20000;
        const int window = 30;
        Values closes;
        double price = 100.0;
        for (int i = 0; i < n; ++i) {
            // Each step multiplies by a factor between 0.981 and 1.021, so the price stays
            // positive and the returns keep varying.
            price *= 1.0 + 0.02 * std::sin(i * 1.3) + 0.001;
            closes.push_back(price);
        }
        const OptionalValues out = studies::realized_vol(closes, window);
        // The first full window, the middle and the end are enough to see drift, because rounding
        // errors carried by running sums would build up along the series.
        for (int i : {window, n / 2, n - 1}) {
            std::vector<double> r;
            for (int k = i - window + 1; k <= i; ++k)
                r.push_back(std::log(closes[k] / closes[k - 1]));
            double mean = 0.0;
            for (double x : r)
                mean += x / window;
            double ss = 0.0;
            for (double x : r)
                ss += (x - mean) * (x - mean);
            const double direct = std::sqrt(ss / (window - 1)) * std::sqrt(252.0);
            QVERIFY(std::abs(*out[i] - direct) < 1e-9 * direct);
        }
    }

    void session_key_is_the_day()
    {
        QCOMPARE(studies::session_key(QStringLiteral("2025-03-10 14:30")), QStringLiteral("2025-03-10"));
        QCOMPARE(studies::session_key(QStringLiteral("2025-03-10")), QStringLiteral("2025-03-10"));
    }

    void vwap_data()
    {
        QTest::addColumn<OptionalValues>("volumes");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("anchor");  // −1: none
        QTest::addColumn<OptionalValues>("expected");

        // Bars with typical prices 10, 20, 30, 40, 50, 60, 70.
        const QStringList two_days{"2025-03-10 09:30", "2025-03-10 10:30", "2025-03-10 11:30",
                                   "2025-03-11 09:30", "2025-03-11 10:30", "2025-03-11 11:30",
                                   "2025-03-11 12:30"};
        const QStringList daily{"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06",
                                "2025-03-07", "2025-03-10", "2025-03-11"};
        QTest::newRow("cumulative") << OptionalValues{1, 1, 2, 0, 0, 0, 0} << QStringList{} << -1
                                    << OptionalValues{10.0, 15.0, 22.5, 22.5, 22.5, 22.5, 22.5};
        QTest::newRow("no volume yet is missing, missing volume is 0")
            << OptionalValues{0, M, 1, 1, 0, 0, 0} << QStringList{} << -1
            << OptionalValues{M, M, 30.0, 35.0, 35.0, 35.0, 35.0};
        // The fourth bar opens a new day and its sums start from zero: 40, then (2 × 40 + 50) / 3,
        // and at the end 200 / 4 = 50.
        QTest::newRow("sessions restart, traded first bar")
            << OptionalValues{1, 1, 1, 2, 1, 0, 1} << two_days << -1
            << OptionalValues{10.0, 15.0, 20.0, 40.0, 130.0 / 3.0, 130.0 / 3.0, 200.0 / 4.0};
        // A new session must not show the previous day's 20 while it has no volume, so its first
        // bar is missing.
        QTest::newRow("sessions restart, untraded first bar")
            << OptionalValues{1, 1, 1, 0, 1, 0, 1} << two_days << -1
            << OptionalValues{10.0, 15.0, 20.0, M, 50.0, 50.0, 60.0};
        QTest::newRow("anchor 5 ignores earlier volume")
            << OptionalValues{5, 5, 5, 5, 5, 1, 1} << QStringList{} << 5
            << OptionalValues{M, M, M, M, M, 60.0, 65.0};
        // Sessions would restart the average at the fourth bar with 40; the anchor at index 2
        // gives (30 + 40) / 2 = 35 there.
        QTest::newRow("anchor wins over labels")
            << OptionalValues{1, 1, 1, 1, 1, 1, 1} << two_days << 2
            << OptionalValues{M, M, 30.0, 35.0, 40.0, 45.0, 50.0};
        QTest::newRow("daily labels: each bar its own session")
            << OptionalValues{3, 1, 0, 2, 1, 0, 4} << daily << -1
            << OptionalValues{10.0, 20.0, M, 40.0, 50.0, M, 70.0};
        // Labels or volumes that do not match the bars one to one make the result missing
        // throughout, still with one entry per bar.
        QTest::newRow("labels not one per bar") << OptionalValues{1, 1, 1, 1, 1, 1, 1}
                                                << QStringList{"2025-03-10"} << -1
                                                << OptionalValues(7, M);
        QTest::newRow("volumes of another length") << OptionalValues{1, 1, 1} << QStringList{} << -1
                                                   << OptionalValues(7, M);
    }
    void vwap()
    {
        QFETCH(OptionalValues, volumes);
        QFETCH(QStringList, labels);
        QFETCH(int, anchor);
        QFETCH(OptionalValues, expected);
        // high = tp + 1, low = tp − 4, close = tp + 3: (h + l + c) / 3 = tp.
        Values highs, lows, closes;
        for (int i = 0; i < 7; ++i) {
            const double tp = 10.0 * (i + 1);
            highs.push_back(tp + 1);
            lows.push_back(tp - 4);
            closes.push_back(tp + 3);
        }
        studies::VwapOptions options;
        options.labels = std::vector<QString>(labels.begin(), labels.end());
        if (anchor >= 0)
            options.anchor = anchor;
        expect_values(studies::vwap(highs, lows, closes, volumes, options), expected);
    }

    void atr_reference_and_alignment()
    {
        // Bar 0 has no previous close and so no true range, which is why the first result is at
        // index 2 and not 1.
        const Values highs{11, 12, 14, 13, 15};
        const Values lows{9, 9, 12, 10, 14};
        const Values closes{10, 11, 13, 11, 14.5};
        // True ranges from bar 1: 3, 3, 3, 4 (the last from |15 − 11|). Window 2 seeds
        // entry 2 with the mean of the first two, then (previous × 1 + range) / 2.
        expect_values(studies::atr(highs, lows, closes, 2), {M, M, 3.0, 3.0, 3.5});

        const Values h15 = wave(15);
        Values l15, c15;
        for (double h : h15) {
            l15.push_back(h - 2);
            c15.push_back(h - 1);
        }
        const OptionalValues out = studies::atr(h15, l15, c15, 14);
        // Fifteen bars have fourteen true ranges, exactly one window, so a single value appears at
        // the end.
        QCOMPARE(first_present(out), 14);
        QCOMPARE(static_cast<int>(std::count_if(out.begin(), out.end(),
                                                [](const auto& v) { return v.has_value(); })), 1);
        // A window of 0 is meaningless and one of 15 would need sixteen bars; both give all
        // missing entries and no exception.
        expect_values(studies::atr(h15, l15, c15, 0), OptionalValues(15, M));
        expect_values(studies::atr(h15, l15, c15, 15), OptionalValues(15, M));
    }

    void atr_unequal_lengths_throw()
    {
        try {
            studies::atr({1, 2, 3}, {1, 2}, {1, 2, 3});
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            // The exact wording is part of the test, so changing the message in atr means changing
            // it here.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("atr needs highs, lows and closes of equal length"));
        }
    }

    void rebase_data()
    {
        QTest::addColumn<OptionalValues>("values");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<OptionalValues>("expected");
        // The divisor is 50, the first positive entry at or after the anchor; 100 becomes 200,
        // while 0 stays 0 and the gap stays a gap.
        QTest::newRow("first positive is the divisor") << OptionalValues{M, 0.0, 50.0, 100.0} << 0
                                                       << OptionalValues{M, 0.0, 100.0, 200.0};
        QTest::newRow("entries before the anchor read relative to it")
            << OptionalValues{25.0, 50.0, 200.0} << 1 << OptionalValues{50.0, 100.0, 400.0};
        // Without a divisor even the present entries become missing.
        QTest::newRow("no positive entry") << OptionalValues{M, 0.0, -5.0} << 0
                                           << OptionalValues{M, M, M};
        QTest::newRow("anchor past the end") << OptionalValues{1.0, 2.0} << 5 << OptionalValues{M, M};
    }
    void rebase()
    {
        QFETCH(OptionalValues, values);
        QFETCH(int, anchor);
        QFETCH(OptionalValues, expected);
        expect_values(studies::rebase(values, 100.0, anchor), expected);
    }

    void align_intersect_keeps_a_order_and_b_later_value()
    {
        const studies::LabelledSeries a{{"2025-01-03", 3}, {"2025-01-01", 1}, {"2025-01-02", 2}};
        // The repeated 2025-01-01 keeps its later value 11. 2025-01-02 has no partner here and is
        // dropped from the result.
        const studies::LabelledSeries b{{"2025-01-01", 10}, {"2025-01-03", 30}, {"2025-01-01", 11}};
        const auto out = studies::align_intersect(a, b);
        QCOMPARE(out.size(), size_t(2));
        QCOMPARE(out[0].label, QStringLiteral("2025-01-03"));
        QCOMPARE(out[0].a, 3.0);
        QCOMPARE(out[0].b, 30.0);
        QCOMPARE(out[1].label, QStringLiteral("2025-01-01"));
        QCOMPARE(out[1].b, 11.0);
    }

    void monthly_returns_chain()
    {
        // Last positive close of each month counts; a missing month breaks the chain.
        const studies::LabelledSeries points{
            {"2023-12-15", 80},  {"2023-12-29", 100}, {"2024-01-10", 90},  {"2024-01-31", 110},
            {"2024-02-28", -1},  {"2024-02-27", 121}, {"2024-04-30", 130}, {"not a date", 5},
        };
        const studies::MonthlyReturns out = studies::monthly_returns(points);
        // January is 110 / 100 and February 121 / 110, both up 10 percent. December has no month
        // before it and April has no March, so neither gets an entry.
        QCOMPARE(out.size(), size_t(2));
        QVERIFY(std::abs(out.at({2024, 1}) - 0.10) < 1e-12);
        QVERIFY(std::abs(out.at({2024, 2}) - 0.10) < 1e-12);
        QVERIFY(!out.count({2024, 4}));

        // A two-month gap is not reported as a 20 percent return for March.
        const studies::LabelledSeries jan_mar{{"2024-01-31", 100}, {"2024-03-29", 120}};
        QVERIFY(studies::monthly_returns(jan_mar).empty());
    }

    void month_fraction_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<double>("expected");
        QTest::newRow("January 1") << QDate(2025, 1, 1) << 0.0;
        // Whole months passed plus the share of the current one, (day - 1) / days in month. 16
        // March is 2 + 15/31, and the result stays below 12 even on 31 December.
        QTest::newRow("March 16") << QDate(2025, 3, 16) << 2.0 + 15.0 / 31.0;
        QTest::newRow("leap February 29") << QDate(2024, 2, 29) << 1.0 + 28.0 / 29.0;
        QTest::newRow("December 31") << QDate(2025, 12, 31) << 11.0 + 30.0 / 31.0;
    }
    void month_fraction()
    {
        QFETCH(QDate, day);
        QFETCH(double, expected);
        QVERIFY(std::abs(studies::month_fraction(day) - expected) < 1e-12);
    }

    void seasonal_paths_one_year()
    {
        const studies::LabelledSeries points{
            {"2024-01-02", 50}, {"2024-01-31", 55}, {"2024-02-15", 60}, {"2024-03-01", 45}, {"2024-03-28", 40}};
        const studies::SeasonalPaths out = studies::seasonal_paths(points, 5);
        QCOMPARE(out.years.size(), size_t(1));
        QCOMPARE(out.years[0].first, 2024);
        const studies::Path& path = out.years[0].second;
        QCOMPARE(path.size(), size_t(5));
        // The path is placed by date rather than by bar count: 2 January lies 1/31 into the month.
        // Values are scaled so that the year's first close, 50, reads 100.
        QCOMPARE(path[0].first, 1.0 / 31.0);
        QCOMPARE(path[0].second, 100.0);
        QVERIFY(std::abs(path[2].second - 120.0) < 1e-9);
        // The average is sampled at month ends, using the last close of each month: March counts
        // 40, not 45, and 40 against 50 reads 80.
        expect_path(out.average, {{0.0, 100.0}, {1.0, 110.0}, {2.0, 120.0}, {3.0, 80.0}});
        if (QTest::currentTestFailed())
            return;
    }

    void seasonal_paths_selects_last_years()
    {
        const studies::LabelledSeries points{
            {"2021-01-04", 10}, {"2021-01-29", 20},
            {"2022-01-03", 100}, {"2022-01-31", 110}, {"2022-02-28", 0}, {"2022-02-25", 120},
            {"2023-01-02", 200}, {"2023-01-31", 180}};
        const studies::SeasonalPaths out = studies::seasonal_paths(points, 2);
        // 2021 falls away because the two most recent years are asked for, and the rest come
        // oldest first. Each is scaled to its own first close, so 180 against 200 reads 90.
        QCOMPARE(out.years.size(), size_t(2));
        QCOMPARE(out.years[0].first, 2022);
        QCOMPARE(out.years[1].first, 2023);
        QCOMPARE(out.years[0].second.size(), size_t(3));  // the zero close is left out
        // January: mean of 110 and 90; February: only 2022 reaches it.
        expect_path(out.average, {{0.0, 100.0}, {1.0, 100.0}, {2.0, 120.0}});
        // A mismatch inside expect_path returns only from that helper, so this check is what stops
        // the slot before the next assertion.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(studies::seasonal_paths({}, 3).years.empty());
    }

    void seasonal_stats_rows()
    {
        const std::vector<studies::MonthStats> empty = studies::seasonal_stats({});
        QCOMPARE(empty.size(), size_t(12));
        for (int m = 0; m < 12; ++m) {
            // Rows are in calendar order and exist without data; a month with no returns has
            // missing figures, not zeros.
            QCOMPARE(empty[m].month, m + 1);
            QCOMPARE(empty[m].n, 0);
            QVERIFY(!empty[m].avg_return);
            QVERIFY(!empty[m].hit_rate);
        }
        const studies::MonthlyReturns returns{
            {{2022, 3}, 0.02}, {{2023, 3}, -0.01}, {{2024, 3}, 0.05}, {{2024, 4}, 0.0}};
        const auto rows = studies::seasonal_stats(returns);
        QCOMPARE(rows[2].n, 3);
        // (0.02 - 0.01 + 0.05) / 3 = 0.02, with two of the three years above zero.
        QVERIFY(std::abs(*rows[2].avg_return - 0.02) < 1e-12);
        QVERIFY(std::abs(*rows[2].hit_rate - 2.0 / 3.0) < 1e-12);
        QCOMPARE(rows[3].n, 1);
        QCOMPARE(*rows[3].hit_rate, 0.0);  // a flat month is no hit
    }
};

QTEST_MAIN(StudiesTest)
#include "test_studies.moc"
