#pragma once
// Weighted-average cost of capital build-up: CAPM cost of equity with the equity risk premium
// carried as a mature-market base plus a country premium, after-tax cost of debt, and market
// weights. Rates are in percent units (4.25 means 4.25 %); beta is a plain number; equity and
// debt are money amounts in one currency; the weights are fractions. A missing input is never
// read as zero: missing in gives missing out.
#include <optional>
#include <utility>

namespace wacc {

struct WaccResult {
    std::optional<double> cost_of_equity;
    std::optional<double> cost_of_debt_at; // after-tax cost of debt
    std::optional<double> weight_equity;
    std::optional<double> weight_debt;
    std::optional<double> wacc;
};

// Inputs of the whole build-up, meant for designated initialisers:
// wacc::wacc({.rf = 4.0, .beta = 1.2, ...}).
struct WaccInputs {
    std::optional<double> rf;
    std::optional<double> beta;
    std::optional<double> erp_base;
    std::optional<double> crp;
    std::optional<double> cost_of_debt;
    std::optional<double> tax;
    std::optional<double> equity_mv;
    std::optional<double> debt;
};

// rf + beta × (erp_base + crp); missing when any input is missing (a country without a
// stored premium is not thereby riskless).
std::optional<double> cost_of_equity(std::optional<double> rf, std::optional<double> beta,
                                     std::optional<double> erp_base, std::optional<double> crp);

// cost_of_debt × (1 − tax / 100); missing when either is missing.
std::optional<double> after_tax_debt(std::optional<double> cost_of_debt, std::optional<double> tax);

// (equity weight, debt weight); both missing when either amount is missing or the total is
// not positive. The caller floors a net cash position at zero debt before weighting.
std::pair<std::optional<double>, std::optional<double>> weights(std::optional<double> equity_mv,
                                                                std::optional<double> debt);

// The whole build-up; the three parts are returned whether or not the WACC exists.
WaccResult wacc(const WaccInputs& in);

} // namespace wacc
