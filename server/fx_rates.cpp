/*
 * Generates daily reference rates per currency and answers range and cross-rate queries from them.
 * A series is walked day by day from the first stored day, then cached whole; fixings copies a
 * slice of it and rate looks up one day in two of them. Since each step builds on the one before,
 * a longer series begins with exactly the shorter one, which lets one cached series serve any
 * earlier end date. The mutex guards the cache, while the finished series are immutable and
 * shared.
 */
#include "server/fx_rates.h"

#include "server/exchange_calendar.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace fx_rates {
namespace {

struct Currency {
    const char* code;
    double usd;    // usual US dollars per unit
    double sigma;  // daily volatility of the log rate
};

constexpr Currency CURRENCIES[] = {
    {"USD", 1.0, 0.0},       {"EUR", 1.09, 0.0045},   {"GBP", 1.27, 0.0050}, {"JPY", 0.0072, 0.0060},
    {"CHF", 1.12, 0.0048},   {"NOK", 0.094, 0.0065},  {"SEK", 0.095, 0.0060}, {"DKK", 0.146, 0.0046},
    {"CAD", 0.74, 0.0042},   {"AUD", 0.67, 0.0060},   {"KRW", 0.00073, 0.0048},
};

// The first stored fixing day.
const QDate FIRST_DAY(1999, 1, 4);

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A standard normal draw, clamped to +-4, fixed per (seed, day).
double normal(std::uint64_t seed, qint64 day)
{
    // Two uniforms from chained hashes feed the Box-Muller formula. The added 0.5 keeps u1 above
    // zero, where the logarithm would be infinite.
    const std::uint64_t a = mix(seed ^ mix(static_cast<std::uint64_t>(day) * 0xD1B54A32D192ED03ull));
    const std::uint64_t b = mix(a);
    const double u1 = (static_cast<double>(a >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = (static_cast<double>(b >> 11) + 0.5) * 0x1.0p-53;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return std::clamp(z, -4.0, 4.0);
}

const Currency* find(const QString& code)
{
    for (const Currency& c : CURRENCIES)
        if (code == QLatin1String(c.code)) return &c;
    return nullptr;
}

using Series = std::shared_ptr<const std::vector<Fixing>>;

struct Entry {
    // The end date that was asked for, which may be later than the last fixing in the series.
    QDate to;
    Series series;
};

QMutex cache_mutex;
QHash<QString, Entry> cache;

std::vector<Fixing> make_series(const Currency& c, QDate to)
{
    std::vector<Fixing> out;
    // Zero volatility marks the dollar, whose rate is 1 on each fixing day.
    if (c.sigma == 0.0) {
        for (QDate d = FIRST_DAY; d <= to; d = d.addDays(1))
            if (is_fixing_day(d)) out.push_back({d, 1.0});
        return out;
    }
    std::uint64_t seed = 0xF1A7E5ull;
    for (const char* p = c.code; *p; ++p) seed = mix(seed ^ static_cast<unsigned char>(*p));
    const double mu = std::log(c.usd);
    // The start lies off the usual level by up to 0.32 in log terms. Day -1 is no stored date's
    // Julian day, so this draw is not used again.
    double x = mu + 0.08 * normal(seed, -1);
    for (QDate d = FIRST_DAY; d <= to; d = d.addDays(1)) {
        if (!is_fixing_day(d)) continue;
        // Pull back to the usual level, and never more than 35 % away from it.
        x += 0.004 * (mu - x) + c.sigma * normal(seed, d.toJulianDay());
        // The bound is in log terms: the euro, usually 1.09, stays between about 0.77 and 1.55.
        x = std::clamp(x, mu - 0.35, mu + 0.35);
        out.push_back({d, std::exp(x)});
    }
    return out;
}

// Every fixing of the currency up to `to` at least.
Series series_of(const Currency& c, QDate to)
{
    const QString key = QString::fromLatin1(c.code);
    {
        // The lock is released before the slow generation, so other threads can read the cache
        // meanwhile.
        QMutexLocker lock(&cache_mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it->to >= to) return it->series;
    }
    Series made = std::make_shared<const std::vector<Fixing>>(make_series(c, to));
    QMutexLocker lock(&cache_mutex);
    const auto it = cache.constFind(key);
    // Another thread may have stored a series at least as long by now; keeping it avoids replacing
    // a longer one with a shorter. Callers holding a replaced series keep it alive through their
    // shared pointer.
    if (it != cache.constEnd() && it->to >= to) return it->series;
    cache.insert(key, Entry{to, made});
    return made;
}

}  // namespace

const QStringList& currencies()
{
    static const QStringList list = [] {
        QStringList l;
        for (const Currency& c : CURRENCIES) l << QString::fromLatin1(c.code);
        return l;
    }();
    return list;
}

bool is_currency(const QString& code) { return find(code) != nullptr; }

bool is_fixing_day(QDate date)
{
    if (!date.isValid() || date.dayOfWeek() >= 6) return false;
    const int m = date.month(), d = date.day();
    if ((m == 1 && d == 1) || (m == 5 && d == 1) || (m == 12 && (d == 25 || d == 26))) return false;
    const QDate easter = exchange_calendar::easter_sunday(date.year());
    // Good Friday and Easter Monday move with Easter, so they are worked out per year.
    return date != easter.addDays(-2) && date != easter.addDays(1);
}

QDate latest_fixing_day(const QDateTime& now)
{
    const QDateTime frankfurt = now.toTimeZone(QTimeZone("Europe/Berlin"));
    QDate d = frankfurt.date();
    // Before 16:00 on a Monday this steps back to Sunday and the loop goes on to Friday, holidays
    // aside. `now` must be valid, as the search ends only on a fixing day.
    if (!(is_fixing_day(d) && frankfurt.time() >= QTime(16, 0))) d = d.addDays(-1);
    while (!is_fixing_day(d)) d = d.addDays(-1);
    return d;
}

std::vector<Fixing> fixings(const QString& currency, QDate from, QDate to)
{
    const Currency* c = find(currency);
    if (!c || !to.isValid() || (from.isValid() && from > to)) return {};
    const Series all = series_of(*c, to);
    const auto first = std::lower_bound(all->begin(), all->end(), from,
                                        [](const Fixing& f, QDate d) { return f.date < d; });
    const auto last = std::upper_bound(all->begin(), all->end(), to,
                                       [](QDate d, const Fixing& f) { return d < f.date; });
    // An invalid `from` means from the first stored day. The caller gets its own copy of the
    // slice.
    return std::vector<Fixing>(from.isValid() ? first : all->begin(), last);
}

std::optional<double> rate(const QString& currency, const QString& base, QDate date)
{
    const Currency* c = find(currency);
    const Currency* b = find(base);
    if (!c || !b || !date.isValid() || date < FIRST_DAY) return std::nullopt;
    auto usd_on = [&](const Currency& x) -> std::optional<double> {
        const Series all = series_of(x, date);
        const auto it = std::upper_bound(all->begin(), all->end(), date,
                                         [](QDate d, const Fixing& f) { return d < f.date; });
        // upper_bound points just past the newest fixing on or before the date, so a Saturday
        // takes Friday's; at the beginning there is none to step back to.
        if (it == all->begin()) return std::nullopt;
        return std::prev(it)->usd;
    };
    const auto cu = usd_on(*c);
    const auto bu = usd_on(*b);
    if (!cu || !bu || *bu <= 0) return std::nullopt;
    // The dollar cancels out: a krone at 0.094 over a euro at 1.09 gives about 0.086 euros per
    // krone.
    return *cu / *bu;
}

}  // namespace fx_rates
