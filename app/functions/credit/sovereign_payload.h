#pragma once
// The answer of GET /v1/credit/sovereign (the annual sovereign-risk edition) and the two
// figure formats of its board.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

namespace functions::credit {

struct SovereignCountryRow {
    QString country_name, country_iso3, region;
    QString moodys_rating, sp_rating, fitch_rating;
    std::optional<double> cds_spread, cds_spread_net_of_switzerland, adj_default_spread;
    std::optional<double> country_risk_premium, equity_risk_premium;
    QString as_of_date;
};
struct SovereignCreditPayload {
    std::optional<QString> as_of_date;  // none when no edition is stored
    QList<SovereignCountryRow> countries;
};
SovereignCreditPayload read_sovereign_credit(const Json& answer);

// A fraction in basis points, no decimals, grouped: 0.01234 -> "123"; "—" when missing.
QString fmt_bp_fraction(const std::optional<double>& fraction);
// A fraction in percent with two decimals: 0.0525 -> "5.25%"; "—" when missing.
QString fmt_premium(const std::optional<double>& fraction);

}  // namespace functions::credit
