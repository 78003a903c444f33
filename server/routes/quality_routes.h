#pragma once
// Earnings-quality diagnostics of a stock, computed from its stored statements:
//   GET /v1/securities/{id}/quality   ?period=annual|quarterly (annual when absent)
// The Piotroski F-score (nine signals; a signal whose inputs are not filed is left out of the
// count and its denominator), the Beneish M-score (eight indices; withheld unless all eight
// resolve) and the Sloan accrual ratio, with the statement periods they were read from (the
// same lines and wire forms as /fundamentals). Ratios divide by beginning-of-period total
// assets, so the change signals need a third period.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace quality {

// Periods served (and read) per answer.
inline constexpr int PERIODS = 5;
// Beneish's cut-off: an M-score above it resembles his manipulator sample.
inline constexpr double M_CUTOFF = -1.78;

// The QualityPayload of a stock; none for a security without statements.
std::optional<Json> payload(const Security& security, const QString& period, QDate today);

}  // namespace quality
