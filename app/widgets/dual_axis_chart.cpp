#include "widgets/dual_axis_chart.h"

#include "core/palette.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

#include <algorithm>
#include <cmath>

namespace {

// Smallest and largest finite value, or none.
std::optional<std::pair<double, double>> finite_range(const std::vector<double>& v, std::size_t n) {
    std::optional<std::pair<double, double>> out;
    for (std::size_t i = 0; i < n && i < v.size(); ++i) {
        if (!std::isfinite(v[i]))
            continue;
        out = out ? std::make_pair(std::min(out->first, v[i]), std::max(out->second, v[i])) : std::make_pair(v[i], v[i]);
    }
    return out;
}

}  // namespace

DualAxisChart::DualAxisChart(QWidget* parent) : DualAxisChart(Options{}, parent) {}

DualAxisChart::DualAxisChart(const Options& options, QWidget* parent) : plot::PlotWidget(parent), options_(options) {
    plot::Plot* p = plot();
    plot::ViewBox* vb = view_box();
    if (options_.date_axis)
        p->bottom_axis()->set_date_ticks();
    set_background(QColor(PANEL_BG));
    p->set_grid(true, true, 0.15);
    vb->set_default_downsampling(true);

    // The right box lies beneath the plot's items, so the master carries no fill of its own:
    // the widget's background colours the plot area.
    right_vb_ = attach_right_viewbox(p, true);

    for (plot::Axis* axis : {p->left_axis(), p->bottom_axis(), p->right_axis()}) {
        axis->set_pen(QColor(GRID));
        axis->set_text_color(QColor(AMBER_DIM));
    }
    plot::Legend* legend = p->legend();
    legend->set_offset(8, 4);
    legend->set_text_color(QColor(WHITE));

    slack_ = install_right_slack(
        vb,
        [this]() -> std::optional<double> { return x_max_; }, RIGHT_SLACK_FRAC,
        options_.date_axis ? 2 * DAY : 0.0);
}

DualAxisChart::~DualAxisChart() = default;

void DualAxisChart::widen_x(double lo, double hi) {
    x_min_ = x_min_ ? std::min(*x_min_, lo) : lo;
    x_max_ = x_max_ ? std::max(*x_max_, hi) : hi;
}

void DualAxisChart::widen_y(double lo, double hi) {
    y_min_ = y_min_ ? std::min(*y_min_, lo) : lo;
    y_max_ = y_max_ ? std::max(*y_max_, hi) : hi;
}

void DualAxisChart::clear_all() {
    plot::ViewBox* vb = view_box();
    for (plot::Curve* c : left_lines_)
        vb->remove_item(c);
    for (plot::Bars* b : left_bars_)
        vb->remove_item(b);
    for (plot::Curve* c : right_items_)
        right_vb_->remove_item(c);
    left_lines_.clear();
    left_bars_.clear();
    right_items_.clear();
    plot()->legend()->clear();
    x_min_.reset();
    x_max_.reset();
    y_min_.reset();
    y_max_.reset();
}

void DualAxisChart::add_left(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                             const QString& color, bool symbols, double width) {
    plot::Curve* c = view_box()->add_curve(false);
    c->set_pen(QColor(color), width, Qt::SolidLine);
    if (symbols)
        c->set_symbols(5.0, QColor(color));
    c->set_data(xs, ys);
    plot()->legend()->add_entry(c, name);
    left_lines_.push_back(c);
    const std::size_t n = std::min(xs.size(), ys.size());
    if (auto r = finite_range(xs, n))
        widen_x(r->first, r->second);
    if (auto r = finite_range(ys, n))
        widen_y(r->first, r->second);
}

void DualAxisChart::add_left_bars(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                                  const QString& color, double bar_span, double fill_frac) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0)
        return;
    plot::Bars* b = view_box()->add_bars(false);
    b->set_width(bar_span * fill_frac);
    b->set_brush(QColor(color));
    b->set_data(xs, ys);
    plot()->legend()->add_entry(b, name);
    left_bars_.push_back(b);
    if (auto r = finite_range(xs, n))
        widen_x(r->first - bar_span / 2.0, r->second + bar_span / 2.0);
    // A count axis always reaches 0: starting at the shortest bar would make one item look
    // like no coverage at all.
    y_min_ = y_min_ ? std::min(*y_min_, 0.0) : 0.0;
    if (auto r = finite_range(ys, n))
        y_max_ = y_max_ ? std::max(*y_max_, r->second) : r->second;
}

void DualAxisChart::add_right(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                              const QString& color, double width, bool fill) {
    plot::Curve* c = right_vb_->add_curve(false);
    c->set_pen(QColor(color), width, Qt::SolidLine);
    c->set_data(xs, ys);
    if (fill) {
        QColor shade(color);
        shade.setAlpha(RIGHT_FILL_ALPHA);
        c->set_fill_level(0.0, QBrush(shade));
    }
    // The plot's downsampling default does not reach items of the bare right box.
    c->set_downsampling(true);
    // The right side lies beneath the left: an area on the right never hides a left line.
    c->set_z(RIGHT_Z);
    plot()->legend()->add_entry(c, name);
    right_items_.push_back(c);
    if (auto r = finite_range(xs, std::min(xs.size(), ys.size())))
        widen_x(r->first, r->second);
}

void DualAxisChart::set_bottom_ticks(const std::vector<std::pair<double, QString>>& ticks) {
    plot()->bottom_axis()->set_fixed_ticks(ticks);
    request_replot();
}

void DualAxisChart::clamp_master() {
    const auto bounds = extent_clamp_bounds(x_min_, x_max_, y_min_, y_max_, options_.date_axis);
    if (!bounds)
        return;
    apply_zoom_bounds(view_box(), *bounds);
    slack_();
}

void DualAxisChart::autofit() {
    plot::ViewBox* vb = view_box();
    // Limits of the previous fit would clamp this one and leave new data off-screen.
    vb->clear_limits();
    right_vb_->clear_limits();
    vb->set_auto_range(true, true);
    // The main box fits x to its own items only; the x extent tracked from both sides also
    // covers right-hand series and whole outer bars.
    if (x_min_ && x_max_) {
        const double span = *x_max_ - *x_min_;
        const double pad = span > 0 ? 0.02 * span : (options_.date_axis ? DAY / 2 : 0.5);
        vb->set_x_range(*x_min_ - pad, *x_max_ + pad, 0.0);
    }
    right_vb_->set_y_auto_range(true);
    right_vb_->fit_now();
    clamp_master();
}
