#pragma once
// The fixed bottom-axis ticks a chart carries (widgets/spaced_ticks.h), every one with its
// label, as the axis draws them when it has room for all: for a test of a log-tenor axis.
#include <QString>

#include <utility>
#include <vector>

#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/spaced_ticks.h"

inline std::vector<std::pair<double, QString>> bottom_ticks(const MultiLineChart& chart)
{
    std::vector<std::pair<double, QString>> out;
    auto* spaced = dynamic_cast<SpacedTicks*>(chart.plot()->bottom_axis()->hooks().get());
    if (!spaced) return out;
    // A span far wider than any tick position, at a length that leaves every label room.
    const std::vector<plot::TickLevel> levels = spaced->tick_values(-1e6, 1e6, 1e15);
    if (levels.empty()) return out;
    const QStringList labels = spaced->tick_strings(levels.front().positions, 1.0, 1.0);
    for (std::size_t i = 0; i < levels.front().positions.size() && i < std::size_t(labels.size()); ++i)
        out.emplace_back(levels.front().positions[i], labels[qsizetype(i)]);
    return out;
}
