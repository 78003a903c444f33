/*
 * Turns data extents into pan and zoom limits and writes them to a view box. The three clamp
 * functions are plain arithmetic on their arguments, and apply_zoom_bounds hands a result over in
 * one set_limits call. install_right_slack rewrites XMax alone as the visible span changes. Both
 * write XMax, so a fresh apply_zoom_bounds replaces the slack edge until the handler next runs.
 */
#include "widgets/bounded_zoom.h"

#include "widgets/plot/plot.h"
#include "widgets/plot/view_box.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using plot::Limit;

void apply_zoom_bounds(plot::ViewBox* vb, const ZoomBounds& b) {
    std::vector<plot::LimitWrite> writes{{Limit::XMin, b.x_min}, {Limit::XMax, b.x_max}};
    auto opt = [&writes](Limit l, const std::optional<double>& v) {
        if (v)
            writes.emplace_back(l, *v);
    };
    opt(Limit::MinXRange, b.min_x_span);
    opt(Limit::MaxXRange, b.max_x_span);
    opt(Limit::YMin, b.y_min);
    opt(Limit::YMax, b.y_max);
    opt(Limit::MinYRange, b.min_y_span);
    opt(Limit::MaxYRange, b.max_y_span);
    vb->set_limits(writes);
}

SlackHandler install_right_slack(plot::ViewBox* vb, LastXProvider last_x_provider, double frac, double min_slack) {
    struct State {
        plot::ViewBox* vb;
        LastXProvider provider;
        double frac;
        double min_slack;
        bool busy = false;
    };
    // The returned handler and the signal connection share this state, so one busy flag covers
    // both. vb is a plain pointer: the connection ends with the view box, but a caller's copy of
    // the handler must not run after it is gone.
    auto state = std::make_shared<State>(State{vb, std::move(last_x_provider), frac, min_slack});
    SlackHandler handler = [state] {
        if (state->busy)
            return;  // the notification came from our own write
        const std::optional<double> last = state->provider ? state->provider() : std::nullopt;
        if (!last)
            return;
        const plot::Range r = state->vb->x_range();
        const double slack = std::max(state->frac * (r.hi - r.lo), state->min_slack);
        // Set before the write because a new limit can move the visible range and re-enter through
        // x_range_changed; Reset clears it on leaving the scope, also by an exception.
        state->busy = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{state->busy};
        state->vb->set_limits({{Limit::XMax, *last + slack}});
    };
    QObject::connect(vb, &plot::ViewBox::x_range_changed, vb, [handler](double, double) { handler(); });
    return handler;
}

plot::ViewBox* attach_right_viewbox(plot::Plot* plot, bool mouse) {
    plot::ViewBox* right = plot->add_right_view_box(mouse);
    right->set_background(QColor());  // transparent: the master's items and fill stay visible
    right->set_mouse_enabled(mouse, mouse);
    right->set_menu_enabled(mouse);
    right->set_y_auto_range(true);
    plot->show_right_axis(true);
    // The master may not hide the right series under an opaque fill.
    plot->view_box()->set_background(QColor());
    QObject::connect(plot->view_box(), &plot::ViewBox::resized, right, [right] { right->sync_geometry(); });
    right->sync_geometry();
    return right;
}

std::optional<ZoomBounds> extent_clamp_bounds(std::optional<double> x_lo, std::optional<double> x_hi,
                                              std::optional<double> y_lo, std::optional<double> y_hi,
                                              bool date_axis) {
    if (!x_lo || !x_hi)
        return std::nullopt;
    const double x_span = *x_hi - *x_lo;
    // Extents 0 to 100 off a date axis give a margin of 10, limits -10 to 110, a least span of 2
    // and a largest of 120 × 1.25 = 150. A single point has no span to scale, so a fixed margin
    // keeps its limits apart.
    const double x_margin = x_span > 0 ? 0.1 * x_span : (date_axis ? DAY_SECONDS : 1.0);
    double min_span;
    if (date_axis)
        min_span = x_span > 0 ? std::min(10 * DAY_SECONDS, x_span) : DAY_SECONDS;
    else
        min_span = x_span > 0 ? 0.02 * x_span : x_margin;
    ZoomBounds b;
    b.x_min = *x_lo - x_margin;
    b.x_max = *x_hi + x_margin;
    b.min_x_span = min_span;
    b.max_x_span = (x_span + 2 * x_margin) * (1 + ZOOM_OUT_SLACK_FRAC);
    if (y_lo && y_hi) {
        const double y_span = *y_hi - *y_lo;
        // A flat line at 50 gets max(5, 1) = 5, so limits 45 to 55; the floor of 1 covers a line
        // at 0.
        const double y_margin = y_span > 0 ? 0.1 * y_span : std::max(0.1 * std::abs(*y_hi), 1.0);
        b.y_min = *y_lo - y_margin;
        b.y_max = *y_hi + y_margin;
        b.min_y_span = y_span > 0 ? 0.02 * y_span : y_margin;
    }
    return b;
}

std::optional<ZoomBounds> window_clamp_bounds(std::optional<double> x_lo, std::optional<double> x_hi) {
    if (!x_lo || !x_hi)
        return std::nullopt;
    const double span_all = *x_hi - *x_lo;
    // The 3% share takes over from two days once the data spans more than about 67 days.
    const double margin = std::max(2 * DAY_SECONDS, 0.03 * span_all);
    ZoomBounds b;
    b.x_min = *x_lo - margin;
    b.x_max = *x_hi + margin;
    b.min_x_span = span_all > 0 ? std::min(10 * DAY_SECONDS, span_all) : DAY_SECONDS;
    b.max_x_span = (span_all + 2 * margin) * (1 + ZOOM_OUT_SLACK_FRAC);
    return b;
}

ZoomBounds bar_clamp_bounds(int n, int min_visible_bars) {
    ZoomBounds b;
    // For n = 100 and 10 visible bars the limits are -1.5 to 101, the least span 10 and the
    // largest 101.5 × 1.25 = 126.875. With 4 bars the least span drops to 4.
    b.x_min = -1.5;
    b.x_max = (n - 1) + 2.0;
    b.min_x_span = std::max(1.0, double(std::min(min_visible_bars, n)));
    b.max_x_span = (n + 1.5) * (1 + ZOOM_OUT_SLACK_FRAC);
    return b;
}
