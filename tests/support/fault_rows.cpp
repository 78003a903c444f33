/*
 * Builds the fault rows by putting each fixed message between the panel's own lead and its close
 * or path; only wrong_types goes in untouched, without the lead.
 */
#include "support/fault_rows.h"

namespace fault_rows_detail {

std::array<Row, 4> standard_rows(const FaultWords& words)
{
    // An empty path adds nothing, not even the preposition.
    const QString on = words.path.isEmpty() ? QString() : QStringLiteral(" on ") + words.path;
    const QString from = words.path.isEmpty() ? QString() : QStringLiteral(" from ") + words.path;
    return {{
        {"500", "500", words.lead + QStringLiteral("500: injected fault") + words.close},
        {"stall", "stall", words.lead + QStringLiteral("network: timeout") + on},
        {"truncate", "truncated", words.lead + QStringLiteral("network: invalid JSON") + from},
        {"wrong_types", "wrong types", words.wrong_types},
    }};
}

}  // namespace fault_rows_detail
