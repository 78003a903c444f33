/*
 * Builds a line chart on the plot widget: add_series draws a curve and widens the stored data
 * extents, and autofit or set_visible_xrange turns those extents into a view range with pan and
 * zoom bounds. The extents only grow until clear_series resets them, so a refill clears first,
 * adds its series and band, and fits last. Range changes pass through a debounce timer before the
 * signals go out, and mouse moves pass through a rate limiter before the crosshair follows. The
 * chart keeps raw pointers to the plot items it adds and takes them out again through the view
 * box.
 */
#include "widgets/multi_line_chart.h"

#include "core/palette.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/rate_limiter.h"
#include "widgets/plot/view_box.h"

#include <algorithm>
#include <cmath>

namespace {

QColor with_alpha(const QString& colour, int alpha) {
    QColor c(colour);
    c.setAlpha(alpha);
    return c;
}

}  // namespace

MultiLineChart::MultiLineChart(const Options& options, QWidget* parent) : plot::PlotWidget(parent), options_(options) {
    plot::Plot* p = plot();
    plot::ViewBox* vb = view_box();

    if (options_.date_axis)
        p->bottom_axis()->set_date_ticks();
    // The plot area shows the widget's background (the same colour): a fill of the view
    // itself would be drawn over the grid and the shading behind the series.
    set_background(QColor(PANEL_BG));
    vb->set_background(QColor());
    p->set_grid(true, true, 0.15);
    for (plot::Axis* axis : {p->left_axis(), p->bottom_axis()}) {
        axis->set_pen(QColor(GRID));
        axis->set_text_color(QColor(AMBER_DIM));
    }
    plot::Legend* legend = p->legend();
    legend->set_offset(8, 4);
    legend->set_text_color(QColor(WHITE));

    // Peak downsampling and view clipping both walk the points in x order.
    vb->set_default_downsampling(options_.monotonic_x);
    vb->set_default_clip_to_view(options_.monotonic_x && options_.windowed);

    if (options_.windowed) {
        vb->set_mouse_enabled(true, false);
        // x stays where set_visible_xrange puts it, while y keeps refitting to the points inside
        // that window.
        vb->set_x_auto_range(false);
        vb->set_auto_visible_only_y(true);
        vb->set_y_auto_range(true);
    } else {
        vb->set_mouse_enabled(true, true);
    }

    // The callback reads last_x when it is asked, so series added after construction count too.
    slack_ = install_right_slack(
        vb, [this] { return last_x(); }, RIGHT_SLACK_FRAC, options_.date_axis ? 2 * DAY : 0.0);

    // Each range signal restarts the single-shot timer, so a drag that sends a change every 20 ms
    // is reported once, 120 ms after its last change.
    debounce_.setSingleShot(true);
    debounce_.setInterval(RANGE_DEBOUNCE_MS);
    connect(&debounce_, &QTimer::timeout, this, &MultiLineChart::after_range_change);
    connect(vb, &plot::ViewBox::x_range_changed, this, [this](double, double) { debounce_.start(); });

    if (options_.crosshair) {
        QPen pen{QColor(AMBER_DIM)};
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.0);
        crosshair_ = vb->add_infinite_line(Qt::Vertical, 0.0, pen, true);
        crosshair_->set_visible(false);
        limiter_ = new plot::RateLimiter(CROSSHAIR_RATE, this);
        connect(this, &plot::PlotLayout::scene_mouse_moved, limiter_, &plot::RateLimiter::push);
        connect(limiter_, &plot::RateLimiter::fired, this, &MultiLineChart::on_mouse_moved);
        // Off the chart the line goes, also when the pointer leaves faster than a move lands.
        connect(this, &plot::PlotLayout::scene_mouse_left, this, [this] {
            // Cancelled before hiding, so that a move still waiting in the limiter cannot show the
            // line again.
            limiter_->cancel();
            crosshair_->set_visible(false);
        });
    }
}

MultiLineChart::~MultiLineChart() = default;

// The larger of the data's and the extra region's right end, or nullopt when neither is set: data
// up to 100 with a region up to 120 gives 120.
std::optional<double> MultiLineChart::last_x() const {
    std::optional<double> last = x_max_;
    if (extra_ && extra_->x_max)
        last = last ? std::max(*last, *extra_->x_max) : *extra_->x_max;
    return last;
}

// An unset bound takes the new value as it is; starting from 0 instead would stretch the fit to an
// origin the data may not reach.
void MultiLineChart::widen_x(double lo, double hi) {
    x_min_ = x_min_ ? std::min(*x_min_, lo) : lo;
    x_max_ = x_max_ ? std::max(*x_max_, hi) : hi;
}

void MultiLineChart::widen_y(double lo, double hi) {
    y_min_ = y_min_ ? std::min(*y_min_, lo) : lo;
    y_max_ = y_max_ ? std::max(*y_max_, hi) : hi;
}

void MultiLineChart::clear_series() {
    plot::ViewBox* vb = view_box();
    // The band's two curves are not in curves_, so the loop below would miss them.
    remove_band();
    for (plot::Curve* c : curves_)
        vb->remove_item(c);
    curves_.clear();
    plot()->legend()->clear();
    series_count_ = 0;
    color_pos_ = 0;
    x_min_.reset();
    x_max_.reset();
    y_min_.reset();
    y_max_.reset();
    // With no applied window, after_range_change raises no window_diverged until
    // set_visible_xrange runs again.
    applied_window_.reset();
}

// Only stores the region: last_x counts it at once, but a plain chart's bounds take it in at the
// next autofit. set_visible_xrange bounds by the series and band extents and does not read it.
void MultiLineChart::set_extra_extents(double x_min, double x_max, double y_min, double y_max) {
    extra_ = Extents{x_min, x_max, y_min, y_max};
}

QString MultiLineChart::add_points(const QString& name, const std::vector<std::pair<double, double>>& points,
                                   const SeriesStyle& style) {
    std::vector<double> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    return add_series(name, xs, ys, style);
}

QString MultiLineChart::add_series(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                                   const SeriesStyle& style) {
    QString colour = style.color;
    // Only a series without a colour of its own moves the cycle on. With 6 palette colours, the
    // seventh such series gets the first colour again.
    if (colour.isEmpty()) {
        colour = SERIES_COLORS.isEmpty() ? WHITE : SERIES_COLORS.at(color_pos_ % SERIES_COLORS.size());
        ++color_pos_;
    }
    plot::ViewBox* vb = view_box();
    plot::Curve* curve = vb->add_curve(false);
    curve->set_pen(QColor(colour), style.width,
                   !style.joined ? Qt::NoPen : style.dashed ? Qt::DashLine : Qt::SolidLine);
    if (style.symbols)
        curve->set_symbols(style.symbol_size, QColor(colour));
    curve->set_data(xs, ys);
    if (!name.isEmpty())
        plot()->legend()->add_entry(curve, name);
    curves_.push_back(curve);
    ++series_count_;

    const std::size_t n = std::min(xs.size(), ys.size());
    // With no points minmax_element would return the end iterator, which must not be read. If the
    // lists differ in length, only their common front part counts for the extents.
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(xs.begin(), xs.begin() + long(n));
        widen_x(*lo, *hi);
    }
    std::optional<double> ylo, yhi;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = ys[i];
        if (!std::isfinite(y))
            continue;
        ylo = ylo ? std::min(*ylo, y) : y;
        yhi = yhi ? std::max(*yhi, y) : y;
    }
    if (ylo)
        widen_y(*ylo, *yhi);
    return colour;
}

// Bounds the view by the union of the data extents and the extra region; a side that only one of
// them has is taken from that one. Data from 10 to 50 with a region from 40 to 80 gives 10 to 80.
// When no bounds come back, the limits stay as they are.
void MultiLineChart::clamp_to_extents() {
    auto lower = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        if (a && b)
            return std::min(*a, *b);
        return a ? a : b;
    };
    auto upper = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        if (a && b)
            return std::max(*a, *b);
        return a ? a : b;
    };
    const Extents e = extra_.value_or(Extents{});
    const auto bounds = extent_clamp_bounds(lower(x_min_, e.x_min), upper(x_max_, e.x_max), lower(y_min_, e.y_min),
                                            upper(y_max_, e.y_max), options_.date_axis);
    if (!bounds)
        return;
    apply_zoom_bounds(view_box(), *bounds);
    slack_();
}

void MultiLineChart::autofit() {
    plot::ViewBox* vb = view_box();
    // A windowed chart only gets its y fit back here, because its x range belongs to
    // set_visible_xrange.
    if (options_.windowed) {
        vb->set_y_auto_range(true);
        return;
    }
    // A manual pan or zoom turned auto-ranging off, and limits of the previous fit would
    // clamp this one: lift both so new data is always brought into view.
    vb->clear_limits();
    vb->set_auto_range(true, true);
    clamp_to_extents();
}

void MultiLineChart::set_visible_xrange(double x0, double x1) {
    if (!x_min_ || !x_max_)
        return;
    plot::ViewBox* vb = view_box();
    // Written before the range is set, because limits from earlier, shorter data would clamp the
    // new window.
    if (const auto bounds = window_clamp_bounds(x_min_, x_max_))
        apply_zoom_bounds(vb, *bounds);
    // The margin is 2 % of the window on each side but at most two days: 30 days get 0.6 of a day,
    // and 200 days get 2 days, not 4.
    const double pad = std::min(0.02 * (x1 - x0), 2 * DAY);
    vb->set_x_range(x0 - pad, x1 + pad, 0.0);
    // Read back because the bounds may have clamped the request; comparing with the requested
    // range would later count that clamping as a divergence.
    const plot::Range shown = vb->x_range();
    applied_window_ = std::make_pair(shown.lo, shown.hi);
}

void MultiLineChart::after_range_change() {
    if (options_.windowed && applied_window_) {
        const auto [a0, a1] = *applied_window_;
        // Each edge may drift by 1 % of the applied width, so one day for a window of 100 days.
        // The floor keeps the tolerance above zero for a window of no width.
        const double tol = DIVERGE_TOL_FRAC * std::max(a1 - a0, 1e-9);
        const plot::Range r = view_box()->x_range();
        if (std::abs(r.lo - a0) > tol || std::abs(r.hi - a1) > tol) {
            // Reset before the signal, so that a slot which applies a new window does not have it
            // wiped afterwards.
            applied_window_.reset();
            Q_EMIT window_diverged();
        }
    }
    Q_EMIT view_range_changed();
}

void MultiLineChart::on_mouse_moved(QPointF scene) {
    if (!crosshair_)
        return;
    // Over an axis or the margins the line hides and hovered is not raised.
    if (!plot()->contains_scene_pos(scene)) {
        crosshair_->set_visible(false);
        return;
    }
    const QPointF data = view_box()->map_scene_to_view(scene);
    crosshair_->set_pos(data.x());
    crosshair_->set_visible(true);
    Q_EMIT hovered(data.x(), data.y());
}

void MultiLineChart::set_shading(const std::vector<std::pair<double, double>>& spans, const QString& color) {
    plot::ViewBox* vb = view_box();
    for (plot::Region* r : shading_)
        vb->remove_item(r);
    shading_.clear();
    shading_spans_.clear();
    const QBrush brush(with_alpha(color.isEmpty() ? SERIES_DIM : color, SHADING_ALPHA));
    for (const auto& [x0, x1] : spans) {
        plot::Region* r = vb->add_region(x0, x1, brush, true);
        // At -50 the shading lies below the band at -40, so the band is drawn over it where they
        // overlap.
        r->set_z(SHADING_Z);
        shading_.push_back(r);
        shading_spans_.emplace_back(x0, x1);
    }
}

// Leaves the data extents alone: what the band added to them stays until clear_series.
void MultiLineChart::remove_band() {
    plot::ViewBox* vb = view_box();
    // Removing a curve also removes the fill that reads it.
    if (band_low_)
        vb->remove_item(band_low_);
    if (band_high_)
        vb->remove_item(band_high_);
    band_low_ = band_high_ = nullptr;
    band_fill_ = nullptr;
    band_extent_.reset();
}

void MultiLineChart::set_band(const std::vector<double>& xs, const std::vector<double>& lows,
                              const std::vector<double>& highs, const QString& color) {
    remove_band();
    if (xs.empty() || xs.size() != lows.size() || xs.size() != highs.size())
        return;  // a partial band is never drawn
    // Two curves without a line serve as the edges of the fill. They join neither curves_ nor the
    // series count and get no legend entry.
    plot::ViewBox* vb = view_box();
    band_low_ = vb->add_curve(false);
    band_low_->set_no_pen();
    band_low_->set_data(xs, lows);
    band_high_ = vb->add_curve(false);
    band_high_->set_no_pen();
    band_high_->set_data(xs, highs);
    band_fill_ = vb->add_fill_between(band_high_, band_low_,
                                      QBrush(with_alpha(color.isEmpty() ? SERIES_DIM : color, BAND_ALPHA)), false);
    for (plot::PlotItem* item : {static_cast<plot::PlotItem*>(band_low_), static_cast<plot::PlotItem*>(band_high_),
                                 static_cast<plot::PlotItem*>(band_fill_)})
        item->set_z(BAND_Z);

    const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
    widen_x(*xlo, *xhi);
    // A band without one finite value still widens x, but it leaves y alone and reports no
    // band_extent.
    std::optional<double> ylo, yhi;
    for (const auto* list : {&lows, &highs})
        for (double y : *list) {
            if (!std::isfinite(y))
                continue;
            ylo = ylo ? std::min(*ylo, y) : y;
            yhi = yhi ? std::max(*yhi, y) : y;
        }
    if (ylo) {
        widen_y(*ylo, *yhi);
        band_extent_ = BandExtent{*xlo, *xhi, *ylo, *yhi};
    }
}

void MultiLineChart::set_bottom_ticks(const std::vector<std::pair<double, QString>>& ticks) {
    plot()->bottom_axis()->set_fixed_ticks(ticks);
    request_replot();
}
