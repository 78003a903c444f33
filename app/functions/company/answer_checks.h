#pragma once
// Whether an answer the company panels read reads at all. The readers take a mistyped member
// as missing, so an answer whose members all arrived with the wrong types reads as empty
// rather than failing; these checks tell such an answer from one that is empty by right (a
// security without a profile, a statement history not backfilled yet), so the panel can
// report it instead of blanking what it shows.
#include "payloads/fundamentals_payloads.h"
#include "payloads/price_payloads.h"
#include "payloads/security_profile.h"
#include "core/json.h"

namespace functions::company {

// False for a master record none of whose text-only members reads (nor the top level's);
// true for a null or absent one.
bool profile_readable(const SecurityProfile& profile, const Json& answer);
// False for a metrics map without its price, price day and window end (a map whose values
// may read, but whose members came with the wrong types); true without a map.
bool metrics_readable(const MetricsSnapshot& metrics, const Json& answer);
// False for periods none of which has a period end that reads as a day.
bool statements_readable(const FundamentalsHistory& statements);

}  // namespace functions::company
