/*
 * Reads an intraday answer in two steps: a check of the overall shape, which the caller runs
 * first, and a reader that then fills gaps in single bars or drops them.
 */
#include "functions/fx/intraday_bars.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/wire.h"

namespace functions::fx {

QString stamp_label(const QString& stamp) { return stamp.left(16).replace(QLatin1Char('T'), QLatin1Char(' ')); }

bool intraday_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json* bars = wire::member(answer, "bars");
    // Missing or null bars count as readable, meaning an empty window.
    if (!bars || bars->is_null()) return true;
    return bars->is_array() &&
           std::all_of(bars->begin(), bars->end(), [](const Json& b) { return b.is_object() && wire::text(b, "ts"); });
}

IntradayBars read_intraday_bars(const Json& answer)
{
    IntradayBars out;
    out.interval = wire::text_or_empty(answer, "interval");
    out.from = wire::text_or_empty(answer, "from");
    out.to = wire::text_or_empty(answer, "to");
    for (const Json& b : wire::list(answer, "bars")) {
        const std::optional<double> close = wire::number(b, "close");
        if (!close) {
            ++out.skipped;
            continue;
        }
        const double open = wire::number(b, "open").value_or(*close);
        // Open is settled first because high and low build on it: with open 1.08, close 1.10 and
        // no high or low, the bar gets high 1.10 and low 1.08.
        const double high = wire::number(b, "high").value_or(std::max(open, *close));
        const double low = wire::number(b, "low").value_or(std::min(open, *close));
        out.bars.push_back({stamp_label(wire::text_or_empty(b, "ts")), open, high, low, *close});
    }
    return out;
}

}  // namespace functions::fx
