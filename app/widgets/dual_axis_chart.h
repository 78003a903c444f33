#pragma once
// Two quantities with different units against one x axis: lines or count bars on the left
// axis, and series on a right axis whose y scale fits itself independently of the left.
// The x axis is a date axis (epoch seconds) by default, or a plain axis whose labels the
// caller sets (hours of a forecast labelled in the location's own time).
//
// Pan and zoom are bounded on the main view box by the x extent of both sides and the y
// extent of the left side; the right view box follows it in x.
#include "widgets/bounded_zoom.h"
#include "widgets/plot/plot_widget.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace plot {
class Bars;
class Curve;
class ViewBox;
}  // namespace plot

struct DualAxisOptions {
    bool date_axis = true;
};

struct DualAxisExtents {
    std::optional<double> x_min, x_max, y_min, y_max;
};

class DualAxisChart : public plot::PlotWidget {
    Q_OBJECT
public:
    static constexpr double DAY = 86400.0;
    static constexpr int RIGHT_FILL_ALPHA = 70;
    static constexpr double RIGHT_Z = -1.0;

    using Options = DualAxisOptions;
    using Extents = DualAxisExtents;

    explicit DualAxisChart(QWidget* parent = nullptr);
    explicit DualAxisChart(const Options& options, QWidget* parent = nullptr);
    ~DualAxisChart() override;

    // Removes every series of both sides with their legend entries and forgets the tracked
    // extents. Limits stay until the next `autofit`.
    void clear_all();
    // A line on the left axis.
    void add_left(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                  const QString& color, bool symbols = false, double width = 1.5);
    // A count series as bars on the left axis, one bar per x, `bar_span` × `fill_frac` wide.
    void add_left_bars(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                       const QString& color, double bar_span = DAY, double fill_frac = 0.7);
    int left_bar_count() const { return int(left_bars_.size()); }
    // A series on the right axis; with `fill`, shaded down to 0.
    void add_right(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                   const QString& color, double width = 1.0, bool fill = false);
    int right_item_count() const { return int(right_items_.size()); }
    // Fixed bottom-axis ticks, for a chart built with `date_axis` false.
    void set_bottom_ticks(const std::vector<std::pair<double, QString>>& ticks);
    // Lifts the bounds of the previous fit, fits both sides to their data and writes new
    // bounds; call after adding the series.
    void autofit();

    // Inspection.
    bool date_axis() const { return options_.date_axis; }
    plot::ViewBox* right_view_box() const { return right_vb_; }
    Extents data_extents() const { return {x_min_, x_max_, y_min_, y_max_}; }
    const std::vector<plot::Curve*>& left_lines() const { return left_lines_; }
    const std::vector<plot::Bars*>& left_bars() const { return left_bars_; }
    const std::vector<plot::Curve*>& right_items() const { return right_items_; }

private:
    void widen_x(double lo, double hi);
    void widen_y(double lo, double hi);
    void clamp_master();

    Options options_;
    plot::ViewBox* right_vb_ = nullptr;
    std::vector<plot::Curve*> left_lines_;
    std::vector<plot::Bars*> left_bars_;
    std::vector<plot::Curve*> right_items_;
    std::optional<double> x_min_, x_max_, y_min_, y_max_;
    SlackHandler slack_;
};
