// The credit category in the payload fuzz harness: the bond and sovereign credit readers.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/credit/bond_format.cpp
// fuzz source: app/functions/credit/sovereign_payload.cpp
#include "fuzz/reader_checks.h"

#include "functions/credit/bond_format.h"
#include "functions/credit/sovereign_payload.h"

namespace {

using namespace reader_checks;

// The bond registry's hits and the sovereign edition: every number finite or missing, every
// drill code a plain code, every cell text printable.
void check_credit(const Json& answer)
{
    for (const Json& row : wire::list(answer, "results")) {
        const functions::credit::BondHit h = functions::credit::read_bond_hit(row);
        if (!finite_or_missing(h.coupon) || !finite_or_missing(h.years_to_maturity)) finding();
        if (functions::credit::is_bond_code(h.code) && h.code.contains(QLatin1Char(' '))) finding();
        if (functions::credit::fmt_coupon(h.coupon).isEmpty() || functions::credit::fmt_years(h.years_to_maturity).isEmpty())
            finding();
        (void)functions::credit::display_name(h.name, h.code);
    }
    const functions::credit::SovereignCreditPayload s = functions::credit::read_sovereign_credit(answer);
    for (const functions::credit::SovereignCountryRow& r : s.countries)
        for (const auto& v : {r.cds_spread, r.cds_spread_net_of_switzerland, r.adj_default_spread,
                              r.country_risk_premium, r.equity_risk_premium}) {
            if (!finite_or_missing(v)) finding();
            if (functions::credit::fmt_bp_fraction(v).isEmpty() || functions::credit::fmt_premium(v).isEmpty()) finding();
        }
}

void run(const Json& answer)
{
    check_credit(answer);
}

const Registrar registrar("credit", run);

}  // namespace
