/*
 * Makes up economic releases and their figures from a fixed table of series. For each series that
 * matches a query, the schedule gives the release days, and the figure path is then replayed from
 * the first release up to the end of the window, because a figure builds on the ones before it.
 * Releases inside the window become events, which are merged, sorted by time and cut to the limit.
 * Rate decisions take their values from the macro catalogue where it has a matching series. The
 * random draws are pure functions of series and release number, and the only shared state is
 * constant tables.
 */
#include "server/economic_calendar.h"

#include <QTimeZone>

#include "server/macro_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace economic_calendar {
namespace {

// The first releases the calendar holds.
constexpr int FIRST_YEAR = 2015;

// The SplitMix64 step. The overflow of the unsigned arithmetic is intended, and distinct inputs
// give distinct outputs, so neighbouring release numbers end up with unrelated bits.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The nth standard normal draw of a seed, by the Box-Muller transform. It keeps no generator
// state, so a release's draw does not depend on which others were asked for.
double normal(std::uint64_t seed, std::uint64_t n)
{
    const std::uint64_t a = mix(seed ^ mix(n * 0xD1B54A32D192ED03ull));
    const std::uint64_t b = mix(a);
    // The top 53 bits fill a double's precision, and the added half keeps u1 above zero, where the
    // logarithm would be infinite.
    const double u1 = (static_cast<double>(a >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = (static_cast<double>(b >> 11) + 0.5) * 0x1.0p-53;
    // The clamp bounds a single shock to 3.5 standard deviations, so no release prints an absurd
    // jump.
    return std::clamp(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2), -3.5, 3.5);
}

enum class Schedule {
    Monthly,    // once a month on `day` (the nth weekday), about the month before
    Quarterly,  // a month after each quarter ends, on `day`
    Weekly,     // every Thursday, about the week before
    Decisions,  // on the meeting months, the Thursday (Wednesday for the Fed) of the third week
};

// Selects the suffix of the printed figure and scales nothing: a Thousands series holds its values
// in thousands already, so 190 prints as "190K".
enum class Unit { Percent, Thousands, Index };

// Rows are filled by position, so the order of the fields matters. Weekly and Decisions series do
// not use `day`, and Decisions series read `mean` as the starting rate and leave `sd` and `phi`
// aside.
struct Series {
    const char* country;
    const char* name;
    const char* comparison;  // nullptr: none
    Schedule schedule;
    int day;              // Monthly/Quarterly: the nth weekday (Monday to Friday) of the release month
    int hour, minute;     // release time, UTC
    Unit unit;
    // With phi below 1 the path keeps returning to the mean. Its long-run spread is sd / sqrt(1 -
    // phi * phi): for 0.25 and 0.92 that is about 0.64, well above the single step.
    double mean, sd, phi;  // the figure's long-run mean, its noise and persistence
    int decimals;
    const char* ts_form;  // "Z", "+00:00" or "" (no offset: UTC)
    std::vector<int> months = {};  // Decisions: the meeting months
};

// Country, name and comparison also seed a series' random path, so renaming a row changes its
// figures. Row order decides the order of events that fall on the same instant. A `day` of 30 or
// 35 exceeds the weekdays of a month and so means the last working day.
const std::vector<Series>& series()
{
    static const std::vector<Series> table = {
        {"US", "CPI", "yoy", Schedule::Monthly, 9, 13, 30, Unit::Percent, 2.8, 0.25, 0.92, 1, "Z"},
        {"US", "CPI", "mom", Schedule::Monthly, 9, 13, 30, Unit::Percent, 0.2, 0.15, 0.3, 1, "Z"},
        {"US", "Non Farm Payrolls", nullptr, Schedule::Monthly, 5, 13, 30, Unit::Thousands, 190, 60, 0.5, 0, "Z"},
        {"US", "Unemployment Rate", nullptr, Schedule::Monthly, 5, 13, 30, Unit::Percent, 4.0, 0.12, 0.95, 1, "Z"},
        {"US", "GDP Growth Rate", "qoq", Schedule::Quarterly, 20, 13, 30, Unit::Percent, 2.2, 0.8, 0.5, 1, "Z"},
        {"US", "ISM Manufacturing PMI", nullptr, Schedule::Monthly, 1, 15, 0, Unit::Index, 50.0, 1.2, 0.85, 1, "Z"},
        {"US", "Retail Sales", "mom", Schedule::Monthly, 11, 13, 30, Unit::Percent, 0.3, 0.4, 0.2, 1, "Z"},
        {"US", "Initial Jobless Claims", nullptr, Schedule::Weekly, 0, 13, 30, Unit::Thousands, 225, 9, 0.8, 0, "Z"},
        {"US", "Fed Interest Rate Decision", nullptr, Schedule::Decisions, 0, 19, 0, Unit::Percent, 4.5, 0, 0, 2, "Z",
         {1, 3, 5, 6, 7, 9, 11, 12}},
        {"EU", "Inflation Rate", "yoy", Schedule::Monthly, 1, 10, 0, Unit::Percent, 2.2, 0.22, 0.92, 1, "+00:00"},
        {"EU", "GDP Growth Rate", "qoq", Schedule::Quarterly, 22, 10, 0, Unit::Percent, 0.3, 0.2, 0.5, 1, "+00:00"},
        {"EU", "Unemployment Rate", nullptr, Schedule::Monthly, 2, 10, 0, Unit::Percent, 6.4, 0.08, 0.96, 1, "+00:00"},
        {"EU", "ECB Interest Rate Decision", nullptr, Schedule::Decisions, 0, 13, 15, Unit::Percent, 2.5, 0, 0, 2,
         "+00:00", {1, 3, 4, 6, 7, 9, 10, 12}},
        {"UK", "Inflation Rate", "yoy", Schedule::Monthly, 12, 7, 0, Unit::Percent, 2.9, 0.3, 0.92, 1, ""},
        {"UK", "GDP Growth Rate", "qoq", Schedule::Quarterly, 30, 7, 0, Unit::Percent, 0.3, 0.25, 0.5, 1, ""},
        {"UK", "Unemployment Rate", nullptr, Schedule::Monthly, 11, 7, 0, Unit::Percent, 4.3, 0.1, 0.95, 1, ""},
        {"UK", "BoE Interest Rate Decision", nullptr, Schedule::Decisions, 0, 12, 0, Unit::Percent, 4.25, 0, 0, 2, "",
         {2, 3, 5, 6, 8, 9, 11, 12}},
        {"DE", "Inflation Rate", "yoy", Schedule::Monthly, 21, 13, 0, Unit::Percent, 2.3, 0.25, 0.92, 1, "Z"},
        {"DE", "Ifo Business Climate", nullptr, Schedule::Monthly, 17, 9, 0, Unit::Index, 88.0, 1.1, 0.9, 1, "Z"},
        {"NO", "Inflation Rate", "yoy", Schedule::Monthly, 8, 7, 0, Unit::Percent, 3.0, 0.3, 0.9, 1, ""},
        {"NO", "Core Inflation Rate", "yoy", Schedule::Monthly, 8, 7, 0, Unit::Percent, 3.2, 0.25, 0.92, 1, ""},
        {"NO", "Unemployment Rate", nullptr, Schedule::Monthly, 2, 7, 0, Unit::Percent, 2.1, 0.08, 0.95, 1, ""},
        {"NO", "GDP Growth Rate Mainland", "qoq", Schedule::Quarterly, 35, 7, 0, Unit::Percent, 0.4, 0.3, 0.4, 1, ""},
        {"NO", "Norges Bank Interest Rate Decision", nullptr, Schedule::Decisions, 0, 9, 0, Unit::Percent, 4.25, 0, 0,
         2, "", {1, 3, 5, 6, 8, 9, 11, 12}},
        {"SE", "Inflation Rate", "yoy", Schedule::Monthly, 10, 7, 0, Unit::Percent, 2.0, 0.3, 0.9, 1, "Z"},
        {"SE", "Riksbank Interest Rate Decision", nullptr, Schedule::Decisions, 0, 8, 30, Unit::Percent, 2.25, 0, 0,
         2, "Z", {1, 3, 5, 6, 8, 9, 11, 12}},
        {"DK", "Inflation Rate", "yoy", Schedule::Monthly, 8, 7, 0, Unit::Percent, 1.9, 0.25, 0.9, 1, "Z"},
        {"JP", "Inflation Rate", "yoy", Schedule::Monthly, 15, 23, 30, Unit::Percent, 2.4, 0.25, 0.92, 1, "Z"},
        {"JP", "BoJ Interest Rate Decision", nullptr, Schedule::Decisions, 0, 3, 0, Unit::Percent, 0.5, 0, 0, 2, "Z",
         {1, 3, 4, 6, 7, 9, 10, 12}},
        {"CA", "BoC Interest Rate Decision", nullptr, Schedule::Decisions, 0, 14, 45, Unit::Percent, 2.75, 0, 0, 2, "Z",
         {1, 3, 4, 6, 7, 9, 10, 12}},
    };
    return table;
}

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The nth working weekday (Monday to Friday, New Year's Day and Christmas left out) of a month,
// counted from 1; the last one when the month has fewer.
QDate nth_weekday(int year, int month, int n)
{
    QDate d(year, month, 1);
    QDate last;
    int seen = 0;
    for (; d.month() == month; d = d.addDays(1)) {
        // 26 December is left out as well. With n = 9 in January 2025 the count starts on Thursday
        // the 2nd and ends on Tuesday the 14th.
        if (d.dayOfWeek() >= 6 || (month == 1 && d.day() == 1) || (month == 12 && (d.day() == 25 || d.day() == 26)))
            continue;
        last = d;
        if (++seen == n) return d;
    }
    return last;
}

// A release day with the label of the period its figure is about, which for the monthly, quarterly
// and weekly schedules lies before the day itself.
struct Release {
    QDate day;
    QString period;
};

// Every release day of a series from `first_year` to the end of `last_year`, ascending.
std::vector<Release> releases(const Series& s, int last_year, int first_year = FIRST_YEAR)
{
    std::vector<Release> out;
    for (int year = first_year; year <= last_year; ++year) {
        switch (s.schedule) {
        case Schedule::Monthly:
            for (int m = 1; m <= 12; ++m) {
                // A release in January is about December, so the month wraps round to 12.
                const int ref = m == 1 ? 12 : m - 1;
                out.push_back({nth_weekday(year, m, s.day), QString::fromLatin1(MONTHS[ref - 1])});
            }
            break;
        case Schedule::Quarterly:
            for (int q = 1; q <= 4; ++q) {
                // The fourth quarter gives month 13, which becomes January of the next year. The
                // list can therefore run past December of `last_year`, and events() drops what
                // lies outside its window.
                const int m = q * 3 + 1;  // the month after the quarter
                const QDate day = m > 12 ? nth_weekday(year + 1, m - 12, s.day) : nth_weekday(year, m, s.day);
                out.push_back({day, QStringLiteral("Q%1").arg(q)});
            }
            break;
        case Schedule::Weekly:
            // The label is the Saturday five days before the Thursday, the end of the week the
            // claims cover: Thursday 2 January 2025 is labelled "Dec 28".
            for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
                if (d.dayOfWeek() == 4)
                    out.push_back({d, d.addDays(-5).toString(QStringLiteral("MMM d"))});
            break;
        case Schedule::Decisions:
            for (int m : s.months) {
                const int weekday = QLatin1String(s.country) == QLatin1String("US") ? 3 : 4;
                // The first such weekday from the 15th on is the third of its month and falls
                // between the 15th and the 21st. In January 2025 that is Wednesday the 15th for
                // the US and Thursday the 16th for the others.
                QDate d(year, m, 15);
                while (d.dayOfWeek() != weekday) d = d.addDays(1);
                out.push_back({d, QString::fromLatin1(MONTHS[m - 1])});
            }
            break;
        }
    }
    // events() stops at the first release past its window and numbers the random draws by
    // position, so both rely on this order.
    std::sort(out.begin(), out.end(), [](const Release& a, const Release& b) { return a.day < b.day; });
    return out;
}

// An FNV-1a style hash of the three texts, then mixed. It is written out here because std::hash
// may differ between libraries, which would change the figures. The comparison is part of it so
// that the "yoy" and "mom" rows of one name follow separate paths.
std::uint64_t seed_of(const Series& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char* p : {s.country, s.name, s.comparison ? s.comparison : ""})
        for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return mix(h);
}

// Rounds for display only; the path itself goes on with the unrounded value. 3.51 with one decimal
// prints as "3.5%".
QString figure_text(const Series& s, double v)
{
    const QString n = QString::number(v, 'f', s.decimals);
    switch (s.unit) {
    case Unit::Percent: return n + QLatin1Char('%');
    case Unit::Thousands: return n + QLatin1Char('K');
    case Unit::Index: return n;
    }
    return n;
}

// The macro catalogue's series that a country's decisions set; none: the decisions follow a
// path of their own.
const char* policy_series(const char* country)
{
    // The keys must match the macro catalogue's own. Of the countries with a Decisions row, Japan
    // has no entry here and so takes the random path in events().
    static const std::pair<const char*, const char*> table[] = {
        {"US", "US.FED_TARGET_UPPER"}, {"EU", "EA.POLICY_RATE"}, {"UK", "GB.POLICY_RATE"},
        {"NO", "NO.POLICY_RATE"},      {"SE", "SE.POLICY_RATE"}, {"CA", "CA.POLICY_RATE"},
    };
    for (const auto& [code, key] : table)
        if (QLatin1String(code) == QLatin1String(country)) return key;
    return nullptr;
}

// The rate a stepped policy series holds from `day` on: its first print on or after the day,
// else its newest (a decision still ahead holds the current rate).
std::optional<double> rate_from(const std::vector<MacroPoint>& points, const QDate& day)
{
    // The binary search needs the points in ascending order of date. With prints of 4.5 on 1 March
    // and 4.25 on 1 April, a decision on 19 March gets 4.25, the rate that follows it.
    const auto it = std::lower_bound(points.begin(), points.end(), day,
                                     [](const MacroPoint& p, const QDate& d) { return p.date < d; });
    if (it != points.end()) return it->value;
    if (!points.empty()) return points.back().value;
    return std::nullopt;
}

}  // namespace

// Works from the schedules alone and reads nothing from the macro catalogue, whose policy rates
// step on these days. The country code must match exactly; an unknown one gives an empty list.
std::vector<QDate> decision_days(const QString& country, int first_year, int last_year)
{
    std::vector<QDate> out;
    for (const Series& s : series()) {
        if (s.schedule != Schedule::Decisions || country != QLatin1String(s.country)) continue;
        for (const Release& r : releases(s, last_year, first_year)) out.push_back(r.day);
    }
    return out;
}

const std::vector<QString>& countries()
{
    static const std::vector<QString> list = {QStringLiteral("US"), QStringLiteral("EU"), QStringLiteral("UK"),
                                              QStringLiteral("DE"), QStringLiteral("NO"), QStringLiteral("SE"),
                                              QStringLiteral("DK"), QStringLiteral("JP")};
    return list;
}

std::vector<Event> events(const Query& query, const QDateTime& now)
{
    std::vector<Event> out;
    // A missing date, a reversed window or a limit of zero or less gives an empty answer, not an
    // error.
    if (!query.from.isValid() || !query.to.isValid() || query.to < query.from || query.limit <= 0) return out;
    const QDateTime utc_now = now.toUTC();
    for (const Series& s : series()) {
        if (!query.country.isEmpty() && query.country != QLatin1String(s.country)) continue;
        const QString name = QString::fromLatin1(s.name);
        // The search text is matched against the name alone, so "yoy" finds nothing; blank text
        // matches every name.
        if (!query.q.trimmed().isEmpty() && !name.contains(query.q.trimmed(), Qt::CaseInsensitive)) continue;
        const std::uint64_t seed = seed_of(s);
        // The list starts in FIRST_YEAR even when the window is recent, because the position in it
        // numbers the draws. Moving that year would give existing releases new figures.
        const std::vector<Release> list = releases(s, query.to.year());
        const char* policy_key = s.schedule == Schedule::Decisions ? policy_series(s.country) : nullptr;
        // Asks for observations up to today, so a decision still ahead falls back on the newest
        // rate known now.
        const std::vector<MacroPoint> policy =
            policy_key ? macro_observations(QString::fromLatin1(policy_key), utc_now.date()) : std::vector<MacroPoint>{};
        // The figure path: x_k = phi x_(k-1) + sd e_k around the mean; a rate moves in steps of
        // a quarter point and mostly holds.
        double x = 0, rate = s.mean;
        std::optional<double> previous;
        for (std::size_t k = 0; k < list.size(); ++k) {
            double value;
            double forecast;
            if (s.schedule == Schedule::Decisions && !policy.empty()) {
                // The rate the policy series holds from the decision day on; the forecast
                // misses a move now and then, never a hold.
                value = rate_from(policy, list[k].day).value_or(previous.value_or(s.mean));
                // A draw beyond 1.6 either way, about one in nine, makes the forecast expect no
                // change. If the rate did hold, that is the right forecast anyway.
                forecast = previous && std::abs(normal(seed, k)) > 1.6 ? *previous : value;
            } else if (s.schedule == Schedule::Decisions) {
                const double u = normal(seed, k);
                // About 27 draws in 100 pass 1.1 in one direction or the other and move the rate a
                // quarter point; the rest hold.
                const double step = u > 1.1 ? 0.25 : (u < -1.1 ? -0.25 : 0.0);
                const double pull = rate > s.mean + 1.0 ? -0.25 : (rate < s.mean - 1.0 ? 0.25 : 0.0);
                // More than a point from the mean, the pull back replaces the random step once the
                // draw passes 0.6. With a mean of 0.5 and a rate of 1.75, a draw of 1.3 lowers the
                // rate to 1.5 instead of raising it.
                const double move = std::abs(pull) > 0 && std::abs(u) > 0.6 ? pull : step;
                // Moves on draws between 1.1 and 1.6 come as a surprise: from 0.5, a draw of 1.3
                // sets 0.75 while the forecast stays at 0.5. A draw of 1.7 is forecast correctly.
                forecast = rate + (std::abs(u) > 1.6 ? move : 0.0);
                rate = std::clamp(rate + move, 0.0, 8.0);
                value = rate;
            } else {
                // With phi 0.92, sd 0.25 and a mean of 2.8, an x of 0.5 and a draw of 1 give 0.46
                // + 0.25 = 0.71, so the figure is 3.51.
                x = s.phi * x + s.sd * normal(seed, k);
                value = s.mean + x;
                // The altered seed gives the forecast error draws of its own, unrelated to the
                // figure's. At half the noise and with the clamp, a forecast misses by at most
                // 1.75 sd.
                forecast = value + s.sd * 0.5 * normal(seed ^ 0xF0CA57ull, k);
            }
            const Release& r = list[k];
            if (r.day >= query.from && r.day <= query.to) {
                Event e;
                e.ts = QDateTime(r.day, QTime(s.hour, s.minute), QTimeZone::utc());
                const QString stamp = e.ts.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
                // The offset is appended as text because the three forms all mean UTC and differ
                // only in how they are written.
                e.ts_text = stamp + QString::fromLatin1(s.ts_form);
                e.date = r.day.toString(Qt::ISODate);
                e.country = QString::fromLatin1(s.country);
                e.event = name;
                e.comparison = s.comparison ? QString::fromLatin1(s.comparison) : QString();
                e.period = r.period;
                // A release at exactly `now` already has its figure. One later today gets a
                // present but empty text, and one on a later day leaves the optional unset, so
                // callers can tell the two apart.
                if (e.ts <= utc_now)
                    e.actual = figure_text(s, value);
                else if (r.day == utc_now.date())
                    e.actual = QString();  // due later today
                e.forecast = figure_text(s, forecast);
                e.previous = previous ? figure_text(s, *previous) : QString();
                out.push_back(std::move(e));
            }
            // Updated for releases before the window too, so the first event inside it has a
            // previous figure, unless it is the series' very first release.
            previous = value;
            if (r.day > query.to) break;
        }
    }
    // The stable sort keeps table order for releases at the same instant, such as the two US CPI
    // rows. The cut comes after it, so the limit keeps the earliest events across the matching
    // series.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.ts < b.ts; });
    if (int(out.size()) > query.limit) out.resize(std::size_t(query.limit));
    return out;
}

}  // namespace economic_calendar
