/*
 * Turns a correlation answer into typed values that a grid can index directly. The securities are
 * read first because their count sets the size of both grids; coefficients and overlap counts are
 * then copied over cells that start out missing. Coverage, the echoed settings and the optional
 * pair series are read independently of the grids, so they are filled in even when an error is
 * set.
 */
#include "functions/charting/corr_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::charting {

CorrelationPayload read_correlation(const Json& answer)
{
    CorrelationPayload p;
    for (const Json& s : wire::list(answer, "securities"))
        p.securities.push_back({wire::integer(s, "id"), wire::text_or_empty(s, "ticker"),
                                wire::text_or_empty(s, "symbol"), wire::number(s, "avg_correlation")});
    // The error does not stop the reading, so a caller has to look at it before drawing the grid.
    for (const CorrSecurity& s : p.securities)
        if (!s.id) p.error = QStringLiteral("malformed correlation matrix: a security without an id");
    const std::size_t n = std::size_t(p.securities.size());
    // With 3 securities, a served row of 2 numbers leaves its third cell missing, and a fourth row
    // is never visited.
    p.matrix.assign(n, std::vector<std::optional<double>>(n));
    p.overlap.assign(n, std::vector<std::optional<qint64>>(n));
    const Json& rows = wire::list(answer, "matrix");
    const Json& counts = wire::list(answer, "overlap");
    for (std::size_t i = 0; i < n; ++i) {
        if (i < rows.size() && rows[i].is_array())
            for (std::size_t j = 0; j < n && j < rows[i].size(); ++j) p.matrix[i][j] = wire::number(rows[i][j]);
        if (i < counts.size() && counts[i].is_array())
            for (std::size_t j = 0; j < n && j < counts[i].size(); ++j) p.overlap[i][j] = wire::integer(counts[i][j]);
    }
    if (const Json* c = wire::object(answer, "coverage")) {
        p.coverage.requested = wire::integer(*c, "requested");
        p.coverage.with_data = wire::integer(*c, "with_data");
        p.coverage.pairs_resolved = wire::integer(*c, "pairs_resolved");
        p.coverage.pairs_below_min = wire::integer(*c, "pairs_below_min");
        for (const Json& ccy : wire::list(*c, "currencies"))
            if (auto t = wire::text(ccy)) p.coverage.currencies << *t;
        p.coverage.unknown = int(wire::list(*c, "unknown").size());
    }
    p.from = wire::text_or_empty(answer, "from");
    p.to = wire::text_or_empty(answer, "to");
    p.window = wire::text_or_empty(answer, "window");
    p.frequency = wire::text_or_empty(answer, "frequency");
    p.min_obs = wire::integer(answer, "min_obs");
    // Without a pair object the field stays unset, which differs from a pair whose point list is
    // empty.
    if (const Json* pair = wire::object(answer, "pair")) {
        CorrPair cp;
        if (const Json* a = wire::object(*pair, "a")) cp.a = wire::text_or_empty(*a, "ticker");
        if (const Json* b = wire::object(*pair, "b")) cp.b = wire::text_or_empty(*b, "ticker");
        cp.roll = wire::text_or_number(*pair, "roll").value_or(QString());
        for (const Json& pt : wire::list(*pair, "points"))
            cp.points.push_back({wire::text_or_empty(pt, "date"), wire::number(pt, "value")});
        p.pair = std::move(cp);
    }
    return p;
}

}  // namespace functions::charting
