/*
 * Turns the JSON answers about regional datasets into typed rows and a lookup grid, and computes
 * the figures shown from them. The RegionalGrid constructor does all the parsing: it files each
 * value under region and day and notes the newest day that has a value. The later lookups by
 * reference period or by a distance back from it go through cell(), so an unknown region, an
 * absent day and a null value give the same missing result. The free functions at the end do
 * similar sums and differences on plain point lists.
 */
#include "functions/macro/regional_grid.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

// Shared by the dataset list and the grid, so that a dataset without a frequency is taken as
// quarterly in both.
QString frequency_of(const Json& parent)
{
    const QString f = wire::text_or_empty(parent, "frequency");
    return f.isEmpty() ? QStringLiteral("Q") : f;
}

QDate first_of(std::pair<int, int> ym) { return QDate(ym.first, ym.second, 1); }

// Numbers the months without a break, so that a step back over New Year is plain subtraction:
// April 2026 is 2026 × 12 + 3 = 24315, and three less is January. The day of the month is dropped.
qint64 ym_index(const QDate& d) { return qint64(d.year()) * 12 + (d.month() - 1); }

}  // namespace

// An empty list is a valid answer and gives an empty vector, which is distinct from none. Elements
// without a key are skipped, and repeated keys are all kept.
std::optional<std::vector<RegionalDatasetRow>> read_regional_datasets(const Json& answer)
{
    if (!answer.is_array()) return std::nullopt;
    std::vector<RegionalDatasetRow> out;
    for (const Json& row : answer) {
        const QString key = wire::text_or_empty(row, "key");
        if (key.isEmpty()) continue;
        out.push_back({key, wire::text_or_empty(row, "last_obs_date"), frequency_of(row), wire::boolean(row, "stale").value_or(false)});
    }
    // Elements none of which names its key came in another shape.
    if (!answer.empty() && out.empty()) return std::nullopt;
    return out;
}

// Tells an answer without data from one of the wrong shape: null, or observations that are absent,
// null or empty, all pass.
bool regional_answer_shaped(const Json& answer)
{
    if (answer.is_null()) return true;
    if (!answer.is_object()) return false;
    const Json* obs = wire::member(answer, "observations");
    if (!obs || obs->is_null()) return true;
    if (!obs->is_array()) return false;
    if (obs->empty()) return true;
    // One dated observation is enough, because the constructor skips undated ones one by one.
    for (const Json& o : *obs)
        if (wire::iso_date(o, "date")) return true;
    return false;
}

RegionalGrid::RegionalGrid(const Json& answer)
{
    if (const Json* names = wire::object(answer, "regions"))
        for (auto it = names->begin(); it != names->end(); ++it)
            if (const std::optional<QString> name = wire::text(it.value())) regions_.insert(QString::fromStdString(it.key()), *name);
    frequency_ = frequency_of(answer);
    // The cells are gathered per region code as the answer spells it (observations may come
    // period after period, the region changing on every one), and keyed by text once at the end.
    std::unordered_map<std::string_view, QHash<qint64, std::optional<double>>> by_code;
    // Remembers the map of the previous observation, so a run of the same region needs no new
    // lookup. The pointer stays good: unordered_map does not move its elements when it grows, and
    // cells_ gets no more than one key during this loop.
    const Json* last_region = nullptr;
    QHash<qint64, std::optional<double>>* region_cells = nullptr;
    for (const Json& o : wire::list(answer, "observations")) {
        const std::optional<QDate> day = wire::iso_date(o, "date");
        if (!day) continue;
        const std::optional<double> value = wire::number(o, "value");
        const Json* region = wire::member(o, "region");
        if (!region_cells || !region || !last_region || *region != *last_region) {
            if (region && region->is_string())
                region_cells = &by_code[region->get_ref<const std::string&>()];
            else
                region_cells = &cells_[QString()];
            last_region = region;
        }
        // A later observation for the same region and day replaces the earlier one, even when its
        // value is missing.
        region_cells->insert(day->toJulianDay(), value);
        // Only a real value moves the reference day. If every region is null for 2026-04-01, the
        // reference stays at 2026-01-01; a region that lags behind the others then reads as
        // missing there.
        if (value && (!ref_day_ || *day > *ref_day_)) ref_day_ = *day;
    }
    // The views in by_code point into the answer's own strings, so they become QString keys here,
    // while the answer is still alive. If the target already holds cells the two sets are merged,
    // and the incoming cell wins on a shared day.
    for (auto& [code, cells] : by_code) {
        QHash<qint64, std::optional<double>>& into = cells_[QString::fromUtf8(code.data(), qsizetype(code.size()))];
        if (into.isEmpty())
            into = std::move(cells);
        else
            into.insert(cells);
    }
}

// The stored value is itself optional, so a null cell comes out as missing without a test of its
// own. constFind also keeps a lookup from adding an empty region.
std::optional<double> RegionalGrid::cell(const QString& code, const QDate& day) const
{
    const auto region = cells_.constFind(code);
    if (region == cells_.constEnd()) return std::nullopt;
    const auto it = region->constFind(day.toJulianDay());
    return it == region->constEnd() ? std::nullopt : *it;
}

// Looks at the first day of the target month, so it relies on periods being dated by their first
// day: from 2026-04-01, 12 months back is 2025-04-01.
std::optional<double> RegionalGrid::back(const QString& code, int months) const
{
    if (!ref_day_) return std::nullopt;
    return cell(code, first_of(regional_back_ym(ref_day_->year(), ref_day_->month(), months)));
}

std::optional<double> RegionalGrid::at_ref(const QString& code) const
{
    if (!ref_day_) return std::nullopt;
    return cell(code, *ref_day_);
}

std::optional<double> RegionalGrid::year_ago(const QString& code) const { return back(code, 12); }

// From 2026-04-01 this adds April, January, October and July. One missing quarter voids the sum,
// since a total of three would pass for a fall.
std::optional<double> RegionalGrid::sum4_at_ref(const QString& code) const
{
    if (!ref_day_) return std::nullopt;
    double sum = 0;
    for (int b = 0; b < 4; ++b) {
        const std::optional<double> v = back(code, 3 * b);
        if (!v) return std::nullopt;
        sum += *v;
    }
    return sum;
}

HousingPoints RegionalGrid::series(const QString& code) const
{
    HousingPoints out;
    const auto region = cells_.constFind(code);
    if (region == cells_.constEnd()) return out;
    for (auto it = region->constBegin(); it != region->constEnd(); ++it)
        if (it.value()) out.emplace_back(QDate::fromJulianDay(it.key()), *it.value());
    // QHash iterates in no set order, so the points have to be sorted by date.
    std::sort(out.begin(), out.end(), [](const HousingPoint& a, const HousingPoint& b) { return a.first < b.first; });
    return out;
}

std::pair<int, int> regional_back_ym(int year, int month, int months_back)
{
    // Three months before January 2026: 2026 × 12 + 0 - 3 = 24309, which splits into year 2025 and
    // remainder 9, hence October.
    const qint64 index = qint64(year) * 12 + (month - 1) - months_back;
    qint64 y = index / 12;
    qint64 m = index % 12;
    // Division truncates towards zero, so an index below zero leaves a negative remainder that has
    // to borrow a year.
    if (m < 0) {
        m += 12;
        --y;
    }
    return {int(y), int(m) + 1};
}

std::optional<double> regional_pct(std::optional<double> last, std::optional<double> base) { return housing_pct(last, base); }

QString regional_quarter_label(const QString& value) { return housing_quarter_label(value); }

// Any frequency other than "A" gets the quarter label.
QString regional_period_label(const QString& value, const QString& frequency)
{
    return frequency == QLatin1String("A") ? housing_year_label(value) : housing_quarter_label(value);
}

QString regional_period_label(const std::optional<QDate>& day, const QString& frequency)
{
    return regional_period_label(day ? day->toString(Qt::ISODate) : QString(), frequency);
}

QString regional_pct1(std::optional<double> value)
{
    return value ? fmt_signed_pct_direct(*value, 1) : MISSING_TEXT;
}

HousingPoints regional_trim_leading_zeros(const HousingPoints& points)
{
    // When every value is zero the search ends at end() and the result is empty. 0, 0, 5, 0, 7
    // becomes 5, 0, 7.
    const auto first = std::find_if(points.begin(), points.end(), [](const HousingPoint& p) { return p.second != 0.0; });
    return HousingPoints(first, points.end());
}

// Quarters are found by calendar month and not by position, so a gap in the list is noticed.
// Values 1 to 5 from 2025-01 to 2026-01 give 10 for 2025-10 and 14 for 2026-01; the first three
// points give nothing.
HousingPoints regional_sum4q(const HousingPoints& points)
{
    std::map<qint64, double> by_month;
    for (const auto& [d, v] : points) by_month[ym_index(d)] = v;
    HousingPoints out;
    for (const auto& [d, v] : points) {
        double sum = 0;
        bool whole = true;
        for (int b = 0; b < 4 && whole; ++b) {
            const auto it = by_month.find(ym_index(d) - 3 * b);
            whole = it != by_month.end();
            if (whole) sum += it->second;
        }
        if (whole) out.emplace_back(d, sum);
    }
    return out;
}

// Dates must match to the day. A period held by one side only is dropped, not netted against zero.
HousingPoints regional_net(const HousingPoints& plus, const HousingPoints& minus)
{
    QHash<qint64, double> by_day;
    for (const auto& [d, v] : minus) by_day.insert(d.toJulianDay(), v);
    HousingPoints out;
    for (const auto& [d, v] : plus)
        if (const auto it = by_day.constFind(d.toJulianDay()); it != by_day.constEnd()) out.emplace_back(d, v - *it);
    return out;
}

// Accepts null for a grid that is not there. As each grid uses its own reference period, the two
// sums can cover different quarters when one dataset is ahead of the other.
std::optional<double> regional_net4(const RegionalGrid* plus, const RegionalGrid* minus, const QString& code)
{
    if (!plus || !minus) return std::nullopt;
    const std::optional<double> in = plus->sum4_at_ref(code);
    const std::optional<double> out = minus->sum4_at_ref(code);
    if (!in || !out) return std::nullopt;
    return *in - *out;
}

}  // namespace functions::macro
