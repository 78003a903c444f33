#pragma once
// The weather panel's words and numbers: the constants of its views, timers, blocks and
// layout ladder, the weather-code texts, the compass, the value formatters, the time-stamp
// rules, the sun cells, the day-band stat, the nowcast's step arithmetic and the board's and
// search's lines. Pure functions without server access or colour.
//
// Time stamps are printed exactly as the server wrote them, in the location's own offset,
// never through the client machine's time zone.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/formatters.h"
#include "core/json.h"

namespace functions::weather {


// --- constants ------------------------------------------------------------------------

inline const QStringList VIEWS = {QStringLiteral("FORECAST"), QStringLiteral("CLIMATE"), QStringLiteral("ALL")};
inline const QString VIEW_FORECAST = QStringLiteral("FORECAST");
inline const QString VIEW_CLIMATE = QStringLiteral("CLIMATE");
inline const QString VIEW_ALL = QStringLiteral("ALL");
inline const QString BOARD_ARG = QStringLiteral("ALL");
inline const QString LOCATION_SETTING = QStringLiteral("wetr/location");
inline const QString FALLBACK_LOCATION = QStringLiteral("OSLO");
inline const QStringList RANGES = {QStringLiteral("1Y"), QStringLiteral("5Y"), QStringLiteral("10Y"),
                                   QStringLiteral("30Y"), QStringLiteral("MAX")};
inline const QString DEFAULT_RANGE = QStringLiteral("1Y");
inline const QString MAX_FLOOR = QStringLiteral("1900-01-01");
// Calendar days back from today per range; MAX has none (the whole archive).
std::optional<int> range_days(const QString& range);

inline constexpr int REFRESH_MS = 900000;
inline constexpr int RADAR_REFRESH_MS = 300000;
inline constexpr int CLOCK_MS = 30000;
inline constexpr int RADAR_FRAMES = 12;
inline constexpr int NOWCAST_NEAR_MINUTES = 90;
inline constexpr int NOWCAST_TICK_MINUTES = 30;
inline constexpr double NOWCAST_DEFAULT_SECONDS = 900.0;

inline constexpr int DAY_START_HOUR = 6;
inline constexpr int DAY_END_HOUR = 21;
inline constexpr int HALF_HOURS = 24;
inline constexpr int SKILL_DAYS = 10;
inline const QString SKILL_BAND = QStringLiteral("DAY 11–16");
inline constexpr double POLAR_DAY_SECONDS = 86340;
inline constexpr double POLAR_NIGHT_SECONDS = 60;
inline constexpr int HOUR_TICK_EVERY = 6;

inline constexpr double PRECIP_CLAMP_HOURLY = 2.4;
inline constexpr double PRECIP_CLAMP_DAILY = 12.0;
inline constexpr double WASH_MAX = 0.55;
// Not 0.4: the fraction by which a provisional reading moves toward the panel ground.
inline constexpr double TEMP_DIM_MIX = 0.395;

inline constexpr int NOWCAST_MIN_H = 110;
inline constexpr int NOWCAST_MAX_H = 190;
inline constexpr int RADAR_MIN_H = 360;
inline constexpr int RADAR_MAX_H = 520;
inline constexpr int RADAR_MIN_W = 420;
inline constexpr int HOURLY_CHART_MIN_H = 170;
inline constexpr int HOURLY_CHART_MAX_H = 280;
inline constexpr int HOURLY_TABLE_MIN_H = 210;
inline constexpr int CLIMATE_CHART_MIN_H = 240;
// The climate chart thins its daily series to the lowest and highest day of each pixel column
// at the window's scale, counting at least this many columns.
inline constexpr int CLIMATE_PLOT_COLUMNS = 1000;

// --- the forecast page's layout ladder ------------------------------------------------

inline const QString RUNG_STACK = QStringLiteral("stack");
inline const QString RUNG_GRID = QStringLiteral("grid");
inline const QString RUNG_BOARD = QStringLiteral("board");
inline constexpr int BOARD_PX = 2450;
inline constexpr int BOARD_EXIT_PX = 2400;
inline constexpr int GRID_PX = 1160;
inline constexpr int GRID_EXIT_PX = 1120;
inline constexpr int GRID_ROWS = 6;

// The six blocks of the forecast page, in the order of the cell table.
enum class Block { Nowcast, HourlyChart, Radar, Hourly, Daily, Archive };
inline constexpr std::array<Block, 6> BLOCKS = {Block::Nowcast, Block::HourlyChart, Block::Radar,
                                                Block::Hourly,  Block::Daily,       Block::Archive};

struct Cell {
    int row, column, row_span, column_span;
    bool operator==(const Cell&) const = default;
};

// The rung for a viewport width, the current rung being an input (entered and left at
// different widths so a width on the threshold does not flicker).
QString layout_rung(int width, const QString& current);
Cell block_cell(const QString& rung, Block block);
// Row stretch factors of rows 0 … GRID_ROWS − 1.
QList<int> row_stretches(const QString& rung);
// The one column of 0 … 2 that takes the slack.
int stretch_column(const QString& rung);
bool left_aligned(Block block);
bool top_aligned(Block block);

// --- values ---------------------------------------------------------------------------

// The WMO weather-code text; "WMO {code}" for a code outside the table, "—" when missing.
QString sky_text(const WireValue& code);
// One of N, NE, E, SE, S, SW, W, NW for a bearing; "—" when missing.
QString compass(const WireValue& degrees);

QString fmt1(const WireValue& value);
QString fmt0(const WireValue& value);
QString fmt_pct0(const WireValue& value);
QString fmt_signed1(const WireValue& value);
// Empty for a pair of two readable numbers (the bar is drawn), "—" otherwise.
QString fmt_range(const QVariant& value);
QString fmt_year(const WireValue& value);
// The time of day now at a fixed offset of `offset_seconds` from UTC, "%H:%M".
QString fmt_clock(const WireValue& offset_seconds, const QDateTime& now_utc);
// "{value} {unit}" with `decimals` decimals; "—" when missing.
QString unit_text(const WireValue& value, const QString& unit, int decimals = 1);

// --- time stamps ----------------------------------------------------------------------

// An ISO 8601 date or date-time as written: the wall clock it shows and the offset it carries
// (none when it carries none; "Z" is +00:00). A bare date is its midnight.
struct Stamp {
    QDate date;
    QTime time;
    std::optional<int> offset_seconds;
};
std::optional<Stamp> parse_ts(const WireValue& ts);
// The stamp in a strftime-style format (%a %d %b %H %M %S %Y %m, English names) in the
// offset it was written in; with `tz` and a stamp that carries an offset, first converted to
// that offset. "—" when unreadable.
QString stamp_text(const WireValue& ts, const QString& format, std::optional<int> tz = std::nullopt);
QString stamp_text(const Stamp& stamp, const QString& format);

// (sunrise, sunset, daylight) for one outlook day, decided by the daylight's length.
std::array<QString, 3> sun_cells(const Json& day);
// "{max} / {min} · {sum} mm" over a day's hours, each part when it has readings; none when
// neither has any.
std::optional<QString> day_band_stat(const std::vector<const Json*>& hours);

double step_seconds(const Json& steps, double fallback = NOWCAST_DEFAULT_SECONDS);
std::optional<double> step_rate(const Json& step, double seconds);

// --- radar frames ---------------------------------------------------------------------

inline constexpr int MAX_FRAME_URL = 512;
// Whether a radar frame's address is a path from the root of the terminal server itself: no
// scheme, no host, no "//", no backslash, no "..", no control character, neither as written
// nor once its percent escapes are read.
bool frame_path_allowed(const QString& url);

// --- search and board -----------------------------------------------------------------

QString hit_label(const Json& hit);
// Runs of equal `group` in the order given ("—" for a null group).
QList<std::pair<QString, std::vector<const Json*>>> by_group(const Json& entries);
struct ExtremeCells {
    QString where;
    QString value;
};
ExtremeCells extreme_cells(const Json& entries, const char* field, const QString& unit, bool largest);
ExtremeCells anomaly_cells(const Json& entries, bool largest);


}  // namespace functions::weather
