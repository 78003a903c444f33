#pragma once
// The stored Norwegian regional datasets as the municipality browser reads them: the list
// of datasets, one dataset's answer indexed per region and period (RegionalGrid), and the
// figures computed from them: period labels, calendar lookbacks, percent changes, rolling
// 4-quarter sums, the net of two flows and the trimming of a reform code's leading zeros.
//
// Region codes are text, compared as text: "0" Norway, two characters a county, four a
// municipality ("0301"). Periods are named by their first day; every figure of a dataset is
// read at its own reference period, the newest period in which any region has a value.
#include <QDate>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "functions/macro/housing_series.h"

namespace functions::macro {

inline const QString REGION_NATIONAL = QStringLiteral("0");

// One element of the dataset list.
struct RegionalDatasetRow {
    QString key;
    QString last_obs_date;
    QString frequency;  // "Q" when missing or empty
    bool stale = false;
};
// The elements of a list answer that name a key, in answer order; none for anything but a
// list, and for a list none of whose elements names a key.
std::optional<std::vector<RegionalDatasetRow>> read_regional_datasets(const Json& answer);

// A dataset answer in the stored shape: an object (or nothing) whose observations, when it
// has any, are a list of which at least one carries a calendar date.
bool regional_answer_shaped(const Json& answer);

// One dataset answer, indexed for constant-time lookups by (region, period). A null value is
// held as missing and reads exactly like an absent cell. Built once, never changed.
class RegionalGrid {
public:
    RegionalGrid() = default;
    explicit RegionalGrid(const Json& answer);

    const QHash<QString, QString>& regions() const { return regions_; }
    const QString& frequency() const { return frequency_; }
    const std::optional<QDate>& ref_day() const { return ref_day_; }
    // Every region code with a cell, in no order.
    QList<QString> codes() const { return cells_.keys(); }

    // The value at the reference period; no fallback to an older one.
    std::optional<double> at_ref(const QString& code) const;
    // The value exactly twelve months before the reference period.
    std::optional<double> year_ago(const QString& code) const;
    // The four quarters ending at the reference period, summed; missing when any is.
    std::optional<double> sum4_at_ref(const QString& code) const;
    // The cells that hold a value, ascending by date.
    HousingPoints series(const QString& code) const;

private:
    std::optional<double> cell(const QString& code, const QDate& day) const;
    std::optional<double> back(const QString& code, int months) const;

    QHash<QString, QString> regions_;
    QString frequency_ = QStringLiteral("Q");
    QHash<QString, QHash<qint64, std::optional<double>>> cells_;
    std::optional<QDate> ref_day_;
};

// (year, month) `months_back` months before the given one.
std::pair<int, int> regional_back_ym(int year, int month, int months_back);
// (last ÷ base − 1) × 100; missing when either is missing or the base is 0.
std::optional<double> regional_pct(std::optional<double> last, std::optional<double> base);
// "2026K2" from "2026-04-01"; the text itself when it is no ISO date, "—" when empty.
QString regional_quarter_label(const QString& value);
// The year alone for "A", else the quarter label.
QString regional_period_label(const QString& value, const QString& frequency);
QString regional_period_label(const std::optional<QDate>& day, const QString& frequency);
// "+2.3%", "-0.4%", "+0.0%"; "—" for missing.
QString regional_pct1(std::optional<double> value);

// The points from the first non-zero value on: a leading zero run is the era before a code
// existed; later zeros are real quarters.
HousingPoints regional_trim_leading_zeros(const HousingPoints& points);
// Per point, the sum of its own quarter and the three before it; a point missing any of them
// yields nothing.
HousingPoints regional_sum4q(const HousingPoints& points);
// plus − minus on the periods both hold, in plus's order.
HousingPoints regional_net(const HousingPoints& plus, const HousingPoints& minus);
// The 4-quarter in-flow minus out-flow of a region, each at its own grid's reference period.
std::optional<double> regional_net4(const RegionalGrid* plus, const RegionalGrid* minus, const QString& code);

}  // namespace functions::macro
