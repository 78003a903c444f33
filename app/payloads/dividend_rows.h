#pragma once
// A security's dividend history as the dividend arithmetic reads it.
#include <vector>

#include "analytics/dividends.h"
#include "core/json.h"

namespace dividends {

// Reads one wire row (`ex_date`, `amount_adj` as a number or decimal text).
DividendRow dividend_row(const Json& row);
// Reads a wire array of rows; anything but an array gives no rows.
std::vector<DividendRow> dividend_rows(const Json& rows);

}  // namespace dividends
