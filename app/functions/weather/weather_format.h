#pragma once
// The weather panel's looks: the one absolute temperature ramp every °C on the panel is
// coloured by (dimmed, never recoloured, where a reading is provisional), the precipitation
// wash, the column sets of its tables and its footnotes. The colours read only theme tokens,
// which are fixed for the life of the process.
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

#include "functions/weather/weather_text.h"
#include "widgets/column_spec.h"

namespace functions::weather {

// --- colours --------------------------------------------------------------------------

QColor mix(const QColor& start, const QColor& end, double t);
QColor temp_ramp(double celsius);
// The ramp's stops for a theme mode ("dark" or "light"), the hottest the loss colour.
QList<std::pair<double, QString>> temp_stops(const QString& mode);
// The colour of a temperature on a ramp of ascending stops.
QColor ramp_colour(const QList<std::pair<double, QString>>& stops, double celsius);
// A temperature cell's colour "#rrggbb", or empty for the default colour.
QString temp_colour(const WireValue& value, bool dim = false);
// temp_colour as a foreground hook, never dimmed.
QVariant temp_fg(const QVariant& value);
// A background hook washing toward the accent as the amount nears `clamp`.
ColourHook precip_wash(double clamp);
QVariant precip_fg(const QVariant& value);
QString temp_neutral();
QString ramp_prose();

// --- column sets ----------------------------------------------------------------------

ColumnSpecs hourly_columns();
ColumnSpecs daily_columns();
ColumnSpecs record_columns();
ColumnSpecs board_columns();
ColumnSpecs decade_columns();
ColumnSpecs kv_columns();
ColumnSpecs extreme_columns();
inline constexpr int DECADE_ANOMALY_COLUMN = 4;
inline constexpr int DECADE_DAYS_COLUMN = 9;
inline constexpr int HOURLY_PROB_COLUMN = 5;
inline constexpr int HOURLY_SNOW_COLUMN = 6;
inline constexpr int DAILY_RANGE_COLUMN = 4;
inline constexpr int DAILY_NORM_COLUMN = 5;
inline constexpr int DAILY_SNOW_COLUMN = 8;
inline constexpr int BOARD_LOCAL_COLUMN = 2;
inline constexpr int BOARD_NORM_COLUMN = 7;

// --- footnotes ------------------------------------------------------------------------

QString forecast_footnote();
QString board_footnote();
QString climate_footnote();

}  // namespace functions::weather
