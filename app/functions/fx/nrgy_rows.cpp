/*
 * Turns stored energy series into rows ready for display, with no widgets or requests involved. A
 * fixed catalogue of sections names the lines, and the flat and weekly lists are built from it
 * once. An answer goes through read_points, whose scaled points then feed the board fields, the
 * spread, the weekly report, the derived measures and the recent table. Nothing here sorts: the
 * last element is taken as the newest print, so points must arrive in ascending date order. A
 * number that cannot be worked out becomes an empty variant or an absent map key, which keeps a
 * gap distinct from a zero.
 */
#include "functions/fx/nrgy_rows.h"

#include <QVariantList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"
#include "functions/fx/catalogue_drill.h"

namespace functions::fx::nrgy {

namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

// Turns away an invalid or null variant before the conversion, so the formatters below can tell an
// absent cell from a number.
std::optional<double> read_number(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return to_float(value);
}

QString day_text(const QDate& day) { return day.toString(Qt::ISODate); }

// Returns a reference, not a copy: into the hash when the key is there, else to one shared empty
// list. The reference holds only while the caller leaves the hash unchanged.
const Points& points_of(const QHash<QString, Points>& points, const QString& key)
{
    static const Points none;
    const auto it = points.constFind(key);
    return it == points.constEnd() ? none : *it;
}

// The value of the last print dated `day` in the list, if any.
QHash<qint64, double> by_day(const Points& points)
{
    QHash<qint64, double> out;
    for (const energy::Point& p : points) out.insert(p.date.toJulianDay(), p.value);
    return out;
}

QVariant optional_value(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

// The order here is the order of every list derived from it. The 0.001 scale takes a stored 430000
// to 430, matching the unit beside it. The closing true sets the seasonal flag that WEEKLY filters
// on; the daily prices leave it out and so stay clear of the report.
const QList<Section>& SECTIONS()
{
    static const QList<Section> sections = {
        {QStringLiteral("SPOT PRICES \u2014 daily"),
         {{WTI, QStringLiteral("WTI crude spot, Cushing"), QStringLiteral("USD/bbl")},
          {BRENT, QStringLiteral("Brent crude spot, Europe"), QStringLiteral("USD/bbl")},
          {HENRY_HUB, QStringLiteral("Henry Hub natural gas"), QStringLiteral("USD/MMBtu")}}},
        {QStringLiteral("PETROLEUM STOCKS \u2014 weekly, million barrels"),
         {{CRUDE, QStringLiteral("Crude oil, commercial (ex-SPR)"), QStringLiteral("Mbbl"), 0.001, true},
          {QStringLiteral("US.OIL.CUSHING"), QStringLiteral("Crude oil at Cushing, OK"), QStringLiteral("Mbbl"), 0.001, true},
          {SPR, QStringLiteral("Strategic Petroleum Reserve"), QStringLiteral("Mbbl"), 0.001, true},
          {QStringLiteral("US.GASOLINE.STOCKS"), QStringLiteral("Motor gasoline"), QStringLiteral("Mbbl"), 0.001, true},
          {QStringLiteral("US.DISTILLATE.STOCKS"), QStringLiteral("Distillate fuel oil"), QStringLiteral("Mbbl"), 0.001, true}}},
        {QStringLiteral("SUPPLY & GAS \u2014 weekly"),
         {{QStringLiteral("US.OIL.PROD"), QStringLiteral("Crude field production"), QStringLiteral("Mbbl/d"), 0.001, true},
          {QStringLiteral("US.REFINERY.UTIL"), QStringLiteral("Refinery utilisation"), QStringLiteral("% capacity"), 1.0, true},
          {QStringLiteral("US.NG.STORAGE"), QStringLiteral("Working gas in storage, L48"), QStringLiteral("Bcf"), 1.0, true}}},
    };
    return sections;
}

const QList<Line>& LINES()
{
    static const QList<Line> lines = [] {
        QList<Line> out;
        for (const Section& s : SECTIONS()) out += s.lines;
        return out;
    }();
    return lines;
}

// Picks by the seasonal flag and not by section, so a line added with that flag joins the report
// at once, and report_date then waits for it too.
const QList<Line>& WEEKLY()
{
    static const QList<Line> lines = [] {
        QList<Line> out;
        for (const Line& l : LINES())
            if (l.seasonal) out.push_back(l);
        return out;
    }();
    return lines;
}

QStringList all_keys()
{
    QStringList keys;
    for (const Line& l : LINES()) keys << l.key;
    return keys;
}

// The pointer leads into the static list, which does not change once built, so callers may keep it
// without owning it. An unknown key gives nullptr.
const Line* find_line(const QString& key)
{
    for (const Line& l : LINES())
        if (l.key == key) return &l;
    return nullptr;
}

// Decimals shrink as the size grows: 71.25 keeps two, 431.2 keeps one, 13200 keeps none. The size
// is tested before rounding, so 999.96 still takes one decimal.
QString fmt_level(const QVariant& value)
{
    const std::optional<double> v = read_number(value);
    if (!v) return MISSING_TEXT;
    const double a = std::abs(*v);
    return fmt_number(*v, a >= 1000.0 ? 0 : a >= 100.0 ? 1 : 2);
}

QString fmt_level_signed(const QVariant& value)
{
    const std::optional<double> v = read_number(value);
    if (!v) return MISSING_TEXT;
    return fmt_signed(*v, std::abs(*v) >= 1000.0 ? 0 : 2);
}

// Pads to two digits, so week 7 reads W07 and lines up with W12.
QString fmt_week(const QVariant& value)
{
    const std::optional<double> v = read_number(value);
    if (!v) return MISSING_TEXT;
    return QStringLiteral("W%1").arg(static_cast<long long>(std::llround(*v)), 2, 10, QLatin1Char('0'));
}

// A base of zero or below gives no result, since a percentage of it would be infinite or have a
// misleading sign. With a latest of 90 on a base of 120 the change is -25.
std::optional<double> pct_change(std::optional<double> latest, std::optional<double> base)
{
    if (!latest || !base || *base <= 0.0) return std::nullopt;
    return (*latest / *base - 1.0) * 100.0;
}

Points read_points(const Json& payload, double scale)
{
    Points out;
    for (const Json& o : wire::list(payload, "observations")) {
        const std::optional<double> value = wire::number(o, "value");
        // An observation without a number is dropped whole, so the "previous" print later on is
        // the last one that had a value, not the last date listed.
        if (!value) continue;
        // A plain day reads without a round trip through text; anything else as before, from
        // its first ten characters.
        const Json* day = wire::member(o, "date");
        std::optional<QDate> read = day ? wire::iso_date(*day) : std::nullopt;
        const QDate date = read ? *read : QDate::fromString(wire::text_or_empty(o, "date").left(10), Qt::ISODate);
        if (!date.isValid()) continue;
        const double scaled = *value * scale;
        // Checked after scaling, so a product that overflows is dropped as well as a value that
        // was not finite to begin with.
        if (!std::isfinite(scaled)) continue;
        out.push_back({date, scaled});
    }
    return out;
}

// Fills only the keys it can support: no points give an empty map, and a single print gives a
// level and date but no change or spark. With percent off, chg_pct and yoy are left out, which
// suits a series that may cross zero. The band may be null.
QVariantMap level_fields(const Points& points, const energy::Band* band, bool percent)
{
    QVariantMap row;
    if (points.empty()) return row;
    const energy::Point& last = points.back();
    row.insert(QStringLiteral("last"), last.value);
    row.insert(QStringLiteral("date"), day_text(last.date));
    if (points.size() >= 2) {
        QVariantList spark;
        spark.reserve(qsizetype(points.size()));
        for (const energy::Point& p : points) spark.append(p.value);
        row.insert(QStringLiteral("spark"), spark);
        const double previous = points[points.size() - 2].value;
        row.insert(QStringLiteral("chg"), last.value - previous);
        if (percent) row.insert(QStringLiteral("chg_pct"), optional_value(pct_change(last.value, previous)));
    }
    if (percent)
        row.insert(QStringLiteral("yoy"),
                   optional_value(pct_change(last.value, energy::value_at_or_before(points, last.date.addDays(-365)))));
    // The level is compared with the band entry for its own ISO week. When the band has no entry
    // for that week, the three seasonal keys stay absent.
    if (band && !band->empty()) {
        const auto it = band->find(energy::iso_key(last.date).second);
        if (it != band->end()) {
            row.insert(QStringLiteral("avg5"), it->second.mean);
            row.insert(QStringLiteral("vs5"), optional_value(pct_change(last.value, it->second.mean)));
            row.insert(QStringLiteral("rng"),
                       optional_value(energy::position_in_range(last.value, it->second.low, it->second.high)));
        }
    }
    return row;
}

// Joins on the exact day: a day printed by only one of the two is dropped rather than matched with
// a neighbour. Brent at 82.5 and WTI at 78 give 4.5. The result keeps the order of the Brent list.
Points spread_points(const Points& brent, const Points& wti)
{
    const QHash<qint64, double> wti_by_day = by_day(wti);
    Points out;
    for (const energy::Point& b : brent) {
        const auto it = wti_by_day.constFind(b.date.toJulianDay());
        if (it != wti_by_day.constEnd()) out.push_back({b.date, b.value - *it});
    }
    return out;
}

// The report is as old as its slowest line: if one line ends on 7 March and the rest on 14 March,
// the date is 7 March. A single weekly line without points means no date, and so no report rows.
std::optional<QDate> report_date(const QHash<QString, Points>& points)
{
    std::optional<QDate> report;
    for (const Line& line : WEEKLY()) {
        const Points& p = points_of(points, line.key);
        if (p.empty()) return std::nullopt;
        if (!report || p.back().date < *report) report = p.back().date;
    }
    return report;
}

QList<QVariantMap> report_rows(const QHash<QString, Points>& points, const QHash<QString, energy::Band>& bands)
{
    QList<QVariantMap> rows;
    const std::optional<QDate> report = report_date(points);
    if (!report) return rows;
    const int week = energy::iso_key(*report).second;
    for (const Line& line : WEEKLY()) {
        const Points& p = points_of(points, line.key);
        // The line read at the report date: a newer print waits for the other lines.
        std::size_t n = 0;
        while (n < p.size() && p[n].date <= *report) ++n;
        // A change needs two prints up to the report date; a line with fewer is left out of the
        // report.
        if (n < 2) continue;
        const double change = p[n - 1].value - p[n - 2].value;
        const std::optional<double> normal = energy::normal_change(bands.value(line.key), week);
        QVariantMap row;
        row.insert(QStringLiteral("name"), line.label);
        row.insert(QStringLiteral("chg"), change);
        row.insert(QStringLiteral("normal"), optional_value(normal));
        // Surprise is the change less the seasonal norm: a draw of 3.2 where 1.0 is usual gives
        // -3.2 - (-1.0) = -2.2. Without a norm the cell is empty, though the change still shows.
        row.insert(QStringLiteral("surprise"), optional_value(normal ? std::optional<double>(change - *normal) : std::nullopt));
        const QString command = drill_command({line.key});
        if (!command.isEmpty()) row.insert(QStringLiteral("command"), command);
        rows.push_back(row);
    }
    return rows;
}

// Each measure appears only when both its inputs share a day, so the list may be shorter than
// usual or empty. The date in the note is that shared day, which can be older than either line's
// newest print.
QList<QVariantMap> derived_rows(const QHash<QString, Points>& points)
{
    QList<QVariantMap> rows;
    const Points spread = spread_points(points_of(points, BRENT), points_of(points, WTI));
    if (!spread.empty()) {
        rows.push_back({{QStringLiteral("name"), SPREAD_LABEL},
                        {QStringLiteral("value"), spread.back().value},
                        {QStringLiteral("note"), QStringLiteral("USD/bbl") + SEP + day_text(spread.back().date)},
                        {QStringLiteral("command"), SPREAD_COMMAND}});
    }

    const QHash<qint64, double> gas = by_day(points_of(points, HENRY_HUB));
    std::optional<energy::Point> ratio;
    for (const energy::Point& w : points_of(points, WTI)) {
        const auto it = gas.constFind(w.date.toJulianDay());
        // Later matches overwrite earlier ones, leaving the newest shared day. A zero gas price is
        // skipped to avoid dividing by it, and the ratio then stays at the day before. WTI at 75
        // over gas at 2.5 gives 30.
        if (it != gas.constEnd() && *it != 0.0) ratio = energy::Point{w.date, w.value / *it};
    }
    if (ratio) {
        rows.push_back({{QStringLiteral("name"), QStringLiteral("WTI / Henry Hub")},
                        {QStringLiteral("value"), ratio->value},
                        {QStringLiteral("note"), QStringLiteral("price ratio") + SEP + day_text(ratio->date)}});
    }

    const QHash<qint64, double> commercial = by_day(points_of(points, CRUDE));
    std::optional<std::pair<energy::Point, double>> total;  // (SPR print, commercial that week)
    for (const energy::Point& s : points_of(points, SPR)) {
        const auto it = commercial.constFind(s.date.toJulianDay());
        if (it != commercial.constEnd()) total = std::pair{s, *it};
    }
    if (total) {
        const double sum = total->first.value + total->second;
        rows.push_back({{QStringLiteral("name"), QStringLiteral("Crude incl. SPR")},
                        {QStringLiteral("value"), sum},
                        {QStringLiteral("note"), QStringLiteral("Mbbl") + SEP + day_text(total->first.date)}});
        // With 400 in the reserve and 440 commercial, the sum is 840 and the share about 47.6. A
        // zero sum keeps the row but empties its value.
        rows.push_back({{QStringLiteral("name"), QStringLiteral("SPR share of crude")},
                        {QStringLiteral("value"), sum == 0.0 ? QVariant() : QVariant(total->first.value / sum * 100.0)},
                        {QStringLiteral("note"), QStringLiteral("% of total") + SEP + QStringLiteral("same week")},
                        {QStringLiteral("command"), drill_command({SPR, CRUDE})}});
    }
    return rows;
}

QList<QVariantMap> recent_rows(const Points& points, const energy::Band& band)
{
    QList<QVariantMap> rows;
    const std::size_t n = points.size();
    // Starts no lower than index 1, because each row looks back at points[i - 1]. With a limit of
    // 12, 60 prints start at 48 and give 12 rows, while 12 prints start at 1 and give 11. None or
    // one gives no rows.
    const std::size_t first = n > std::size_t(RECENT_WEEKS) ? n - std::size_t(RECENT_WEEKS) : 1;
    for (std::size_t i = first; i < n; ++i) {
        const energy::Point& p = points[i];
        const int week = energy::iso_key(p.date).second;
        QVariantMap row;
        row.insert(QStringLiteral("week"), week);
        row.insert(QStringLiteral("date"), day_text(p.date));
        row.insert(QStringLiteral("value"), p.value);
        const auto entry = band.find(week);
        if (entry != band.end()) {
            row.insert(QStringLiteral("mean"), entry->second.mean);
            row.insert(QStringLiteral("vs5"), optional_value(pct_change(p.value, entry->second.mean)));
        }
        const double change = p.value - points[i - 1].value;
        const std::optional<double> normal = energy::normal_change(band, week);
        row.insert(QStringLiteral("chg"), change);
        row.insert(QStringLiteral("normal"), optional_value(normal));
        row.insert(QStringLiteral("surprise"), optional_value(normal ? std::optional<double>(change - *normal) : std::nullopt));
        rows.push_back(row);
    }
    return rows;
}

// Places each month name at the ISO week holding its first day; 1 February 2023 falls in week 5.
// The first of January can belong to the last week of the year before, as in 2023, and is then
// pinned to week 1 so that the label stays at the left end of the axis.
std::vector<std::pair<double, QString>> month_ticks(int iso_year)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::pair<double, QString>> ticks;
    for (int m = 1; m <= 12; ++m) {
        const auto [year, week] = energy::iso_key(QDate(iso_year, m, 1));
        const int at = year < iso_year ? 1 : year > iso_year ? 52 : week;
        ticks.emplace_back(double(at), QString::fromLatin1(months[m - 1]));
    }
    return ticks;
}

}  // namespace functions::fx::nrgy
