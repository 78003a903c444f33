#include "server/market_data.h"

#include "server/cross_listings.h"
#include "server/exchange_calendar.h"
#include "server/fx_rates.h"
#include "server/security_master.h"
#include "server/server_clock.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr qint64 MINUTE_MS = 60 * 1000;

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

QDate first_session_of(const Security& s)
{
    const QDate e = market_data::epoch();
    QDate start = s.listed.isValid() ? std::max(s.listed, e) : e;
    // A leg trades from the day both it and its primary do.
    if (cross_listings::leg_of(s.id))
        if (const Security* primary = find_security(cross_listings::primary_of(s.id)))
            if (primary->listed.isValid()) start = std::max(start, primary->listed);
    return exchange_calendar::trading_day_on_or_after(s.calendar, start);
}

// Steps the walk over the exchange's trading days from the security's first session and
// emits the bars dated from..to.
template <typename Sink>
void own_walk(const Security& s, QDate from, QDate to, Sink&& sink)
{
    const QDate start = first_session_of(s);
    if (!start.isValid() || to < start) return;
    const Params p = params_for(s);
    const std::vector<QDate> days = exchange_calendar::trading_days(s.calendar, start, to);
    std::set<QDate> half_days;
    for (const auto& e : exchange_calendar::early_closes(s.calendar, std::max(from, start), to)) half_days.insert(e.date);
    // A listing inside the window trades heavily in its first sessions.
    const bool new_listing = s.listed.isValid() && s.listed >= market_data::epoch();

    double x = p.mu;  // the first session starts at the level
    double prev_close = std::exp(x);
    for (std::size_t k = 0; k < days.size(); ++k) {
        const QDate day = days[k];
        Draws d(p.seed, day.toJulianDay());
        double dev = x - p.mu;
        const double shock = d.normal();
        dev += -p.theta * dev + p.sigma * shock;
        // Reflect at the band so the price stays within level / e^band .. level * e^band.
        if (dev > p.band) dev = 2 * p.band - dev;
        if (dev < -p.band) dev = -2 * p.band - dev;
        dev = std::clamp(dev, -p.band, p.band);
        x = p.mu + dev;
        const double close = std::exp(x);
        if (day >= from) {
            DailyBar b;
            b.date = day;
            b.open = prev_close * std::exp(0.3 * p.sigma * d.normal(3.0));
            b.close = close;
            b.high = std::max(b.open, b.close) * std::exp(0.5 * p.sigma * std::abs(d.normal(3.0)));
            b.low = std::min(b.open, b.close) * std::exp(-0.5 * p.sigma * std::abs(d.normal(3.0)));
            // Busier on big moves, quieter on half days, heavy after a listing.
            double log_v = p.log_volume + 0.4 * d.normal(3.0) + 0.3 * (std::abs(shock) - 0.8);
            if (half_days.count(day)) log_v += std::log(0.5);
            if (new_listing) log_v += std::log(1.0 + 4.0 * std::exp(-double(k) / 3.0));
            b.volume = std::max<qint64>(1, static_cast<qint64>(std::llround(std::exp(log_v))));
            sink(b);
        }
        prev_close = close;
    }
}

// A leg of a family of listings follows its primary: each session's close is the primary's
// close of that date (its last one before, when the primary's exchange is shut) in the leg's
// currency at the reference rate of the day, times the shares the leg stands for, times a
// premium that wanders around the leg's structural level. Its range and volume are its own.
template <typename Sink>
void leg_walk(const Security& s, const cross_listings::Leg& link, QDate from, QDate to, Sink&& sink)
{
    const Security* primary = find_security(cross_listings::primary_of(s.id));
    if (!primary) return;
    const QDate start = std::max(first_session_of(s), first_session_of(*primary));
    if (!start.isValid() || to < start) return;
    std::vector<DailyBar> base;
    own_walk(*primary, start, to, [&](const DailyBar& b) { base.push_back(b); });
    if (base.empty()) return;
    const Params p = params_for(s);
    const std::vector<QDate> days = exchange_calendar::trading_days(s.calendar, start, to);
    std::set<QDate> half_days;
    for (const auto& e : exchange_calendar::early_closes(s.calendar, std::max(from, start), to)) half_days.insert(e.date);
    const std::vector<fx_rates::Fixing> ours = fx_rates::fixings(s.currency, start.addDays(-10), to);
    const std::vector<fx_rates::Fixing> theirs = fx_rates::fixings(primary->currency, start.addDays(-10), to);
    // Units of the leg's currency per unit of the primary's on the newest fixing by `day`.
    std::size_t fo = 0, ft = 0;
    auto cross = [&](QDate day) -> std::optional<double> {
        if (s.currency == primary->currency) return 1.0;
        while (fo + 1 < ours.size() && ours[fo + 1].date <= day) ++fo;
        while (ft + 1 < theirs.size() && theirs[ft + 1].date <= day) ++ft;
        if (ours.empty() || theirs.empty() || ours[fo].date > day || theirs[ft].date > day || !(ours[fo].usd > 0))
            return std::nullopt;
        return theirs[ft].usd / ours[fo].usd;
    };
    constexpr double PREMIUM_SIGMA = 0.0035;  // daily wander of the premium
    constexpr double PREMIUM_PULL = 0.15;     // per day back to the structural level

    std::size_t b = 0;
    double premium = link.premium;
    std::optional<double> prev_close;
    for (std::size_t k = 0; k < days.size(); ++k) {
        const QDate day = days[k];
        while (b + 1 < base.size() && base[b + 1].date <= day) ++b;
        if (base[b].date > day) continue;  // before the primary's first close
        const std::optional<double> rate = cross(day);
        if (!rate) continue;
        Draws d(p.seed ^ 0x4C454721ull, day.toJulianDay());
        const double shock = d.normal();
        premium += -PREMIUM_PULL * (premium - link.premium) + PREMIUM_SIGMA * shock;
        const double close = base[b].close * *rate * link.shares * std::exp(premium);
        const double previous = prev_close.value_or(close);
        prev_close = close;
        if (day < from) continue;
        DailyBar bar;
        bar.date = day;
        bar.open = previous * std::exp(0.3 * p.sigma * d.normal(3.0));
        bar.close = close;
        bar.high = std::max(bar.open, bar.close) * std::exp(0.5 * p.sigma * std::abs(d.normal(3.0)));
        bar.low = std::min(bar.open, bar.close) * std::exp(-0.5 * p.sigma * std::abs(d.normal(3.0)));
        double log_v = p.log_volume + 0.4 * d.normal(3.0) + 0.3 * (std::abs(shock) - 0.8);
        if (half_days.count(day)) log_v += std::log(0.5);
        bar.volume = std::max<qint64>(1, static_cast<qint64>(std::llround(std::exp(log_v))));
        sink(bar);
    }
}

template <typename Sink>
void walk(const Security& s, QDate from, QDate to, Sink&& sink)
{
    if (const cross_listings::Leg* link = cross_listings::leg_of(s.id))
        leg_walk(s, *link, from, to, std::forward<Sink>(sink));
    else
        own_walk(s, from, to, std::forward<Sink>(sink));
}

// ---------------------------------------------------------------------------------------------
// Intraday paths: one bar per trading minute of a session.

struct MinuteBar {
    qint64 ms;    // start, UTC milliseconds
    int segment;  // 0 before a midday break, 1 after it
    double open, high, low, close;
    qint64 volume;
};

// How trading spreads over a session on an exchange.
struct Shape {
    bool lunch_lull;    // activity sags around local midday
    bool us_open_bump;  // activity picks up when New York opens
    bool auction;       // a closing auction prints a block in the last minute
};

Shape shape_of(const QString& calendar)
{
    if (calendar == QLatin1String("US")) return {true, false, true};
    if (calendar == QLatin1String("TSE")) return {false, false, true};  // a real break instead
    if (calendar == QLatin1String("COMM")) return {false, true, false};
    return {true, true, true};  // the European exchanges
}

// Integers proportional to `weights` that add up to `total` (largest remainders).
std::vector<qint64> apportion(qint64 total, const std::vector<double>& weights)
{
    std::vector<qint64> out(weights.size(), 0);
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    if (weights.empty() || !(sum > 0)) return out;
    std::vector<std::pair<double, std::size_t>> rest;
    rest.reserve(weights.size());
    qint64 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double share = double(total) * weights[i] / sum;
        out[i] = static_cast<qint64>(std::floor(share));
        given += out[i];
        rest.emplace_back(share - double(out[i]), i);
    }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (std::size_t i = 0; given < total && i < rest.size(); ++i, ++given) ++out[rest[i].second];
    return out;
}

std::vector<MinuteBar> minute_bars(const Security& s, const DailyBar& day)
{
    std::vector<MinuteBar> out;
    const auto session = exchange_calendar::session(s.calendar, day.date);
    if (!session) return out;

    struct Segment {
        qint64 start_ms;
        int minutes;
        int local_minute;  // minute of the local day at its start
    };
    std::vector<Segment> segments;
    auto add_segment = [&](const QDateTime& a, const QDateTime& b) {
        const int n = int(a.secsTo(b) / 60);
        if (n > 0) segments.push_back({a.toMSecsSinceEpoch(), n, a.time().msecsSinceStartOfDay() / 60000});
    };
    if (session->has_break()) {
        add_segment(session->open, session->break_start);
        add_segment(session->break_end, session->close);
    } else {
        add_segment(session->open, session->close);
    }
    int n = 0;
    for (const Segment& g : segments) n += g.minutes;
    if (n == 0) return out;

    const Shape shape = shape_of(s.calendar);
    Draws d(splitmix64(params_for(s).seed ^ 0x1A7EDA7Aull), day.date.toJulianDay());
    // The day's own profile: a heavier or lighter open, a close that may outweigh it, a lull
    // that shifts, and now and then a burst.
    const double open_weight = 1.5 + 2.5 * d.uniform();
    const double open_decay = 12.0 + 30.0 * d.uniform();
    const double close_weight = 0.6 + 2.4 * d.uniform();
    const double close_decay = 8.0 + 25.0 * d.uniform();
    const double reopen_weight = 0.6 + 1.2 * d.uniform();
    const double lull_depth = 0.2 + 0.35 * d.uniform();
    const double lull_centre = 12 * 60 + 30 + 60.0 * (d.uniform() - 0.5);
    const double us_weight = 0.5 + 1.2 * d.uniform();
    const double auction_share = shape.auction ? 0.03 + 0.09 * d.uniform() : 0.0;
    qint64 us_open_ms = 0;
    bool us_open_known = false;
    if (shape.us_open_bump) {
        if (const auto us = exchange_calendar::session(QStringLiteral("US"), day.date)) {
            us_open_ms = us->open.toMSecsSinceEpoch();
            us_open_known = true;
        }
    }

    out.reserve(std::size_t(n));
    std::vector<double> weights;
    weights.reserve(std::size_t(n));
    int k = 0;
    for (std::size_t g = 0; g < segments.size(); ++g) {
        for (int j = 0; j < segments[g].minutes; ++j, ++k) {
            const double since_open = k;
            const double to_close = n - k - 1;
            double w = 0.6 + open_weight * std::exp(-since_open / open_decay) +
                       close_weight * std::exp(-to_close / close_decay);
            if (g > 0) w += reopen_weight * std::exp(-j / 15.0);
            if (shape.lunch_lull) {
                const double m = segments[g].local_minute + j;
                const double z = (m - lull_centre) / 55.0;
                w *= 1.0 - lull_depth * std::exp(-z * z);
            }
            const qint64 ms = segments[g].start_ms + qint64(j) * MINUTE_MS;
            if (us_open_known && ms >= us_open_ms) w += us_weight * std::exp(-double(ms - us_open_ms) / MINUTE_MS / 45.0);
            w *= std::exp(0.35 * d.normal(3.0));
            if (d.uniform() < 0.004) w *= 5.0 + 20.0 * d.uniform();  // a block or a news burst
            weights.push_back(w);
            out.push_back({ms, int(g), 0, 0, 0, 0, 0});
        }
    }
    const double continuous = std::accumulate(weights.begin(), weights.end(), 0.0);
    if (auction_share > 0) weights.back() += continuous * auction_share / (1.0 - auction_share);
    const double mean_w = continuous / n;

    // Price: a bridge from the open to the close whose steps follow the activity, its
    // excursions scaled into the day's range.
    std::vector<double> path(std::size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        const double activity = std::sqrt(std::min(weights[std::size_t(i)], 6.0 * mean_w) / mean_w);
        path[std::size_t(i) + 1] = path[std::size_t(i)] + d.normal() * activity;
    }
    const double end = path.back();
    double lo = 0, hi = 0;
    for (int i = 0; i <= n; ++i) {
        path[std::size_t(i)] -= end * double(i) / n;
        lo = std::min(lo, path[std::size_t(i)]);
        hi = std::max(hi, path[std::size_t(i)]);
    }
    const double room_up = std::max(day.high - std::max(day.open, day.close), 0.0);
    const double room_down = std::max(std::min(day.open, day.close) - day.low, 0.0);
    auto price_at = [&](int i) {
        const double base = day.open + (day.close - day.open) * double(i) / n;
        const double p = path[std::size_t(i)];
        const double dev = p >= 0 ? (hi > 0 ? p / hi * room_up : 0.0) : (lo < 0 ? p / -lo * room_down : 0.0);
        return std::clamp(base + dev, day.low, day.high);
    };
    const double tick = (day.high - day.low) / std::sqrt(double(n));
    std::size_t top = 0, bottom = 0;
    for (int i = 0; i < n; ++i) {
        MinuteBar& b = out[std::size_t(i)];
        b.open = i == 0 ? day.open : price_at(i);
        b.close = i == n - 1 ? day.close : price_at(i + 1);
        const double wick = 0.3 * tick * std::sqrt(std::min(weights[std::size_t(i)], 6.0 * mean_w) / mean_w);
        b.high = std::min(day.high, std::max(b.open, b.close) + wick * std::abs(d.normal(3.0)));
        b.low = std::max(day.low, std::min(b.open, b.close) - wick * std::abs(d.normal(3.0)));
        if (b.high > out[top].high) top = std::size_t(i);
        if (b.low < out[bottom].low) bottom = std::size_t(i);
    }
    // The day's extremes print in the minutes nearest to them.
    out[top].high = day.high;
    out[bottom].low = day.low;
    const std::vector<qint64> volumes = apportion(day.volume, weights);
    for (std::size_t i = 0; i < out.size(); ++i) out[i].volume = volumes[i];
    return out;
}

// A running session's bar as far as its minutes have printed by `now_ms`: the day's open,
// then the minutes that have ended.
DailyBar printed_so_far(const Security& s, const DailyBar& day, qint64 now_ms)
{
    DailyBar out = day;
    out.close = out.high = out.low = day.open;
    out.volume = 0;
    for (const MinuteBar& m : minute_bars(s, day)) {
        if (m.ms + MINUTE_MS > now_ms) break;
        out.close = m.close;
        out.high = std::max(out.high, m.high);
        out.low = std::min(out.low, m.low);
        out.volume += m.volume;
    }
    return out;
}

}  // namespace

namespace market_data {

QDate epoch() { return QDate(2000, 1, 3); }

QDate first_session(qint64 security_id)
{
    const Security* s = find_security(security_id);
    return s ? first_session_of(*s) : QDate();
}

QDate last_opened_session(qint64 security_id, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || !now.isValid()) return {};
    const QDateTime utc = now.toUTC();
    const QDate local = utc.toTimeZone(exchange_calendar::time_zone(s->calendar)).date();
    QDate day = exchange_calendar::trading_day_on_or_before(s->calendar, local);
    const auto session = exchange_calendar::session(s->calendar, day);
    if (day == local && session && utc < session->open)
        day = exchange_calendar::trading_day_on_or_before(s->calendar, day.addDays(-1));
    return day;
}

std::vector<DailyBar> whole_bars(qint64 security_id, QDate from, QDate to)
{
    std::vector<DailyBar> out;
    const Security* s = find_security(security_id);
    if (!s || !from.isValid() || !to.isValid() || from > to) return out;
    out.reserve(std::size_t(std::min<qint64>(from.daysTo(to), 20000) * 5 / 7 + 2));
    walk(*s, from, to, [&](const DailyBar& b) { out.push_back(b); });
    return out;
}

QDate bars_through(qint64 security_id, QDate today, const QDateTime& now)
{
    const QDate opened = last_opened_session(security_id, now);
    if (!opened.isValid() || !today.isValid()) return {};
    // A `today` of the clock's own date (or later) asks for everything the clock has seen,
    // which on an exchange ahead of UTC can be the next calendar day's session.
    return today >= now.toUTC().date() ? opened : std::min(today, opened);
}

void as_seen_at(qint64 security_id, std::vector<DailyBar>& bars, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || !now.isValid()) return;
    const QDate opened = last_opened_session(security_id, now);
    while (!bars.empty() && (!opened.isValid() || bars.back().date > opened)) bars.pop_back();
    if (bars.empty() || bars.back().date != opened) return;
    const auto session = exchange_calendar::session(s->calendar, opened);
    const QDateTime utc = now.toUTC();
    if (!session || utc >= session->close) return;
    // The session is running: its bar is what its minutes have printed so far.
    bars.back() = printed_so_far(*s, bars.back(), utc.toMSecsSinceEpoch());
}

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today)
{
    const QDateTime now = server_clock::now();
    const QDate through = bars_through(security_id, today, now);
    if (!through.isValid() || !to.isValid()) return {};
    std::vector<DailyBar> out = whole_bars(security_id, from, std::min(to, through));
    as_seen_at(security_id, out, now);
    return out;
}

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to)
{
    return daily_bars(security_id, from, to, server_clock::today());
}

std::vector<DailyBar> closed_sessions(qint64 security_id, int count, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || count <= 0 || !now.isValid()) return {};
    QDate last = last_opened_session(security_id, now);
    const auto session = exchange_calendar::session(s->calendar, last);
    if (!session || now < session->close) last = exchange_calendar::trading_day_on_or_before(s->calendar, last.addDays(-1));
    if (!last.isValid()) return {};
    // Enough calendar days for `count` sessions through the longest run of holidays.
    std::vector<DailyBar> bars = whole_bars(security_id, last.addDays(-(qint64(count) * 7 / 5 + 30)), last);
    if (bars.size() > std::size_t(count)) bars.erase(bars.begin(), bars.end() - count);
    return bars;
}

std::vector<IntradayBar> intraday_bars(qint64 security_id, const DailyBar& day, int minutes)
{
    std::vector<IntradayBar> out;
    const Security* s = find_security(security_id);
    if (!s || minutes < 1) return out;
    const std::vector<MinuteBar> grid = minute_bars(*s, day);
    if (grid.empty()) return out;
    const QTimeZone zone = exchange_calendar::time_zone(s->calendar);
    // Bars of each segment run from the segment's start, `minutes` trading minutes each.
    std::size_t i = 0;
    while (i < grid.size()) {
        const std::size_t first = i;
        const qint64 limit = grid[first].ms + qint64(minutes) * MINUTE_MS;
        IntradayBar b;
        b.ts = QDateTime::fromMSecsSinceEpoch(grid[first].ms, zone);
        b.open = grid[first].open;
        b.high = grid[first].high;
        b.low = grid[first].low;
        qint64 volume = 0;
        for (; i < grid.size() && grid[i].segment == grid[first].segment && grid[i].ms < limit; ++i) {
            b.high = std::max(b.high, grid[i].high);
            b.low = std::min(b.low, grid[i].low);
            b.close = grid[i].close;
            volume += grid[i].volume;
        }
        b.volume = volume;
        out.push_back(std::move(b));
    }
    const auto session = exchange_calendar::session(s->calendar, day.date);
    IntradayBar closing;
    closing.ts = session->close.toTimeZone(zone);
    closing.open = closing.high = closing.low = closing.close = day.close;
    out.push_back(std::move(closing));
    return out;
}

std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || !now.isValid()) return std::nullopt;
    const QDateTime utc = now.toUTC();
    const QDate day = last_opened_session(security_id, utc);
    const auto session = exchange_calendar::session(s->calendar, day);
    if (!session) return std::nullopt;
    const std::vector<DailyBar> bars = whole_bars(security_id, day.addDays(-30), day);
    if (bars.size() < 2 || bars.back().date != day) return std::nullopt;
    const DailyBar& bar = bars.back();
    const DailyBar& before = bars[bars.size() - 2];

    Quote q;
    q.security_id = security_id;
    q.date = bar.date;
    q.open = bar.open;
    q.prev_close = before.close;
    q.price = bar.close;
    q.high = bar.high;
    q.low = bar.low;
    q.volume = bar.volume;
    if (utc < session->close) {
        // In session: the minutes that have ended by now.
        const DailyBar so_far = printed_so_far(*s, bar, utc.toMSecsSinceEpoch());
        q.price = so_far.close;
        q.high = so_far.high;
        q.low = so_far.low;
        q.volume = so_far.volume;
    }
    q.change = q.price - q.prev_close;
    q.change_pct = q.prev_close != 0 ? q.change / q.prev_close * 100.0 : 0.0;
    q.as_of = utc;
    return q;
}

}  // namespace market_data
