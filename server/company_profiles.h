#pragma once
// The company master records of the stand-in's stocks: classification, head office, size,
// officers and filing facts, and the profile answer built from them:
//   GET /v1/securities/{id}/profile
// Indices and commodities have no company profile. Everything is fixed per security id.
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace company_profiles {

// What a company's statements look like.
enum class Shape {
    Industrial,  // cost of revenue, inventory, the full income statement
    Software,    // no inventory, heavy research and development
    Bank,        // no cost of revenue, gross profit or inventory
    Insurer,     // as a bank
};

struct Company {
    QString sector;
    QString industry;
    QString city;
    QString country;
    int employees = 0;
    Shape shape = Shape::Industrial;
    bool research = false;  // reports research and development
};

// The master record of a stock; none for an index, a commodity or an unknown id.
std::optional<Company> company_of(const Security& security);

// "QUARTERLY" or "SEMI" (London filers report half-years).
QString reporting_profile(const Security& security);
bool semi_annual(const Security& security);

// The SecurityProfile answer of a stock; none for anything else.
std::optional<Json> profile_json(const Security& security);

// A 20-character legal entity identifier with valid check digits, fixed per security.
QString lei_of(const Security& security);

}  // namespace company_profiles
