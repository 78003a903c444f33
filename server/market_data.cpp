#include "server/market_data.h"

#include "server/company_profiles.h"
#include "server/cross_listings.h"
#include "server/exchange_calendar.h"
#include "server/fx_rates.h"
#include "server/index_composition.h"
#include "server/security_master.h"
#include "server/server_clock.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

// ---------------------------------------------------------------------------------------------
// Common moves: one standard normal draw per calendar day for the world, each market and each
// sector and industry, drawn once per key and shared by every security exposed to it.

constexpr std::int64_t FACTOR_DAYS = 16500;  // the epoch to the 2040s; later days are drawn as met

// A fixed 64-bit key of a name (FNV-1a over its UTF-8), the same in every run.
std::uint64_t key_of(const QString& name, std::uint64_t salt)
{
    std::uint64_t h = 0xCBF29CE484222325ull ^ salt;
    for (const char c : name.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return splitmix64(h);
}

struct FactorTable {
    std::uint64_t key = 0;
    std::int64_t first = 0;  // Julian day of the epoch
    std::vector<double> z;   // day i after the epoch

    double at(std::int64_t julian_day) const
    {
        const std::int64_t i = julian_day - first;
        if (i >= 0 && i < std::int64_t(z.size())) return z[std::size_t(i)];
        Draws d(key, julian_day);
        return d.normal();
    }
};

const FactorTable* factor_table(std::uint64_t key)
{
    static std::mutex mutex;
    static std::map<std::uint64_t, std::unique_ptr<FactorTable>> tables;
    std::lock_guard lock(mutex);
    std::unique_ptr<FactorTable>& slot = tables[key];
    if (!slot) {
        auto t = std::make_unique<FactorTable>();
        t->key = key;
        t->z.resize(std::size_t(FACTOR_DAYS));
        const std::int64_t first = market_data::epoch().toJulianDay();
        t->first = first;
        for (std::int64_t i = 0; i < FACTOR_DAYS; ++i) {
            Draws d(key, first + i);
            t->z[std::size_t(i)] = d.normal();
        }
        slot = std::move(t);
    }
    return slot.get();
}

// The daily volatility of a market's own move, and how much of it the world shares.
double market_sigma(const QString& calendar)
{
    if (calendar == QLatin1String("US")) return 0.0095;
    if (calendar == QLatin1String("OL")) return 0.0105;
    if (calendar == QLatin1String("LSE")) return 0.0085;
    if (calendar == QLatin1String("XETRA")) return 0.0100;
    if (calendar == QLatin1String("TSE")) return 0.0110;
    return 0.0095;
}
constexpr double WORLD_SHARE = 0.55;  // correlation of two markets' moves through the world factor

struct Params {
    std::uint64_t seed;
    double mu;          // log of the long-run level
    double sigma;       // daily volatility of the close, every part together
    double theta;       // pull back to the level per day
    double band;        // log distance from the level the close never leaves
    double log_volume;  // log of the median daily volume
    // The daily log move: beta times the market's move, plus the sector's and the
    // industry's, plus the security's own.
    double beta = 0;
    double market_sigma = 0;
    double sector_sigma = 0;
    double industry_sigma = 0;
    double own_sigma = 0;
    const FactorTable* world = nullptr;
    const FactorTable* market = nullptr;
    const FactorTable* sector = nullptr;
    const FactorTable* industry = nullptr;
};

// The market's own move of the day (a log return), the world's share included.
double market_move(const Params& p, QDate day)
{
    if (!p.market) return 0.0;
    static const double OWN_SHARE = std::sqrt(1.0 - WORLD_SHARE * WORLD_SHARE);
    const std::int64_t jd = day.toJulianDay();
    return p.market_sigma * (WORLD_SHARE * p.world->at(jd) + OWN_SHARE * p.market->at(jd));
}

// The part of the day's log move the security shares with others.
double common_move(const Params& p, QDate day)
{
    double m = p.beta * market_move(p, day);
    const std::int64_t jd = day.toJulianDay();
    if (p.sector) m += p.sector_sigma * p.sector->at(jd);
    if (p.industry) m += p.industry_sigma * p.industry->at(jd);
    return m;
}

Params params_for(const Security& s)
{
    Params p{};
    p.seed = splitmix64(0x7A5E11D0ull ^ static_cast<std::uint64_t>(s.id));
    Draws d(p.seed, -1);
    p.mu = std::log(s.level);
    p.world = factor_table(key_of(QStringLiteral("world"), 0x57));
    switch (s.asset_class) {
    case AssetClass::Stock: {
        p.band = std::log(2.0);
        p.log_volume = std::log(2e5) + (std::log(2e7) - std::log(2e5)) * d.uniform();
        p.market = factor_table(key_of(s.calendar, 0x4D));
        p.market_sigma = market_sigma(s.calendar);
        p.beta = 0.6 + 1.3 * d.uniform();
        p.own_sigma = 0.008 + 0.009 * d.uniform();
        if (const auto company = company_profiles::company_of(s)) {
            if (!company->sector.isEmpty()) {
                p.sector = factor_table(key_of(company->sector, 0x53));
                Draws sd(key_of(company->sector, 0x5347), -1);
                p.sector_sigma = 0.0065 + 0.0030 * sd.uniform();
            }
            if (!company->industry.isEmpty()) {
                p.industry = factor_table(key_of(company->industry, 0x49));
                p.industry_sigma = 0.0045;
            }
        }
        break;
    }
    case AssetClass::Index:
        // An index kept with its members is built from them; the others move with their
        // market and a little of their own.
        p.sigma = 0.010 + 0.003 * d.uniform();
        p.band = std::log(1.35);
        p.log_volume = std::log(5e8) + std::log(4.0) * d.uniform();
        p.market = factor_table(key_of(s.calendar, 0x4D));
        p.market_sigma = market_sigma(s.calendar);
        p.beta = 1.0;
        p.own_sigma = 0.003;
        break;
    case AssetClass::Commodity:
        p.own_sigma = 0.011 + 0.011 * d.uniform();
        p.band = std::log(1.35);
        p.log_volume = std::log(5e4) + std::log(20.0) * d.uniform();
        break;
    }
    const double m = p.beta * p.market_sigma;
    const double shared = m * m + p.sector_sigma * p.sector_sigma + p.industry_sigma * p.industry_sigma;
    if (s.asset_class == AssetClass::Stock) {
        // A stock's own part keeps its whole daily volatility between 1.2 % and 2.5 %.
        const double lo = 0.012 * 0.012, hi = 0.025 * 0.025;
        const double target = std::clamp(shared + p.own_sigma * p.own_sigma, lo, hi);
        p.own_sigma = std::sqrt(std::max(target - shared, 0.004 * 0.004));
    }
    const double total = shared + p.own_sigma * p.own_sigma;
    if (s.asset_class != AssetClass::Index || total > 0) p.sigma = std::sqrt(total);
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

// A bar's open, range and volume around its close, from the day's own draws (after the one
// the close took).
DailyBar dress_bar(const Params& p, Draws& d, QDate day, double prev_close, double close, double shock,
                   bool half_day, double volume_boost)
{
    DailyBar b;
    b.date = day;
    b.open = prev_close * std::exp(0.3 * p.sigma * d.normal(3.0));
    b.close = close;
    b.high = std::max(b.open, b.close) * std::exp(0.5 * p.sigma * std::abs(d.normal(3.0)));
    b.low = std::min(b.open, b.close) * std::exp(-0.5 * p.sigma * std::abs(d.normal(3.0)));
    // Busier on big moves, quieter on half days.
    double log_v = p.log_volume + 0.4 * d.normal(3.0) + 0.3 * (std::min(std::abs(shock), 4.0) - 0.8);
    if (half_day) log_v += std::log(0.5);
    log_v += std::log(volume_boost);
    b.volume = std::max<qint64>(1, static_cast<qint64>(std::llround(std::exp(log_v))));
    return b;
}

// Steps the walk over the exchange's trading days from the security's first session and
// emits the bars dated from..to. With `closes_only` the bars carry their date and close alone.
template <typename Sink>
void own_walk(const Security& s, QDate from, QDate to, Sink&& sink, bool closes_only = false)
{
    const QDate start = first_session_of(s);
    if (!start.isValid() || to < start) return;
    const Params p = params_for(s);
    const std::vector<QDate> days = exchange_calendar::trading_days(s.calendar, start, to);
    std::set<QDate> half_days;
    if (!closes_only)
        for (const auto& e : exchange_calendar::early_closes(s.calendar, std::max(from, start), to)) half_days.insert(e.date);
    // A listing inside the window trades heavily in its first sessions.
    const bool new_listing = s.listed.isValid() && s.listed >= market_data::epoch();

    double x = p.mu;  // the first session starts at the level
    double prev_close = std::exp(x);
    for (std::size_t k = 0; k < days.size(); ++k) {
        const QDate day = days[k];
        Draws d(p.seed, day.toJulianDay());
        double dev = x - p.mu;
        // The first session opens the walk at the level; every later one moves.
        const double move = k == 0 ? 0.0 : common_move(p, day) + p.own_sigma * d.normal();
        dev += -p.theta * dev + move;
        // Reflect at the band so the price stays within level / e^band .. level * e^band.
        if (dev > p.band) dev = 2 * p.band - dev;
        if (dev < -p.band) dev = -2 * p.band - dev;
        dev = std::clamp(dev, -p.band, p.band);
        x = p.mu + dev;
        const double close = std::exp(x);
        if (day >= from) {
            if (closes_only) {
                DailyBar b;
                b.date = day;
                b.close = close;
                sink(b);
            } else {
                const double boost = new_listing ? 1.0 + 4.0 * std::exp(-double(k) / 3.0) : 1.0;
                sink(dress_bar(p, d, day, prev_close, close, p.sigma > 0 ? move / p.sigma : 0.0,
                               half_days.count(day) > 0, boost));
            }
        }
        prev_close = close;
    }
}

template <typename Sink>
void walk(const Security& s, QDate from, QDate to, Sink&& sink, bool closes_only = false);

// ---------------------------------------------------------------------------------------------
// Indices kept with their members: each session's move is the members' moves at the published
// weights (or, for a price-weighted average, the change of the members' price sum), so the
// weighted member moves a board shows add up to the index's own. A member not yet listed
// leaves its weight to the others; the members outside the stored markets move with the
// market. The level is scaled to stand around the index's usual level through 2025.

struct IndexPath {
    QDate through;
    std::vector<QDate> days;
    std::vector<double> closes;
};

const QDate ANCHOR_FROM(2025, 1, 1);
const QDate ANCHOR_TO(2025, 12, 31);

std::shared_ptr<const IndexPath> make_index_path(const Security& s, const index_composition::Composition& c,
                                                 QDate through)
{
    auto path = std::make_shared<IndexPath>();
    path->through = through;
    const QDate start = first_session_of(s);
    if (!start.isValid() || through < start) return path;
    path->days = exchange_calendar::trading_days(s.calendar, start, through);
    const std::size_t n = path->days.size();
    const Params p = params_for(s);

    struct Member {
        double weight = 0;
        std::vector<double> closes;  // aligned with the index's days, 0 where it has none
    };
    std::vector<Member> members;
    members.reserve(c.members.size());
    for (qint64 id : c.members) {
        const Security* m = find_security(id);
        if (!m) continue;
        Member out;
        out.weight = c.weighted ? index_composition::weight_of(c, id) : 1.0;
        out.closes.assign(n, 0.0);
        std::size_t k = 0;
        walk(*m, start, through, [&](const DailyBar& b) {
            while (k < n && path->days[k] < b.date) ++k;
            if (k < n && path->days[k] == b.date) out.closes[k] = b.close;
        }, true);
        members.push_back(std::move(out));
    }
    const double outside = index_composition::outside_share(c);

    path->closes.assign(n, 0.0);
    double level = 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) {
            const double market = std::expm1(market_move(p, path->days[k]));
            double num = 0, den = 0;
            for (const Member& m : members) {
                const double a = m.closes[k - 1], b = m.closes[k];
                if (!(a > 0) || !(b > 0)) continue;
                if (c.weighted) {
                    num += m.weight * (b / a - 1.0);
                    den += m.weight;
                } else {
                    num += b;
                    den += a;
                }
            }
            double r = market;
            if (den > 0) {
                r = c.weighted ? num / den * (1.0 - outside) + outside * market : num / den - 1.0;
                // Before every stored member has listed their weights stand for the whole.
                if (c.weighted && den < 1.0 - outside - 1e-9) r = num / den;
            }
            level *= 1.0 + r;
        }
        path->closes[k] = level;
    }
    // The scale: the geometric mean through the anchor year at the index's usual level.
    double log_sum = 0;
    int count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (path->days[k] >= ANCHOR_FROM && path->days[k] <= ANCHOR_TO) {
            log_sum += std::log(path->closes[k]);
            ++count;
        }
    const double scale = s.level / (count ? std::exp(log_sum / count) : path->closes.front());
    for (double& v : path->closes) v *= scale;
    return path;
}

std::shared_ptr<const IndexPath> index_path(const Security& s, const index_composition::Composition& c, QDate to)
{
    static std::mutex mutex;
    static std::map<qint64, std::shared_ptr<const IndexPath>> paths;
    {
        std::lock_guard lock(mutex);
        auto it = paths.find(s.id);
        if (it != paths.end() && it->second->through >= to) return it->second;
    }
    // Made through the end of the year asked for (and the anchor year at least): the members'
    // closes do not depend on how far they are walked, so neither does any day of the path.
    const QDate through = std::max(QDate(to.year(), 12, 31), ANCHOR_TO);
    std::shared_ptr<const IndexPath> made = make_index_path(s, c, through);
    std::lock_guard lock(mutex);
    std::shared_ptr<const IndexPath>& slot = paths[s.id];
    if (!slot || slot->through < made->through) slot = made;
    return slot;
}

template <typename Sink>
void index_walk(const Security& s, const index_composition::Composition& c, QDate from, QDate to, Sink&& sink,
                bool closes_only)
{
    const std::shared_ptr<const IndexPath> path = index_path(s, c, to);
    if (path->days.empty()) return;
    const Params p = params_for(s);
    std::set<QDate> half_days;
    if (!closes_only)
        for (const auto& e : exchange_calendar::early_closes(s.calendar, std::max(from, path->days.front()), to))
            half_days.insert(e.date);
    const auto first = std::lower_bound(path->days.begin(), path->days.end(), from);
    for (auto it = first; it != path->days.end() && *it <= to; ++it) {
        const std::size_t k = std::size_t(it - path->days.begin());
        const double close = path->closes[k];
        if (closes_only) {
            DailyBar b;
            b.date = *it;
            b.close = close;
            sink(b);
            continue;
        }
        const double prev = k > 0 ? path->closes[k - 1] : close;
        Draws d(p.seed, it->toJulianDay());
        d.normal();  // the draw an index walked on its own moves by, kept so the rest line up
        const double shock = prev > 0 && p.sigma > 0 ? std::log(close / prev) / p.sigma : 0.0;
        sink(dress_bar(p, d, *it, prev, close, shock, half_days.count(*it) > 0, 1.0));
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
    own_walk(*primary, start, to, [&](const DailyBar& b) { base.push_back(b); }, true);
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
void walk(const Security& s, QDate from, QDate to, Sink&& sink, bool closes_only)
{
    if (const cross_listings::Leg* link = cross_listings::leg_of(s.id))
        leg_walk(s, *link, from, to, std::forward<Sink>(sink));
    else if (const index_composition::Composition* c = index_composition::composition_of(s.id))
        index_walk(s, *c, from, to, std::forward<Sink>(sink), closes_only);
    else
        own_walk(s, from, to, std::forward<Sink>(sink), closes_only);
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

bool running(qint64 security_id, QDate day, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s || !now.isValid()) return false;
    const auto session = exchange_calendar::session(s->calendar, day);
    return session && now >= session->open && now < session->close;
}

DailyBar running_bar(qint64 security_id, const DailyBar& whole, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    return s ? printed_so_far(*s, whole, now.toMSecsSinceEpoch()) : whole;
}

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today)
{
    const QDateTime now = server_clock::now();
    const QDate through = bars_through(security_id, today, now);
    if (!through.isValid() || !to.isValid()) return {};
    std::vector<DailyBar> out = whole_bars(security_id, from, std::min(to, through));
    if (!out.empty() && running(security_id, out.back().date, now))
        out.back() = running_bar(security_id, out.back(), now);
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
