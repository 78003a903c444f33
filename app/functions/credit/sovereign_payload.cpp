/*
 * Reads the sovereign credit answer into plain rows, member by member and without rejecting a row,
 * and formats fractions as basis points or percent for display.
 */
#include "functions/credit/sovereign_payload.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::credit {

SovereignCreditPayload read_sovereign_credit(const Json& answer)
{
    SovereignCreditPayload p;
    const std::optional<QString> date = wire::text(answer, "as_of_date");
    // A blank date is left unset, so "  " reads the same as no edition, and " 2026 " is stored as
    // "2026". The dates of the rows are kept as they come.
    if (date && !date->trimmed().isEmpty()) p.as_of_date = date->trimmed();
    for (const Json& row : wire::list(answer, "countries")) {
        SovereignCountryRow r;
        r.country_name = wire::text_or_empty(row, "country_name");
        r.country_iso3 = wire::text_or_empty(row, "country_iso3");
        r.region = wire::text_or_empty(row, "region");
        r.moodys_rating = wire::text_or_empty(row, "moodys_rating");
        r.sp_rating = wire::text_or_empty(row, "sp_rating");
        r.fitch_rating = wire::text_or_empty(row, "fitch_rating");
        r.cds_spread = wire::number(row, "cds_spread");
        r.cds_spread_net_of_switzerland = wire::number(row, "cds_spread_net_of_switzerland");
        r.adj_default_spread = wire::number(row, "adj_default_spread");
        r.country_risk_premium = wire::number(row, "country_risk_premium");
        r.equity_risk_premium = wire::number(row, "equity_risk_premium");
        r.as_of_date = wire::text_or_empty(row, "as_of_date");
        p.countries.push_back(r);
    }
    return p;
}

QString fmt_bp_fraction(const std::optional<double>& fraction)
{
    // The scaled value is tested, not the fraction, so a finite input that overflows when
    // multiplied shows as missing too, as do NaN and infinity.
    if (!fraction || !std::isfinite(*fraction * 10000.0)) return MISSING_TEXT;
    return fmt_number(*fraction * 10000.0, 0, true);
}

QString fmt_premium(const std::optional<double>& fraction)
{
    // 0.0525 becomes 5.25 here, and the sign is appended only to a real figure, so a missing one
    // never reads "—%".
    if (!fraction || !std::isfinite(*fraction * 100.0)) return MISSING_TEXT;
    return fmt_fixed(*fraction * 100.0, 2, false) + QLatin1Char('%');
}

}  // namespace functions::credit
