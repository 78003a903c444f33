#pragma once
// The stored cost-of-capital build-up of a stock, GET /v1/securities/{id}/wacc, as the cost
// of capital calculator (every block) and the dividend discount model (the cost of equity,
// the benchmark and the premium edition) read it. Numbers through the member readers: decimal
// text reads, null, absent, unreadable and non-finite values are missing; a missing block is
// empty.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"

namespace functions::company {

struct WaccPayload {
    // inputs: rates are fractions, money in the reporting currency.
    std::optional<double> beta;
    std::optional<double> rf;
    std::optional<double> erp;  // the listing country's total premium
    std::optional<double> country_risk_premium;
    std::optional<double> cost_of_debt;
    std::optional<double> tax_rate;
    std::optional<double> equity_mv;
    std::optional<double> debt;  // net debt, floored at zero by the server
    std::optional<double> inputs_statutory_tax_rate;
    // outputs
    std::optional<double> cost_of_equity;
    // assumptions
    QString reporting_currency;
    QString country;
    std::optional<QString> sovereign_edition;  // none when absent or empty
    std::optional<double> constant_erp;
    std::optional<QString> benchmark;  // none when absent or empty
    std::optional<double> beta_window_years;
    std::optional<double> statutory_tax_rate_pct;  // percent units
    // input key -> where the prefill came from; keys with no text are left out
    QHash<QString, QString> sources;
    QStringList notes;  // in the server's order
};

WaccPayload read_wacc(const Json& answer);

}  // namespace functions::company
