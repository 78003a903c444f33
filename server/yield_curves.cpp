/*
 * Builds made-up curve histories by walking three Nelson-Siegel factors from a fixed first day,
 * with each draw fixed by country and date. series_of keeps one generated history per country and
 * regenerates it when a later end is asked for. curves cuts the requested range out of that shared
 * history, and leg reads one tenor from a single curve. Only the cache is mutable shared state,
 * and its mutex guards it.
 */
#include "server/yield_curves.h"

#include "server/exchange_calendar.h"
#include "server/fx_rates.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace yield_curves {
namespace {

// Each walk starts here whatever range is requested, so a date's rates don't depend on the caller.
// Moving this day changes the histories.
const QDate FIRST_DAY(2000, 1, 3);

struct Country {
    const char* code;
    const char* calendar;  // the exchange whose trading days are the curve's business days;
                           // "ECB": the reference-rate days; "MONTH": month ends
    std::vector<int> tenors;
    // The walk starts at these values and is pulled back towards them.
    double level, slope, curvature;  // long-run Nelson-Siegel factors, percent
    double sigma;                    // daily volatility of the level
};

const std::vector<Country>& table()
{
    static const std::vector<Country> list = {
        {"US", "US", {1, 3, 6, 12, 24, 36, 60, 84, 120, 240, 360}, 4.3, -0.7, 0.6, 0.055},
        {"NO", "OL", {3, 6, 12, 36, 60, 120}, 3.7, 0.5, -0.2, 0.05},
        {"EA", "ECB", {3, 6, 12, 24, 60, 120, 240, 360}, 2.7, -0.6, 0.4, 0.045},
        {"GB", "LSE", {6, 12, 24, 60, 120, 240, 360}, 4.2, 0.1, 0.3, 0.055},
        {"US-HQM", "MONTH", {6, 12, 24, 36, 60, 120, 240, 360, 600, 1200}, 5.3, -0.6, 0.4, 0.15},
    };
    return list;
}

const Country* find(const QString& code)
{
    for (const Country& c : table())
        if (code == QLatin1String(c.code)) return &c;
    return nullptr;
}

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Box-Muller draw from two 53-bit uniforms. The added 0.5 keeps u1 above zero, so the logarithm
// stays finite; the clamp limits a single day's shock.
double normal(std::uint64_t seed, qint64 day)
{
    const std::uint64_t a = mix(seed ^ mix(static_cast<std::uint64_t>(day) * 0xD1B54A32D192ED03ull));
    const std::uint64_t b = mix(a);
    const double u1 = (static_cast<double>(a >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = (static_cast<double>(b >> 11) + 0.5) * 0x1.0p-53;
    return std::clamp(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2), -4.0, 4.0);
}

bool is_business_day(const Country& c, QDate d)
{
    const QLatin1String cal(c.calendar);
    if (cal == QLatin1String("ECB")) return fx_rates::is_fixing_day(d);
    // The last calendar day of the month, weekend or not: for 2024-02-10 the right side is
    // 2024-02-29.
    if (cal == QLatin1String("MONTH")) return d == QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1);
    return exchange_calendar::is_trading_day(QString(cal), d);
}

// Zero rate at a tenor of a Nelson-Siegel curve (decay 24 months).
double ns_rate(double level, double slope, double curvature, int months)
{
    // months must not be zero, because f divides by x. At 24 months x is 1 and f about 0.632, so
    // the long-run US factors give 4.3 - 0.7 * 0.632 + 0.6 * 0.264, about 4.02.
    const double x = months / 24.0;
    const double f = (1.0 - std::exp(-x)) / x;
    return level + slope * f + curvature * (f - std::exp(-x));
}

using Series = std::shared_ptr<const std::vector<Curve>>;
struct Entry {
    // The end that was asked for, not the last curve's date, so a request ending on a weekend
    // still hits the cache.
    QDate to;
    Series series;
};
QMutex cache_mutex;
QHash<QString, Entry> cache;

std::vector<Curve> make(const Country& c, QDate to)
{
    std::uint64_t seed = 0xC0FFEEull;
    for (const char* p = c.code; *p; ++p) seed = mix(seed ^ static_cast<unsigned char>(*p));
    double level = c.level, slope = c.slope, curvature = c.curvature;
    std::vector<Curve> out;
    for (QDate d = FIRST_DAY; d <= to; d = d.addDays(1)) {
        const qint64 jd = d.toJulianDay();
        // The factors move every calendar day, so a monthly curve moves as much in a month as
        // a daily one.
        level += 0.003 * (c.level - level) + 0.5 * c.sigma * normal(seed, jd);
        // Flipping low seed bits gives slope and curvature their own draws for the same day.
        slope += 0.004 * (c.slope - slope) + 0.6 * c.sigma * normal(seed ^ 1, jd);
        curvature += 0.004 * (c.curvature - curvature) + 0.6 * c.sigma * normal(seed ^ 2, jd);
        level = std::clamp(level, 0.5, 9.0);
        slope = std::clamp(slope, -3.5, 2.5);
        curvature = std::clamp(curvature, -2.5, 2.5);
        // Must stay after the factor steps: skipped days still move the walk.
        if (!is_business_day(c, d)) continue;
        Curve curve{d, {}};
        for (int t : c.tenors) curve.rates.push_back(std::round(std::max(-0.5, ns_rate(level, slope, curvature, t)) * 1e4) / 1e4);
        out.push_back(std::move(curve));
    }
    return out;
}

// Generation runs outside the lock, so two threads may build the same history. The second check
// keeps a shorter result from replacing a longer one, and the shared pointer keeps a replaced
// series alive for its readers.
Series series_of(const Country& c, QDate to)
{
    const QString key = QString::fromLatin1(c.code);
    {
        QMutexLocker lock(&cache_mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it->to >= to) return it->series;
    }
    Series made = std::make_shared<const std::vector<Curve>>(make(c, to));
    QMutexLocker lock(&cache_mutex);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd() && it->to >= to) return it->series;
    cache.insert(key, Entry{to, made});
    return made;
}

}  // namespace

const QStringList& countries()
{
    static const QStringList list = [] {
        QStringList l;
        for (const Country& c : table()) l << QString::fromLatin1(c.code);
        return l;
    }();
    return list;
}

const std::vector<int>& stored_tenors(const QString& country)
{
    static const std::vector<int> none;
    const Country* c = find(country);
    return c ? c->tenors : none;
}

// An invalid `from` means from the first curve; an invalid `to` gives nothing. The cached series
// may run past `to`, hence the cut at both ends.
std::vector<Curve> curves(const QString& country, QDate from, QDate to)
{
    const Country* c = find(country);
    if (!c || !to.isValid() || (from.isValid() && from > to)) return {};
    const Series all = series_of(*c, to);
    auto first = all->begin();
    if (from.isValid())
        first = std::lower_bound(all->begin(), all->end(), from, [](const Curve& x, QDate d) { return x.date < d; });
    const auto last = std::upper_bound(all->begin(), all->end(), to, [](QDate d, const Curve& x) { return d < x.date; });
    return std::vector<Curve>(first, last);
}

std::optional<Leg> leg(const QString& country, const Curve& curve, int tenor_months)
{
    const std::vector<int>& tenors = stored_tenors(country);
    if (tenors.empty() || curve.rates.size() != tenors.size()) return std::nullopt;
    for (std::size_t i = 0; i < tenors.size(); ++i) {
        if (tenors[i] == tenor_months) return Leg{curve.rates[i], false, 0, 0};
        if (i > 0 && tenors[i - 1] < tenor_months && tenor_months < tenors[i]) {
            // With stored tenors 36 and 60, a request for 48 gives w = 0.5, so rates 4.0 and 4.2
            // yield 4.1.
            const double w = double(tenor_months - tenors[i - 1]) / double(tenors[i] - tenors[i - 1]);
            const double r = curve.rates[i - 1] + w * (curve.rates[i] - curve.rates[i - 1]);
            return Leg{std::round(r * 1e4) / 1e4, true, tenors[i - 1], tenors[i]};
        }
    }
    return std::nullopt;
}

}  // namespace yield_curves
