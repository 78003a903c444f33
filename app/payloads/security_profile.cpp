/*
 * Reads a security's answer from two levels: descriptive members from the nested profile object,
 * and currency, classification and fundamentals flags from the answer itself. Sector and industry
 * exist on both levels and are kept apart, so neither fills in for the other.
 */
#include "payloads/security_profile.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

}  // namespace

std::optional<qint64> SecurityProfile::restatements() const
{
    // Zero and negative counts give none, so a served 0 looks like an absent count here, while 3
    // comes back as 3. The field itself keeps what was read.
    if (restatement_count && *restatement_count > 0) return restatement_count;
    return std::nullopt;
}

SecurityProfile read_security_profile(const Json& answer)
{
    SecurityProfile out;
    // Stands in for an absent profile so that the reads below need no null test. It is static
    // because p refers to it without copying.
    static const Json EMPTY = Json::object();
    const Json* master = wire::object(answer, "profile");
    const Json& p = master ? *master : EMPTY;
    out.description = wire::text_or_empty(p, "description");
    out.profile_sector = wire::text_or_empty(p, "sector");
    out.profile_industry = wire::text_or_empty(p, "industry");
    for (const Json& o : wire::list(p, "officers")) {
        // An officer object is kept even if all three of its texts are empty.
        if (!o.is_object()) continue;
        out.officers.push_back({wire::text_or_number(o, "title").value_or(QString()),
                                wire::text_or_number(o, "name").value_or(QString()),
                                wire::text_or_number(o, "year_born").value_or(QString())});
    }
    out.country = wire::text_or_number(p, "country").value_or(QString());
    out.employees = wire::text_or_number(p, "employees").value_or(QString());
    out.ipo_date = wire::text_or_number(p, "ipo_date").value_or(QString());
    out.fiscal_year_end = wire::text_or_number(p, "fiscal_year_end").value_or(QString());
    out.web_url = wire::text_or_number(p, "web_url").value_or(QString());
    out.address = wire::text_or_number(p, "address").value_or(QString());
    out.lei = wire::text_or_number(p, "lei").value_or(QString());

    out.currency = wire::text_or_empty(answer, "currency");
    out.sector = wire::text_or_empty(answer, "sector");
    out.industry = wire::text_or_empty(answer, "industry");
    out.reporting_profile = wire::text_or_empty(answer, "reporting_profile");
    out.restatement_count = wire::integer(answer, "restatement_count");
    out.has_fundamentals = wire::boolean(answer, "has_fundamentals");
    return out;
}
