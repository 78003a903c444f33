#pragma once
// The member boards of the stand-in's indices:
//   GET /v1/indices/{id}/returns?window=1d|1w|1m|ytd
//   GET /v1/indices/{id}/members
//   GET /v1/indices/{id}/pe
// All need a bearer token. returns: every member's split-adjusted return between two stored
// closes of the index's own calendar (the window's start and the last closed session), its
// weight from a fixed market value per member, and its sector from the company master;
// ranked best first, members without a return last. members: the current membership by
// falling weight (by ticker where no weights are published) with sector, industry and the
// matched security. pe: the index's trailing P/E, the market-value-weighted harmonic mean of
// the members' positive trailing P/Es (each the company's market value over its trailing
// net income at the last close, as the metrics snapshot reports it), their median, the
// index's market value and how many members entered. An index whose membership is not kept
// answers an empty list (members 0); an id that is no index answers 404, a window outside
// the four 422.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

namespace index_members {

// The IndexMemberReturns answer of index `index_id` over `window` at `now`; none for an id
// that is no index or a window that is not one of "1d", "1w", "1m", "ytd".
std::optional<Json> returns_payload(qint64 index_id, const QString& window, const QDateTime& now);
// The IndexMembersPayload of index `index_id` at `now`; none for an id that is no index.
std::optional<Json> members_payload(qint64 index_id, const QDateTime& now);
// The IndexPePayload of index `index_id` at `now`; none for an id that is no index.
std::optional<Json> pe_payload(qint64 index_id, const QDateTime& now);

// The kept membership of an index: its members in the security master, in table order, and
// how many more it lists outside the stored markets. None for an index whose membership is
// not kept.
struct KeptMembers {
    std::vector<qint64> members;
    int outside = 0;
};
std::optional<KeptMembers> membership(qint64 index_id);

}  // namespace index_members
