/*
 * Turns ex-date text and per-share amounts into dividend figures, with the reference day passed in
 * and no state kept between calls. yearly_totals groups the history by year and dps_cagr measures
 * growth over those totals, while trailing_dps and announced_dividends divide the rows at today.
 * project_dividends compounds one constant growth rate; ddm_value walks the year-by-year rates
 * that growth_path lays out.
 */
#include "analytics/dividends.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace dividends {

namespace {

// Parses the first ten characters alone, so "2024-03-15T09:00" reads as 15 March 2024. Text with
// an impossible date is rejected by the validity check.
std::optional<QDate> iso_day(const QString& text)
{
    if (text.size() < 10)
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// Looks no further than the year, so "2024-13-99" still counts towards 2024 although iso_day
// rejects it. isDigit also accepts digits of other scripts, hence the extra ASCII bound.
std::optional<int> leading_year(const QString& text)
{
    if (text.size() < 4)
        return std::nullopt;
    const QStringView digits = QStringView(text).left(4);
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return digits.toInt();
}

} // namespace

std::vector<YearlyTotal> yearly_totals(const std::vector<DividendRow>& rows)
{
    std::map<int, YearlyTotal> by_year;
    for (const DividendRow& row : rows) {
        const std::optional<int> year = leading_year(row.ex_date);
        if (!year)
            continue;
        // The first row of a year creates a zeroed entry here. The count rises before the amount
        // is looked at, so a year whose rows all lack amounts still appears, with total 0.
        YearlyTotal& total = by_year[*year];
        total.year = *year;
        ++total.count;
        if (row.amount_adj)
            total.total += *row.amount_adj;
    }
    std::vector<YearlyTotal> out;
    out.reserve(by_year.size());
    for (const auto& [year, total] : by_year)
        out.push_back(total);
    return out;
}

std::optional<double> dps_cagr(const std::vector<YearlyTotal>& totals, int years, const QDate& today)
{
    if (years < 1)
        return std::nullopt;
    std::map<int, double> complete;
    for (const YearlyTotal& total : totals) {
        // The current year is still collecting payments, so comparing it with a full year would
        // understate growth.
        if (total.year < today.year())
            complete[total.year] = total.total;
    }
    if (complete.empty())
        return std::nullopt;
    const auto last = std::prev(complete.end());
    // The newest complete year in the data is the end point, even if it lies well before today,
    // and the start must be exactly `years` earlier. Years absent in between do not matter.
    const auto first = complete.find(last->first - years);
    if (first == complete.end() || first->second <= 0.0 || last->second <= 0.0)
        return std::nullopt;
    // From 1.00 in 2020 to 1.331 in 2023 with years = 3, the ratio 1.331 to the power 1/3 less 1
    // gives 0.10.
    return std::pow(last->second / first->second, 1.0 / years) - 1.0;
}

std::optional<double> trailing_dps(const std::vector<DividendRow>& rows, const QDate& today)
{
    // Zero-padded ISO dates sort as text in calendar order, so plain string comparison is enough.
    // For today 2023-06-30 the cutoff is 2022-06-30, which the strict comparison leaves out, so an
    // annual payment on the same date is not counted twice.
    const QString cutoff = today.addDays(-365).toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = today.toString(QStringLiteral("yyyy-MM-dd"));
    // Stays empty until a first amount qualifies, which keeps "no dividends" distinct from a sum
    // of 0.
    std::optional<double> sum;
    for (const DividendRow& row : rows) {
        // Only rows with a readable ex-date take part: other text would compare as text
        // and could land on either side of the cutoff by accident.
        if (!row.amount_adj || !iso_day(row.ex_date) || !(row.ex_date > cutoff) || row.ex_date > last)
            continue;
        sum = sum.value_or(0.0) + *row.amount_adj;
    }
    return sum;
}

std::vector<DividendRow> announced_dividends(const std::vector<DividendRow>& rows, const QDate& today)
{
    const QString last = today.toString(QStringLiteral("yyyy-MM-dd"));
    std::vector<DividendRow> out;
    for (const DividendRow& row : rows)
        if (iso_day(row.ex_date) && row.ex_date > last)
            out.push_back(row);
    std::sort(out.begin(), out.end(),
              [](const DividendRow& a, const DividendRow& b) { return a.ex_date < b.ex_date; });
    return out;
}

std::optional<QString> infer_frequency(const std::vector<std::optional<QString>>& ex_dates)
{
    // Julian day numbers make the gap between two dates a plain subtraction.
    std::vector<qint64> days;
    for (const auto& text : ex_dates) {
        if (!text)
            continue;
        if (const auto day = iso_day(*text))
            days.push_back(day->toJulianDay());
    }
    if (days.size() < static_cast<size_t>(MIN_DIVIDENDS))
        return std::nullopt;
    std::sort(days.begin(), days.end());
    std::vector<double> gaps;
    for (size_t i = 1; i < days.size(); ++i) {
        // Two dividends on one day add no gap. A zero gap would make the smallest gap 0 and force
        // every such history to "irregular".
        if (days[i] > days[i - 1])
            gaps.push_back(static_cast<double>(days[i] - days[i - 1]));
    }
    if (gaps.size() < 2)
        return std::nullopt;
    // The gaps are still in date order here, so erasing from the front keeps the newest ones. This
    // has to happen before they are sorted by size.
    if (gaps.size() > static_cast<size_t>(RECENT_GAPS))
        gaps.erase(gaps.begin(), gaps.end() - RECENT_GAPS);
    const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
    // Both names are iterators into gaps and must be read before the sort below moves the values.
    // Gaps of 28 and 92 days are irregular, since 92 exceeds 2.5 × 28 = 70.
    if (*largest > DISPERSION_LIMIT * *smallest)
        return QStringLiteral("irregular");
    std::sort(gaps.begin(), gaps.end());
    const size_t mid = gaps.size() / 2;
    // The median keeps one late payment from shifting the class: gaps 90, 91, 92 and 120 give
    // 91.5, which is quarterly.
    const double median = gaps.size() % 2 ? gaps[mid] : (gaps[mid - 1] + gaps[mid]) / 2.0;
    if (median <= 45.0)
        return QStringLiteral("monthly");
    if (median <= 135.0)
        return QStringLiteral("quarterly");
    if (median <= 270.0)
        return QStringLiteral("semiannual");
    return QStringLiteral("annual");
}

std::optional<QString> infer_frequency(const std::vector<QString>& ex_dates)
{
    // Building a vector of optionals selects the other overload; passing ex_dates on directly
    // would recurse.
    return infer_frequency(std::vector<std::optional<QString>>(ex_dates.begin(), ex_dates.end()));
}

std::vector<ProjectionRow> project_dividends(std::optional<double> dps,
                                             std::optional<double> growth_pct, int years,
                                             int payments_per_year, std::optional<double> price)
{
    std::vector<ProjectionRow> rows;
    if (!dps || *dps < 0.0 || !growth_pct || years < 1 || payments_per_year < 1)
        return rows;
    const double g = *growth_pct / 100.0;
    double projected = *dps;
    double cumulative = 0.0;
    rows.reserve(static_cast<size_t>(years));
    for (int year = 1; year <= years; ++year) {
        // Growth applies before the first row is written. A dps of 2.00 at 5 % gives 2.10 in year
        // 1, 0.525 for each of 4 payments, and a yield of 0.042 at a price of 50.
        projected *= 1.0 + g;
        cumulative += projected;
        ProjectionRow row;
        row.year = year;
        row.dps = projected;
        row.per_payment = projected / payments_per_year;
        if (price && *price != 0.0)
            row.yield = projected / *price;
        row.cumulative_per_100 = cumulative * 100.0;
        rows.push_back(row);
    }
    return rows;
}

std::vector<double> growth_path(std::optional<double> growth_pct, std::optional<double> terminal_pct,
                                int stage1_years, int fade_years)
{
    std::vector<double> path;
    if (!growth_pct || !terminal_pct)
        return path;
    // Negative lengths count as zero, which also stops the cast to size_t from wrapping to a huge
    // size.
    const int stage = std::max(0, stage1_years);
    const int fade = std::max(0, fade_years);
    path.assign(static_cast<size_t>(stage), *growth_pct);
    // Fading from 8 to 2 over 3 years gives 6, 4, 2. The product is already a double when divided
    // by fade, so no integer division occurs.
    for (int step = 1; step <= fade; ++step)
        path.push_back(*growth_pct + (*terminal_pct - *growth_pct) * step / fade);
    return path;
}

DdmResult ddm_value(const DdmInputs& in)
{
    DdmResult result;
    const std::vector<double> path =
        growth_path(in.growth_pct, in.terminal_pct, in.stage1_years, in.fade_years);
    if (!in.dps || *in.dps < 0.0 || !in.discount_pct || path.empty())
        return result;
    const double r = *in.discount_pct / 100.0;
    // At -100 % or below, 1 + r is zero or negative, and the factors would be zero or alternate in
    // sign.
    if (r <= -1.0)
        return result;

    double projected = *in.dps;
    double cumulative = 0.0;
    int year = 0;
    for (double g : path) {
        ++year;
        projected *= 1.0 + g / 100.0;
        const double factor = std::pow(1.0 + r, year);
        const double pv = projected / factor;
        cumulative += pv;
        result.rows.push_back({year, g, projected, factor, pv, cumulative});
    }
    result.pv_explicit = cumulative;
    result.final_dps = projected;

    // The Gordon value needs the discount rate above the terminal growth; at or below it
    // the sum diverges and the value is undefined, not merely large.
    if (in.terminal_pct && *in.discount_pct > *in.terminal_pct) {
        // The terminal value stands at the end of the path's last year and rests on the dividend
        // one year later. A final dividend of 2.00, terminal growth 2 % and discount 7 % give 2.04
        // / 0.05 = 40.8.
        const double terminal =
            projected * (1.0 + *in.terminal_pct / 100.0) / ((*in.discount_pct - *in.terminal_pct) / 100.0);
        result.terminal_value = terminal;
        result.pv_terminal = terminal / std::pow(1.0 + r, static_cast<double>(path.size()));
        // Assigned only in this branch, so without a defined terminal value the total stays
        // missing while the rows and pv_explicit remain filled.
        result.value = cumulative + *result.pv_terminal;
        result.terminal_defined = true;
    }
    return result;
}

} // namespace dividends
