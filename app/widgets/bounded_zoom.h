#pragma once
// Bounded pan and zoom for the kit's charts, and the second y axis on the right.
//
// Static limits are written from the data extents after each fit (`apply_zoom_bounds`); a
// dynamic right edge follows the visible span (`install_right_slack`), so a zoomed-in view
// can scroll past the newest point by up to one visible span. Because that edge moves with
// the span, every chart also writes a largest visible x span: the padded data span × 1.25.
#include <functional>
#include <optional>

namespace plot {
class Plot;
class ViewBox;
}

inline constexpr double RIGHT_SLACK_FRAC = 1.0;
inline constexpr double ZOOM_OUT_SLACK_FRAC = 0.25;
inline constexpr double DAY_SECONDS = 86400.0;

// The limit set written by `apply_zoom_bounds`. The pan bounds are always written; each
// optional limit only when present (an absent one keeps what the view box holds).
struct ZoomBounds {
    double x_min = 0.0;
    double x_max = 0.0;
    std::optional<double> min_x_span;
    std::optional<double> max_x_span;
    std::optional<double> y_min;
    std::optional<double> y_max;
    std::optional<double> min_y_span;
    std::optional<double> max_y_span;
};

void apply_zoom_bounds(plot::ViewBox* vb, const ZoomBounds& bounds);

// The newest x of a chart's data, or none while it has none.
using LastXProvider = std::function<std::optional<double>()>;
// Runs the slack computation once (it also runs on every x-range change).
using SlackHandler = std::function<void()>;

// Keeps the highest x limit of `vb` at newest x + max(frac × visible span, min_slack).
// A provider answering none leaves every limit untouched. The handler ignores re-entry
// from its own limit write.
SlackHandler install_right_slack(plot::ViewBox* vb, LastXProvider last_x_provider,
                                 double frac = RIGHT_SLACK_FRAC, double min_slack = 0.0);

// Shows the plot's right axis and answers a transparent view box on it, x-linked to the
// plot's main view box, with y auto-ranging on. With `mouse` false it takes no drag or wheel
// on either axis and has no context menu. Per-item settings of the plot (downsampling) do
// not reach items added to it: set them on each item.
plot::ViewBox* attach_right_viewbox(plot::Plot* plot, bool mouse = true);

// The limit recipes, as pure computations.
// Extent clamp from tracked data extents; none when an x extent is missing. y limits only
// when both y extents are present.
std::optional<ZoomBounds> extent_clamp_bounds(std::optional<double> x_lo, std::optional<double> x_hi,
                                              std::optional<double> y_lo, std::optional<double> y_hi,
                                              bool date_axis);
// Window clamp (x only, epoch seconds) for a windowed date chart; none without extents.
std::optional<ZoomBounds> window_clamp_bounds(std::optional<double> x_lo, std::optional<double> x_hi);
// Bar clamp for n bars at x = 0 … n − 1 (n ≥ 1).
ZoomBounds bar_clamp_bounds(int n, int min_visible_bars = 10);
