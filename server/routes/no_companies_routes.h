#pragma once
// The Norwegian company register as the stand-in stores it:
//   GET /v1/no/companies?q=TEXT            matches by name, former name or organisation number
//   GET /v1/no/companies/{orgnr}           the register's master data
//   GET /v1/no/companies/{orgnr}/accounts  the filed annual accounts accrued since the first sweep
//   GET /v1/no/companies/{orgnr}/roles     the sitting board, management, auditor and accountant
//   GET /v1/no/companies/{orgnr}/units     the company's sites with their headcounts
// An organisation number is nine digits; anything else names no company. The register reports
// a fiscal year as filed from the first of July of the year after (the filing deadline is the
// end of July), so the latest filed year follows the stand-in's clock.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace no_companies {

// The latest fiscal year the register reports as filed on `today`.
int last_filed_year(QDate today);

// The answers; none for an organisation number the register does not hold.
Json search(const QString& query);
std::optional<Json> profile(const QString& orgnr, QDate today);
std::optional<Json> accounts(const QString& orgnr, QDate today);
std::optional<Json> roles(const QString& orgnr);
std::optional<Json> units(const QString& orgnr);

}  // namespace no_companies
