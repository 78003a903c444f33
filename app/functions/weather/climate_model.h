#pragma once
// The climate view's model of one place's stored daily archive, read from the history
// answer's body and derived in full in one pass: a column per field, the day-of-year normals,
// the records, the decades and every metric's annual trend. It is made on a worker and handed
// to the GUI thread finished; a change of window or metric reads it and never the answer.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analytics/climate.h"

namespace functions::weather {

// The archive fields in the order of ClimateModel::values (and of the climate export).
enum ArchiveField : int {
    F_TEMP_MAX,
    F_TEMP_MIN,
    F_TEMP_MEAN,
    F_PRECIP,
    F_SNOW,
    F_WIND_MAX,
    F_GUSTS_MAX,
    F_RADIATION,
    ARCHIVE_FIELD_COUNT
};
inline constexpr std::array<const char*, ARCHIVE_FIELD_COUNT> ARCHIVE_FIELDS = {
    "temp_max", "temp_min", "temp_mean", "precipitation_mm", "snowfall_cm", "wind_speed_max", "wind_gusts_max",
    "shortwave_radiation"};

// One chart metric: its series (field and legend name) and the field of its trend line, a
// yearly sum (precipitation, snow) or mean.
struct ClimateSeries {
    ArchiveField field;
    const char* name;
};
struct ClimateMetric {
    QString label;
    std::vector<ClimateSeries> series;
    ArchiveField trend_field;
    bool trend_sum;
};
const std::vector<ClimateMetric>& climate_metrics();
// The metric of that label; the first for any other.
const ClimateMetric& climate_metric(const QString& label);

// A series' plottable points: rows whose day and value both read, in the archive's order.
struct SeriesPoints {
    std::vector<double> xs;
    std::vector<double> ys;
};

struct ClimateModel {
    QString key;                 // the answer's location key; empty when it named none
    std::vector<QString> dates;  // each row's date as written (empty when absent)
    // Each field's value per row; NaN where the row has none.
    std::array<std::vector<double>, ARCHIVE_FIELD_COUNT> values;
    std::array<SeriesPoints, ARCHIVE_FIELD_COUNT> points;
    climate::NormalTable normals;
    std::vector<climate::ArchiveRecord> records;
    std::vector<climate::DecadeRow> decades;
    std::optional<std::pair<QDate, QDate>> span;
    // The trailing 10-year mean of each metric's trend field, indexed by that field; only the
    // metrics' own fields are filled.
    std::array<std::vector<std::pair<int, double>>, ARCHIVE_FIELD_COUNT> trends;

    std::size_t size() const { return dates.size(); }
    bool empty() const { return dates.empty(); }
};

// What reading a history answer gave: a model, or why there is none.
struct ClimateRead {
    enum class Outcome { Ok, InvalidJson, Malformed };
    Outcome outcome = Outcome::Ok;
    std::shared_ptr<const ClimateModel> model;
};

// Reads and derives everything from the body of a history answer ({"location": {"key"},
// "observations": [...]}). A body that is not JSON, not an object, or whose rows carry a
// date that is not text, gives no model. Safe on any thread.
ClimateRead read_climate_archive(const QByteArray& body);

// The points of (xs, ys) (x ascending) to draw at one point per `bucket` of x: every bucket's
// lowest and highest point, in x order, so the extremes of each pixel column survive. A bucket
// of zero or less, or fewer points than twice the buckets, keeps every point; the first and
// the last point always stay.
SeriesPoints decimate_min_max(const std::vector<double>& xs, const std::vector<double>& ys, double bucket);

}  // namespace functions::weather
