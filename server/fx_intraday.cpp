/*
 * Builds minute-by-minute currency prices by joining the daily fixings of fx_rates with a random
 * walk bent to meet both ends. usd_path does this for one currency against the dollar, pair_path
 * divides two such paths, and bars cuts the quotient into open, high, low and close. Time counts
 * in whole UTC minutes throughout, and is_open decides both where the walk moves and which bars
 * exist. Failure travels as an empty vector from usd_path up to bars.
 */
#include "server/fx_intraday.h"

#include "server/fx_rates.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fx_intraday {
namespace {

constexpr Minute DAY = 1440;

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t seed_of(const QString& currency)
{
    // Chaining the hash over the characters makes their order count, so codes with the same
    // letters get different seeds.
    std::uint64_t seed = 0x1A7DA7ull;
    for (const QChar c : currency) seed = mix(seed ^ c.unicode());
    return seed;
}

// A draw of mean 0 and variance 1 per (seed, minute): four uniforms summed, cheap and bounded.
double draw(std::uint64_t seed, Minute m)
{
    // One hash supplies four 16-bit slices. Their sum has mean 2 and variance 1/3, hence the shift
    // by 2 and the factor of root 3; a draw cannot leave about +-3.46.
    const std::uint64_t h = mix(seed ^ mix(static_cast<std::uint64_t>(m) * 0xD1B54A32D192ED03ull));
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<double>((h >> (16 * i)) & 0xFFFF) / 65535.0;
    return (sum - 2.0) * 1.7320508075688772;
}

struct Fix {
    Minute at;
    double log_usd;
};

// The fixings around [first, last], each at its publication minute, ascending.
std::vector<Fix> fixes_around(const QString& currency, Minute first, Minute last)
{
    static const QTimeZone frankfurt("Europe/Berlin");
    // Ten days on either side reach past weekends and the Easter and Christmas closures, so the
    // span has a fixing before and after it once the stored series has begun.
    const QDate from = instant_of(first).date().addDays(-10);
    const QDate to = instant_of(last).date().addDays(10);
    std::vector<Fix> out;
    for (const fx_rates::Fixing& f : fx_rates::fixings(currency, from, to))
        out.push_back({minute_of(QDateTime(f.date, QTime(16, 0), frankfurt)), std::log(f.usd)});
    return out;
}

// Daily volatility of the log rate spread over the minutes of a trading day.
double minute_sigma(const std::vector<Fix>& fixes)
{
    // Estimated from the fixings themselves, so every currency keeps its own temper.
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 1; i < fixes.size(); ++i, ++n) {
        const double d = fixes[i].log_usd - fixes[i - 1].log_usd;
        sum += d * d;
    }
    // Variance adds up over time, so it is divided by 1440 before the root: a typical daily move
    // of 0.005 becomes about 0.00013 a minute.
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n) / static_cast<double>(DAY));
}

}  // namespace

Minute minute_of(const QDateTime& t)
{
    const qint64 s = t.toSecsSinceEpoch();
    // Rounds down before 1970 too: -1 second belongs to minute -1, where plain division would give
    // 0.
    return s >= 0 ? s / 60 : -((-s + 59) / 60);
}

QDateTime instant_of(Minute m) { return QDateTime::fromSecsSinceEpoch(m * 60, QTimeZone::utc()); }

bool is_open(Minute m)
{
    const Minute day = m >= 0 ? m / DAY : -((-m + DAY - 1) / DAY);
    const Minute of_day = m - day * DAY;
    // The second remainder keeps days before 1970 in range. Day 0 gives 3 + 1 = 4, Thursday in
    // Qt's count from Monday.
    const int weekday = static_cast<int>(((day + 3) % 7 + 7) % 7) + 1;  // 1970-01-01 was a Thursday
    if (weekday == 6) return false;
    if (weekday == 5) return of_day < 22 * 60;
    if (weekday == 7) return of_day >= 22 * 60;
    return true;
}

std::vector<double> usd_path(const QString& currency, Minute first, Minute last)
{
    if (last < first || !fx_rates::is_currency(currency)) return {};
    const std::vector<Fix> fixes = fixes_around(currency, first, last);
    if (fixes.size() < 2) return {};
    const double sigma = minute_sigma(fixes);
    const std::uint64_t seed = seed_of(currency);
    // Minutes before the first stored fixing lie in no segment and keep this level.
    std::vector<double> out(static_cast<std::size_t>(last - first + 1), std::exp(fixes.front().log_usd));
    std::vector<double> walk;
    std::vector<int> steps;
    for (std::size_t i = 0; i + 1 < fixes.size(); ++i) {
        const Fix& a = fixes[i];
        const Fix& b = fixes[i + 1];
        if (b.at < first || a.at > last) continue;
        // The walk over the open minutes of the segment, then bent to end on the next fixing.
        const auto span = static_cast<std::size_t>(b.at - a.at);
        walk.assign(span + 1, 0.0);
        steps.assign(span + 1, 0);
        // The sum starts at the fixing even when `first` is later, because a minute's value rests
        // on the open minutes before it.
        for (std::size_t k = 0; k < span; ++k) {
            const Minute m = a.at + static_cast<Minute>(k);
            const bool open = is_open(m);
            walk[k + 1] = walk[k] + (open ? sigma * draw(seed, m) : 0.0);
            steps[k + 1] = steps[k] + (open ? 1 : 0);
        }
        const double total = std::max(1, steps[span]);
        for (std::size_t k = 0; k <= span; ++k) {
            const Minute m = a.at + static_cast<Minute>(k);
            if (m < first || m > last) continue;
            // Progress counts open minutes, so price and walk freeze while the market is shut.
            // From Friday 15:00 to Monday 15:00 UTC, 1440 of 4320 minutes are open, and the whole
            // weekend sits at 420/1440. At both ends the walk terms cancel, so adjoining segments
            // agree on their shared fixing.
            const double s = steps[k] / total;
            out[static_cast<std::size_t>(m - first)] =
                std::exp(a.log_usd + (b.log_usd - a.log_usd) * s + walk[k] - s * walk[span]);
        }
    }
    return out;
}

std::vector<double> pair_path(const QString& base, const QString& quote, Minute first, Minute last)
{
    const std::vector<double> b = usd_path(base, first, last);
    const std::vector<double> q = usd_path(quote, first, last);
    if (b.empty() || q.size() != b.size()) return {};
    std::vector<double> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) out[i] = q[i] > 0 ? b[i] / q[i] : 0.0;
    return out;
}

std::vector<Bar> bars(const QString& base, const QString& quote, int interval_minutes, Minute from, Minute to)
{
    if (interval_minutes <= 0 || to <= from) return {};
    const Minute k = interval_minutes;
    // Rounds up to a multiple of the interval, also for negative minutes: with 60, 125 becomes 180
    // and -5 becomes 0.
    const Minute first = from % k == 0 ? from : from + (k - ((from % k) + k) % k);
    if (first + k > to) return {};
    const std::vector<double> path = pair_path(base, quote, first, to);
    if (path.empty()) return {};
    std::vector<Bar> out;
    for (Minute start = first; start + k <= to; start += k) {
        // The first minute alone decides whether a bar exists.
        if (!is_open(start)) continue;
        const auto at = static_cast<std::size_t>(start - first);
        Bar bar{start, path[at], path[at], path[at], path[at + static_cast<std::size_t>(k)]};
        // Both end instants count, so a bar of k minutes reads k + 1 prices and its close is the
        // next bar's open. The loop condition keeps the last index inside the path.
        for (std::size_t j = at; j <= at + static_cast<std::size_t>(k); ++j) {
            bar.high = std::max(bar.high, path[j]);
            bar.low = std::min(bar.low, path[j]);
        }
        out.push_back(bar);
    }
    return out;
}

}  // namespace fx_intraday
