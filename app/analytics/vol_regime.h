#pragma once
// Where a series' newest print stands inside a window of its own history: the window's
// values (from the series' own last date back by the window length, not from today), the
// percentile rank of the newest value, its regime word, the window's extremes, and the
// nearest-rank band edges a regime board shows.
#include <QString>

#include <optional>
#include <vector>

#include "analytics/series.h"

namespace vol {

struct WindowRegime {
    std::vector<double> values;  // the window's values, in date order
    std::optional<double> rank;  // of the newest value; missing for an empty series
    QString band;                // band_label of the rank
    std::optional<double> lo, hi;
};

// The window opens at the last x minus `length` (the whole history without a length).
WindowRegime window_regime(const Series& series, std::optional<double> length);

struct BandEdges {
    double p10 = 0.0, p30 = 0.0, p70 = 0.0, p90 = 0.0;
    double median = 0.0;
};

// The values at 10, 30, 70 and 90 % by nearest rank, and the 50 % one; missing for none.
std::optional<BandEdges> band_edges(const std::vector<double>& values);

// The arithmetic mean of the y values; missing for an empty series.
std::optional<double> mean_value(const Series& series);

}  // namespace vol
