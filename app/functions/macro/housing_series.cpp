/*
 * Turns a series' observations answer into dated points and derives from them the figures, labels
 * and rebased lines the housing boards show. housing_level_points does the parsing, and the
 * calculations after it work on its points alone, taking the last one as the newest, so a history
 * must arrive oldest first. Months are compared as single running numbers, which makes a lookback
 * across a year end plain subtraction. No function keeps results between calls. A figure that
 * cannot be worked out comes back as nullopt and is not replaced by zero.
 */
#include "functions/macro/housing_series.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

// The length is checked first because Qt's ISO reading can also take longer text that merely
// begins with a date, such as a timestamp.
std::optional<QDate> iso_day(const QString& text)
{
    if (text.size() != 10) return std::nullopt;
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The observation's day: ten characters that read as an ISO date, as `iso_day` takes them,
// read without a round trip through text (long histories carry thousands).
std::optional<QDate> day_of(const Json& observation)
{
    const Json* date = wire::member(observation, "date");
    // The type test has to come before get_ref, which throws when the value is not a string.
    if (!date || !date->is_string() || date->get_ref<const std::string&>().size() != 10) return std::nullopt;
    return wire::iso_date(*date);
}

// Consecutive months differ by one even over New Year: December 2023 is 24287 and January 2024 is
// 24288.
int month_count(int year, int month) { return year * 12 + (month - 1); }

QString month_text(std::pair<int, int> m)
{
    return QStringLiteral("%1-%2").arg(m.first, 4, 10, QLatin1Char('0')).arg(m.second, 2, 10, QLatin1Char('0'));
}

// The history by month: the later point of a month wins.
std::map<int, double> by_month(const HousingPoints& points)
{
    // The map is ordered by month, which housing_rebase_month relies on to meet the earliest month
    // first.
    std::map<int, double> out;
    for (const auto& [d, v] : points) out[month_count(d.year(), d.month())] = v;
    return out;
}

// An observations answer in the catalogue's shape: an object with a list of observations, of
// which at least one carries a calendar date when there are any (a series that has not
// printed has null values, its dates still dates).
bool shaped(const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json* list = wire::member(answer, "observations");
    if (!list || !list->is_array()) return false;
    if (list->empty()) return true;
    // One dated entry is enough. Entries that are not objects are passed over, and values are not
    // looked at.
    return std::any_of(list->begin(), list->end(), [](const Json& o) {
        const std::optional<QString> date = o.is_object() ? wire::text(o, "date") : std::nullopt;
        return date && iso_day(*date).has_value();
    });
}

}  // namespace

// Text that is not a plain ISO date is returned unchanged, so it still shows. For 2024-05-01 the
// integer division gives 1 + 4 / 3 = 2, hence "2024K2".
QString housing_quarter_label(const QString& date)
{
    if (date.isEmpty()) return MISSING_TEXT;
    const std::optional<QDate> d = iso_day(date);
    if (!d) return date;
    return QStringLiteral("%1K%2").arg(d->year()).arg(1 + (d->month() - 1) / 3);
}

QString housing_month_label(const QString& date)
{
    if (date.isEmpty()) return MISSING_TEXT;
    const std::optional<QDate> d = iso_day(date);
    if (!d) return date;
    return QStringLiteral("%1M%2").arg(d->year()).arg(d->month(), 2, 10, QLatin1Char('0'));
}

QString housing_year_label(const QString& date)
{
    if (date.isEmpty()) return MISSING_TEXT;
    const std::optional<QDate> d = iso_day(date);
    if (!d) return date;
    return QString::number(d->year());
}

// Any cadence other than 'M' or 'A' is labelled as a quarter.
QString housing_period_label(const QString& date, QChar cadence)
{
    if (cadence == QLatin1Char('M')) return housing_month_label(date);
    if (cadence == QLatin1Char('A')) return housing_year_label(date);
    return housing_quarter_label(date);
}

// 110 over a base of 100 gives 10. A zero base has no percentage, and the finite check catches a
// ratio that overflows or starts from NaN.
std::optional<double> housing_pct(std::optional<double> last, std::optional<double> base)
{
    if (!last || !base || *base == 0.0) return std::nullopt;
    const double r = (*last / *base - 1.0) * 100.0;
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

// Keeps the answer's own order without sorting or merging, and drops entries with no finite value
// or no readable date. The last point is therefore the last usable print, even when the answer
// ends in nulls.
HousingPoints housing_level_points(const Json& answer)
{
    HousingPoints out;
    if (!answer.is_object()) return out;
    for (const Json& o : wire::list(answer, "observations")) {
        if (!o.is_object()) continue;
        const std::optional<double> value = wire::number(o, "value");
        if (!value || !std::isfinite(*value)) continue;
        if (const std::optional<QDate> d = day_of(o)) out.emplace_back(*d, *value);
    }
    return out;
}

// Takes the last finite value in list order and ignores dates, so trailing nulls do not hide the
// newest reading.
std::optional<double> housing_yoy_reading(const Json& answer)
{
    if (!answer.is_object()) return std::nullopt;
    std::optional<double> out;
    for (const Json& o : wire::list(answer, "observations")) {
        if (!o.is_object()) continue;
        if (const std::optional<double> v = wire::number(o, "value"); v && std::isfinite(*v)) out = v;
    }
    return out;
}

// Returns the level itself, not a change. With a last point in February 2024 (24289) and months =
// 3, it looks up 24286, November 2023.
std::optional<double> housing_lookback(const HousingPoints& points, int months)
{
    if (points.empty()) return std::nullopt;
    const std::map<int, double> index = by_month(points);
    const QDate& last = points.back().first;
    const auto it = index.find(month_count(last.year(), last.month()) - months);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// An empty history gives an empty map. Otherwise every configured key is present, and a move that
// cannot be computed holds a null QVariant.
QVariantMap housing_moves(const HousingPoints& points, const HousingMoves& moves, QChar cadence)
{
    QVariantMap out;
    if (points.empty()) return out;
    const double last = points.back().second;
    out.insert(QStringLiteral("idx"), last);
    const auto put = [&out](const QString& key, std::optional<double> v) { out.insert(key, v ? QVariant(*v) : QVariant()); };
    // The step compares with the preceding point by position, whatever the gap in time, unlike the
    // lookbacks below.
    if (!moves.step_key.isEmpty())
        put(moves.step_key, points.size() > 1 ? housing_pct(last, points[points.size() - 2].second) : std::nullopt);
    const std::map<int, double> index = by_month(points);
    const int last_month = month_count(points.back().first.year(), points.back().first.month());
    for (const auto& [key, back] : moves.lookbacks) {
        const auto it = index.find(last_month - back);
        put(key, it == index.end() ? std::nullopt : housing_pct(last, it->second));
    }
    // The window counts points, not dates, so gaps in a history make the sparkline reach further
    // back.
    const std::size_t window = cadence == QLatin1Char('M')   ? HOUSING_SPARK_MONTHS
                               : cadence == QLatin1Char('A') ? 10
                                                             : HOUSING_SPARK_QUARTERS;
    QVariantList spark;
    // The sizes are unsigned, so they are compared before subtracting; a short history would
    // otherwise wrap to a huge start index. Twelve annual points start at index 2.
    for (std::size_t i = points.size() > window ? points.size() - window : 0; i < points.size(); ++i)
        spark << points[i].second;
    out.insert(QStringLiteral("spark"), spark);
    out.insert(QStringLiteral("date"), housing_period_label(points.back().first.toString(Qt::ISODate), cadence));
    return out;
}

// A plain mean of the "yy" cells. Rows without a number are left out of the divisor too: 2, 4 and
// an empty cell average to 3.
QString housing_band_stat(const QList<QVariantMap>& rows)
{
    double sum = 0.0;
    int n = 0;
    for (const QVariantMap& row : rows)
        if (const std::optional<double> v = to_float(row.value(QStringLiteral("yy")))) {
            sum += *v;
            ++n;
        }
    if (n == 0) return QStringLiteral("no data");
    return fmt_signed_pct_direct(sum / n);
}

// An empty result means the key has no command: it is empty itself or holds a character outside
// the pattern, such as a space or slash.
QString housing_command(const QString& key)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!token.match(key).hasMatch()) return {};
    return QStringLiteral("ECWB ") + key;
}

// Only the first series' months are walked, since a common month must be among them; one empty
// series therefore rules out every month. If one line is 0 in 2015-01 and all are non-zero in
// 2015-02, the result is 2015-02 with 2015-01 in skipped.
HousingRebase housing_rebase_month(const QList<HousingPoints>& series)
{
    HousingRebase out;
    if (series.isEmpty()) return out;
    QList<std::map<int, double>> indexed;
    for (const HousingPoints& s : series) indexed << by_month(s);
    for (const auto& [month, first_value] : indexed.front()) {
        bool common = true;
        bool zero = first_value == 0.0;
        for (qsizetype i = 1; i < indexed.size() && common; ++i) {
            const auto it = indexed[i].find(month);
            if (it == indexed[i].end()) common = false;
            else if (it->second == 0.0) zero = true;
        }
        if (!common) continue;
        // Undoes month_count: 24289 / 12 is 2024, and 24289 % 12 + 1 is 2.
        const std::pair<int, int> m{month / 12, month % 12 + 1};
        if (zero) {
            out.skipped << month_text(m);
            continue;
        }
        out.month = m;
        return out;
    }
    return out;
}

QString housing_rebase_note(const HousingRebase& rebase)
{
    // Skipped months without a chosen one mean the series do overlap, but each shared month has a
    // zero in some line.
    if (!rebase.month) {
        if (rebase.skipped.isEmpty()) return HOUSING_NO_OVERLAP;
        return QStringLiteral("no overlapping month with a non-zero base to rebase on");
    }
    QString note = QStringLiteral("rebased = 100 at %1").arg(month_text(*rebase.month));
    if (!rebase.skipped.isEmpty()) {
        const QString first = rebase.skipped.front();
        note += rebase.skipped.size() == 1
                    ? QStringLiteral(" (zero base at %1 skipped)").arg(first)
                    : QStringLiteral(" (zero bases from %1 on skipped, %2 months)").arg(first).arg(rebase.skipped.size());
    }
    return note;
}

// The base is the month's last point, and earlier months are cut off. With a base of 50, a value
// of 60 becomes 120. The result is empty when the month is absent or zero.
HousingPoints housing_rebased(const HousingPoints& points, std::pair<int, int> month)
{
    const std::map<int, double> index = by_month(points);
    const auto it = index.find(month_count(month.first, month.second));
    if (it == index.end() || it->second == 0.0) return {};
    const double base = it->second;
    const QDate from(month.first, month.second, 1);
    HousingPoints out;
    for (const auto& [d, v] : points)
        if (d >= from) out.emplace_back(d, v / base * 100.0);
    return out;
}

bool housing_observations_shaped(const Json& answer) { return shaped(answer); }

// Must number months as month_count does if the two are ever mixed.
int housing_month_number(const QDate& date) { return date.year() * 12 + date.month() - 1; }

// Inserting again replaces the value, so a month's last point stays. Unlike by_month, the hash has
// no date order to iterate in.
QHash<int, double> housing_month_index(const HousingPoints& points)
{
    QHash<int, double> out;
    for (const auto& [d, v] : points) out.insert(housing_month_number(d), v);
    return out;
}

// Each year ends up with its last point, which for an unfinished year is the newest one so far.
QHash<int, double> housing_year_index(const HousingPoints& points)
{
    QHash<int, double> out;
    for (const auto& [d, v] : points) out.insert(d.year(), v);
    return out;
}

// Sets the newest point against the last point of the calendar year before: 210 after 200 gives 5.
// A missing previous year gives nullopt, with no fallback to an older one.
std::optional<double> housing_annual_change(const HousingPoints& points)
{
    if (points.empty()) return std::nullopt;
    const QHash<int, double> years = housing_year_index(points);
    const int last = points.back().first.year();
    const auto prev = years.constFind(last - 1);
    return housing_pct(years.value(last), prev == years.constEnd() ? std::nullopt : std::optional<double>(*prev));
}

}  // namespace functions::macro
