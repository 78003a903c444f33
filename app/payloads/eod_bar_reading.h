#pragma once
// The end-of-day bars of a price answer, read row by row into the numeric layer's bars.
#include <vector>

#include "analytics/price_facts.h"
#include "core/json.h"

// One row (a JSON object); each price and the volume is missing when absent, null or
// unreadable text; numbers go through to_float.
EodBar eod_bar(const Json& row);
// The answer's `bars` array read row by row (a non-array gives an empty list).
std::vector<EodBar> eod_bars(const Json& bars);
// The same rows as candles (see candles() over EodBar for what is dropped or filled in).
Candles candles(const Json& rows);
