#include "payloads/security_profile.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

QString text_of(const Json& parent, const char* key) { return wire::text_or_number(parent, key).value_or(QString()); }

}  // namespace

std::optional<qint64> SecurityProfile::restatements() const
{
    if (restatement_count && *restatement_count > 0) return restatement_count;
    return std::nullopt;
}

SecurityProfile read_security_profile(const Json& answer)
{
    SecurityProfile out;
    static const Json EMPTY = Json::object();
    const Json* master = wire::object(answer, "profile");
    const Json& p = master ? *master : EMPTY;
    out.description = wire::text(p, "description").value_or(QString());
    out.profile_sector = wire::text(p, "sector").value_or(QString());
    out.profile_industry = wire::text(p, "industry").value_or(QString());
    for (const Json& o : wire::list(p, "officers")) {
        if (!o.is_object()) continue;
        out.officers.push_back({text_of(o, "title"), text_of(o, "name"), text_of(o, "year_born")});
    }
    out.country = text_of(p, "country");
    out.employees = text_of(p, "employees");
    out.ipo_date = text_of(p, "ipo_date");
    out.fiscal_year_end = text_of(p, "fiscal_year_end");
    out.web_url = text_of(p, "web_url");
    out.address = text_of(p, "address");
    out.lei = text_of(p, "lei");

    out.currency = wire::text(answer, "currency").value_or(QString());
    out.sector = wire::text(answer, "sector").value_or(QString());
    out.industry = wire::text(answer, "industry").value_or(QString());
    out.reporting_profile = wire::text(answer, "reporting_profile").value_or(QString());
    out.restatement_count = wire::integer(answer, "restatement_count");
    out.has_fundamentals = wire::boolean(answer, "has_fundamentals");
    return out;
}
