/*
 * Turns the weather server's raw readings into the panel's words and decides which grid cell each
 * block of the forecast page takes at a given width. Most formatters read a loosely typed value,
 * return the shared dash when it is missing or unreadable, and otherwise build on the common
 * number formatters. Time stamps pass through one parser that keeps the wall clock and its offset
 * apart, and both the printing and the step arithmetic start from its result. Board lines are
 * picked by one scan over the entries, which hands back pointers into the caller's JSON. Nothing
 * here keeps state between calls beyond constant lookup tables.
 */
#include "functions/weather/weather_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/wire.h"

namespace functions::weather {
namespace {

// fmt_pct0 and unit_text recognise a missing value by comparing the formatter's output with this
// text, so it must stay identical to the placeholder the shared formatters return.
const QString DASH = MISSING_TEXT;

const QHash<int, QString>& wmo_codes()
{
    static const QHash<int, QString> codes{
        {0, QStringLiteral("clear sky")},
        {1, QStringLiteral("mainly clear")},
        {2, QStringLiteral("partly cloudy")},
        {3, QStringLiteral("overcast")},
        {45, QStringLiteral("fog")},
        {48, QStringLiteral("rime fog")},
        {51, QStringLiteral("light drizzle")},
        {53, QStringLiteral("drizzle")},
        {55, QStringLiteral("dense drizzle")},
        {56, QStringLiteral("freezing drizzle")},
        {57, QStringLiteral("dense freezing drizzle")},
        {61, QStringLiteral("light rain")},
        {63, QStringLiteral("rain")},
        {65, QStringLiteral("heavy rain")},
        {66, QStringLiteral("freezing rain")},
        {67, QStringLiteral("heavy freezing rain")},
        {71, QStringLiteral("light snow")},
        {73, QStringLiteral("snow")},
        {75, QStringLiteral("heavy snow")},
        {77, QStringLiteral("snow grains")},
        {80, QStringLiteral("light showers")},
        {81, QStringLiteral("showers")},
        {82, QStringLiteral("violent showers")},
        {85, QStringLiteral("snow showers")},
        {86, QStringLiteral("heavy snow showers")},
        {95, QStringLiteral("thunderstorm")},
        {96, QStringLiteral("thunderstorm, slight hail")},
        {99, QStringLiteral("thunderstorm, heavy hail")},
    };
    return codes;
}

// Clockwise from north, one entry per 45° sector; compass indexes it by sector number.
const std::array<const char*, 8> POINTS = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
// Monday comes first because QDate::dayOfWeek() counts from 1 for Monday. The names are fixed
// English rather than taken from the client's locale.
const std::array<const char*, 7> DAY_NAMES = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const std::array<const char*, 12> MONTH_NAMES = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads to two digits with a leading zero, so 5 gives "05"; a longer number is not cut.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Trimming removes the space left over when the unit is empty.
QString trimmed_join(const QString& number, const QString& unit)
{
    return (number + QLatin1Char(' ') + unit).trimmed();
}

// Each cell is {row, column, row span, column span}, and its position in the list is the numeric
// value of Block, so reordering the enum means reordering every list. On the board rung, for
// example, the daily block {0, 2, 3, 1} fills column 2 over rows 0 to 2, while on the stack rung
// each block has a row of its own across all three columns.
const QHash<QString, QList<Cell>>& cells()
{
    // nowcast, hourly_chart, radar, hourly, daily, archive
    static const QHash<QString, QList<Cell>> table{
        {RUNG_BOARD, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {0, 1, 2, 1}, {0, 2, 3, 1}, {2, 1, 1, 1}}},
        {RUNG_GRID, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}},
        {RUNG_STACK, {{0, 0, 1, 3}, {1, 0, 1, 3}, {2, 0, 1, 3}, {3, 0, 1, 3}, {4, 0, 1, 3}, {5, 0, 1, 3}}},
    };
    return table;
}

}  // namespace

// Counts 366 days to the year, so a range reaches back at least its full number of years whatever
// leap days fall in it: 5 × 366 = 1830. MAX and unknown names both give no value, and the caller
// cannot tell them apart from the result.
std::optional<int> range_days(const QString& range)
{
    static const QHash<QString, int> days{{QStringLiteral("1Y"), 366},
                                          {QStringLiteral("5Y"), 1830},
                                          {QStringLiteral("10Y"), 3660},
                                          {QStringLiteral("30Y"), 10980}};
    const auto it = days.find(range);
    if (it == days.end()) return std::nullopt;
    return *it;
}

// --- layout ---------------------------------------------------------------------------

QString layout_rung(int width, const QString& current)
{
    // The board is entered at 2450 px but left only at 2400 px or less: at 2420 px a board stays a
    // board, while any other rung gets the grid.
    if (width >= BOARD_PX || (current == RUNG_BOARD && width > BOARD_EXIT_PX)) return RUNG_BOARD;
    // Only the stack has to reach the full 1160 px to become a grid. At 1140 px a grid stays a
    // grid, and so does a board being narrowed or a first call with no current rung.
    if (width >= GRID_PX || (current != RUNG_STACK && width > GRID_EXIT_PX)) return RUNG_GRID;
    return RUNG_STACK;
}

Cell block_cell(const QString& rung, Block block)
{
    // An unknown rung falls back to the stack. Indexing a const QHash yields a copy, which this
    // const reference keeps alive until the function returns.
    const QList<Cell>& list = cells().contains(rung) ? cells()[rung] : cells()[RUNG_STACK];
    return list.at(static_cast<int>(block));
}

// The factors follow the rows of the cell table: the board gives its slack height to row 2, the
// grid shares it equally between its two rows, and the stack shares it between the hourly and
// daily tables in rows 3 and 4. A change to a rung's cells needs a matching change here.
QList<int> row_stretches(const QString& rung)
{
    if (rung == RUNG_BOARD) return {0, 0, 3, 0, 0, 0};
    if (rung == RUNG_GRID) return {3, 3, 0, 0, 0, 0};
    return {0, 0, 0, 3, 3, 0};
}

// On the board this is the daily block's column, on the grid the right-hand one. Stacked blocks
// span all three columns, so there the choice of column 0 still widens every block.
int stretch_column(const QString& rung)
{
    if (rung == RUNG_BOARD) return 2;
    if (rung == RUNG_GRID) return 1;
    return 0;
}

bool left_aligned(Block block) { return block == Block::Hourly || block == Block::Daily || block == Block::Archive; }
bool top_aligned(Block block) { return block == Block::Nowcast || block == Block::HourlyChart; }

// --- values ---------------------------------------------------------------------------

QString sky_text(const WireValue& code)
{
    // Missing, unreadable, infinite and NaN codes all end as the dash; a fraction is cut off, so
    // 61.9 reads as code 61.
    const std::optional<double> v = to_float(code);
    if (!v || !std::isfinite(*v)) return DASH;
    const double whole = std::trunc(*v);
    // Converting a double outside int's range is undefined behaviour, so the range is tested
    // before the cast; such a code goes straight to the numeric text below.
    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        const auto it = wmo_codes().find(static_cast<int>(whole));
        if (it != wmo_codes().end()) return *it;
    }
    // A code without a table entry stays visible as its number, so 4 gives "WMO 4".
    return QStringLiteral("WMO %1").arg(QString::number(whole == 0.0 ? 0.0 : whole, 'f', 0));
}

// Reduces the bearing to one turn, then rounds to the nearest 45° sector. The outer fmod folds
// sector 8 back to north: 350 / 45 ≈ 7.8 rounds to 8 and becomes 0. By the half-to-even rule 22.5°
// gives N and 67.5° gives E.
QString compass(const WireValue& degrees)
{
    const std::optional<double> v = to_float(degrees);
    if (!v || !std::isfinite(*v)) return DASH;
    // nearbyint rounds an exact half to the even neighbour.
    const double sector = std::fmod(std::nearbyint(std::fmod(*v, 360.0) / 45.0), 8.0);
    // fmod keeps the sign of its input, so a negative bearing gives a negative sector; adding 8
    // before the remainder makes it a valid index. −90° gives −2, then 6, which is W.
    const int index = (static_cast<int>(sector) + 8) % 8;
    return QString::fromLatin1(POINTS[static_cast<std::size_t>(index)]);
}

QString fmt1(const WireValue& value) { return fmt_fixed(value, 1, false); }
QString fmt0(const WireValue& value) { return fmt_fixed(value, 0, true); }

QString fmt_pct0(const WireValue& value)
{
    // The percent sign is added only to a real number, so a missing value stays a bare dash.
    const QString text = fmt_fixed(value, 0, false);
    return text == DASH ? DASH : text + QLatin1Char('%');
}

QString fmt_signed1(const WireValue& value) { return fmt_signed(value, 1); }

QString fmt_range(const QVariant& value)
{
    // Only a list of exactly two readable numbers counts as a range; their order is not checked.
    if (value.typeId() != QMetaType::QVariantList) return DASH;
    const QVariantList pair = value.toList();
    if (pair.size() != 2 || !to_float(pair.at(0)) || !to_float(pair.at(1))) return DASH;
    return QString();
}

QString fmt_year(const WireValue& value)
{
    // An absent or non-finite year means no archive yet and gets words instead of the dash; 1991
    // prints as "1991 →".
    const std::optional<double> v = to_float(value);
    if (!v || !std::isfinite(*v)) return QStringLiteral("not synced");
    return QStringLiteral("%1 →").arg(QString::number(std::trunc(*v), 'f', 0));
}

QString fmt_clock(const WireValue& offset_seconds, const QDateTime& now_utc)
{
    const std::optional<double> v = to_float(offset_seconds);
    // The server sends offsets of less than a day.
    if (!v || !std::isfinite(*v) || std::abs(*v) >= 86400.0 || !now_utc.isValid()) return DASH;
    // The UTC instant is shifted by the offset and then read as a UTC clock, which keeps the
    // client's own zone out of it. At 23:30 UTC an offset of 7200 shows 01:30; the change of day
    // is not shown.
    const QDateTime there = now_utc.toUTC().addSecs(static_cast<qint64>(std::trunc(*v)));
    return there.time().toString(QStringLiteral("HH:mm"));
}

QString unit_text(const WireValue& value, const QString& unit, int decimals)
{
    const QString number = fmt_fixed(value, decimals, false);
    if (number == DASH) return DASH;
    return trimmed_join(number, unit);
}

// --- time stamps ----------------------------------------------------------------------

std::optional<Stamp> parse_ts(const WireValue& ts)
{
    // Only text can be a stamp: a JSON or variant value of another type, a null pointer and the
    // numeric kinds all give no value rather than being converted.
    QString text;
    switch (ts.kind()) {
    case WireValue::Kind::JsonRef:
        if (!ts.json() || !ts.json()->is_string()) return std::nullopt;
        text = QString::fromStdString(ts.json()->get<std::string>());
        break;
    case WireValue::Kind::VariantRef:
        if (!ts.variant() || ts.variant()->typeId() != QMetaType::QString) return std::nullopt;
        text = ts.variant()->toString();
        break;
    case WireValue::Kind::TextRef: text = *ts.text(); break;
    case WireValue::Kind::Utf8: text = QString::fromUtf8(ts.utf8().data(), qsizetype(ts.utf8().size())); break;
    default: return std::nullopt;
    }
    // Groups 1 to 3 are the date, 4 to 6 the time and 7 the zone. Seconds are optional, fractions
    // are matched but dropped, and a zone is accepted only after a time, as "Z", "+02", "+0200" or
    // "+02:00". The anchors refuse any trailing text.
    static const QRegularExpression RE(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch m = RE.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    Stamp stamp;
    stamp.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only, so a date such as 2023-02-30 gets this far and is refused
    // here.
    if (!stamp.date.isValid()) return std::nullopt;
    stamp.time = QTime(0, 0);
    if (m.capturedLength(4) > 0) {
        stamp.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.capturedLength(6) ? m.captured(6).toInt() : 0);
        // Refuses hour 24 and second 60, which match the pattern but are not valid QTime values.
        if (!stamp.time.isValid()) return std::nullopt;
    }
    const QString zone = m.captured(7);
    if (zone == QLatin1String("Z")) {
        stamp.offset_seconds = 0;
    } else if (!zone.isEmpty()) {
        // The sign applies to hours and minutes together: "-03:30" becomes the digits "0330" and
        // then −(3 × 3600 + 30 × 60) = −12600 seconds.
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        // Keeps every parsed offset below one day in either direction.
        if (hours > 23 || minutes > 59) return std::nullopt;
        stamp.offset_seconds = sign * (hours * 3600 + minutes * 60);
    }
    return stamp;
}

QString stamp_text(const Stamp& stamp, const QString& format)
{
    // Needs a valid date, which parse_ts guarantees: an invalid one has weekday and month 0, and
    // the name lookups would then index at −1.
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A lone "%" at the very end has no letter to read and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar f = format.at(++i);
        switch (f.unicode()) {
        case 'a': out += QString::fromLatin1(DAY_NAMES[static_cast<std::size_t>(stamp.date.dayOfWeek() - 1)]); break;
        case 'd': out += two(stamp.date.day()); break;
        case 'b': out += QString::fromLatin1(MONTH_NAMES[static_cast<std::size_t>(stamp.date.month() - 1)]); break;
        case 'm': out += two(stamp.date.month()); break;
        case 'Y': out += QString::number(stamp.date.year()); break;
        case 'H': out += two(stamp.time.hour()); break;
        case 'M': out += two(stamp.time.minute()); break;
        case 'S': out += two(stamp.time.second()); break;
        case '%': out += QLatin1Char('%'); break;
        // An unknown letter is written back together with its percent sign, so a mistake in a
        // format shows up in the text.
        default: out += QLatin1Char('%'); out += f; break;
        }
    }
    return out;
}

QString stamp_text(const WireValue& ts, const QString& format, std::optional<int> tz)
{
    std::optional<Stamp> stamp = parse_ts(ts);
    if (!stamp) return DASH;
    // A stamp without an offset cannot be placed in time, so it is printed as written even when a
    // target offset is given.
    if (tz && stamp->offset_seconds) {
        // Wall clock → instant → wall clock at the other offset, all on a zone-less clock.
        const QDateTime wall(stamp->date, stamp->time, QTimeZone::utc());
        // Moves the clock by the difference of the two offsets. 23:30 at +02:00 shown at +05:30
        // moves by 19800 − 7200 = 12600 seconds to 03:00 the next day, which is why the date is
        // replaced along with the time.
        const QDateTime moved = wall.addSecs(qint64(*tz) - qint64(*stamp->offset_seconds));
        stamp->date = moved.date();
        stamp->time = moved.time();
        stamp->offset_seconds = *tz;
    }
    return stamp_text(*stamp, format);
}

std::array<QString, 3> sun_cells(const Json& day)
{
    const std::optional<double> daylight = wire::number(day, "daylight_seconds");
    if (!daylight) return {DASH, DASH, DASH};
    // The polar cases are settled before sunrise and sunset are read, so whatever the server sends
    // in those fields on such days is ignored.
    if (*daylight >= POLAR_DAY_SECONDS)
        return {QStringLiteral("midnight sun"), QStringLiteral("midnight sun"), QStringLiteral("24h 00m")};
    if (*daylight <= POLAR_NIGHT_SECONDS)
        return {QStringLiteral("polar night"), QStringLiteral("polar night"), QStringLiteral("0h 00m")};
    const Json* rise = wire::member(day, "sunrise");
    const Json* set = wire::member(day, "sunset");
    // Rounds to whole minutes before splitting, so the minutes part cannot come out as 60. The
    // longest ordinary day, just under 86340 seconds, gives 1439 minutes, or "23h 59m".
    const long long minutes = static_cast<long long>(std::nearbyint(*daylight / 60.0));
    return {rise ? stamp_text(*rise, QStringLiteral("%H:%M")) : DASH,
            set ? stamp_text(*set, QStringLiteral("%H:%M")) : DASH,
            QStringLiteral("%1h %2m").arg(minutes / 60).arg(two(int(minutes % 60)))};
}

std::optional<QString> day_band_stat(const std::vector<const Json*>& hours)
{
    // Both are set by the same reading, so testing hi below also covers lo. The pointers in the
    // list are dereferenced unchecked and must not be null.
    std::optional<double> hi, lo;
    double sum = 0.0;
    // Separates a dry day, which still prints its zero sum, from a day without precipitation
    // readings, which prints no sum.
    bool any_precip = false;
    for (const Json* h : hours) {
        if (const std::optional<double> t = wire::number(*h, "temperature")) {
            hi = hi ? std::max(*hi, *t) : *t;
            lo = lo ? std::min(*lo, *t) : *t;
        }
        if (const std::optional<double> p = wire::number(*h, "precipitation_mm")) {
            sum += *p;
            any_precip = true;
        }
    }
    QStringList parts;
    if (hi) parts << fmt1(*hi) + QStringLiteral(" / ") + fmt1(*lo);
    if (any_precip) parts << fmt1(sum) + QStringLiteral(" mm");
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

double step_seconds(const Json& steps, double fallback)
{
    // The spacing of the first two steps stands for the whole series; later gaps are not looked
    // at.
    if (!steps.is_array() || steps.size() < 2) return fallback;
    const Json* a = wire::member(steps[0], "ts");
    const Json* b = wire::member(steps[1], "ts");
    if (!a || !b) return fallback;
    const std::optional<Stamp> first = parse_ts(*a);
    const std::optional<Stamp> second = parse_ts(*b);
    if (!first || !second) return fallback;
    // Subtracting the offset turns each wall clock into an instant, so a clock change between the
    // steps does no harm: 02:45+02:00 and 02:00+01:00 are 00:45 and 01:00 UTC, 900 seconds apart.
    // A stamp without an offset counts as UTC.
    const auto instant = [](const Stamp& s) {
        return QDateTime(s.date, s.time, QTimeZone::utc()).toSecsSinceEpoch() - s.offset_seconds.value_or(0);
    };
    const qint64 diff = instant(*second) - instant(*first);
    // Equal or descending stamps give the fallback, so a zero or negative length is never derived
    // from the data.
    return diff > 0 ? double(diff) : fallback;
}

std::optional<double> step_rate(const Json& step, double seconds)
{
    // A rate sent by the server wins; otherwise the amount is scaled to an hour, so 0.5 mm in 900
    // seconds becomes 2 mm/h. A length of zero or less gives no rate, which also avoids dividing
    // by zero.
    if (const std::optional<double> rate = wire::number(step, "precipitation_mm_h")) return rate;
    const std::optional<double> amount = wire::number(step, "precipitation_mm");
    if (!amount || seconds <= 0) return std::nullopt;
    return *amount * 3600.0 / seconds;
}

// --- search and board -----------------------------------------------------------------

QString hit_label(const Json& hit)
{
    QStringList parts;
    const QString name = wire::text_or_empty(hit, "name");
    // The name always takes the first place, as "?" when empty, while the parts after it are
    // simply left out when they have nothing to say.
    parts << (name.isEmpty() ? QStringLiteral("?") : name);
    for (const char* key : {"admin1", "country"}) {
        const QString v = wire::text_or_empty(hit, key);
        if (!v.isEmpty()) parts << v;
    }
    const std::optional<double> population = wire::number(hit, "population");
    // Zero is treated like a missing population. The figure is shown in thousands, so 709000 reads
    // "pop 709k".
    if (population && *population != 0.0)
        parts << QStringLiteral("pop %1k").arg(fmt_fixed(*population / 1000.0, 0, true));
    if (wire::boolean(hit, "configured").value_or(false)) parts << QStringLiteral("in config");
    return parts.join(QStringLiteral(" · "));
}

QList<std::pair<QString, std::vector<const Json*>>> by_group(const Json& entries)
{
    // The runs hold pointers into `entries`, so that JSON must outlive the result and stay
    // unmodified while it is used.
    QList<std::pair<QString, std::vector<const Json*>>> runs;
    if (!entries.is_array()) return runs;
    for (const Json& e : entries) {
        const std::optional<QString> g = wire::text(e, "group");
        const QString group = g ? *g : DASH;
        // Only neighbours are joined: groups A, A, B, A give three runs, the last one a second A.
        // Entries are never reordered.
        if (runs.isEmpty() || runs.last().first != group) runs.append({group, {}});
        runs.last().second.push_back(&e);
    }
    return runs;
}

namespace {

// Scans once for the entry with the largest or smallest reading, skipping entries without one. The
// comparison is strict, so the first of several equal entries wins. A null pointer means no entry
// had a reading, and the number beside it then has no meaning.
template <class Read>
std::pair<const Json*, double> best_of(const Json& entries, bool largest, Read read)
{
    const Json* best = nullptr;
    double value = 0;
    if (!entries.is_array()) return {best, value};
    for (const Json& e : entries) {
        const std::optional<double> v = read(e);
        if (!v) continue;
        if (!best || (largest ? *v > value : *v < value)) {
            best = &e;
            value = *v;
        }
    }
    return {best, value};
}

QString where_of(const Json& e)
{
    const QString name = wire::text_or_empty(e, "name");
    return name.isEmpty() ? DASH : name;
}

}  // namespace

ExtremeCells extreme_cells(const Json& entries, const char* field, const QString& unit, bool largest)
{
    // The field is looked up inside each entry's "latest" object, whereas the place name comes
    // from the entry itself.
    const auto [best, value] = best_of(entries, largest, [field](const Json& e) {
        return wire::number(wire::object_or_empty(e, "latest"), field);
    });
    if (!best) return {DASH, DASH};
    return {where_of(*best), trimmed_join(fmt1(value), unit)};
}

ExtremeCells anomaly_cells(const Json& entries, bool largest)
{
    // Anomalies are compared with their sign, so the smallest is the coldest departure and not the
    // one nearest zero: −3 is chosen over 0.5.
    const auto [best, value] = best_of(entries, largest,
                                       [](const Json& e) { return wire::number(e, "anomaly_temp_mean"); });
    if (!best) return {DASH, DASH};
    return {where_of(*best), fmt_signed1(value) + QStringLiteral(" °C")};
}

// --- radar frames ---------------------------------------------------------------------

namespace {

bool plain_path(const QString& path)
{
    // Exactly one leading slash is required because a URL starting with "//" names a host, which
    // would send the request to another server.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return false;
    // Backslashes are refused along with control characters because some URL readers treat them as
    // slashes.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\')) return false;
    // No ".." anywhere, in the path or its query: no frame address needs one.
    return !path.contains(QLatin1String("..")) && !path.contains(QLatin1String("//"));
}

}  // namespace

bool frame_path_allowed(const QString& url)
{
    // The limit counts the address as received, before its escapes are read.
    if (url.isEmpty() || url.size() > MAX_FRAME_URL) return false;
    // A scheme or an authority before the first slash is already refused by the leading "/";
    // escapes are read once and checked again so that "%2e%2e" or "%5c" do not pass.
    if (!plain_path(url)) return false;
    // The escapes are decoded from UTF-8 bytes, so characters written unescaped survive unchanged.
    // The same rules then apply to the decoded text: "/a%2F%2Fb" has no double slash as written
    // but becomes "/a//b" and is refused.
    const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
    return plain_path(decoded);
}


}  // namespace functions::weather
