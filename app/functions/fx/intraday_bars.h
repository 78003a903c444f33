#pragma once
// The intraday bars of a currency pair (GET /v1/fx/intraday), as GX24 draws them.
#include <QString>

#include <vector>

#include "core/json.h"

namespace functions::fx {

struct IntradayBar {
    QString label;  // "YYYY-MM-DD HH:MM"
    double open = 0, high = 0, low = 0, close = 0;
};

// The bars in answer order; a bar whose close does not read is left out and counted in
// `skipped`, and a missing open, high or low is taken from the prices the bar has, never 0.
// The echoed interval and the window's ends as sent.
struct IntradayBars {
    std::vector<IntradayBar> bars;
    int skipped = 0;
    QString interval;
    QString from;
    QString to;
};

IntradayBars read_intraday_bars(const Json& answer);
// False for an answer that is no object, or whose bars are no list of objects with stamps.
bool intraday_readable(const Json& answer);
// A stamp's first 16 characters with "T" as a blank: "2026-08-07T13:45:00Z" gives
// "2026-08-07 13:45".
QString stamp_label(const QString& stamp);

}  // namespace functions::fx
