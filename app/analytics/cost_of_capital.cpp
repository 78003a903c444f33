/*
 * Combines a cost of equity, an after-tax cost of debt and two capital weights into one rate,
 * keeping each part even when the final figure cannot be formed.
 */
#include "analytics/cost_of_capital.h"

#include <tuple>

namespace wacc {

std::optional<double> cost_of_equity(std::optional<double> rf, std::optional<double> beta,
                                     std::optional<double> erp_base, std::optional<double> crp)
{
    if (!rf || !beta || !erp_base || !crp)
        return std::nullopt;
    return *rf + *beta * (*erp_base + *crp);
}

std::optional<double> after_tax_debt(std::optional<double> cost_of_debt, std::optional<double> tax)
{
    if (!cost_of_debt || !tax)
        return std::nullopt;
    // Tax is in percent, hence the division: a 5 % cost at 25 % tax gives 3.75 %.
    return *cost_of_debt * (1.0 - *tax / 100.0);
}

std::pair<std::optional<double>, std::optional<double>> weights(std::optional<double> equity_mv,
                                                                std::optional<double> debt)
{
    if (!equity_mv || !debt)
        return {std::nullopt, std::nullopt};
    const double total = *equity_mv + *debt;
    // Written as a negation so that a NaN total is rejected along with zero and negative ones.
    if (!(total > 0.0))
        return {std::nullopt, std::nullopt};
    return {*equity_mv / total, *debt / total};
}

WaccResult wacc(const WaccInputs& in)
{
    WaccResult r;
    r.cost_of_equity = cost_of_equity(in.rf, in.beta, in.erp_base, in.crp);
    r.cost_of_debt_at = after_tax_debt(in.cost_of_debt, in.tax);
    std::tie(r.weight_equity, r.weight_debt) = weights(in.equity_mv, in.debt);

    if (r.cost_of_equity && r.weight_equity && r.weight_debt) {
        if (*r.weight_debt == 0.0) {
            // All-equity capital structure: no cost of debt is needed.
            r.wacc = r.cost_of_equity;
        } else if (r.cost_of_debt_at) {
            // Weights of 0.6 and 0.4 with costs of 10 % and 4 % give 7.6 %. With debt present but
            // no cost for it, the result stays missing.
            r.wacc = *r.weight_equity * *r.cost_of_equity + *r.weight_debt * *r.cost_of_debt_at;
        }
    }
    return r;
}

} // namespace wacc
