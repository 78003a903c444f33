#pragma once
// The stand-in's stored bond registry: a deterministic universe of USD corporate bonds as a
// terms vendor lists them, anchored to the current UTC date. Each bond carries its vendor
// code (an ISIN with valid check digits), the vendor's two names, a coupon and a maturity as
// the vendor's own fields give them beside the readings taken from the name, the call
// feature, the classification the vendor filled in (often none) and the terms-fetch state.
//
// Maturities and call dates fall on US trading days. No price and no yield are stored: the
// vendor's pricing is a frozen snapshot the server will not serve.
//
// Built once, read-only afterwards, safe to use from several threads.
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace bond_registry {

// The vendor's date for paper that never matures.
inline const QDate PERPETUAL{3999, 12, 31};

struct Bond {
    QString code;          // ISIN
    QString cusip;
    QString list_name;     // the vendor's universe-list name
    QString detail_name;   // the name of its terms document; empty when none was fetched
    QString issuer;
    QString issuer_country;  // empty when the vendor left it out
    QString issuer_url;
    QString issuer_description;
    QString exchange_code;
    QString country;       // listing country
    double coupon_from_name = 0.0;
    std::optional<double> coupon_vendor;  // none when the vendor field is empty
    QString coupon_frequency;
    bool perpetual = false;
    std::optional<QDate> maturity_from_name;
    std::optional<QDate> maturity_vendor;  // none for the 0000-00-00 sentinel
    std::optional<bool> callable;
    std::optional<QDate> next_call_date;
    std::optional<QDate> offering_date;
    QString debt_type, bond_type, industry_group, industry_subgroup, sub_product_asset_type;
    QString detail_status;  // "served", "empty" or "pending"
    QString detail_fetched_at;  // ISO stamp; empty unless served
    QString last_error;
    bool active = true;

    // The coupon in use: the vendor's field when present, else the name's.
    double coupon() const { return coupon_vendor.value_or(coupon_from_name); }
    // The vendor field and the name disagree by half a basis point or more.
    bool coupon_conflict() const;
    // The maturity in use and where it came from ("vendor" or "name").
    std::optional<QDate> maturity() const;
    QString maturity_source() const;
    bool name_conflict() const;
};

// Every bond of the registry, active or not, in code order.
const std::vector<Bond>& bonds();
// The bond of that code (upper-case); nullptr when the registry has none.
const Bond* find_bond(const QString& code);
// The day the registry is anchored to (the current UTC date at first use).
QDate registry_today();
// Years from `today` to the maturity in use, two decimals; none for perpetual or undated paper.
std::optional<double> years_to_maturity(const Bond& bond, QDate today);

}  // namespace bond_registry
