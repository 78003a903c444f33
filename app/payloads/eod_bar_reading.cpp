/*
 * Builds bars from JSON rows one at a time; candles are made from that same list, never from the
 * JSON directly.
 */
#include "payloads/eod_bar_reading.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/wire.h"

EodBar eod_bar(const Json& row) {
    EodBar bar;
    if (!row.is_object()) return bar;
    if (const Json* date = wire::member(row, "date")) bar.date = wire_text(*date);
    bar.open = wire::number(row, "open");
    bar.high = wire::number(row, "high");
    bar.low = wire::number(row, "low");
    bar.close = wire::number(row, "close");
    bar.volume = wire::number(row, "volume");
    return bar;
}

std::vector<EodBar> eod_bars(const Json& bars) {
    std::vector<EodBar> out;
    if (!bars.is_array()) return out;
    out.reserve(bars.size());
    // An element that is no object still adds a default bar, so bar i belongs to row i.
    for (const Json& row : bars) out.push_back(eod_bar(row));
    return out;
}

Candles candles(const Json& rows) { return candles(eod_bars(rows)); }
