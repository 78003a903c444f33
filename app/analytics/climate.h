#pragma once
// Climate facts from a location's stored daily weather archive: day-of-year normals over a
// reference period, the archive's records, annual values with a trailing mean, and a table
// of decades. Units are the wire's: °C, mm, cm, km/h. A fact that cannot be computed is
// missing, never 0; coverage gates decide whether a mean is a normal or an accident of a
// short archive. Archive dates carry no offset, so no time zone is converted anywhere here.
#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/formatters.h"

namespace climate {

// One stored day. Every value may be missing; `date` keeps the wire text (empty when absent).
struct ArchiveDay {
    QString date;
    std::optional<double> temp_max;
    std::optional<double> temp_mean;
    std::optional<double> temp_min;
    std::optional<double> precipitation_mm;
    std::optional<double> snowfall_cm;
    std::optional<double> wind_gusts_max;
};
using Archive = std::vector<ArchiveDay>;


inline constexpr std::pair<int, int> NORMAL_BASE{1991, 2020};
inline constexpr int NORMAL_WINDOW_DAYS = 3;
inline constexpr int MIN_NORMAL_YEARS = 20;
inline const QString NORMAL_FIELD = QStringLiteral("temp_mean");
// A leap year, so its 366 days key every calendar day.
inline constexpr int ANCHOR_YEAR = 2020;
inline constexpr double SNOW_FLOOR = 0.05;
inline constexpr double DRY_DAY_MM = 0.1;
inline constexpr int MIN_YEAR_DAYS = 300;
inline constexpr int TREND_WINDOW_YEARS = 10;
inline constexpr double DAYS_PER_YEAR = 365.25;
inline constexpr double HOT_DAY_C = 25.0;
inline constexpr double FROST_DAY_C = 0.0;

// (month, day) -> normal; a key is absent where coverage is too thin.
using NormalTable = std::map<std::pair<int, int>, double>;

struct ArchiveRecord {
    QString label;
    std::optional<double> value;
    QString unit;
    QString day;
};

struct DecadeRow {
    int decade = 0; // first year of the decade
    std::optional<double> tmax;
    std::optional<double> tmean;
    std::optional<double> tmin;
    std::optional<double> anomaly;
    std::optional<double> precip; // mm per year
    std::optional<double> snow;   // cm per year
    std::optional<double> hot;    // days per year above HOT_DAY_C
    std::optional<double> frost;  // days per year below FROST_DAY_C
    int days = 0;                 // stored days
};

struct DryRun {
    std::optional<int> days;
    std::optional<QString> end; // ISO day the run ended
};

// An ISO calendar date in extended, basic or week form; anything else (a date-time, a null)
// is missing.
std::optional<QDate> to_day(const WireValue& value);

NormalTable normal_table(const Archive& history, const QString& field = NORMAL_FIELD,
                         std::pair<int, int> base = NORMAL_BASE, int window = NORMAL_WINDOW_DAYS,
                         int minimum_years = MIN_NORMAL_YEARS);

// Mean of the field over the whole base period; missing under minimum_years distinct years.
std::optional<double> base_period_mean(const Archive& history, const QString& field = NORMAL_FIELD,
                                       std::pair<int, int> base = NORMAL_BASE,
                                       int minimum_years = MIN_NORMAL_YEARS);

std::optional<double> normal_on(const NormalTable& table, const QDate& day);
std::optional<double> normal_on(const NormalTable& table, const QString& day);
// value − normal, keeping its sign.
std::optional<double> anomaly(const NormalTable& table, const QDate& day, const WireValue& value);
std::optional<double> anomaly(const NormalTable& table, const QString& day, const WireValue& value);
// Midpoint of a forecast day's temp_max and temp_min.
std::optional<double> day_mean(const Json& row);

// Longest run of consecutive dry calendar days; a hole in the archive breaks a run.
DryRun longest_dry_run(const Archive& history);

// Warmest, coldest, wettest, deepest snow, longest dry run, strongest gust, in that order.
std::vector<ArchiveRecord> archive_records(const Archive& history);

std::optional<std::pair<QDate, QDate>> archive_span(const Archive& history);

// (year, mean or total) per calendar year with at least minimum_days readable values.
std::vector<std::pair<int, double>> annual_values(const Archive& history,
                                                  const QString& field = NORMAL_FIELD,
                                                  bool total = false,
                                                  int minimum_days = MIN_YEAR_DAYS);

// Trailing mean over `window` consecutive calendar years; a gap breaks the line.
std::vector<std::pair<int, double>> rolling_mean(const std::vector<std::pair<int, double>>& values,
                                                 int window = TREND_WINDOW_YEARS);

std::vector<DecadeRow> decade_rows(const Archive& history);

} // namespace climate
