/*
 * Reads value drivers, statement lines and valuation ratios, and turns them into dated series for
 * one key. Drivers and statements arrive as periods that each hold a map of values, so a series is
 * gathered across the periods and then sorted. Ratios arrive as one list of days beside a list of
 * values per key, so there a series is a pairing by index, and the reader must keep every slot,
 * readable or not.
 */
#include "payloads/fundamentals_payloads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/wire.h"

namespace {

using payload_reading::number_map;

DatedValues sorted(DatedValues points)
{
    // ISO days sort by time when compared as text. The stable sort keeps periods with the same day
    // in the order they were served.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return points;
}

}  // namespace

// Built once on the first call and handed out by reference, as are the two lists below.
const QStringList& METRICS_DRIVER_KEYS()
{
    static const QStringList keys = {
        QStringLiteral("nopat"), QStringLiteral("nibd"), QStringLiteral("invested_capital"), QStringLiteral("roic"),
        QStringLiteral("tax_rate"), QStringLiteral("beta"), QStringLiteral("rf"), QStringLiteral("cost_of_equity"),
        QStringLiteral("cost_of_debt_at"), QStringLiteral("wacc"), QStringLiteral("roic_wacc_spread")};
    return keys;
}

const QList<ConceptGroup>& FUNDAMENTAL_CONCEPTS()
{
    static const QList<ConceptGroup> groups = {
        {QStringLiteral("income"),
         {"revenue", "cost_of_revenue", "gross_profit", "rnd_expense", "sga_expense", "operating_expenses",
          "operating_income", "ebit", "ebitda", "dep_amort", "interest_expense", "interest_income", "pretax_income",
          "tax_expense", "net_income", "net_income_common", "minority_interest_pl", "nonrecurring_items"}},
        {QStringLiteral("balance"),
         {"total_assets", "current_assets", "cash_equivalents", "short_term_investments", "receivables", "inventory",
          "ppe_net", "goodwill", "intangibles", "lt_investments", "current_liabilities", "accounts_payable",
          "short_term_debt", "long_term_debt", "capital_leases", "deferred_revenue", "total_liabilities",
          "total_equity", "minority_interest_bs", "retained_earnings", "net_debt_reported",
          "invested_capital_reported"}},
        {QStringLiteral("cash_flow"),
         {"cfo", "capex", "cfi", "cff", "dividends_paid", "net_borrowings", "stock_issuance_net", "depreciation_cf",
          "change_in_nwc", "fcf_reported"}},
        {QStringLiteral("supplemental"), {"shares_outstanding", "shares_outstanding_bs", "eps_actual"}},
    };
    return groups;
}

const QStringList& RATIO_KEYS()
{
    static const QStringList keys = {QStringLiteral("pe_ttm"),    QStringLiteral("pb"),
                                     QStringLiteral("ps_ttm"),    QStringLiteral("ev_ebitda"),
                                     QStringLiteral("ev_ebit"),   QStringLiteral("dividend_yield")};
    return keys;
}

const MetricsPeriod* MetricsHistory::period(const QString& day) const
{
    // The reader stores an absent period_end as empty text, so without this check an empty day
    // would match the first period that has no date.
    if (day.isEmpty()) return nullptr;
    for (const MetricsPeriod& p : periods)
        if (p.period_end == day) return &p;
    return nullptr;
}

DatedValues MetricsHistory::series(const QString& key) const
{
    DatedValues out;
    for (const MetricsPeriod& p : periods)
        if (const auto v = p.value(key)) out.emplace_back(p.period_end, *v);
    // Periods come in served order, which may be newest first, so the points are put in ascending
    // order here.
    return sorted(std::move(out));
}

DatedValues FundamentalsHistory::series(const QString& key) const
{
    DatedValues out;
    for (const FundamentalsPeriod& p : periods)
        if (const auto v = p.value(key)) out.emplace_back(p.period_end, *v);
    return sorted(std::move(out));
}

DatedValues RatiosHistory::points(const QString& key) const
{
    DatedValues out;
    const auto it = series.constFind(key);
    if (it == series.constEnd()) return out;
    // With 5 days and 3 values only the first 3 pairs are looked at, which keeps both index reads
    // below in range.
    const qsizetype n = std::min<qsizetype>(dates.size(), qsizetype(it->size()));
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<double>& v = (*it)[std::size_t(i)];
        // No sort follows, so the points keep the order of dates as served.
        if (v && !dates[i].isEmpty()) out.emplace_back(dates[i], *v);
    }
    return out;
}

MetricsHistory read_metrics_history(const Json& answer)
{
    MetricsHistory out;
    for (const Json& row : wire::list(answer, "periods")) {
        if (!row.is_object()) continue;
        // A period without a date is kept with empty text; period() can never return it.
        out.periods.push_back({wire::text_or_number(row, "period_end").value_or(QString()), number_map(row, "values")});
    }
    out.annualized = wire::boolean(answer, "annualized").value_or(false);
    out.factor = wire::number(answer, "factor");
    return out;
}

FundamentalsHistory read_fundamentals(const Json& answer)
{
    FundamentalsHistory out;
    out.period = wire::text_or_number(answer, "period").value_or(QString());
    out.reporting_profile = wire::text_or_number(answer, "reporting_profile").value_or(QString());
    for (const Json& row : wire::list(answer, "periods")) {
        if (!row.is_object()) continue;
        FundamentalsPeriod p;
        p.period_end = wire::text_or_number(row, "period_end").value_or(QString());
        p.fiscal_period = wire::text_or_number(row, "fiscal_period").value_or(QString());
        p.fiscal_year = wire::text_or_number(row, "fiscal_year").value_or(QString());
        p.currency = wire::text_or_number(row, "currency").value_or(QString());
        p.values = number_map(row, "values");
        // The length is capped at 1000 before it is narrowed to int, so 1500 components count as
        // 1000.
        p.component_count = int(std::min<std::size_t>(wire::list(row, "components").size(), 1000));
        out.periods.push_back(std::move(p));
    }
    return out;
}

RatiosHistory read_ratios(const Json& answer)
{
    RatiosHistory out;
    // Each element adds an entry, even one that is not text, because dropping one would shift
    // every later day against its values.
    for (const Json& d : wire::list(answer, "dates")) out.dates << wire::text_or_empty(d);
    if (const Json* s = wire::object(answer, "series")) {
        for (auto it = s->begin(); it != s->end(); ++it) {
            std::vector<std::optional<double>> values;
            // A key whose value is no array is still stored, with an empty list, and so gives no
            // points.
            if (it.value().is_array()) {
                values.reserve(it.value().size());
                for (const Json& v : it.value()) values.push_back(wire::number(v));
            }
            out.series.insert(QString::fromStdString(it.key()), std::move(values));
        }
    }
    return out;
}
