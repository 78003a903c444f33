#pragma once
// The answer of GET /v1/indices/{id}/returns (every member of one index with its return over
// a window, ranked best first, members without a return last), read by the movers boards, the
// index heat map and the group returns. Numbers arrive as JSON numbers or decimal text and go
// through to_float; a missing, null, unreadable or non-finite value is missing, never 0.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

struct IndexMemberRow {
    QString ticker;
    QString exchange;
    QString name;
    QString sector;                        // empty when absent
    std::optional<double> change_pct;      // percent: 1.16 is +1.16 %
    std::optional<double> weight;          // fraction: 0.05 is 5 %
    std::optional<double> market_cap_usd;
    std::optional<double> last;
    QString currency;
    std::optional<qint64> security_id;
};

struct IndexMemberReturns {
    QList<IndexMemberRow> returns;  // ranking order as received
    QString start;                  // empty when absent
    QString end;
    std::optional<qint64> with_data;  // coverage, when served
    std::optional<qint64> members;
};

IndexMemberReturns read_index_member_returns(const Json& answer);
