/*
 * Grades temperatures and rainfall into colours, lays out the columns of the weather tables and
 * composes their footnotes. A temperature passes from temp_colour through temp_ramp and
 * ramp_colour to mix, which blends the two stops around it, and leaves as hex text. The column
 * builders attach colours either as a hook that is given the cell's value or by naming a colour
 * key. MODE selects the stops, the neutral and the wording of the footnotes, so those have to be
 * changed together.
 */
#include "functions/weather/weather_format.h"

#include <algorithm>
#include <cmath>

#include "core/palette.h"

namespace functions::weather {
namespace {

// One spelling for every colour text, lower case, because temp_colour compares two of them for
// equality.
QString ramp_colour_text(const QColor& c) { return c.name(QColor::HexRgb).toLower(); }

}  // namespace

// --- colours --------------------------------------------------------------------------

QColor mix(const QColor& start, const QColor& end, double t)
{
    // Rounds to the nearest level, halves to the even one under the default rounding mode, and
    // clamps so that a t outside 0 to 1 still gives a valid channel.
    const auto channel = [t](int a, int b) {
        return std::clamp(static_cast<int>(std::nearbyint(a + (b - a) * t)), 0, 255);
    };
    // Alpha is not blended: the result is opaque whatever the two ends carry.
    return QColor(channel(start.red(), end.red()), channel(start.green(), end.green()),
                  channel(start.blue(), end.blue()));
}

// The stops must stay in ascending order of °C, since ramp_colour takes the first one that is not
// below the reading. The 6 °C stop is the neutral of its mode and has to equal what temp_neutral
// returns, or temp_colour no longer recognises it.
QList<std::pair<double, QString>> temp_stops(const QString& mode)
{
    // Any mode text other than "light" gets the second table.
    if (mode == QLatin1String("light"))
        return {{-30.0, QStringLiteral("#2a62e2")}, {-18.0, QStringLiteral("#2e54c0")},
                {-8.0, QStringLiteral("#31479c")},  {-1.0, QStringLiteral("#333f77")},
                {1.0, QStringLiteral("#322f3e")},   {6.0, QStringLiteral("#211e18")},
                {16.0, QStringLiteral("#8a6a00")},  {24.0, QStringLiteral("#a34d00")},
                {32.0, QStringLiteral("#b8481a")},  {42.0, DOWN_RED}};
    return {{-30.0, QStringLiteral("#3a5cff")}, {-18.0, QStringLiteral("#5f8cff")},
            {-8.0, QStringLiteral("#8ab4ff")},  {-1.0, QStringLiteral("#b6d8ff")},
            {1.0, QStringLiteral("#d2e6f5")},   {6.0, QStringLiteral("#e6e6e6")},
            {16.0, QStringLiteral("#ffd166")},  {24.0, QStringLiteral("#ffb000")},
            {32.0, QStringLiteral("#ff8a65")},  {42.0, DOWN_RED}};
}

// Repeats the 6 °C stop of temp_stops for the mode in force.
QString temp_neutral() { return MODE == QLatin1String("light") ? QStringLiteral("#211e18") : QStringLiteral("#e6e6e6"); }

// Describes the stops of temp_stops in words for the footnotes; new stop colours need new words
// here.
QString ramp_prose()
{
    return MODE == QLatin1String("light")
               ? QStringLiteral("blue below freezing, ink about 6 °C, gold and red into the heat")
               : QStringLiteral("blue below freezing, white about 6 °C, amber and red into the heat");
}

// Needs at least one stop. Readings beyond either end take the end stop's colour. NaN fails each
// comparison and would come out as the last stop, so temp_colour turns it away beforehand.
QColor ramp_colour(const QList<std::pair<double, QString>>& stops, double celsius)
{
    if (celsius <= stops.first().first) return QColor(stops.first().second);
    // Example with the second table: 11 °C lies between 6 (#e6e6e6) and 16 (#ffd166), so t is 5/10
    // = 0.5 and the blend is #f2dca6. A reading exactly on a stop gives t = 1 and that stop's own
    // colour.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const auto& low = stops[i - 1];
        const auto& high = stops[i];
        if (celsius <= high.first)
            return mix(QColor(low.second), QColor(high.second), (celsius - low.first) / (high.first - low.first));
    }
    return QColor(stops.last().second);
}

// MODE has to be settled before the first call, because the stops are kept from then on.
QColor temp_ramp(double celsius)
{
    // The stops of the mode in force, read once: the theme is fixed for the process's life.
    static const QList<std::pair<double, QString>> STOPS = temp_stops(MODE);
    return ramp_colour(STOPS, celsius);
}

// The colour text of a reading, at full strength or faded. An empty text means no colour of its
// own, which happens only for an unreadable value that is not dimmed.
QString temp_colour(const WireValue& value, bool dim)
{
    const std::optional<double> v = to_float(value);
    if (!v || !std::isfinite(*v)) return dim ? DIM_TEXT.toLower() : QString();
    const QColor colour = temp_ramp(*v);
    if (!dim) return ramp_colour_text(colour);
    // A reading that rounds to the neutral colour, about 6 °C, takes the palette's dim text colour
    // when faded, not a blend of its own.
    if (ramp_colour_text(colour) == temp_neutral().toLower()) return DIM_TEXT.toLower();
    // Fading moves the colour towards the panel's background by a fixed share, so a warm and a
    // cold reading can still be told apart.
    return ramp_colour_text(mix(colour, QColor(PANEL_BG), TEMP_DIM_MIX));
}

// Turns the empty text of temp_colour into an invalid QVariant, so that no empty string is handed
// on as a colour.
QVariant temp_fg(const QVariant& value)
{
    const QString c = temp_colour(value);
    return c.isEmpty() ? QVariant() : QVariant(c);
}

// Builds a background hook whose tint grows linearly with the amount up to the clamp. With a clamp
// of 12, a value of 6 gives half of WASH_MAX, and 12 or 30 give all of it. The clamp is captured
// by value, so the hook can outlive this call.
ColourHook precip_wash(double clamp)
{
    return [clamp](const QVariant& raw) -> QVariant {
        const std::optional<double> v = to_float(raw);
        // Dry, negative and unreadable cells get no background at all, so even a faint tint means
        // some precipitation.
        if (!v || !std::isfinite(*v) || *v <= 0) return {};
        return ramp_colour_text(mix(QColor(PANEL_BG), QColor(AMBER), std::min(*v / clamp, 1.0) * WASH_MAX));
    };
}

// The text colour ignores the value: the amount is told by the wash behind it alone.
QVariant precip_fg(const QVariant&) { return WHITE; }

// --- column sets ----------------------------------------------------------------------

namespace {

// Adapts a plain formatting function to the CellFormatter type; only the function pointer is
// captured.
CellFormatter cell(QString (*f)(const WireValue&))
{
    return [f](const QVariant& v) { return f(v); };
}

// The title is read as UTF-8 because some hold signs such as "±"; keys are plain ASCII.
ColumnSpec right(const char* key, const char* title, QString (*f)(const WireValue&))
{
    ColumnSpec c{QString::fromLatin1(key), QString::fromUtf8(title)};
    c.align = QStringLiteral("right");
    c.formatter = cell(f);
    return c;
}

// Leaves alignment and formatter at the defaults of ColumnSpec; callers that need others set them
// on the returned column.
ColumnSpec left(const char* key, const char* title)
{
    return ColumnSpec{QString::fromLatin1(key), QString::fromUtf8(title)};
}

}  // namespace

ColumnSpecs hourly_columns()
{
    // Temp and Feels name a colour key where the board uses temp_fg. That hook sees only the
    // cell's value, so it could not know that an hour is at night and should be dimmed.
    ColumnSpec temp = right("temp", "Temp", fmt1);
    temp.colour_key = QStringLiteral("temp_colour");
    ColumnSpec feels = right("feels", "Feels", fmt1);
    feels.colour_key = QStringLiteral("feels_colour");
    ColumnSpec precip = right("precip", "Pre", fmt1);
    precip.background = precip_wash(PRECIP_CLAMP_HOURLY);
    precip.foreground = precip_fg;
    return {left("time", "Time"), left("sky", "Sky"), temp, feels, precip, right("prob", "Prob", fmt_pct0),
            right("snow", "Snow", fmt1), right("wind", "Wind", fmt1), right("gusts", "Gust", fmt1),
            left("dir", "Dir"), right("rh", "RH", fmt_pct0)};
}

ColumnSpecs daily_columns()
{
    ColumnSpec tmax = right("tmax", "Tmax", fmt1);
    tmax.colour_key = QStringLiteral("tmax_colour");
    ColumnSpec tmin = right("tmin", "Tmin", fmt1);
    tmin.colour_key = QStringLiteral("tmin_colour");
    ColumnSpec range = left("range", "Range");
    // fmt_range is assigned directly, without the cell adapter that the number formatters go
    // through.
    range.formatter = fmt_range;
    ColumnSpec precip = right("precip", "Pre", fmt1);
    // The same wash as the hourly table but with the daily clamp, as a day's total runs higher
    // than an hour's.
    precip.background = precip_wash(PRECIP_CLAMP_DAILY);
    precip.foreground = precip_fg;
    return {left("date", "Date"), left("sky", "Sky"), tmax, tmin, range, right("norm", "±Norm", fmt_signed1),
            precip, right("prob", "Prob", fmt_pct0), right("snow", "Snow", fmt1), right("wind", "Wind", fmt1),
            right("gusts", "Gust", fmt1)};
}

ColumnSpecs record_columns()
{
    // Right-aligned like a number, yet without a number formatter, unlike the columns made by
    // right().
    ColumnSpec value = left("value", "Value");
    value.align = QStringLiteral("right");
    return {left("record", "Record"), value, left("day", "Day")};
}

ColumnSpecs board_columns()
{
    ColumnSpec date = left("date", "Date");
    date.fence = true;
    ColumnSpecs out{left("name", "Location"), left("country", "CC"), left("local", "Local"), date};
    // Only the first element spells out std::pair; it fixes the element type, a pair of const
    // char*, for the bare braces after it.
    for (const auto& [key, title] : {std::pair{"tmax", "Tmax"}, {"tmin", "Tmin"}, {"tmean", "Tmean"}}) {
        ColumnSpec c = right(key, title, fmt1);
        // The value alone decides the colour here, so the hook is enough and no colour key is
        // needed.
        c.foreground = temp_fg;
        out << c;
    }
    ColumnSpec norm = right("norm", "±Norm", fmt_signed1);
    norm.fence = true;
    ColumnSpec wind = right("wind", "Wind", fmt1);
    wind.fence = true;
    ColumnSpec archive = left("archive", "Archive");
    archive.formatter = cell(fmt_year);
    archive.colour_key = QStringLiteral("archive_colour");
    out << norm << right("precip", "Precip", fmt1) << wind << archive;
    return out;
}

ColumnSpecs decade_columns()
{
    ColumnSpec decade = left("decade", "Decade");
    // Shows 1990 as "1990s". Any fraction is cut off, not rounded, and an unreadable value becomes
    // the missing text without the "s".
    decade.formatter = [](const QVariant& v) {
        const std::optional<double> d = to_float(v);
        return d ? QString::number(std::trunc(*d), 'f', 0) + QLatin1Char('s') : MISSING_TEXT;
    };
    ColumnSpecs out{decade};
    for (const auto& [key, title] : {std::pair{"tmax", "Tmax"}, {"tmean", "Tmean"}, {"tmin", "Tmin"}}) {
        ColumnSpec c = right(key, title, fmt1);
        c.foreground = temp_fg;
        out << c;
    }
    // This is Tmin, the last column the loop appended; a column added between the loop and this
    // line would take the fence instead.
    out.last().fence = true;
    ColumnSpec anomaly = right("anomaly", "±Norm", fmt_signed1);
    anomaly.fence = true;
    ColumnSpec snow = right("snow", "Snow", fmt0);
    snow.fence = true;
    ColumnSpec frost = right("frost", "Frost", fmt1);
    frost.fence = true;
    out << anomaly << right("precip", "Precip", fmt0) << snow << right("hot", "Days>25", fmt1) << frost
        << right("days", "Days", fmt0);
    return out;
}

ColumnSpecs kv_columns()
{
    ColumnSpec value = left("value", "Value");
    value.align = QStringLiteral("right");
    return {left("key", "Field"), value};
}

ColumnSpecs extreme_columns()
{
    ColumnSpec value = left("value", "Value");
    value.align = QStringLiteral("right");
    return {left("what", "Extreme"), left("where", "Location"), value};
}

// --- footnotes ------------------------------------------------------------------------

QString forecast_footnote()
{
    // The ramp's wording is filled into the first sentence before the join, so it follows the
    // mode. The clamps of 2.4 and 12 mm are typed out, so a change to PRECIP_CLAMP_HOURLY or
    // PRECIP_CLAMP_DAILY must be repeated here.
    return QStringList{
        QStringLiteral("every °C on this panel is graded on one absolute ramp — %1 — so a colour means the same "
                       "reading here, on the outlook's range bar and on the ALL board")
            .arg(ramp_prose()),
        QStringLiteral("anomaly is deliberately unsigned in colour — warm is not \"up\""),
        QStringLiteral("±NORM and VS NORMAL compare the day's mean (Tmax+Tmin)/2 against the 1991–2020 normal for "
                       "that date, taken from the stored archive over a ±3-day window"),
        QStringLiteral("night hours and days 11–16 keep their reading's colour and lose brightness: the latter are "
                       "past the model's useful skill and read as a trend, which is what the band and the dimming "
                       "say"),
        QStringLiteral("precip tint clamps at 2.4 mm/h hourly, 12 mm daily"),
        QStringLiteral("Ctrl+E exports the hourly and daily tables, snowfall column included"),
        QStringLiteral("a range arg (WETR OSLO 5Y) opens CLIMATE"),
    }
        .join(QStringLiteral(" · "));
}

QString board_footnote()
{
    // The number of cities is plain text, not counted from the board, and has to be edited when
    // the list of locations changes.
    return QStringList{
        QStringLiteral("Tmax/Tmin/Tmean are graded on the panel's one absolute ramp — %1 — so the twenty-three "
                       "cities compare as colour before a number is read")
            .arg(ramp_prose()),
        QStringLiteral("\"—\" is a location the nightly sync has not reached yet, never a zero"),
        QStringLiteral("double-click a row loads that place's FORECAST"),
        QStringLiteral("LOCAL is that location's own wall clock, ticking here from the offset the server sends "
                       "(Windows ships no timezone database)"),
        QStringLiteral("±NORM is the newest stored day against the 1991–2020 normal for that date, unsigned in "
                       "colour and empty where the archive covers too little of the reference period to have one"),
        QStringLiteral("ARCHIVE is the first stored year, ERA5's own 1940 floor where the backfill has finished "
                       "walking back"),
        QStringLiteral("stored days only, zero provider quota"),
    }
        .join(QStringLiteral(" · "));
}

QString climate_footnote()
{
    // The 300 days are written out here, while the annual figures are filtered by
    // climate::MIN_YEAR_DAYS; keep the two in step.
    return QStringList{
        QStringLiteral("the accent series = the stored daily archive"),
        QStringLiteral("the quiet grey line = the 10-year rolling mean of the annual figures, drawn only where the "
                       "archive holds that many complete years"),
        QStringLiteral("dashed = the forecast's provisional past days bridging the publication lag, model data and "
                       "never persisted"),
        QStringLiteral("a year with fewer than 300 stored days is left out of the annual series rather than scaled up"),
        QStringLiteral("decade counts and totals are per year, normalised by the DAYS beside them"),
        QStringLiteral("BY DECADE's three temperature columns take the panel's absolute ramp, so the drift down them "
                       "is faint on purpose — a century of means spans about two degrees and ±NORM is the column "
                       "that states the difference"),
        QStringLiteral("an ad-hoc geocode (WETR LISBON) has no archive and says so instead of drawing an empty chart"),
        QStringLiteral("Ctrl+E exports the windowed observations"),
    }
        .join(QStringLiteral(" · "));
}

}  // namespace functions::weather
