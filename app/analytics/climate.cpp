/*
 * Reduces a list of daily weather rows to day-of-year normals, records, yearly series and decade
 * rows. Field names resolve to a pointer to member, so one loop serves whichever column is asked
 * for, and missing or non-finite values are skipped instead of counting as zero. Where a figure
 * depends on the calendar, the date text goes through to_day first and rows it rejects are left
 * out. The table built by normal_table is what normal_on and anomaly read, and annual_values
 * returns the pair list that rolling_mean takes. No mutable state survives a call.
 */
#include "analytics/climate.h"

#include "analytics/exact_sum.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace climate {

namespace {

using Field = std::optional<double> ArchiveDay::*;

// Names must match exactly, case included. An unknown name gives nullopt, which the callers turn
// into an empty result.
std::optional<Field> field_member(const QString& name)
{
    static const std::pair<const char*, Field> fields[] = {
        {"temp_max", &ArchiveDay::temp_max},
        {"temp_mean", &ArchiveDay::temp_mean},
        {"temp_min", &ArchiveDay::temp_min},
        {"precipitation_mm", &ArchiveDay::precipitation_mm},
        {"snowfall_cm", &ArchiveDay::snowfall_cm},
        {"wind_gusts_max", &ArchiveDay::wind_gusts_max},
    };
    for (const auto& [key, member] : fields)
        if (name == QLatin1String(key))
            return member;
    return std::nullopt;
}

// Means over tens of thousands of readings are summed exactly, so they do not drift with
// the order of the archive.
double exact_mean(const std::vector<double>& values)
{
    ExactSum s;
    for (double v : values)
        s.add(v);
    // An empty list would divide by zero here, so callers check that there is at least one value
    // first.
    return s.value() / static_cast<double>(values.size());
}

// Locates the Monday of week 1 and steps forward from it, then asks Qt for the week of the result
// to confirm that the date exists in that ISO year.
std::optional<QDate> iso_week_date(int year, int week, int weekday)
{
    if (week < 1 || week > 53 || weekday < 1 || weekday > 7)
        return std::nullopt;
    const QDate jan4(year, 1, 4);
    if (!jan4.isValid())
        return std::nullopt;
    // January 4 lies in ISO week 1 by definition, so going back to its Monday gives the start of
    // the week year. For 2020 it is a Saturday (6), and 1 - 6 = -5 days leads to 2019-12-30.
    const QDate week1_monday = jan4.addDays(1 - jan4.dayOfWeek());
    const QDate day = week1_monday.addDays(qint64(week - 1) * 7 + (weekday - 1));
    int iso_year = 0;
    // 2021-W53-1 lands on 2022-01-03, which is week 1 of 2022, so both the week and the year
    // comparison reject it.
    if (day.weekNumber(&iso_year) != week || iso_year != year)
        return std::nullopt; // week 53 of a year that has only 52
    return day;
}

// An empty value means that no readable reading was found.
struct Extreme {
    std::optional<double> value;
    QString day;
};

// The first day in list order holding the largest (or smallest) readable value.
Extreme extreme(const Archive& history, Field field, bool largest)
{
    Extreme out;
    for (const ArchiveDay& d : history) {
        const auto& v = d.*field;
        if (!v || !std::isfinite(*v))
            continue;
        if (!out.value || (largest ? *v > *out.value : *v < *out.value)) {
            out.value = *v;
            // The stored text is copied without parsing, so a row whose date to_day would reject
            // can still hold a record.
            out.day = d.date;
        }
    }
    return out;
}

// Folds a missing value, a NaN and an infinity into nullopt, so callers need a single test before
// they sum or compare.
std::optional<double> readable(const ArchiveDay& d, Field field)
{
    const auto& v = d.*field;
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

} // namespace

std::optional<QDate> to_day(const WireValue& value)
{
    const QString text = wire_text(value);
    // Groups 2 and 3 fill for the dashed form, 4 and 5 for the compact one. A mixture such as
    // 2020-0131 matches neither branch.
    static const QRegularExpression calendar(
        QStringLiteral("^(\\d{4})(?:-(\\d{2})-(\\d{2})|(\\d{2})(\\d{2}))$"));
    static const QRegularExpression week(
        QStringLiteral("^(\\d{4})(?:-W(\\d{2})(?:-(\\d))?|W(\\d{2})(\\d)?)$"));
    // The shortest accepted form is 2020W05 (7 characters) and the longest are 2020-01-31 and
    // 2020-W05-1 (10), so date-times drop out before a pattern runs. A bare 2020-01 passes this
    // test but matches no pattern.
    if (text.size() < 7 || text.size() > 10)
        return std::nullopt;
    if (const auto m = calendar.match(text); m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const bool extended = m.capturedLength(2) > 0;
        const int mo = (extended ? m.captured(2) : m.captured(4)).toInt();
        const int dd = (extended ? m.captured(3) : m.captured(5)).toInt();
        // The pattern checks digits only. QDate decides whether the day exists, so 2021-02-29 ends
        // as nullopt.
        const QDate date(y, mo, dd);
        if (date.isValid())
            return date;
        return std::nullopt;
    }
    if (const auto m = week.match(text); m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const bool extended = m.capturedLength(2) > 0;
        const int w = (extended ? m.captured(2) : m.captured(4)).toInt();
        const QString wd = extended ? m.captured(3) : m.captured(5);
        // A week without a weekday stands for its Monday: 2020-W05 gives 2020-01-27.
        return iso_week_date(y, w, wd.isEmpty() ? 1 : wd.toInt());
    }
    return std::nullopt;
}

// Groups base-period readings by month and day, then for each day of the anchor year averages all
// readings within `window` days either side. With the defaults that pools 7 calendar days over 30
// years, at most 210 readings when each date is stored once. An unknown field or no usable sample
// gives an empty table.
NormalTable normal_table(const Archive& history, const QString& field, std::pair<int, int> base,
                         int window, int minimum_years)
{
    NormalTable table;
    const auto member = field_member(field);
    if (!member)
        return table;

    // One pass: file every base-period sample under its calendar day.
    std::map<std::pair<int, int>, std::vector<std::pair<int, double>>> samples;
    for (const ArchiveDay& d : history) {
        const auto value = readable(d, *member);
        if (!value)
            continue;
        const auto day = to_day(WireValue(d.date));
        // Both ends of the base period are included.
        if (!day || day->year() < base.first || day->year() > base.second)
            continue;
        samples[{day->month(), day->day()}].emplace_back(day->year(), *value);
    }
    if (samples.empty())
        return table;

    // A negative window would make the offset loop run zero times and leave the table empty;
    // clamped to 0, it uses the day alone.
    window = std::max(window, 0);
    const QDate first(ANCHOR_YEAR, 1, 1);
    const int days_in_anchor = first.daysInYear();
    std::vector<double> pooled;
    std::set<int> years;
    for (int k = 0; k < days_in_anchor; ++k) {
        const QDate day = first.addDays(k);
        pooled.clear();
        years.clear();
        for (int off = -window; off <= window; ++off) {
            // Neighbours are counted in the anchor year's calendar, wrapping at the year's ends.
            const int idx = ((k + off) % days_in_anchor + days_in_anchor) % days_in_anchor;
            // For k = 0 and off = -1 the index is 365, December 31. The modulus is added before
            // the second % because C++ keeps the sign of a negative left operand. The wrapped
            // sample still counts under its own year.
            const QDate neighbour = first.addDays(idx);
            const auto it = samples.find({neighbour.month(), neighbour.day()});
            if (it == samples.end())
                continue;
            for (const auto& [year, value] : it->second) {
                pooled.push_back(value);
                years.insert(year);
            }
        }
        // The gate counts distinct years, not readings: with a full 7-day window, 140 readings
        // from 20 years pass a minimum of 20, while 133 from 19 years do not. A day that fails
        // gets no key, which normal_on reports as missing.
        if (!pooled.empty() && static_cast<int>(years.size()) >= minimum_years)
            table[{day.month(), day.day()}] = exact_mean(pooled);
    }
    return table;
}

std::optional<double> base_period_mean(const Archive& history, const QString& field,
                                       std::pair<int, int> base, int minimum_years)
{
    const auto member = field_member(field);
    if (!member)
        return std::nullopt;
    std::vector<double> values;
    std::set<int> years;
    for (const ArchiveDay& d : history) {
        const auto value = readable(d, *member);
        if (!value)
            continue;
        const auto day = to_day(WireValue(d.date));
        if (!day || day->year() < base.first || day->year() > base.second)
            continue;
        values.push_back(*value);
        // One readable day is enough for a year to count towards minimum_years.
        years.insert(day->year());
    }
    if (values.empty() || static_cast<int>(years.size()) < minimum_years)
        return std::nullopt;
    return exact_mean(values);
}

std::optional<double> normal_on(const NormalTable& table, const QDate& day)
{
    if (!day.isValid())
        return std::nullopt;
    // The year plays no part in the lookup, so the same calendar day in 1995 and 2023 gets the
    // same normal.
    const auto it = table.find({day.month(), day.day()});
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Parsing by to_day means the basic and week forms work here as well as yyyy-MM-dd.
std::optional<double> normal_on(const NormalTable& table, const QString& day)
{
    const auto date = to_day(WireValue(day));
    if (!date)
        return std::nullopt;
    return normal_on(table, *date);
}

std::optional<double> anomaly(const NormalTable& table, const QDate& day, const WireValue& value)
{
    const auto v = to_float(value);
    const auto normal = normal_on(table, day);
    if (!v || !normal)
        return std::nullopt;
    return *v - *normal;
}

std::optional<double> anomaly(const NormalTable& table, const QString& day, const WireValue& value)
{
    const auto date = to_day(WireValue(day));
    if (!date)
        return std::nullopt;
    return anomaly(table, *date, value);
}

// Both bounds are required; one alone is not used as the mean. A maximum of 24 and a minimum of 10
// give 17.
std::optional<double> day_mean(const Json& row)
{
    const auto tmax = wire::number(row, "temp_max");
    const auto tmin = wire::number(row, "temp_min");
    if (!tmax || !tmin)
        return std::nullopt;
    return (*tmax + *tmin) / 2.0;
}

DryRun longest_dry_run(const Archive& history)
{
    // Pointers are sorted so that the caller's list keeps its order and no row is copied. They
    // stay valid because history is not changed during the call.
    std::vector<const ArchiveDay*> sorted;
    sorted.reserve(history.size());
    for (const ArchiveDay& d : history)
        sorted.push_back(&d);
    // This is text order. It agrees with calendar order when the rows share one form such as
    // yyyy-MM-dd, and the run count below relies on that.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ArchiveDay* a, const ArchiveDay* b) { return a->date < b->date; });

    DryRun best;
    int run = 0;
    QDate previous;
    for (const ArchiveDay* d : sorted) {
        const auto day = to_day(WireValue(d->date));
        const auto precip = readable(*d, &ArchiveDay::precipitation_mm);
        // An unreadable date or amount ends a run just as a wet day does, since nothing shows that
        // the day was dry. Exactly DRY_DAY_MM counts as wet.
        if (!day || !precip || *precip >= DRY_DAY_MM) {
            run = 0;
            previous = QDate();
            continue;
        }
        // Only the day right after the previous dry one extends the run. Dry days on March 1, 2
        // and 4 count 1, 2, 1, and a repeated date also restarts at 1.
        run = (run > 0 && previous.isValid() && previous.addDays(1) == *day) ? run + 1 : 1;
        previous = *day;
        // The strict comparison keeps the earliest of equally long runs. Without a dry day both
        // fields of the result stay empty.
        if (!best.days || run > *best.days) {
            best.days = run;
            best.end = day->toString(Qt::ISODate);
        }
    }
    return best;
}

// Each record is added even when its value is missing, so the list has six entries for an empty
// archive too.
std::vector<ArchiveRecord> archive_records(const Archive& history)
{
    std::vector<ArchiveRecord> out;
    const auto add = [&](const char* label, const Extreme& e, const char* unit) {
        out.push_back({QString::fromUtf8(label), e.value, QString::fromUtf8(unit), e.day});
    };
    add("warmest day", extreme(history, &ArchiveDay::temp_max, true), "\u00b0C");
    add("coldest day", extreme(history, &ArchiveDay::temp_min, false), "\u00b0C");
    add("wettest day", extreme(history, &ArchiveDay::precipitation_mm, true), "mm");

    Extreme snow = extreme(history, &ArchiveDay::snowfall_cm, true);
    // A maximum of 0.0 becomes a missing value with this text as its day, while no readings at all
    // leave the day empty. A maximum of exactly SNOW_FLOOR is kept.
    if (snow.value && *snow.value < SNOW_FLOOR) {
        // Distinguishes a place where no snow was ever recorded from a record with no data.
        snow.value.reset();
        snow.day = QStringLiteral("none recorded");
    }
    add("deepest snow", snow, "cm");

    const DryRun dry = longest_dry_run(history);
    Extreme run;
    if (dry.days) {
        run.value = *dry.days;
        run.day = dry.end.value_or(QString());
    }
    add("longest dry run", run, "days");
    add("strongest gust", extreme(history, &ArchiveDay::wind_gusts_max, true), "km/h");
    return out;
}

// Compares every readable date, so the rows need not be sorted. A row counts even when all its
// values are missing, and a single day gives a span with equal ends.
std::optional<std::pair<QDate, QDate>> archive_span(const Archive& history)
{
    std::optional<std::pair<QDate, QDate>> span;
    for (const ArchiveDay& d : history) {
        const auto day = to_day(WireValue(d.date));
        if (!day)
            continue;
        if (!span)
            span = std::pair{*day, *day};
        else {
            span->first = std::min(span->first, *day);
            span->second = std::max(span->second, *day);
        }
    }
    return span;
}

std::vector<std::pair<int, double>> annual_values(const Archive& history, const QString& field,
                                                  bool total, int minimum_days)
{
    std::vector<std::pair<int, double>> out;
    const auto member = field_member(field);
    if (!member)
        return out;
    // The map is ordered by year, so the result comes out ascending whatever the order of the
    // archive.
    std::map<int, std::vector<double>> by_year;
    for (const ArchiveDay& d : history) {
        const auto value = readable(d, *member);
        if (!value)
            continue;
        const auto day = to_day(WireValue(d.date));
        if (!day)
            continue;
        by_year[day->year()].push_back(*value);
    }
    for (const auto& [year, values] : by_year) {
        // A short year is dropped, not scaled up.
        if (values.empty() || static_cast<int>(values.size()) < minimum_days)
            continue;
        // The day-count gate above applies to totals as well as means, because a partial year
        // would understate a sum.
        if (total) {
            ExactSum s;
            for (double v : values)
                s.add(v);
            out.emplace_back(year, s.value());
        } else {
            out.emplace_back(year, exact_mean(values));
        }
    }
    return out;
}

std::vector<std::pair<int, double>> rolling_mean(const std::vector<std::pair<int, double>>& values,
                                                 int window)
{
    std::vector<std::pair<int, double>> out;
    if (window < 1)
        return out;
    // Lookup by year, not by position, is what exposes gaps. If a year occurs twice, its last
    // value is the one averaged.
    std::map<int, double> by_year;
    for (const auto& [year, value] : values)
        by_year[year] = value;
    std::vector<double> span;
    for (const auto& [year, value] : values) {
        span.clear();
        // The window ends at the year itself: for 2020 and a window of 10 it covers 2011 to 2020.
        for (int y = year - window + 1; y <= year; ++y) {
            const auto it = by_year.find(y);
            if (it == by_year.end())
                break;
            span.push_back(it->second);
        }
        // A gap stops the loop early and leaves the span short, so the year is dropped. With a
        // window of 3 and the years 2000, 2001, 2003, 2004 and 2005, only 2005 gets a mean.
        if (static_cast<int>(span.size()) == window)
            out.emplace_back(year, exact_mean(span));
    }
    return out;
}

// Accumulates all decades in one pass, then turns each into a row of means, yearly rates and an
// anomaly against the default base period.
std::vector<DecadeRow> decade_rows(const Archive& history)
{
    // If the base period is too thinly covered this is missing, and only the anomaly column stays
    // empty.
    const auto base = base_period_mean(history, QStringLiteral("temp_mean"));

    struct Acc {
        int stored = 0;
        std::vector<double> tmax, tmean, tmin;
        ExactSum precip, snow;
        // The flags separate a sum of zero from no reading at all.
        bool has_precip = false, has_snow = false;
        int hot = 0, frost = 0;
    };
    std::map<int, Acc> decades;
    for (const ArchiveDay& d : history) {
        const auto day = to_day(WireValue(d.date));
        if (!day)
            continue;
        const int y = day->year();
        // Rounds down to the start of the decade: 1994 gives 1990. The added 10 keeps that
        // direction for negative years, so -5 would give -10, not 0.
        Acc& a = decades[y - ((y % 10) + 10) % 10];
        // Counts each row with a readable date, whatever values it holds; the yearly rates below
        // divide by this count.
        ++a.stored;
        if (const auto v = readable(d, &ArchiveDay::temp_max)) {
            a.tmax.push_back(*v);
            if (*v > HOT_DAY_C)
                ++a.hot;
        }
        if (const auto v = readable(d, &ArchiveDay::temp_mean))
            a.tmean.push_back(*v);
        if (const auto v = readable(d, &ArchiveDay::temp_min)) {
            a.tmin.push_back(*v);
            if (*v < FROST_DAY_C)
                ++a.frost;
        }
        if (const auto v = readable(d, &ArchiveDay::precipitation_mm)) {
            a.precip.add(*v);
            a.has_precip = true;
        }
        if (const auto v = readable(d, &ArchiveDay::snowfall_cm)) {
            a.snow.add(*v);
            a.has_snow = true;
        }
    }

    std::vector<DecadeRow> out;
    for (const auto& [decade, a] : decades) {
        DecadeRow row;
        row.decade = decade;
        row.days = a.stored;
        // Rates are per stored year, so a half-loaded decade does not read as a dry, mild one.
        const double years = a.stored >= MIN_YEAR_DAYS ? a.stored / DAYS_PER_YEAR : 0.0;
        // Stands between an empty column and exact_mean, which needs at least one value.
        const auto mean = [](const std::vector<double>& v) -> std::optional<double> {
            if (v.empty())
                return std::nullopt;
            return exact_mean(v);
        };
        row.tmax = mean(a.tmax);
        row.tmean = mean(a.tmean);
        row.tmin = mean(a.tmin);
        if (row.tmean && base)
            row.anomaly = *row.tmean - *base;
        // 1461 stored days make 4 years, so 40 hot days become 10 per year. Below MIN_YEAR_DAYS
        // the rates stay missing, but the means above are still filled in.
        if (years > 0.0) {
            if (a.has_precip)
                row.precip = a.precip.value() / years;
            if (a.has_snow)
                row.snow = a.snow.value() / years;
            // With readings but no hot day the rate is 0; without readings it is missing.
            if (!a.tmax.empty())
                row.hot = a.hot / years;
            if (!a.tmin.empty())
                row.frost = a.frost / years;
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace climate
