#pragma once
// Fixed tick labels that never run into each other: a chart's bottom axis gets a tick (and a
// grid line) at every given position, and each label is drawn only where it clears the label
// drawn before it by a small gap at the axis's current length; the last label always shows,
// at the cost of the one before it. Used by the log-tenor axes of the curve panels, whose
// long tenors (20Y, 25Y, 30Y) crowd together in a narrow dock.
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "widgets/plot/plot_axis.h"

class MultiLineChart;

class SpacedTicks : public plot::AxisHooks {
public:
    static constexpr int GAP_PX = 6;

    explicit SpacedTicks(std::vector<std::pair<double, QString>> ticks);

    std::vector<plot::TickLevel> tick_values(double min_x, double max_x, double length_px) override;
    QStringList tick_strings(const std::vector<double>& positions, double scale, double spacing) override;

    // The labels of `positions` kept at an axis of `length_px` over [min_x, max_x], with
    // `width` the drawn width of a label: empty where a label would touch the one kept before.
    static QStringList spaced(const std::vector<std::pair<double, QString>>& ticks, double min_x, double max_x,
                              double length_px, const std::function<int(const QString&)>& width);

private:
    std::vector<std::pair<double, QString>> ticks_;
    double min_x_ = 0;
    double max_x_ = 1;
    double length_px_ = 0;
};

// Installs the ticks on the chart's bottom axis and replots.
void set_spaced_ticks(MultiLineChart& chart, const std::vector<std::pair<double, QString>>& ticks);
