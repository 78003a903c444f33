#include "server/reported_figures.h"

#include "server/market_data.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace reported_figures {
namespace {

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One uniform number in [0, 1) per (security, salt, day).
double draw(qint64 id, std::uint64_t salt, QDate day)
{
    const std::uint64_t h = mix(mix(static_cast<std::uint64_t>(id) ^ 0x5245504Full) ^ salt) ^
                            static_cast<std::uint64_t>(day.toJulianDay());
    return static_cast<double>(mix(h) >> 11) * 0x1.0p-53;
}

// A snapshot member served as a number or as decimal text; none when absent or unreadable.
std::optional<double> number(const Json& metrics, const char* key)
{
    const auto it = metrics.find(key);
    if (it == metrics.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// The flows every quarter carries, in the order of their salts.
enum Flow { REVENUE, GROSS_PROFIT, EBITDA, EBIT, NET_INCOME, CFO, CAPEX, FLOWS };

// How far a flow's quarters stray from its trend (fraction, peak to peak).
constexpr std::array<double, FLOWS> NOISE = {0.04, 0.05, 0.08, 0.10, 0.18, 0.20, 0.25};

}  // namespace

std::optional<History> History::of(const Security& security, QDate today)
{
    if (security.asset_class != AssetClass::Stock) return std::nullopt;
    const std::optional<Json> snapshot = metrics::snapshot(security.id, QStringLiteral("effective"), today);
    if (!snapshot || !snapshot->contains("metrics")) return std::nullopt;
    const Json& m = (*snapshot)["metrics"];

    const std::array<std::optional<double>, FLOWS> ttm = {
        number(m, "revenue_ttm"), number(m, "gross_profit_ttm"), number(m, "ebitda_ttm"), number(m, "ebit_ttm"),
        number(m, "net_income_ttm"), number(m, "cfo_ttm"), number(m, "capex_ttm")};
    const std::optional<double> equity = number(m, "total_equity");
    const std::optional<double> net_debt = number(m, "net_debt");
    const std::optional<double> shares = number(m, "shares_outstanding");
    for (const auto& v : ttm)
        if (!v) return std::nullopt;
    if (!equity || !net_debt || !shares || !(*shares > 0)) return std::nullopt;
    const double growth = std::clamp(number(m, "revenue_cagr_1y").value_or(0.05), -0.4, 0.6);

    // Quarters back to a year before the stored history starts.
    const QDate first = market_data::epoch().addYears(-1);
    const int count = std::max(QUARTERS + 3, int(first.daysTo(today) / 91) + 2);
    const std::vector<QDate> ends = metrics::period_ends(QStringLiteral("quarterly"), today, count);
    if (int(ends.size()) != count) return std::nullopt;
    const QDate anchor = ends.front();
    // A seasonal swing of up to 6 % with a phase of the company's own.
    const double phase = 6.283185307179586 * draw(security.id, 1, QDate(2000, 1, 1));
    const double swing = 0.02 + 0.04 * draw(security.id, 2, QDate(2000, 1, 1));

    // The trend times season times noise of each flow and quarter, before scaling.
    std::vector<std::array<double, FLOWS>> shape(static_cast<std::size_t>(count));
    std::vector<double> trend(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QDate end = ends[std::size_t(i)];
        const double years_back = double(end.daysTo(anchor)) / 365.25;
        trend[std::size_t(i)] = std::pow(1.0 + growth, -std::min(years_back, TREND_YEARS)) *
                                std::pow(1.0 + LONG_RUN_GROWTH, -std::max(years_back - TREND_YEARS, 0.0));
        const double season = 1.0 + swing * std::sin(phase + 1.5707963267948966 * ((end.month() - 1) / 3));
        for (int f = 0; f < FLOWS; ++f)
            shape[std::size_t(i)][std::size_t(f)] =
                trend[std::size_t(i)] * season * (1.0 + NOISE[std::size_t(f)] * (draw(security.id, 10 + f, end) - 0.5));
    }
    // Scaled so that the four newest quarters add up to the snapshot's figure.
    std::array<double, FLOWS> base{};
    for (int f = 0; f < FLOWS; ++f) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += shape[std::size_t(i)][std::size_t(f)];
        base[std::size_t(f)] = *ttm[std::size_t(f)] / sum;
    }

    History h;
    h.quarters_.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto& s = shape[std::size_t(i)];
        Quarter q;
        q.end = ends[std::size_t(i)];
        q.revenue = base[REVENUE] * s[REVENUE];
        q.gross_profit = base[GROSS_PROFIT] * s[GROSS_PROFIT];
        q.ebitda = base[EBITDA] * s[EBITDA];
        q.ebit = base[EBIT] * s[EBIT];
        q.net_income = base[NET_INCOME] * s[NET_INCOME];
        q.cfo = base[CFO] * s[CFO];
        q.capex = base[CAPEX] * s[CAPEX];
        // The balance sheet grows with the company and wobbles a little from quarter to
        // quarter; the newest one is the snapshot's own.
        const double wobble = i == 0 ? 1.0 : 1.0 + 0.06 * (draw(security.id, 30, q.end) - 0.5);
        q.total_equity = *equity * trend[std::size_t(i)] * wobble;
        q.net_debt = *net_debt * trend[std::size_t(i)] * (i == 0 ? 1.0 : 1.0 + 0.2 * (draw(security.id, 31, q.end) - 0.5));
        // A little more stock outstanding in the past: buybacks since.
        q.shares = std::round(*shares * (1.0 + 0.003 * std::min(i, QUARTERS)));
        h.quarters_.push_back(q);
    }
    return h;
}

Span History::span(int first, int count) const
{
    Span out;
    if (first < 0 || count < 1 || first + count > int(quarters_.size())) return out;
    const Quarter& newest = quarters_[std::size_t(first)];
    out.end = newest.end;
    out.total_equity = newest.total_equity;
    out.net_debt = newest.net_debt;
    out.shares = newest.shares;
    for (int i = first; i < first + count; ++i) {
        const Quarter& q = quarters_[std::size_t(i)];
        out.revenue += q.revenue;
        out.gross_profit += q.gross_profit;
        out.ebitda += q.ebitda;
        out.ebit += q.ebit;
        out.net_income += q.net_income;
        out.cfo += q.cfo;
        out.capex += q.capex;
    }
    return out;
}

std::optional<int> History::known_on(QDate day) const
{
    // Only quarters with a full trailing twelve months count.
    const int held = int(quarters_.size()) - 3;
    for (int i = 0; i < held; ++i)
        if (quarters_[std::size_t(i)].end.addDays(REPORT_LAG_DAYS) <= day) return i;
    return std::nullopt;
}

}  // namespace reported_figures
