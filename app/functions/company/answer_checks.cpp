#include "functions/company/answer_checks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::company {

bool profile_readable(const SecurityProfile& p, const Json& answer)
{
    // The members that only text fills: facts shown as served would read a number as well.
    const Json* master = wire::object(answer, "profile");
    if (!master || master->empty()) return true;
    for (const QString& t : {p.description, p.profile_sector, p.profile_industry, p.currency, p.sector, p.industry,
                             p.reporting_profile})
        if (!t.isEmpty()) return true;
    return false;
}

bool metrics_readable(const MetricsSnapshot& m, const Json& answer)
{
    // A snapshot is valued at a price on a day; without either it is no snapshot, however
    // many of its figures read.
    const Json* metrics = wire::object(answer, "metrics");
    if (!metrics || metrics->empty()) return true;
    return m.price.has_value() || iso_date_days(m.price_date).has_value() || iso_date_days(m.ttm_end).has_value();
}

bool statements_readable(const FundamentalsHistory& statements)
{
    if (statements.periods.isEmpty()) return true;
    return std::any_of(statements.periods.begin(), statements.periods.end(),
                       [](const FundamentalsPeriod& p) { return iso_date_days(p.period_end).has_value(); });
}

}  // namespace functions::company
