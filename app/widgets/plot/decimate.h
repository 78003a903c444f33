#pragma once
// Peak-preserving reduction of a dense series to what a screen can show.
//
// Points are grouped by the pixel column they fall in. Of every column only the first, the
// lowest, the highest and the last point survive, in their original order, so the drawn
// line still reaches every extreme and joins its neighbours at real data points. A
// non-finite value is a gap: it closes the column's group and becomes one break, so a gap
// in the data stays a gap on screen however many points share its column.
#include <cmath>

namespace plot {

// Walks points 0 … n − 1 (in drawing order: pixel x must not go backwards) and calls
// `keep(i)` for every kept point and `keep(-1)` for a break. `px(i)` answers the point's
// pixel x, `value(i)` its value.
template <class PixelOf, class ValueOf, class Keep>
void decimate_columns(int n, PixelOf px, ValueOf value, Keep keep) {
    bool open = false;    // a group of the current column is pending
    bool broken = true;   // the last thing emitted was a break (or nothing yet)
    double column = 0.0;
    int first = 0, lo = 0, hi = 0, last = 0;
    double lo_v = 0.0, hi_v = 0.0;
    auto flush = [&] {
        if (!open)
            return;
        open = false;
        int kept[4] = {first, lo, hi, last};
        // Sort the four indices (a tiny network) and drop repeats.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3 - a; ++b)
                if (kept[b] > kept[b + 1]) {
                    const int t = kept[b];
                    kept[b] = kept[b + 1];
                    kept[b + 1] = t;
                }
        for (int k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                keep(kept[k]);
    };
    for (int i = 0; i < n; ++i) {
        const double v = value(i);
        if (!std::isfinite(v)) {
            flush();
            if (!broken) {
                keep(-1);
                broken = true;
            }
            continue;
        }
        const double c = std::floor(px(i));
        if (open && c != column)
            flush();
        if (!open) {
            open = true;
            column = c;
            first = lo = hi = last = i;
            lo_v = hi_v = v;
        } else {
            last = i;
            if (v < lo_v) {
                lo = i;
                lo_v = v;
            }
            if (v > hi_v) {
                hi = i;
                hi_v = v;
            }
        }
        broken = false;
    }
    flush();
}

}  // namespace plot
