#pragma once
// The reported holders of a US common stock by kind, institutions and funds, with each
// holder's latest move against its previous filing:
//   GET /v1/securities/{id}/holder-history
// Per kind: the provider's top 20 holders in order of size, those that left the list, the
// move counts, the top-5/10/20 concentration with its change (and the change without first
// filings), the Herfindahl–Hirschman index, the net share change and the filing dates the list
// combines; and the captures of the lists the terminal stored (weekly, on Mondays). Holder lists
// are swept for the US listings only; any other stock answers with no kinds.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

struct Security;

namespace holder_history {

Json payload(const Security& security, QDate today);
// The share count the holders' percentages are of.
double shares_outstanding(const Security& security);

}  // namespace holder_history
