#pragma once
// Where the newest value of an effective-exchange-rate index sits against its own history
// over a chosen window. The caller selects the window (`vol::window_values`, measured back
// from the series' own last print); these routines summarise it. A z-score and a
// percentile answer different questions and both are returned, with the gap from the mean.
#include <QString>

#include <optional>
#include <vector>

#include "analytics/series.h"

namespace reer {

struct WindowStats {
    int n = 0;
    double mean = 0.0;
    double sd = 0.0;  // sample standard deviation
    double low = 0.0;
    double high = 0.0;
    double last = 0.0;
    std::optional<double> zscore;  // missing when sd is 0
    double gap_pct = 0.0;          // 0.0 when the mean is 0
    double percentile = 0.0;
};

// Missing under 3 values. Values are oldest first; the last one is the newest print.
std::optional<WindowStats> window_stats(const std::vector<double>& values);
// The word for a z-score, cut at whole standard deviations; "—" when missing.
QString valuation_label(std::optional<double> z);
// The flat line at `mean` from the series' first x to its last x; empty for an empty series.
Series mean_line(const Series& series, double mean);

} // namespace reer
