#pragma once
// Formatters of the stored bond registry's terms, shared by the bond search (BSRC) and the
// bond description (BDES), and the reader of one search hit.
#include <QString>

#include <optional>

#include "core/json.h"
#include "core/formatters.h"

namespace functions::credit {

// The coupon in percent with up to six decimals, trailing zeros and point dropped:
// 4.375 -> "4.375%", 5 -> "5%", 4.7320649 -> "4.732065%"; "—" when it does not parse.
QString fmt_coupon(const WireValue& value);
// One decimal, or "—".
QString fmt_years(const WireValue& value);
// The date text, or "—" when missing or empty.
QString fmt_maturity(const std::optional<QString>& value);
// "call", "bullet", or "—" when unknown.
QString fmt_call(const std::optional<bool>& value);
// The name trimmed; "—" when empty or equal to the trimmed code.
QString display_name(const QString& name, const QString& code);

// One row of a bond search answer; texts empty where the answer had none.
struct BondHit {
    QString code;
    QString name;
    std::optional<double> coupon;
    bool coupon_conflict = false;
    bool perpetual = false;
    QString maturity;
    QString maturity_source;
    std::optional<double> years_to_maturity;
    std::optional<bool> callable;
    QString debt_type;
    QString industry_group;
    QString issuer_country;
};
BondHit read_bond_hit(const Json& row);

// Whether a served bond code may go into command text: 1 to 24 of A-Z and 0-9.
bool is_bond_code(const QString& code);

}  // namespace functions::credit
