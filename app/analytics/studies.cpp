/*
 * Turns plain lists of closes, highs, lows and volumes into indicator columns, and labelled closes
 * into calendar statistics. The column routines start from an all-missing list as long as their
 * input and fill in only the entries they can compute, so a result can be read index by index
 * beside the bars. Several build on each other: the bands take their middle from the simple
 * average, and the MACD line subtracts two exponential averages. The calendar routines parse
 * labels into dates, drop unusable closes and group the rest in ordered maps, which is why later
 * closes overwrite earlier ones and input must be in ascending order. No state is kept between
 * calls.
 */
#include "analytics/studies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace studies {

namespace {

OptionalValues all_missing(size_t n)
{
    return OptionalValues(n, std::nullopt);
}

// Cutting to ten characters lets an intraday label parse as its date; text that is no valid date
// gives a missing result, which callers use to skip the point.
std::optional<QDate> label_date(const QString& label)
{
    const QDate day = QDate::fromString(label.left(10), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// The logarithms and ratios built on a close need it positive and finite, so NaN, infinities, zero
// and negatives are all refused here.
bool usable_close(double close)
{
    return std::isfinite(close) && close > 0.0;
}

} // namespace

// Keeps one running sum, adding the new value and dropping the one that left the window, so the
// cost does not grow with the window. For 1, 2, 3, 4 and window 3 the sum is 6 at index 2 and 6 +
// 4 − 1 = 9 at index 3, giving 2 and 3.
OptionalValues sma(const Values& values, int window)
{
    const size_t n = values.size();
    OptionalValues out = all_missing(n);
    if (window < 1 || n < static_cast<size_t>(window))
        return out;
    const size_t w = static_cast<size_t>(window);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += values[i];
        if (i >= w)
            sum -= values[i - w];
        if (i + 1 >= w)
            out[i] = sum / window;
    }
    return out;
}

// Seeds with the plain mean of the first `window` values at index window − 1, then moves a
// fraction k of the way towards each new value. With window 3, k is 0.5: 1, 2, 3, 4 seeds 2 at
// index 2 and gives 2 + 0.5 × (4 − 2) = 3 at index 3.
OptionalValues ema(const Values& values, int window)
{
    const size_t n = values.size();
    OptionalValues out = all_missing(n);
    if (window < 1 || n < static_cast<size_t>(window))
        return out;
    const size_t w = static_cast<size_t>(window);
    const double k = 2.0 / (window + 1);
    double seed = 0.0;
    for (size_t i = 0; i < w; ++i)
        seed += values[i];
    double previous = seed / window;
    out[w - 1] = previous;
    for (size_t i = w; i < n; ++i) {
        previous = previous + k * (values[i] - previous);
        out[i] = previous;
    }
    return out;
}

Bands bollinger(const Values& values, int window, double num_std)
{
    Bands bands;
    bands.mid = sma(values, window);
    const size_t n = values.size();
    bands.upper = all_missing(n);
    bands.lower = all_missing(n);
    for (size_t i = 0; i < n; ++i) {
        // A present mid proves that window is at least 1 and that i + 1 reaches it, so the
        // unsigned start index below cannot wrap and the divisor is not zero.
        if (!bands.mid[i])
            continue;
        const double mid = *bands.mid[i];
        double squares = 0.0;
        for (size_t k = i + 1 - static_cast<size_t>(window); k <= i; ++k)
            squares += (values[k] - mid) * (values[k] - mid);
        // Dividing by window, not window − 1, makes this the population deviation around the same
        // mean that `sma` gave.
        const double band = num_std * std::sqrt(squares / window);
        bands.upper[i] = mid + band;
        bands.lower[i] = mid - band;
    }
    return bands;
}

// Averages the upward and downward steps separately, first as a plain mean of `window` steps, then
// by Wilder smoothing. That many steps need window + 1 values, hence the stricter length test than
// in `sma`.
OptionalValues rsi(const Values& values, int window)
{
    const size_t n = values.size();
    OptionalValues out = all_missing(n);
    if (window < 1 || n <= static_cast<size_t>(window))
        return out;
    const size_t w = static_cast<size_t>(window);
    auto value_of = [](double gain, double loss) {
        // Without losses the ratio would divide by zero: a pure rise reads 100 and a flat stretch
        // reads 50. Otherwise an average gain of 1 and loss of 0.5 gives 100 − 100 / 3, about
        // 66.7.
        if (loss == 0.0)
            return gain > 0.0 ? 100.0 : 50.0;
        return 100.0 - 100.0 / (1.0 + gain / loss);
    };
    double gain = 0.0;
    double loss = 0.0;
    for (size_t i = 1; i <= w; ++i) {
        const double step = values[i] - values[i - 1];
        gain += std::max(step, 0.0);
        loss += std::max(-step, 0.0);
    }
    gain /= window;
    loss /= window;
    out[w] = value_of(gain, loss);
    for (size_t i = w + 1; i < n; ++i) {
        const double step = values[i] - values[i - 1];
        // The old average keeps a weight of window − 1 and the new step gets 1, so older steps
        // fade out gradually and no step has to be subtracted again.
        gain = (gain * (window - 1) + std::max(step, 0.0)) / window;
        loss = (loss * (window - 1) + std::max(-step, 0.0)) / window;
        out[i] = value_of(gain, loss);
    }
    return out;
}

// The line begins where the slower of the two averages does. With 12, 26 and 9 that is index 25,
// and the signal line and histogram follow at index 33, once nine line values exist. A signal
// below 1 still returns the line, with the other two columns missing.
Macd macd(const Values& values, int fast, int slow, int signal)
{
    const size_t n = values.size();
    Macd result{all_missing(n), all_missing(n), all_missing(n)};
    const OptionalValues fast_ema = ema(values, fast);
    const OptionalValues slow_ema = ema(values, slow);
    for (size_t i = 0; i < n; ++i) {
        if (fast_ema[i] && slow_ema[i])
            result.line[i] = *fast_ema[i] - *slow_ema[i];
    }
    if (signal < 1)
        return result;

    // The signal line is an EMA over the present line values only, seeded with the mean of
    // the first `signal` of them at the index of the last of those.
    const double k = 2.0 / (signal + 1);
    int seen = 0;
    double seed = 0.0;
    std::optional<double> previous;
    for (size_t i = 0; i < n; ++i) {
        if (!result.line[i])
            continue;
        const double line = *result.line[i];
        if (!previous) {
            seed += line;
            // Until enough line values are gathered the loop moves on without writing; the value
            // that completes the seed falls through, so signal and histogram start on the same
            // bar.
            if (++seen == signal)
                previous = seed / signal;
            else
                continue;
        } else {
            previous = *previous + k * (line - *previous);
        }
        result.signal_line[i] = previous;
        result.histogram[i] = line - *previous;
    }
    return result;
}

OptionalValues realized_vol(const Values& closes, int window, int trading_days)
{
    const size_t n = closes.size();
    OptionalValues out = all_missing(n);
    // The sample variance divides by window − 1, so a window of 1 is refused, and `window` returns
    // need one more close than that.
    if (window < 2 || n <= static_cast<size_t>(window))
        return out;
    const size_t w = static_cast<size_t>(window);

    // Entry i is the return from bar i − 1 to bar i. Index 0 therefore stays missing, and one
    // unusable close blanks both returns that touch it.
    OptionalValues returns = all_missing(n);
    for (size_t i = 1; i < n; ++i) {
        if (usable_close(closes[i]) && usable_close(closes[i - 1]))
            returns[i] = std::log(closes[i] / closes[i - 1]);
    }

    // Rolling sums of the returns shifted by one of them, which keeps the variance exact
    // for a window of equal returns and limits cancellation otherwise.
    double shift = 0.0;
    for (size_t i = 1; i < n; ++i) {
        if (returns[i]) {
            shift = *returns[i];
            break;
        }
    }
    const double annualise = std::sqrt(static_cast<double>(trading_days));
    double sum = 0.0;
    double squares = 0.0;
    size_t missing = 0;
    // Adds a return to the window with sign 1 and removes it with sign −1. Missing returns are
    // only counted, so the sums stay intact and output resumes as soon as the last gap has left
    // the window.
    auto add = [&](const std::optional<double>& r, double sign) {
        if (!r) {
            missing = sign > 0 ? missing + 1 : missing - 1;
            return;
        }
        const double d = *r - shift;
        sum += sign * d;
        squares += sign * d * d;
    };
    for (size_t i = 1; i < n; ++i) {
        add(returns[i], 1.0);
        if (i > w)
            add(returns[i - w], -1.0);
        if (i < w || missing > 0)
            continue;
        // Rounding can push the difference slightly below zero, which the floor catches before the
        // square root. For returns 0.01 and 0.03 with shift 0.01, sum is 0.02 and squares 0.0004,
        // so the variance is 0.0002; the root, about 0.0141, times √252 is about 0.22.
        const double variance = std::max(0.0, (squares - sum * sum / window) / (window - 1));
        out[i] = std::sqrt(variance) * annualise;
    }
    return out;
}

QString session_key(const QString& label)
{
    return label.left(10);
}

// Accumulates price times volume and volume from the start bar, and divides wherever some volume
// has been seen. Typical prices 10 and 12 with volumes 100 and 300 give 4600 / 400 = 11.5 on the
// second bar.
OptionalValues vwap(const Values& highs, const Values& lows, const Values& closes,
                    const OptionalValues& volumes, const VwapOptions& options)
{
    const size_t n = closes.size();
    OptionalValues out = all_missing(n);
    if (highs.size() != n || lows.size() != n || volumes.size() != n)
        return out;
    const bool anchored = options.anchor.has_value();
    const bool sessions = !anchored && !options.labels.empty();
    // Labels that are not one per bar cannot say where a session starts.
    if (sessions && options.labels.size() != n)
        return out;
    // A negative anchor counts as bar 0; one past the end leaves the loop without a pass and the
    // result all missing.
    const size_t start = anchored ? static_cast<size_t>(std::max(0, *options.anchor)) : 0;

    double price_volume = 0.0;
    double volume_sum = 0.0;
    for (size_t i = start; i < n; ++i) {
        if (sessions && i > 0
            && session_key(options.labels[i]) != session_key(options.labels[i - 1])) {
            // Both sums must restart together. Bars of the new day then stay missing until one has
            // volume, so no value is carried over from the day before.
            price_volume = 0.0;
            volume_sum = 0.0;
        }
        const double volume = volumes[i].value_or(0.0);
        if (volume > 0.0) {
            const double typical = (highs[i] + lows[i] + closes[i]) / 3.0;
            price_volume += typical * volume;
            volume_sum += volume;
        }
        if (volume_sum > 0.0)
            out[i] = price_volume / volume_sum;
    }
    return out;
}

// Wraps each volume as present and hands over to the overload above, so both share one set of
// rules.
OptionalValues vwap(const Values& highs, const Values& lows, const Values& closes,
                    const Values& volumes, const VwapOptions& options)
{
    return vwap(highs, lows, closes, OptionalValues(volumes.begin(), volumes.end()), options);
}

OptionalValues atr(const Values& highs, const Values& lows, const Values& closes, int window)
{
    const size_t n = closes.size();
    if (highs.size() != n || lows.size() != n)
        throw std::invalid_argument("atr needs highs, lows and closes of equal length");
    OptionalValues out = all_missing(n);
    if (window < 1 || n <= static_cast<size_t>(window))
        return out;
    const size_t w = static_cast<size_t>(window);
    // Measuring against the previous close counts overnight gaps: high 12, low 11 and previous
    // close 9 give max(1, 3, 2) = 3. It reads bar i − 1, so it must not be called for index 0.
    auto true_range = [&](size_t i) {
        const double previous = closes[i - 1];
        return std::max({highs[i] - lows[i], std::abs(highs[i] - previous),
                         std::abs(lows[i] - previous)});
    };
    double average = 0.0;
    for (size_t i = 1; i <= w; ++i)
        average += true_range(i);
    average /= window;
    out[w] = average;
    for (size_t i = w + 1; i < n; ++i) {
        average = (average * (window - 1) + true_range(i)) / window;
        out[i] = average;
    }
    return out;
}

// The divisor is sought from `anchor` on, but the whole list is scaled, including entries before
// it. Missing, 40, 50 with base 100 becomes missing, 100, 125.
OptionalValues rebase(const OptionalValues& values, double base, int anchor)
{
    const size_t n = values.size();
    OptionalValues out = all_missing(n);
    std::optional<double> divisor;
    for (size_t i = static_cast<size_t>(std::max(0, anchor)); i < n; ++i) {
        if (values[i] && *values[i] > 0.0) {
            divisor = *values[i];
            break;
        }
    }
    if (!divisor)
        return out;
    for (size_t i = 0; i < n; ++i) {
        if (values[i])
            out[i] = *values[i] / *divisor * base;
    }
    return out;
}

OptionalValues rebase(const Values& values, double base, int anchor)
{
    return rebase(OptionalValues(values.begin(), values.end()), base, anchor);
}

// Looks up a's labels in a hash of b, matching the full text, so a daily label does not meet an
// intraday one. A label that a holds twice yields two rows.
std::vector<AlignedPoint> align_intersect(const LabelledSeries& a, const LabelledSeries& b)
{
    std::unordered_map<QString, double> by_label;
    by_label.reserve(b.size());
    for (const auto& [label, value] : b)
        by_label.insert_or_assign(label, value);
    std::vector<AlignedPoint> out;
    for (const auto& [label, value] : a) {
        const auto it = by_label.find(label);
        if (it != by_label.end())
            out.push_back({label, value, it->second});
    }
    return out;
}

MonthlyReturns monthly_returns(const LabelledSeries& points)
{
    std::map<std::pair<int, int>, double> month_close;
    for (const auto& [label, close] : points) {
        const auto day = label_date(label);
        if (!day || !usable_close(close))
            continue;
        // Overwriting leaves the last usable close of the month in input order, which is why the
        // points must ascend.
        month_close[{day->year(), day->month()}] = close;
    }
    MonthlyReturns out;
    for (const auto& [key, close] : month_close) {
        const auto [year, month] = key;
        // January looks back to December of the year before. The exact lookup stops a gap from
        // being bridged: without a February close, neither February nor March gets a return.
        const std::pair<int, int> previous =
            month == 1 ? std::pair{year - 1, 12} : std::pair{year, month - 1};
        const auto it = month_close.find(previous);
        if (it != month_close.end())
            out[key] = close / it->second - 1.0;
    }
    return out;
}

// March 16 gives 2 + 15 / 31, about 2.48. The day part stays below 1, so December 31 still falls
// short of 12. The date must be valid; `seasonal_paths` passes only parsed ones.
double month_fraction(const QDate& day)
{
    return day.month() - 1 + static_cast<double>(day.day() - 1) / day.daysInMonth();
}

SeasonalPaths seasonal_paths(const LabelledSeries& points, int years_back)
{
    std::map<int, std::vector<std::pair<QDate, double>>> by_year;
    for (const auto& [label, close] : points) {
        const auto day = label_date(label);
        if (!day || !usable_close(close))
            continue;
        by_year[day->year()].push_back({*day, close});
    }

    SeasonalPaths result;
    // The average opens at 100 on January 1, and this single point is all that comes back when no
    // year can be used.
    result.average.push_back({0.0, 100.0});
    if (years_back < 1 || by_year.empty())
        return result;
    // The map ascends by year, so skipping from the front keeps the newest ones. Only years with a
    // usable close are counted, so a year without data does not use up a place.
    auto first = by_year.begin();
    if (by_year.size() > static_cast<size_t>(years_back))
        std::advance(first, by_year.size() - static_cast<size_t>(years_back));

    // month_end[m - 1] collects, per selected year that reaches month m, the last level
    // of that month.
    std::vector<std::vector<double>> month_end(12);
    for (auto it = first; it != by_year.end(); ++it) {
        const auto& [year, closes] = *it;
        // A year is in the map only once a usable close was added, so front() exists and the
        // division below is by a positive number.
        const double base = closes.front().second;
        Path path;
        path.reserve(closes.size());
        std::vector<std::optional<double>> last_level(12);
        for (const auto& [day, close] : closes) {
            const double level = close / base * 100.0;
            path.push_back({month_fraction(day), level});
            last_level[static_cast<size_t>(day.month() - 1)] = level;
        }
        for (size_t m = 0; m < 12; ++m) {
            if (last_level[m])
                month_end[m].push_back(*last_level[m]);
        }
        result.years.push_back({year, std::move(path)});
    }
    for (size_t m = 0; m < 12; ++m) {
        if (month_end[m].empty())
            continue;
        double sum = 0.0;
        for (double level : month_end[m])
            sum += level;
        // The end of month m + 1 sits at that whole number on the axis, January at 1.0. Levels 104
        // and 98 there average to 101; a month no selected year reached adds no point.
        result.average.push_back(
            {static_cast<double>(m + 1), sum / static_cast<double>(month_end[m].size())});
    }
    return result;
}

// Groups the returns by calendar month across years. Returns of 0.02, −0.01 and 0.05 give an
// average of 0.02 and a hit rate of 2/3; a return of exactly 0 counts in n but is no hit. A month
// without returns keeps its number, with both figures missing.
std::vector<MonthStats> seasonal_stats(const MonthlyReturns& returns)
{
    std::vector<MonthStats> rows(12);
    std::vector<double> sums(12, 0.0);
    std::vector<int> hits(12, 0);
    for (const auto& [key, value] : returns) {
        const int month = key.second;
        if (month < 1 || month > 12)
            continue;
        const size_t m = static_cast<size_t>(month - 1);
        ++rows[m].n;
        sums[m] += value;
        if (value > 0.0)
            ++hits[m];
    }
    for (size_t m = 0; m < 12; ++m) {
        rows[m].month = static_cast<int>(m + 1);
        if (rows[m].n == 0)
            continue;
        rows[m].avg_return = sums[m] / rows[m].n;
        rows[m].hit_rate = static_cast<double>(hits[m]) / rows[m].n;
    }
    return rows;
}

} // namespace studies
