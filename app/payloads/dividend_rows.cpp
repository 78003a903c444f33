/*
 * Turns a JSON array of dividend records into rows one for one, so an element that is not an
 * object still yields a default row and positions match the input.
 */
#include "payloads/dividend_rows.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace dividends {

DividendRow dividend_row(const Json& row)
{
    DividendRow out;
    if (!row.is_object())
        return out;
    out.ex_date = wire::text_or_empty(row, "ex_date");
    out.amount_adj = wire::number(row, "amount_adj");
    return out;
}

std::vector<DividendRow> dividend_rows(const Json& rows)
{
    std::vector<DividendRow> out;
    if (!rows.is_array())
        return out;
    out.reserve(rows.size());
    for (const Json& row : rows)
        out.push_back(dividend_row(row));
    return out;
}

}  // namespace dividends
