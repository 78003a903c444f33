#include "server/market_data.h"

#include "server/security_master.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;

std::uint64_t splitmix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in (0, 1), never 0 so that log() stays finite.
double unit(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

// A small counter-based generator: the n-th draw of a (security, day) stream.
struct Draws {
    std::uint64_t state;
    Draws(std::uint64_t seed, std::int64_t day)
        : state(splitmix64(seed ^ splitmix64(static_cast<std::uint64_t>(day) * 0xD1B54A32D192ED03ull)))
    {
    }
    double uniform()
    {
        state = splitmix64(state);
        return unit(state);
    }
    // Standard normal, clamped to +-cap so that one draw never moves a price absurdly.
    // Box-Muller yields two per pair of uniforms; the second is kept for the next call.
    double normal(double cap = 4.0)
    {
        double z;
        if (has_spare) {
            z = spare;
            has_spare = false;
        } else {
            const double r = std::sqrt(-2.0 * std::log(uniform()));
            const double a = 2.0 * PI * uniform();
            z = r * std::cos(a);
            spare = r * std::sin(a);
            has_spare = true;
        }
        return std::clamp(z, -cap, cap);
    }
    double spare = 0;
    bool has_spare = false;
};

struct Params {
    std::uint64_t seed;
    double mu;          // log of the long-run level
    double sigma;       // daily volatility of the close
    double theta;       // pull back to the level per day
    double band;        // log distance from the level the close never leaves
    double log_volume;  // log of the median daily volume
};

Params params_for(const Security& s)
{
    Params p{};
    p.seed = splitmix64(0x7A5E11D0ull ^ static_cast<std::uint64_t>(s.id));
    Draws d(p.seed, -1);
    p.mu = std::log(s.level);
    switch (s.asset_class) {
    case AssetClass::Stock:
        p.sigma = 0.012 + 0.013 * d.uniform();  // 1.2 % to 2.5 %
        p.band = std::log(2.0);
        p.log_volume = std::log(2e5) + (std::log(2e7) - std::log(2e5)) * d.uniform();
        break;
    case AssetClass::Index:
        p.sigma = 0.010 + 0.003 * d.uniform();
        p.band = std::log(1.35);
        p.log_volume = std::log(5e8) + std::log(4.0) * d.uniform();
        break;
    case AssetClass::Commodity:
        p.sigma = 0.011 + 0.011 * d.uniform();
        p.band = std::log(1.35);
        p.log_volume = std::log(5e4) + std::log(20.0) * d.uniform();
        break;
    }
    // Stationary spread of about a third of the band: a slow drift that rarely touches it.
    const double spread = p.band / 3.0;
    p.theta = p.sigma * p.sigma / (2.0 * spread * spread);
    return p;
}

// Weekday index since the epoch (the epoch is a Monday): Monday of week w is 5w.
std::int64_t session_index(QDate d, QDate epoch)
{
    const std::int64_t days = epoch.daysTo(d);
    const std::int64_t week = days / 7;
    const int dow = d.dayOfWeek();  // 1 = Monday
    return week * 5 + std::min(dow, 6) - 1;
}

QDate session_date(std::int64_t index, QDate epoch)
{
    return epoch.addDays(index / 5 * 7 + index % 5);
}

// The first weekday on or after d, and the last weekday on or before d.
QDate weekday_on_or_after(QDate d)
{
    while (d.dayOfWeek() > 5) d = d.addDays(1);
    return d;
}
QDate weekday_on_or_before(QDate d)
{
    while (d.dayOfWeek() > 5) d = d.addDays(-1);
    return d;
}

// Steps the walk from the epoch and emits bars for sessions first..last (indices).
template <typename Sink>
void walk(const Params& p, std::int64_t first, std::int64_t last, QDate epoch, Sink&& sink)
{
    double x = p.mu;  // the first session starts at the level
    double prev_close = std::exp(x);
    for (std::int64_t i = 0; i <= last; ++i) {
        Draws d(p.seed, i);
        double dev = x - p.mu;
        dev += -p.theta * dev + p.sigma * d.normal();
        // Reflect at the band so the price stays within level / e^band .. level * e^band.
        if (dev > p.band) dev = 2 * p.band - dev;
        if (dev < -p.band) dev = -2 * p.band - dev;
        dev = std::clamp(dev, -p.band, p.band);
        x = p.mu + dev;
        const double close = std::exp(x);
        if (i >= first) {
            DailyBar b;
            b.date = session_date(i, epoch);
            b.open = prev_close * std::exp(0.3 * p.sigma * d.normal(3.0));
            b.close = close;
            b.high = std::max(b.open, b.close) * std::exp(0.5 * p.sigma * std::abs(d.normal(3.0)));
            b.low = std::min(b.open, b.close) * std::exp(-0.5 * p.sigma * std::abs(d.normal(3.0)));
            b.volume = static_cast<qint64>(std::llround(std::exp(p.log_volume + 0.4 * d.normal(3.0))));
            sink(b);
        }
        prev_close = close;
    }
}

}  // namespace

namespace market_data {

QDate epoch() { return QDate(2000, 1, 3); }

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today)
{
    std::vector<DailyBar> out;
    const Security* s = find_security(security_id);
    if (!s || !from.isValid() || !to.isValid() || !today.isValid()) return out;
    const QDate e = epoch();
    from = weekday_on_or_after(std::max(from, e));
    to = weekday_on_or_before(std::min(to, today));
    if (to < e || from > to) return out;
    const std::int64_t first = session_index(from, e);
    const std::int64_t last = session_index(to, e);
    out.reserve(static_cast<std::size_t>(last - first + 1));
    walk(params_for(*s), first, last, e, [&](const DailyBar& b) { out.push_back(b); });
    return out;
}

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to)
{
    return daily_bars(security_id, from, to, QDateTime::currentDateTimeUtc().date());
}

std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || !now.isValid()) return std::nullopt;
    const QDateTime utc = now.toUTC();
    const QDate session = weekday_on_or_before(utc.date());
    const std::vector<DailyBar> bars = daily_bars(security_id, session.addDays(-7), session, session);
    if (bars.size() < 2) return std::nullopt;
    const DailyBar& bar = bars.back();
    const DailyBar& before = bars[bars.size() - 2];

    // How far through the session `now` is: 0 at 08:00 UTC, 1 from 16:30 on (and at weekends).
    double f = 1.0;
    if (session == utc.date()) {
        const int secs = utc.time().msecsSinceStartOfDay() / 1000;
        f = std::clamp((secs - 8 * 3600) / (8.5 * 3600.0), 0.0, 1.0);
    }
    Quote q;
    q.security_id = security_id;
    q.date = bar.date;
    q.open = bar.open;
    q.prev_close = before.close;
    q.price = bar.open * std::pow(bar.close / bar.open, f);
    // The session's range so far: it widens towards the full bar as the day goes on.
    const double hi_now = std::max(bar.open, q.price);
    const double lo_now = std::min(bar.open, q.price);
    q.high = std::clamp(hi_now + (bar.high - std::max(bar.open, bar.close)) * f, hi_now, bar.high);
    q.low = std::clamp(lo_now - (std::min(bar.open, bar.close) - bar.low) * f, bar.low, lo_now);
    q.volume = static_cast<qint64>(std::llround(static_cast<double>(bar.volume) * f));
    q.change = q.price - q.prev_close;
    q.change_pct = q.prev_close != 0 ? q.change / q.prev_close * 100.0 : 0.0;
    q.as_of = utc;
    return q;
}

}  // namespace market_data
