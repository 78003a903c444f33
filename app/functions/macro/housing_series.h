#pragma once
// What the Norwegian housing boards compute from the catalogue's answers, without a screen:
// the readers of a series' observations and year-on-year readings, the period labels, the
// calendar lookbacks and moves of a history, the band stat, the drill-down command, and the
// rebase month of an overlay chart.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::macro {

// A stored history: (first day of the period, value) in answer order (ascending dates).
using HousingPoint = std::pair<QDate, double>;
using HousingPoints = std::vector<HousingPoint>;

inline const QString HOUSING_SEP = QStringLiteral(" \u00b7 ");
inline const QString HOUSING_STALE_MARK = QStringLiteral(" \u26a0");
inline const QString HOUSING_LOADING = QStringLiteral("loading\u2026");
inline const QString HOUSING_NO_OVERLAP = QStringLiteral("no overlapping months to rebase on");
inline constexpr int HOUSING_SPARK_MONTHS = 120;
inline constexpr int HOUSING_SPARK_QUARTERS = 40;

// Period labels from a date text: "2026-04-01" gives "2026K2", "2026M04" and "2026"; a text
// that is no ISO calendar date is returned as it stands, an empty one as "—".
QString housing_quarter_label(const QString& date);
QString housing_month_label(const QString& date);
QString housing_year_label(const QString& date);
// The label for a cadence letter: 'M' months, 'A' years, anything else quarters.
QString housing_period_label(const QString& date, QChar cadence);

// (last ÷ base − 1) × 100; none when either is missing or the base is 0.
std::optional<double> housing_pct(std::optional<double> last, std::optional<double> base);

// The usable points of an observations answer: a value that reads as a finite number and a
// date that is an ISO calendar date ("2026-04-01"), in answer order.
HousingPoints housing_level_points(const Json& answer);
// The value of the last observation whose value reads as a number; none without one.
std::optional<double> housing_yoy_reading(const Json& answer);

// The value at exactly the month `months` before the last point's month; when two points fall
// in one month the later one counts. None for an empty history or a missing month.
std::optional<double> housing_lookback(const HousingPoints& points, int months);

// The calendar month of a date as one number (year × 12 + month − 1).
int housing_month_number(const QDate& date);
// The points by calendar month; when two points fall in one month the later one counts.
QHash<int, double> housing_month_index(const HousingPoints& points);
// The points by calendar year; the later point counts within a year.
QHash<int, double> housing_year_index(const HousingPoints& points);
// (last ÷ previous calendar year's value − 1) × 100 over an annual index; none without points.
std::optional<double> housing_annual_change(const HousingPoints& points);

// How a board derives its moves from a history.
struct HousingMoves {
    // The cell of the change over the point just before the last, whatever its date; empty:
    // no such cell.
    QString step_key = {};
    // (cell, months back) calendar lookbacks.
    QList<std::pair<QString, int>> lookbacks = {};
};

// The moves record of a history: idx (last value), the step cell, each lookback, spark (the
// last 120 values of a monthly history, 40 of a quarterly one, 10 of an annual one) and date
// (the period label by cadence). Empty for an empty history.
QVariantMap housing_moves(const HousingPoints& points, const HousingMoves& moves, QChar cadence);

// The band stat: the mean of the rows' present `yy` values, signed with two decimals and
// "%"; "no data" when none has one.
QString housing_band_stat(const QList<QVariantMap>& rows);

// The drill-down command of a catalogue key, or empty when the key is not one plain token
// (letters, digits, '.', '_' and '-'), so that nothing else can ride along into the command.
QString housing_command(const QString& key);

// Where a rebased choice is indexed to 100: the earliest month every series holds with a
// non-zero value. `skipped` lists the earlier common months passed over because a series
// reads 0 there (as "YYYY-MM"). None when no month qualifies.
struct HousingRebase {
    std::optional<std::pair<int, int>> month;  // (year, month)
    QStringList skipped;
};
HousingRebase housing_rebase_month(const QList<HousingPoints>& series);
// The note of a rebased choice: "rebased = 100 at YYYY-MM", with the skipped months named,
// or why no month qualifies.
QString housing_rebase_note(const HousingRebase& rebase);
// The points of one series rebased at the month: from its first day on, value ÷ base × 100.
// Empty when the series has no non-zero value in that month.
HousingPoints housing_rebased(const HousingPoints& points, std::pair<int, int> month);

// An observations answer in the catalogue's shape: an object with a list of observations, of
// which at least one carries a calendar date when there are any (a series that has not
// printed has null values, its dates still dates).
bool housing_observations_shaped(const Json& answer);

}  // namespace functions::macro
