#pragma once
// Readers of a stock's fundamentals answers: the value-driver history of
// /v1/securities/{id}/metrics/history, the statement lines of /fundamentals and the daily
// valuation ratios of /ratios. Every number goes through to_float and must be finite; null,
// an absent key or unreadable text is missing (never 0). Days are ISO text compared as text.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "payloads/payload_reading.h"
#include "core/json.h"

// The eleven value drivers, in the order readers list them: nopat, nibd, invested_capital,
// roic, tax_rate, beta, rf, cost_of_equity, cost_of_debt_at, wacc, roic_wacc_spread.
const QStringList& METRICS_DRIVER_KEYS();

// One period of GET /v1/securities/{id}/metrics/history.
struct MetricsPeriod {
    QString period_end;
    NumberMap values;  // driver key to value

    std::optional<double> value(const QString& key) const { return values.value(key); }
};

// GET /v1/securities/{id}/metrics/history (?period=annual|quarterly|ttm &tax= &limit=).
struct MetricsHistory {
    QList<MetricsPeriod> periods;  // as served
    bool annualized = false;       // false when absent or not a boolean
    std::optional<double> factor;  // the annualisation multiplier

    // The period whose period_end is `day`; nullptr when none (the join to a statement column).
    const MetricsPeriod* period(const QString& day) const;
    // The periods whose value for `key` reads, as (period_end, value) sorted by period_end.
    DatedValues series(const QString& key) const;
};

// The statements and their concept keys, in reading order.
struct ConceptGroup {
    QString statement;  // "income", "balance", "cash_flow", "supplemental"
    QStringList keys;
};
const QList<ConceptGroup>& FUNDAMENTAL_CONCEPTS();

// One period (column) of GET /v1/securities/{id}/fundamentals.
struct FundamentalsPeriod {
    QString period_end;
    QString fiscal_period;
    QString fiscal_year;  // served as a number or as text; empty when absent
    QString currency;     // the reporting currency of the period's amounts
    NumberMap values;     // concept key to value; a concept not reported is missing
    int component_count = 0;  // the TTM column's source periods (length of `components`)

    std::optional<double> value(const QString& key) const { return values.value(key); }
};

// GET /v1/securities/{id}/fundamentals (?period=annual|quarterly|ttm &concepts= &limit=).
struct FundamentalsHistory {
    QString period;             // "annual", "quarterly" or "ttm" as served
    QString reporting_profile;
    QList<FundamentalsPeriod> periods;  // newest first

    // The newest period (the first one); nullptr when there are none.
    const FundamentalsPeriod* newest() const { return periods.isEmpty() ? nullptr : &periods.front(); }
    // The periods whose value for `key` reads, as (period_end, value) sorted by period_end.
    DatedValues series(const QString& key) const;
};

// The ratio keys readers ask for: pe_ttm, pb, ps_ttm, ev_ebitda, ev_ebit, dividend_yield.
const QStringList& RATIO_KEYS();

// GET /v1/securities/{id}/ratios (?keys=).
struct RatiosHistory {
    QStringList dates;                              // as served, ascending; a non-text day is empty
    QHash<QString, std::vector<std::optional<double>>> series;  // key to values parallel to dates

    // The i-th day paired with the i-th value of `key`: entries beyond the shorter list are
    // ignored, and a pair whose value is missing (or whose day is not text) is dropped. A key
    // absent from `series` gives no points.
    DatedValues points(const QString& key) const;
};

MetricsHistory read_metrics_history(const Json& answer);
FundamentalsHistory read_fundamentals(const Json& answer);
RatiosHistory read_ratios(const Json& answer);
