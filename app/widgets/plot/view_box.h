#pragma once
// The view of a plot: one x axis and one y axis, their visible ranges, limits, auto-range,
// mouse interaction and the items drawn against them.
//
// Limits: eight optional numbers. The visible range always obeys those set; a write may
// move the visible range at once and so emit `x_range_changed` while it is in progress.
// `set_limits` writes only the limits it is given (a none lifts that limit).
//
// The main view box of a plot uses the bottom and left axes. A right view box (see
// `Plot::add_right_view_box`) shares the bottom axis, so it is x-linked by construction,
// and uses the right axis for y.
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QColor>
#include <QBrush>
#include <QPen>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCPAxis;
class QCPAxisRect;

namespace plot {

class Plot;
class PlotItem;
class Curve;
class Bars;
class FillBetween;
class Region;
class InfiniteLine;
class CustomItem;

struct Range {
    double lo = 0.0;
    double hi = 1.0;
    double span() const { return hi - lo; }
};

enum class Limit { XMin, XMax, MinXRange, MaxXRange, YMin, YMax, MinYRange, MaxYRange };
using LimitWrite = std::pair<Limit, std::optional<double>>;

class ViewBox : public QObject {
    Q_OBJECT
public:
    ~ViewBox() override;

    Plot* plot() const { return plot_; }
    // The main view box of its plot (false for a right view box).
    bool is_main() const { return main_; }

    // Visible ranges.
    Range x_range() const;
    Range y_range() const;
    // Sets the visible range with `padding` (a fraction of the span on each side); limits
    // apply. Turns auto-range off for that axis.
    void set_x_range(double lo, double hi, double padding = 0.0);
    void set_y_range(double lo, double hi, double padding = 0.0);

    // Limits. Writes the listed limits in one step and then applies them to the view.
    void set_limits(std::initializer_list<LimitWrite> writes);
    void set_limits(const std::vector<LimitWrite>& writes);
    void clear_limits();
    std::optional<double> limit(Limit which) const;

    // Auto-range: refits the axis to the items (outside `ignore_bounds`) whenever they change.
    void set_auto_range(bool x, bool y);
    void set_x_auto_range(bool on);
    void set_y_auto_range(bool on);
    bool x_auto_range() const { return auto_x_; }
    bool y_auto_range() const { return auto_y_; }
    // Fits y only to the items' data inside the visible x range.
    void set_auto_visible_only_y(bool on);
    // Fraction of the span left on each side of an auto-range fit.
    void set_auto_padding(double fraction) { auto_pad_ = fraction; }
    // Fits the auto-ranging axes to the items now.
    void fit_now();
    // Fits both axes to the items now, whatever the auto-range flags.
    void fit_all();

    // Mouse pan (drag) and zoom (wheel) per axis. A manual pan or zoom turns that axis's
    // auto-range off.
    void set_mouse_enabled(bool x, bool y);
    bool mouse_x() const { return mouse_x_; }
    bool mouse_y() const { return mouse_y_; }
    // Right-click menu ("View all").
    void set_menu_enabled(bool on);
    bool menu_enabled() const { return menu_; }

    // Background of the view; an invalid colour means none (transparent).
    void set_background(const QColor& colour);
    QColor background() const { return background_; }

    // The view rectangle in scene (widget pixel) coordinates.
    QRectF scene_bounding_rect() const;
    // Scene position to data coordinates of this box's axes.
    QPointF map_scene_to_view(const QPointF& scene) const;
    QPointF map_view_to_scene(const QPointF& view) const;

    // X-links this box to `master` (any plot of the same layout): each follows the other's
    // x range. Null unlinks.
    void link_x(ViewBox* master);
    ViewBox* x_link() const { return x_link_; }
    // Keeps a right view box on its master's rectangle (the axes share one rectangle, so
    // this only re-applies the x range and repaints).
    void sync_geometry();

    // Items. `ignore_bounds` keeps an item out of auto-ranging.
    Curve* add_curve(bool ignore_bounds = false);
    Bars* add_bars(bool ignore_bounds = false);
    FillBetween* add_fill_between(Curve* a, Curve* b, const QBrush& brush, bool ignore_bounds = false);
    Region* add_region(double x0, double x1, const QBrush& brush, bool ignore_bounds = true);
    InfiniteLine* add_infinite_line(Qt::Orientation orientation, double pos, const QPen& pen,
                                    bool ignore_bounds = true);
    // Takes ownership.
    CustomItem* add_custom(std::unique_ptr<CustomItem> item, bool ignore_bounds = false);
    void remove_item(PlotItem* item);
    void clear_items();
    const std::vector<PlotItem*>& items() const { return items_; }

    // Per-item defaults applied to curves made by this box (the caller may change them on
    // each item afterwards).
    void set_default_downsampling(bool on) { default_downsample_ = on; }
    void set_default_clip_to_view(bool on) { default_clip_ = on; }

    // Native axes (internal to the layer).
    QCPAxis* x_axis() const { return xa_; }
    QCPAxis* y_axis() const { return ya_; }

    // Internal: an item's data or geometry changed.
    void item_changed(PlotItem* item);
    // Internal: a user gesture (drag or wheel) is in progress over this box.
    static void set_user_gesture(bool on);

Q_SIGNALS:
    void x_range_changed(double lo, double hi);
    void y_range_changed(double lo, double hi);
    void resized();

private:
    friend class Plot;
    ViewBox(Plot* plot, QCPAxis* x_axis, QCPAxis* y_axis, bool main);
    void on_x_changed(double lo, double hi);
    void on_y_changed(double lo, double hi);
    Range constrain(Range r, bool x) const;
    void apply_x_limits();
    void apply_y_limits();
    void refit_y_visible();
    std::optional<std::pair<double, double>> data_extent(bool for_x, std::optional<std::pair<double, double>> x_window) const;
    void place_item(PlotItem* item);
    void replot();
    void notify_resized();

    Plot* plot_;
    QCPAxis* xa_;
    QCPAxis* ya_;
    bool main_;
    std::optional<double> limits_[8];
    bool auto_x_ = true;
    bool auto_y_ = true;
    bool auto_visible_y_ = false;
    double auto_pad_ = 0.02;
    bool mouse_x_ = true;
    bool mouse_y_ = true;
    bool menu_ = true;
    QColor background_;
    bool guard_x_ = false;
    bool guard_y_ = false;
    bool default_downsample_ = false;
    bool default_clip_ = false;
    ViewBox* x_link_ = nullptr;
    std::vector<ViewBox*> x_followers_;
    std::vector<PlotItem*> items_;
    QRectF last_rect_;
};

}  // namespace plot
