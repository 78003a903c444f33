#pragma once
// What happened to a company's share count, from the statements stored for it:
//   GET /v1/securities/{id}/share-history   ?period=annual|quarterly (annual) &limit=8|12|20|40 (12)
// The count per period with its change, the cash returned through buybacks (net stock
// issuance with its sign turned, 0 when more was issued than bought back, missing when no
// such line is filed) and dividends, the yields of both against the market value at each
// period end, and the annualised dilution over one, three and five years. The counts are in
// today's share units all the way back and the closes split-adjusted, so a split never reads
// as dilution.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace share_history {

// The ShareHistoryPayload of a stock; none for a security without statements.
std::optional<Json> payload(const Security& security, const QString& period, int limit, QDate today);

}  // namespace share_history
