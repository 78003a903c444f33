/*
 * Generates yield curves from a table of definitions and derives single rates, spot rates and
 * forwards from them. A sovereign curve is three factors per trading day, read at each tenor with
 * a little noise; a corporate curve adds a credit spread to the US factors. The random draws are
 * seeded from the curve code. history() builds a curve's series on first request and keeps it, as
 * does the factor cache beneath it, until a call comes with another day. leg_at() and bootstrap()
 * then work on one CurveDay and keep nothing.
 */
#include "server/curve_data.h"

#include "server/exchange_calendar.h"
#include "server/macro_catalogue.h"
#include "server/server_clock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace curve_data {
namespace {

constexpr double TWO_PI = 6.283185307179586;

// Scrambles 64 bits so that inputs one apart give unrelated outputs. Rng steps a counter through
// it, and gap() uses it as a hash of code, date and tenor.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::uint64_t fnv1a(const QByteArray& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would make the hash differ between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// splitmix64: the same stream on every machine, unlike the standard distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The added 1 keeps the result above zero, so the logarithm in normal() stays finite.
    double uniform() { return static_cast<double>((next() >> 11) + 1) / 9007199254740993.0; }
    double normal()
    {
        // Box-Muller: two uniform draws make one normal value. They sit in separate statements so
        // that the order of the draws is fixed.
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(TWO_PI * u2);
    }

private:
    // The state is a plain counter, so seeds a few steps apart would replay each other's draws,
    // shifted; the seeds used here come from hashes.
    std::uint64_t next() { return mix(state_++); }
    std::uint64_t state_;
};

// How a curve is made. Sovereign: the short end is the policy rate plus a money-market
// spread; `level` is the long-run level today and `curvature` the hump (negative: a sag in
// the belly); `decay` (per month) sets how fast the short end gives way to the level.
// Corporate: the treasury shape of the same day plus a credit spread of `spread` percent
// at the long end, `spread_front` of it at the short end.
struct Def {
    // Also seeds the curve's random draws through fnv1a(), so a renamed code gets a different
    // history.
    const char* code;
    const char* name;
    const char* calendar;
    // In months, ascending and above zero: par_at() and leg_at() rely on the order, and loadings()
    // divides by a multiple of the tenor.
    std::vector<int> tenors;
    const char* policy_key = nullptr;  // nullptr: the built-in schedule of the country
    double money_spread = 0.05;
    double level = 4.0;
    double curvature = -1.0;
    double decay = 0.0609;
    // In percentage points. cycle() can move the level by up to twice this, because it is shifted
    // to end at zero.
    double level_cycle = 0.7;
    const char* start = "2000-01-03";
    bool corporate = false;
    // Dated at calendar month ends, generated without gaps, and taken by bootstrap() as spot rates
    // instead of par yields.
    bool monthly = false;
    double spread = 0.0;
    double spread_front = 0.55;
    const char* compounding = "annual";
    // Coupons a year, used as the compounding frequency in bootstrap(). Keep it in agreement with
    // the `compounding` label, which the calculations here do not read.
    int coupons = 1;
};

const std::vector<Def>& defs()
{
    // Built once and not changed afterwards, so the pointers find_def() returns stay valid. The
    // order here becomes the order of curves(). The US entry must exist, as generate()
    // dereferences it for corporate curves.
    static const std::vector<Def> all = [] {
        std::vector<Def> v;
        auto sovereign = [&v](Def d) { v.push_back(std::move(d)); };
        Def us{"US", "US Treasury par curve", "US", {1, 2, 3, 4, 6, 12, 24, 36, 60, 84, 120, 240, 360}};
        us.policy_key = "US.POLICY_RATE";
        us.money_spread = 0.02;
        us.level = 4.80;
        us.curvature = -2.1;
        us.compounding = "semi-annual";
        us.coupons = 2;
        sovereign(us);
        // Bills at 3, 6 and 12 months and bonds at 3, 5 and 10 years: no 2-year point.
        Def no{"NO", "Norwegian government curve", "OL", {3, 6, 12, 36, 60, 120}};
        no.policy_key = "NO.POLICY_RATE";
        no.money_spread = 0.12;
        no.level = 3.95;
        no.curvature = -1.0;
        sovereign(no);
        Def se{"SE", "Swedish government curve", "STO", {3, 6, 24, 60, 120}};
        se.policy_key = "SE.POLICY_RATE";
        se.money_spread = 0.0;
        se.level = 2.85;
        se.curvature = -0.9;
        sovereign(se);
        Def de{"DE", "German federal securities curve", "XETRA", {3, 6, 12, 24, 36, 60, 84, 120, 180, 240, 360}};
        de.policy_key = "EA.POLICY_RATE";
        de.money_spread = -0.05;
        de.level = 3.15;
        de.curvature = -1.4;
        sovereign(de);
        Def gb{"GB", "UK gilt par curve", "LSE", {1, 3, 6, 12, 24, 36, 60, 84, 120, 180, 240, 360}};
        gb.policy_key = "GB.POLICY_RATE";
        gb.money_spread = -0.02;
        gb.level = 5.35;
        gb.curvature = -2.6;
        gb.compounding = "semi-annual";
        gb.coupons = 2;
        sovereign(gb);
        Def ea{"EA", "Euro area AAA government curve", "XETRA", {3, 6, 12, 24, 36, 60, 84, 120, 180, 240, 360}};
        ea.policy_key = "EA.POLICY_RATE";
        ea.money_spread = -0.08;
        ea.level = 3.25;
        ea.curvature = -1.3;
        sovereign(ea);
        // Treasury bills to one year and the 2, 3, 5, 7, 10 and 30-year benchmark bonds.
        Def ca{"CA", "Government of Canada benchmark curve", "US", {1, 2, 3, 6, 12, 24, 36, 60, 84, 120, 360}};
        ca.policy_key = "CA.POLICY_RATE";
        ca.money_spread = -0.04;
        ca.level = 3.40;
        ca.curvature = -1.2;
        ca.compounding = "semi-annual";
        ca.coupons = 2;
        sovereign(ca);
        Def jp{"JP", "Japanese government bond curve", "TSE", {3, 6, 12, 24, 36, 60, 84, 120, 240, 360, 480}};
        jp.money_spread = -0.02;
        jp.level = 3.25;
        jp.curvature = -3.2;
        jp.decay = 0.025;
        jp.level_cycle = 0.4;
        sovereign(jp);
        // The feed carries Korea's 10-year benchmark only.
        Def kr{"KR", "Korean 10-year benchmark", "US", {120}};
        kr.money_spread = 0.1;
        kr.level = 3.1;
        kr.curvature = -0.6;
        kr.start = "2005-01-03";
        sovereign(kr);

        Def hqm{"US-HQM", "US high-quality-market corporate spot curve", "US",
                {6, 12, 24, 36, 60, 84, 120, 180, 240, 300, 360}};
        hqm.corporate = true;
        hqm.monthly = true;
        hqm.spread = 1.0;
        hqm.spread_front = 0.55;
        hqm.compounding = "semi-annual";
        hqm.coupons = 2;
        hqm.start = "2000-01-31";
        v.push_back(hqm);
        Def a{"US-A", "US corporate A-rated par curve", "US", {12, 24, 36, 60, 84, 120, 240, 360}};
        a.corporate = true;
        a.spread = 1.05;
        a.spread_front = 0.5;
        a.compounding = "semi-annual";
        a.coupons = 2;
        v.push_back(a);
        Def bbb{"US-BBB", "US corporate BBB-rated par curve", "US", {12, 24, 36, 60, 84, 120, 240, 360}};
        bbb.corporate = true;
        bbb.spread = 1.7;
        bbb.spread_front = 0.6;
        bbb.compounding = "semi-annual";
        bbb.coupons = 2;
        v.push_back(bbb);
        return v;
    }();
    return all;
}

const Def* find_def(const QString& code)
{
    for (const Def& d : defs())
        if (QLatin1String(d.code) == code) return &d;
    return nullptr;
}

// Policy rates of the countries whose rate the macro catalogue does not carry: the
// decisions as (first day, rate).
double schedule_rate(const QString& code, const QDate& d)
{
    struct Step {
        QDate from;
        double rate;
    };
    static const std::vector<Step> jp = {{QDate(2000, 1, 1), 0.02},   {QDate(2000, 8, 11), 0.25},
                                         {QDate(2001, 3, 19), 0.0},   {QDate(2006, 7, 14), 0.25},
                                         {QDate(2007, 2, 21), 0.5},   {QDate(2008, 10, 31), 0.3},
                                         {QDate(2008, 12, 19), 0.1},  {QDate(2016, 1, 29), -0.1},
                                         {QDate(2024, 3, 19), 0.05},  {QDate(2024, 7, 31), 0.25},
                                         {QDate(2025, 1, 24), 0.5}};
    static const std::vector<Step> kr = {{QDate(2005, 1, 1), 3.25},  {QDate(2008, 8, 7), 5.25},
                                         {QDate(2009, 2, 12), 2.0},  {QDate(2011, 6, 10), 3.25},
                                         {QDate(2014, 8, 14), 2.25}, {QDate(2016, 6, 9), 1.25},
                                         {QDate(2018, 11, 30), 1.75}, {QDate(2020, 5, 28), 0.5},
                                         {QDate(2022, 1, 14), 1.25}, {QDate(2023, 1, 13), 3.5},
                                         {QDate(2024, 11, 28), 3.0}, {QDate(2025, 5, 29), 2.5}};
    // A code other than JP reads the second table, so a further definition without a policy_key
    // needs a branch of its own.
    const std::vector<Step>& steps = code == QLatin1String("JP") ? jp : kr;
    // The steps must ascend, because the loop runs to the end and the last step begun by `d` wins:
    // JP on 2007-05-01 gets the 0.5 of 2007-02-21. A date before the first step gets the first
    // rate.
    double rate = steps.front().rate;
    for (const Step& s : steps)
        if (s.from <= d) rate = s.rate;
    return rate;
}

// The policy rate in force on each day of `dates`.
std::vector<double> policy_path(const Def& def, const std::vector<QDate>& dates, const QDate& today)
{
    std::vector<double> out;
    out.reserve(dates.size());
    if (!def.policy_key) {
        for (const QDate& d : dates) out.push_back(schedule_rate(QString::fromLatin1(def.code), d));
        return out;
    }
    const std::vector<MacroPoint> points = macro_observations(QString::fromLatin1(def.policy_key), today);
    std::size_t i = 0;
    // Days before the first observation take its value, or 0 when there are no observations or the
    // first one is blank.
    double rate = points.empty() || !points.front().value ? 0.0 : *points.front().value;
    for (const QDate& d : dates) {
        // i only moves forward, which needs both lists in ascending order. An observation without
        // a value leaves the last known rate in force.
        while (i < points.size() && points[i].date <= d) {
            if (points[i].value) rate = *points[i].value;
            ++i;
        }
        out.push_back(rate);
    }
    return out;
}

// The loadings of the slope and curvature factors at `months`.
std::pair<double, double> loadings(double decay, int months)
{
    // x must not be zero, as the next line divides by it. With decay 0.0609 at 30 months x is
    // 1.827, the slope loading 0.459 and the curvature loading 0.298, close to its peak.
    const double x = decay * months;
    const double slope = (1.0 - std::exp(-x)) / x;
    return {slope, slope - std::exp(-x)};
}

// The three factors of one day.
struct Factors {
    double level = 0;
    double slope = 0;
    double curvature = 0;

    double rate(double decay, int months) const
    {
        // Towards zero months the loadings tend to 1 and 0, which gives level + slope; at long
        // tenors both fade and the level remains.
        const auto [s, c] = loadings(decay, months);
        return level + slope * s + curvature * c;
    }
};

// A persistent deviation around zero: AR(1) with the given long-run spread and a memory of
// about `memory` steps, shifted so that it ends at exactly zero today.
std::vector<double> drift(Rng& rng, std::size_t n, double spread, double memory)
{
    std::vector<double> e(n, 0.0);
    const double phi = std::exp(-1.0 / memory);
    // Scales the shocks so that the long-run standard deviation is `spread` whatever the memory. A
    // memory of 130 gives phi 0.9923 and shocks of about 0.124 times the spread.
    const double sigma = spread * std::sqrt(1.0 - phi * phi);
    double x = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        x = phi * x + sigma * rng.normal();
        e[i] = x;
    }
    if (n) {
        const double last = e.back();
        for (double& v : e) v -= last;
    }
    return e;
}

// A slow cycle of the level, zero today.
double cycle(std::uint64_t seed, const QDate& d, const QDate& end, double amplitude)
{
    const double years = static_cast<double>(end.daysTo(d)) / 365.25;
    // The seed picks a period of 7.0 to 9.9 years and a phase of 0 to 6.27 radians, so the curves
    // do not all turn together.
    const double period = 7.0 + static_cast<double>(seed % 30) / 10.0;
    const double phase = static_cast<double>((seed >> 9) % 628) / 100.0;
    // Subtracting sin(phase) makes the result zero at `end`, so the newest day sits on the level
    // of the definition.
    return amplitude * (std::sin(TWO_PI * years / period + phase) - std::sin(phase));
}

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

std::vector<QDate> month_ends(const QDate& start, const QDate& today)
{
    std::vector<QDate> out;
    // Stepping from the first of the month keeps addMonths from shortening a 31st to the length of
    // the next month. The day within `start` is ignored.
    for (QDate m(start.year(), start.month(), 1); ; m = m.addMonths(1)) {
        const QDate end(m.year(), m.month(), m.daysInMonth());
        // A month counts only once it is over: on 2024-03-31 the list ends with 2024-02-29, and
        // March joins it on 2024-04-01.
        if (end >= today) break;
        out.push_back(end);
    }
    return out;
}

// The two vectors run in parallel, one entry per trading day, oldest first.
struct SovereignSeries {
    std::vector<QDate> dates;
    std::vector<Factors> factors;
};

// The factor path of a sovereign curve over its calendar's trading days before today.
SovereignSeries sovereign_factors(const Def& def, const QDate& today)
{
    SovereignSeries out;
    const QDate start = QDate::fromString(QString::fromLatin1(def.start), Qt::ISODate);
    out.dates = exchange_calendar::trading_days(QString::fromLatin1(def.calendar), start, today.addDays(-1));
    const std::size_t n = out.dates.size();
    // Without trading days there is no last date to anchor on, and back() below would be
    // undefined.
    if (!n) return out;
    const std::uint64_t seed = fnv1a(QByteArray(def.code));
    Rng rng(seed);
    const std::vector<double> policy = policy_path(def, out.dates, today);
    // Both paths draw from one stream, the level taking the first n normals and the hump the next
    // n, so swapping these calls changes both.
    const std::vector<double> level_drift = drift(rng, n, 0.45, 130.0);
    const std::vector<double> hump_drift = drift(rng, n, 0.45, 90.0);
    const QDate end = out.dates.back();
    out.factors.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Factors f;
        f.level = def.level + cycle(seed, out.dates[i], end, def.level_cycle) + level_drift[i];
        f.curvature = def.curvature + hump_drift[i];
        // Chosen so that level + slope equals the policy rate plus the money spread, which ties
        // the short end to policy however the level drifts. With US settings on the last day and a
        // policy rate of 4.00, the slope is 4.00 + 0.02 - 4.80 = -0.78.
        f.slope = policy[i] + def.money_spread - f.level;
        out.factors.push_back(f);
    }
    return out;
}

// Shares one factor path between a sovereign curve and, for US, the corporate curves built on it.
// A new `today` empties the cache, since drift and cycle are anchored on the last date and earlier
// dates therefore change as well.
std::shared_ptr<const SovereignSeries> cached_factors(const Def& def, const QDate& today)
{
    static QMutex mutex;
    static QDate day;
    static QHash<QString, std::shared_ptr<const SovereignSeries>> cache;
    const QString code = QString::fromLatin1(def.code);
    {
        QMutexLocker lock(&mutex);
        if (day != today) {
            cache.clear();
            day = today;
        }
        if (const auto it = cache.constFind(code); it != cache.constEnd()) return *it;
    }
    // Generation runs with the mutex released. Threads that miss together each build the path; the
    // later insert replaces the earlier one, whose holders keep it alive through their shared_ptr.
    auto made = std::make_shared<const SovereignSeries>(sovereign_factors(def, today));
    QMutexLocker lock(&mutex);
    return *cache.insert(code, made);
}

// Whether the feed printed nothing for one tenor on one day (never on the newest days).
bool gap(std::uint64_t seed, const QDate& d, int tenor, std::size_t from_end)
{
    // from_end counts back from 0 at the newest day, so the last five days stay complete.
    if (from_end < 5) return false;
    // Drops about one point in 389. A hash decides, not the noise stream, so the answer depends
    // only on code, date and tenor.
    return mix(seed ^ (static_cast<std::uint64_t>(d.toJulianDay()) * 1315423911ull) ^ static_cast<std::uint64_t>(tenor)) %
               389 == 0;
}

std::vector<CurveDay> generate(const Def& def, const QDate& today)
{
    std::vector<CurveDay> days;
    const std::uint64_t seed = fnv1a(QByteArray(def.code));
    // A different seed from the drifts, so that the point noise does not replay their draws.
    Rng noise(seed ^ 0x5bd1e995ull);
    if (!def.corporate) {
        const std::shared_ptr<const SovereignSeries> s = cached_factors(def, today);
        const std::size_t n = s->dates.size();
        days.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            CurveDay day{s->dates[i], {}};
            for (int t : def.tenors) {
                // The noise is drawn before the gap test, so a dropped point does not shift the
                // draws after it. An empty optional holds its place, because rates and tenors are
                // matched by index.
                const double r = s->factors[i].rate(def.decay, t) + 0.006 * noise.normal();
                if (gap(seed, day.date, t, n - 1 - i))
                    day.rates.emplace_back(std::nullopt);
                else
                    day.rates.emplace_back(round3(r));
            }
            days.push_back(std::move(day));
        }
        return days;
    }

    // Corporate curves ride on the treasury shape of the same (or the last earlier) day.
    const Def* treasury = find_def(QStringLiteral("US"));
    // Uses the smooth US factors, not the finished US curve, so the noise and gaps of that curve
    // do not carry over.
    const std::shared_ptr<const SovereignSeries> us = cached_factors(*treasury, today);
    if (us->dates.empty()) return days;
    std::vector<QDate> dates;
    const QDate start = QDate::fromString(QString::fromLatin1(def.start), Qt::ISODate);
    if (def.monthly)
        dates = month_ends(start, today);
    else
        dates = exchange_calendar::trading_days(QString::fromLatin1(def.calendar), start, today.addDays(-1));
    const std::size_t n = dates.size();
    if (!n) return days;
    Rng rng(seed);
    const std::vector<double> spread_drift = drift(rng, n, 0.16, def.monthly ? 6.0 : 130.0);
    const QDate end = dates.back();
    // Index of the treasury day in use. It only moves forward, as both date lists ascend, and
    // stops at the last day not after dates[i]: the month end 2000-04-30, a Sunday, takes Friday
    // the 28th.
    std::size_t k = 0;
    days.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        while (k + 1 < us->dates.size() && us->dates[k + 1] <= dates[i]) ++k;
        const Factors& f = us->factors[k];
        // Exactly 1 on the last date, where cycle and drift are both zero. The floor of 0.25 keeps
        // the credit spread from vanishing or turning negative in a deep trough.
        const double scale = std::max(0.25, 1.0 + 0.35 * cycle(seed, dates[i], end, 1.0) + spread_drift[i]);
        CurveDay day{dates[i], {}};
        for (int t : def.tenors) {
            // The share of the spread rises from spread_front towards 1 with the tenor. For US-BBB
            // at scale 1, 12 months gives 1.7 * 0.689 = 1.17 and 120 months 1.7 * 0.967 = 1.64.
            const double credit = def.spread * scale * (def.spread_front + (1.0 - def.spread_front) * (1.0 - std::exp(-t / 48.0)));
            const double r = f.rate(treasury->decay, t) + credit + 0.004 * noise.normal();
            if (!def.monthly && gap(seed, day.date, t, n - 1 - i))
                day.rates.emplace_back(std::nullopt);
            else
                day.rates.emplace_back(round3(r));
        }
        days.push_back(std::move(day));
    }
    return days;
}

CurveInfo info_of(const Def& d)
{
    CurveInfo i;
    i.code = QString::fromLatin1(d.code);
    i.name = QString::fromUtf8(d.name);
    i.calendar = QString::fromLatin1(d.calendar);
    i.monthly = d.monthly;
    i.tenors = d.tenors;
    // bootstrap() branches on the same flag, so the label and the calculation must change
    // together.
    i.method = d.monthly ? QStringLiteral("spot_curve_as_stored") : QStringLiteral("par_bootstrap_approx");
    i.compounding = QString::fromLatin1(d.compounding);
    i.coupons_per_year = d.coupons;
    return i;
}

// The stored points of a day that have a rate: (months, percent), ascending.
std::vector<std::pair<int, double>> stored(const CurveInfo& curve, const CurveDay& day)
{
    std::vector<std::pair<int, double>> out;
    // Dropped points are left out, so par_at() and leg_at() bridge them from the neighbouring
    // tenors.
    for (std::size_t i = 0; i < curve.tenors.size() && i < day.rates.size(); ++i)
        if (day.rates[i]) out.emplace_back(curve.tenors[i], *day.rates[i]);
    return out;
}

// A monotone cubic through the points (Fritsch-Carlson), flat beyond either end, so that the
// forwards built on it run smoothly through the stored tenors instead of jumping at them.
double par_at(const std::vector<std::pair<int, double>>& pts, double months)
{
    const std::size_t n = pts.size();
    // Needs at least one point. A single point is always answered by these two returns, so the
    // code below can count on two or more.
    if (months <= pts.front().first) return pts.front().second;
    if (months >= pts.back().first) return pts.back().second;
    std::size_t k = 1;
    while (k < n && months > pts[k].first) ++k;
    auto h = [&](std::size_t i) { return static_cast<double>(pts[i + 1].first - pts[i].first); };
    auto d = [&](std::size_t i) { return (pts[i + 1].second - pts[i].second) / h(i); };
    auto tangent = [&](std::size_t i) {
        if (i == 0) return d(0);
        if (i == n - 1) return d(n - 2);
        const double a = d(i - 1), b = d(i);
        // At a peak, trough or flat stretch the tangent is zero, which prevents overshoot and
        // keeps a zero slope out of the division below.
        if (a * b <= 0) return 0.0;
        // A weighted harmonic mean, which leans towards the flatter side. Widths 12 and 36 with
        // slopes -0.05 and -0.01 give weights 84 and 60 and a tangent of 144 / (-1680 - 6000) =
        // -0.01875.
        const double w1 = 2 * h(i) + h(i - 1), w2 = h(i) + 2 * h(i - 1);
        return (w1 + w2) / (w1 / a + w2 / b);
    };
    const std::size_t i = k - 1;
    const double width = h(i);
    const double t = (months - pts[i].first) / width;
    const double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite form: it meets the values and tangents at both ends of the interval. The
    // tangents are per month, so they are multiplied by the width to suit t, which runs from 0 to
    // 1.
    return (2 * t3 - 3 * t2 + 1) * pts[i].second + (t3 - 2 * t2 + t) * width * tangent(i) +
           (-2 * t3 + 3 * t2) * pts[i + 1].second + (t3 - t2) * width * tangent(i + 1);
}

}  // namespace

const std::vector<CurveInfo>& curves()
{
    static const std::vector<CurveInfo> all = [] {
        std::vector<CurveInfo> v;
        for (const Def& d : defs()) v.push_back(info_of(d));
        return v;
    }();
    return all;
}

QStringList curve_codes()
{
    QStringList out;
    for (const CurveInfo& c : curves()) out << c.code;
    return out;
}

const CurveInfo* find_curve(const QString& code)
{
    for (const CurveInfo& c : curves())
        if (c.code == code) return &c;
    return nullptr;
}

std::shared_ptr<const std::vector<CurveDay>> history(const CurveInfo& curve, const QDate& today)
{
    static QMutex mutex;
    static QDate day;
    static QHash<QString, std::shared_ptr<const std::vector<CurveDay>>> cache;
    {
        QMutexLocker lock(&mutex);
        if (day != today) {
            cache.clear();
            day = today;
        }
        if (const auto it = cache.constFind(curve.code); it != cache.constEnd()) return *it;
    }
    // A code without a definition is cached as an empty series, not reported as an error.
    const Def* def = find_def(curve.code);
    auto made = std::make_shared<const std::vector<CurveDay>>(def ? generate(*def, today) : std::vector<CurveDay>{});
    QMutexLocker lock(&mutex);
    return *cache.insert(curve.code, made);
}

const CurveDay* day_on_or_before(const std::vector<CurveDay>& days, const QDate& date)
{
    // Finds the first day after `date` and steps back one, so a Sunday gets Friday's curve. `days`
    // must ascend. The result points into `days`, so the caller has to keep that vector alive.
    const auto it = std::upper_bound(days.begin(), days.end(), date,
                                     [](const QDate& d, const CurveDay& day) { return d < day.date; });
    if (it == days.begin()) return nullptr;
    return &*std::prev(it);
}

QDate curve_today() { return server_clock::now().date(); }

Leg leg_at(const CurveInfo& curve, const CurveDay& day, int months)
{
    const std::vector<std::pair<int, double>> pts = stored(curve, day);
    Leg leg;
    for (const auto& [t, r] : pts)
        if (t == months) {
            leg.rate = r;
            leg.tenor_low = t;
            leg.tenor_high = t;
            return leg;
        }
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const auto& [t0, r0] = pts[i - 1];
        const auto& [t1, r1] = pts[i];
        if (t0 < months && months < t1) {
            // Linear between the nearest stored tenors: with 3.80 at 12 months and 3.90 at 36, 24
            // months gives 3.80 + 0.10 * 12 / 24 = 3.85.
            leg.rate = round3(r0 + (r1 - r0) * (months - t0) / static_cast<double>(t1 - t0));
            leg.interpolated = true;
            leg.tenor_low = t0;
            leg.tenor_high = t1;
            return leg;
        }
    }
    // Outside the stored tenors nothing is extrapolated; the Leg goes back as constructed.
    return leg;
}

std::optional<Forwards> bootstrap(const CurveInfo& curve, const CurveDay& day, int gap_months)
{
    const std::vector<std::pair<int, double>> pts = stored(curve, day);
    // Forwards need two tenors to lie between, so a one-point curve such as KR has none.
    if (pts.size() < 2 || gap_months < 1) return std::nullopt;
    const double m = curve.coupons_per_year;
    const double max_t = pts.back().first;
    const bool as_stored = curve.monthly;

    // Zero rates (fractions) on the coupon grid beyond one year, bootstrapped from par yields.
    const double step = 12.0 / m;
    std::vector<std::pair<double, double>> grid;  // (months, zero)
    double annuity = 0.0;
    for (int k = 1; k * step <= max_t + 1e-9; ++k) {
        const double t = k * step;
        const double y = par_at(pts, t) / 100.0;
        // Up to one year the par yield itself serves as the zero rate; spot curves keep their
        // stored rate at every tenor.
        double z = y;
        if (!as_stored && t > 12.0) {
            const double c = y / m;
            // Solves 1 = c * (annuity + df) + df, the price of a par bond, for the last discount
            // factor. With annual coupons and par yields of 4% and 5%, the annuity is 0.96154, df
            // is 0.90659 and the two-year zero rate 5.025%.
            const double df = (1.0 - c * annuity) / (1.0 + c);
            if (df <= 0) return std::nullopt;
            z = m * (std::pow(1.0 / df, 1.0 / (m * t / 12.0)) - 1.0);
        }
        // Added after df is solved, because the formula above wants only the earlier coupon dates
        // in the annuity.
        annuity += std::pow(1.0 + z / m, -m * t / 12.0);
        grid.emplace_back(t, z);
    }
    auto zero_at = [&](double t) {
        // Matches the choice made in the grid loop, so short tenors read the par curve directly
        // and longer ones go linearly between grid points.
        if (as_stored || t <= 12.0 || grid.empty()) return par_at(pts, t) / 100.0;
        if (t <= grid.front().first) return grid.front().second;
        for (std::size_t i = 1; i < grid.size(); ++i)
            if (t <= grid[i].first) {
                const auto& [t0, z0] = grid[i - 1];
                const auto& [t1, z1] = grid[i];
                return z0 + (z1 - z0) * (t - t0) / (t1 - t0);
            }
        return grid.back().second;
    };

    Forwards out;
    for (const auto& [t, r] : pts) out.spot.emplace_back(t, round3(zero_at(t) * 100.0));
    std::vector<int> starts;
    for (const auto& p : pts) starts.push_back(p.first);
    // Adds regular starts up to ten years to the stored tenors. A tenor that is also a multiple of
    // the gap appears twice until the sort and unique below.
    for (int t = gap_months; t <= 120; t += gap_months) starts.push_back(t);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (int t : starts) {
        // A period ending past the last stored tenor is skipped, since the curve is merely held
        // flat there. With a 12-month gap on US, the 360-month start drops out.
        if (t < 1 || t + gap_months > max_t) continue;
        const double t1 = t, t2 = t + gap_months;
        const double g1 = std::pow(1.0 + zero_at(t1) / m, m * t1 / 12.0);
        const double g2 = std::pow(1.0 + zero_at(t2) / m, m * t2 / 12.0);
        if (g1 <= 0 || g2 <= 0) continue;
        // The rate that links the growth to t1 with the growth to t2. Annual zero rates of 4% at
        // 12 months and 5.025% at 24 give 1.10303 / 1.04 - 1, a forward of 6.061%.
        const double f = m * (std::pow(g2 / g1, 1.0 / (m * gap_months / 12.0)) - 1.0);
        if (std::isfinite(f)) out.forwards.emplace_back(t, round3(f * 100.0));
    }
    return out;
}

}  // namespace curve_data
