#pragma once
// The answer of GET /v1/indices/{id}/pe: the trailing P/E of one index as the server computes
// it (the market-cap-weighted harmonic mean of the members' positive trailing P/Es), the
// median member P/E, the index's market cap in US dollars, how many members entered and the
// day of the snapshot. Numbers arrive as JSON numbers or decimal text and go through
// to_float; a missing, null, unreadable or non-finite value is missing, never 0.
#include <QString>

#include <optional>

#include "core/json.h"

namespace functions::markets {

struct IndexPePayload {
    std::optional<double> pe_ttm;
    std::optional<double> pe_ttm_median;
    std::optional<double> market_cap_usd;
    std::optional<qint64> with_pe;  // coverage, when served
    std::optional<qint64> members;
    QString asof;  // empty when absent
};

IndexPePayload read_index_pe(const Json& answer);

// False for an answer that is no object, or whose coverage, coverage counts or day arrived
// with the wrong types: a failure, not an index without membership data.
bool index_pe_readable(const Json& answer);

}  // namespace functions::markets
