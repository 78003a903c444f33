#pragma once
// The answer of GET /v1/indices/{id}/members: the current membership of one index in the
// order to show, with classification, the published weight and the matched security. A
// weight arrives as a JSON number or decimal text and goes through to_float; a missing,
// null, unreadable or non-finite value is missing, never 0.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

namespace functions::markets {

struct IndexMember {
    QString ticker;  // empty when absent
    QString exchange;
    QString name;
    QString sector;  // empty when absent or null
    QString industry;
    std::optional<double> weight;  // fraction: 0.0712 is 7.12 %
    std::optional<qint64> security_id;
};

struct IndexMembersPayload {
    QList<IndexMember> members;        // as served; an absent list is empty
    std::optional<qint64> members_count;  // coverage, when served
    std::optional<qint64> resolved;
    QString asof;  // empty when absent
};

IndexMembersPayload read_index_members(const Json& answer);

// "{ticker}:{exchange} DES" for a member matched to a security whose ticker and exchange
// read as a symbol; none otherwise.
std::optional<QString> member_command(const IndexMember& member);

}  // namespace functions::markets
