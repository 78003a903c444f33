/*
 * Reacts to range changes on a pair of axes, whoever makes them: setters, limits, fits and user
 * drags all move the axis, and its rangeChanged signal leads into on_x_changed or on_y_changed,
 * which apply the limits, notify and ask for a replot. The x handler also carries the range
 * through the boxes joined by link_x. The box owns its items, and while an axis is in auto mode,
 * adding or removing an item that counts toward the bounds refits it.
 */
#include "widgets/plot/view_box.h"

#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/plot_layout.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace plot {

namespace {
bool g_user_gesture = false;  // a drag or wheel of the user is being processed
bool g_linking = false;       // a linked group is being moved to one range

int idx(Limit l) { return static_cast<int>(l); }
}  // namespace

void ViewBox::set_user_gesture(bool on) { g_user_gesture = on; }

ViewBox::ViewBox(Plot* plot, QCPAxis* x_axis, QCPAxis* y_axis, bool main)
    : QObject(plot), plot_(plot), xa_(x_axis), ya_(y_axis), main_(main) {
    // Only the main box listens to x; a linked box sharing that axis gets its x_range_changed from
    // the group loop in on_x_changed, so one change is not handled twice.
    if (main_) {
        connect(xa_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this](const QCPRange& r) { on_x_changed(r.lower, r.upper); });
    }
    connect(ya_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& r) { on_y_changed(r.lower, r.upper); });
}

ViewBox::~ViewBox() {
    if (x_link_) {
        auto& f = x_link_->x_followers_;
        f.erase(std::remove(f.begin(), f.end(), this), f.end());
    }
    for (ViewBox* f : x_followers_)
        f->x_link_ = nullptr;
    for (PlotItem* item : items_)
        delete item;
    items_.clear();
}

Range ViewBox::x_range() const { return {xa_->range().lower, xa_->range().upper}; }
Range ViewBox::y_range() const { return {ya_->range().lower, ya_->range().upper}; }

void ViewBox::set_x_range(double lo, double hi, double padding) {
    auto_x_ = false;
    // The padding is a fraction of the span added at each end: 0 to 10 with 0.1 gives -1 to 11.
    // The master gets the unpadded values, as it adds the padding itself.
    const double pad = padding * (hi - lo);
    if (x_link_ && !main_) {  // a right box moves its master's (shared) axis
        x_link_->set_x_range(lo, hi, padding);
        return;
    }
    xa_->setRange(lo - pad, hi + pad);
}

void ViewBox::set_y_range(double lo, double hi, double padding) {
    auto_y_ = false;
    const double pad = padding * (hi - lo);
    ya_->setRange(lo - pad, hi + pad);
}

// Fits a range into the limits, settling the span first and the position second, so a pan against
// an edge keeps its zoom. With limits 0 and 100, -10 to 50 becomes 0 to 60, while -20 to 130 is
// cut to a span of 100 about its centre 55, then shifted from 5..105 to 0..100.
Range ViewBox::constrain(Range r, bool x) const {
    const auto& mn = limits_[idx(x ? Limit::XMin : Limit::YMin)];
    const auto& mx = limits_[idx(x ? Limit::XMax : Limit::YMax)];
    const auto& min_span = limits_[idx(x ? Limit::MinXRange : Limit::MinYRange)];
    const auto& max_span = limits_[idx(x ? Limit::MaxXRange : Limit::MaxYRange)];
    // Also true for NaN: an empty, reversed or undefined range comes back unchanged.
    if (!(r.hi > r.lo))
        return r;
    double span = r.hi - r.lo;
    const double centre = (r.lo + r.hi) / 2.0;
    if (max_span && *max_span > 0 && span > *max_span)
        span = *max_span;
    if (min_span && *min_span > 0 && span < *min_span)
        span = *min_span;
    if (mn && mx && *mx > *mn)
        span = std::min(span, *mx - *mn);
    r = {centre - span / 2.0, centre + span / 2.0};
    if (mn && r.lo < *mn)
        r = {*mn, *mn + span};
    if (mx && r.hi > *mx)
        r = {*mx - span, *mx};
    return r;
}

void ViewBox::on_x_changed(double lo, double hi) {
    if (guard_x_)
        return;
    // Runs before the g_linking test, so a drag also ends auto x in the linked main boxes it
    // moves, not just where it began.
    if (g_user_gesture)
        auto_x_ = false;
    if (g_linking)
        return;  // the group's origin constrains and posts for every member
    // The linked group: every box reachable through x links.
    std::vector<ViewBox*> group{this};
    // Links can branch or form loops; the seen set enters each box once, so the walk ends.
    std::set<ViewBox*> seen{this};
    for (std::size_t i = 0; i < group.size(); ++i) {
        ViewBox* b = group[i];
        std::vector<ViewBox*> next = b->x_followers_;
        if (b->x_link_)
            next.push_back(b->x_link_);
        for (ViewBox* n : next)
            if (seen.insert(n).second)
                group.push_back(n);
    }
    Range r{lo, hi};
    for (ViewBox* b : group)
        r = b->constrain(r, true);
    g_linking = true;
    for (ViewBox* b : group) {
        const QCPRange cur = b->xa_->range();
        if (cur.lower != r.lo || cur.upper != r.hi) {
            // This box's handler is silenced here; the others enter theirs and leave at the
            // g_linking test. Boxes on an axis already moved find the range equal and skip it.
            b->guard_x_ = b == this;
            b->xa_->setRange(r.lo, r.hi);
            b->guard_x_ = false;
        }
    }
    g_linking = false;
    // Notifications wait until the whole group has moved, so the first listener already finds the
    // boxes in step. The range is read afresh for each box, since an earlier listener may have
    // moved it.
    for (ViewBox* b : group) {
        if (!b->main_ && b->x_link_ && b->x_link_->xa_ == b->xa_ && b != this) {
            // A right box shares the axis: it follows its master's notification below.
        }
        const Range now = b->x_range();
        Q_EMIT b->x_range_changed(now.lo, now.hi);
        if (b->auto_y_ && b->auto_visible_y_)
            b->refit_y_visible();
        b->replot();
    }
}

void ViewBox::on_y_changed(double lo, double hi) {
    if (guard_y_)
        return;
    // With y dragging disabled, a gesture leaves auto y on, so a y range that changes as a side
    // effect is not taken for a manual zoom.
    if (g_user_gesture && mouse_y_)
        auto_y_ = false;
    const Range r = constrain({lo, hi}, false);
    if (r.lo != lo || r.hi != hi) {
        // The corrected range would bring the handler back in; the guard leaves one
        // y_range_changed, carrying the limited values.
        guard_y_ = true;
        ya_->setRange(r.lo, r.hi);
        guard_y_ = false;
    }
    Q_EMIT y_range_changed(r.lo, r.hi);
    replot();
}

void ViewBox::set_limits(std::initializer_list<LimitWrite> writes) {
    set_limits(std::vector<LimitWrite>(writes));
}

// Stores every write before applying any, so a new minimum and maximum passed together are not
// enforced half updated. Limit values below 4 count as x limits and the rest as y, so reordering
// that enum would break the split.
void ViewBox::set_limits(const std::vector<LimitWrite>& writes) {
    bool x = false, y = false;
    for (const auto& [which, value] : writes) {
        limits_[idx(which)] = value;
        (idx(which) < 4 ? x : y) = true;
    }
    if (x)
        apply_x_limits();
    if (y)
        apply_y_limits();
}

void ViewBox::clear_limits() {
    for (auto& l : limits_)
        l.reset();
}

std::optional<double> ViewBox::limit(Limit which) const { return limits_[idx(which)]; }

void ViewBox::apply_x_limits() {
    const Range cur = x_range();
    const Range r = constrain(cur, true);
    if (r.lo != cur.lo || r.hi != cur.hi)
        xa_->setRange(r.lo, r.hi);  // notifies (and may re-enter through the handlers)
}

void ViewBox::apply_y_limits() {
    const Range cur = y_range();
    const Range r = constrain(cur, false);
    if (r.lo != cur.lo || r.hi != cur.hi)
        ya_->setRange(r.lo, r.hi);
}

void ViewBox::set_auto_range(bool x, bool y) {
    auto_x_ = x;
    auto_y_ = y;
    fit_now();
}
void ViewBox::set_x_auto_range(bool on) {
    auto_x_ = on;
    if (on)
        fit_now();
}
void ViewBox::set_y_auto_range(bool on) {
    auto_y_ = on;
    if (on)
        fit_now();
}
void ViewBox::set_auto_visible_only_y(bool on) {
    auto_visible_y_ = on;
    if (auto_y_)
        fit_now();
}

// Union of the extents of visible items that count toward the bounds, or nothing when none has a
// finite one. With a window, each item is asked for its extent given that x span.
std::optional<std::pair<double, double>> ViewBox::data_extent(
    bool for_x, std::optional<std::pair<double, double>> x_window) const {
    std::optional<std::pair<double, double>> out;
    for (PlotItem* item : items_) {
        if (item->ignores_bounds() || !item->is_visible())
            continue;
        const auto e = item->extent(x_window);
        if (!e)
            continue;
        const double lo = for_x ? e->x0 : e->y0;
        const double hi = for_x ? e->x1 : e->y1;
        if (!std::isfinite(lo) || !std::isfinite(hi))
            continue;
        if (!out)
            out = std::make_pair(lo, hi);
        else
            out = std::make_pair(std::min(out->first, lo), std::max(out->second, hi));
    }
    return out;
}

namespace {
// A flat extent has no span to scale, so it is opened by 1% of its value, at least 0.5: 200 gives
// 198 to 202, and 0 gives -0.5 to 0.5.
std::pair<double, double> padded(std::pair<double, double> e, double pad) {
    double span = e.second - e.first;
    if (span <= 0) {
        const double d = std::max(std::abs(e.first) * 0.01, 0.5);
        return {e.first - d, e.second + d};
    }
    return {e.first - pad * span, e.second + pad * span};
}
}  // namespace

// X is fitted before y, because with auto_visible_y_ the y fit takes its window from the x range
// just set. An axis without any extent keeps its range.
void ViewBox::fit_now() {
    if (auto_x_) {
        if (auto e = data_extent(true, std::nullopt)) {
            const auto p = padded(*e, auto_pad_);
            // During a gesture on_x_changed would clear auto_x_; a fit must leave it on.
            const bool keep = auto_x_;
            if (main_ || !x_link_)
                xa_->setRange(p.first, p.second);
            auto_x_ = keep;
        }
    }
    if (auto_y_) {
        std::optional<std::pair<double, double>> window;
        if (auto_visible_y_) {
            const Range r = x_range();
            window = std::make_pair(r.lo, r.hi);
        }
        if (auto e = data_extent(false, window)) {
            const auto p = padded(*e, auto_pad_);
            const Range cur = y_range();
            if (cur.lo != p.first || cur.hi != p.second) {
                const bool gesture = g_user_gesture;
                g_user_gesture = false;  // our own fit is no manual zoom
                ya_->setRange(p.first, p.second);
                g_user_gesture = gesture;
            }
        }
    }
    replot();
}

void ViewBox::fit_all() {
    auto_x_ = true;
    auto_y_ = true;
    fit_now();
}

// Called from on_x_changed: with auto x off for the moment, the fit cannot move x again and
// recurse.
void ViewBox::refit_y_visible() {
    const bool x = auto_x_;
    auto_x_ = false;
    fit_now();
    auto_x_ = x;
}

void ViewBox::set_mouse_enabled(bool x, bool y) {
    mouse_x_ = x;
    mouse_y_ = y;
    plot_->update_interaction();
}

void ViewBox::set_menu_enabled(bool on) { menu_ = on; }

void ViewBox::set_background(const QColor& colour) {
    background_ = colour;
    // Only the main box paints the plot's rectangle; another box merely stores its colour. An
    // invalid colour removes the fill.
    if (main_)
        plot_->native()->setBackground(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
    replot();
}

QRectF ViewBox::scene_bounding_rect() const { return QRectF(plot_->native()->rect()); }

QPointF ViewBox::map_scene_to_view(const QPointF& scene) const {
    return {xa_->pixelToCoord(scene.x()), ya_->pixelToCoord(scene.y())};
}

QPointF ViewBox::map_view_to_scene(const QPointF& view) const {
    return {xa_->coordToPixel(view.x()), ya_->coordToPixel(view.y())};
}

void ViewBox::link_x(ViewBox* master) {
    if (x_link_) {
        auto& f = x_link_->x_followers_;
        f.erase(std::remove(f.begin(), f.end(), this), f.end());
    }
    x_link_ = master;
    if (master) {
        master->x_followers_.push_back(this);
        const Range r = master->x_range();
        if (xa_ != master->xa_) {
            // Guarded, so the master's range is copied as it stands, without this box's limits or
            // x_range_changed.
            guard_x_ = true;
            xa_->setRange(r.lo, r.hi);
            guard_x_ = false;
        }
    }
}

void ViewBox::sync_geometry() {
    if (x_link_ && x_link_->xa_ != xa_) {
        const Range r = x_link_->x_range();
        xa_->setRange(r.lo, r.hi);
    }
    replot();
}

// Takes ownership: remove_item, clear_items or the destructor deletes the item. The layer chosen
// by its z sets what it is drawn above.
void ViewBox::place_item(PlotItem* item) {
    items_.push_back(item);
    if (QCPLayerable* n = item->native())
        n->setLayer(plot_->layout()->layer_for_z(item->z()));
    item_changed(item);
}

Curve* ViewBox::add_curve(bool ignore_bounds) {
    auto* c = new Curve(this, ignore_bounds);
    c->set_downsampling(default_downsample_);
    c->set_clip_to_view(default_clip_);
    place_item(c);
    return c;
}

Bars* ViewBox::add_bars(bool ignore_bounds) {
    auto* b = new Bars(this, ignore_bounds);
    place_item(b);
    return b;
}

FillBetween* ViewBox::add_fill_between(Curve* a, Curve* b, const QBrush& brush, bool ignore_bounds) {
    auto* f = new FillBetween(this, a, b, brush, ignore_bounds);
    place_item(f);
    return f;
}

Region* ViewBox::add_region(double x0, double x1, const QBrush& brush, bool ignore_bounds) {
    auto* r = new Region(this, x0, x1, brush, ignore_bounds);
    place_item(r);
    return r;
}

InfiniteLine* ViewBox::add_infinite_line(Qt::Orientation orientation, double pos, const QPen& pen,
                                         bool ignore_bounds) {
    auto* l = new InfiniteLine(this, orientation, pos, pen, ignore_bounds);
    place_item(l);
    return l;
}

CustomItem* ViewBox::add_custom(std::unique_ptr<CustomItem> item, bool ignore_bounds) {
    CustomItem* c = item.release();
    c->attach(this, ignore_bounds);
    place_item(c);
    return c;
}

void ViewBox::remove_item(PlotItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    // A fill that reads a removed curve goes with it.
    for (std::size_t i = 0; i < items_.size();) {
        // The index stays put after an erase, since the next item slides into it. Fills go before
        // the curve is deleted, as they read it.
        auto* f = dynamic_cast<FillBetween*>(items_[i]);
        if (f && (f->upper() == item || f->lower() == item)) {
            delete f;
            items_.erase(items_.begin() + long(i));
        } else {
            ++i;
        }
    }
    delete item;
    if (auto_x_ || auto_y_)
        fit_now();
    replot();
}

void ViewBox::clear_items() {
    // Fills first: they read their curves.
    std::vector<PlotItem*> fills, rest;
    for (PlotItem* item : items_)
        (dynamic_cast<FillBetween*>(item) ? fills : rest).push_back(item);
    // Emptied before the deletes, so a fit meanwhile meets no dying item. The ranges are not
    // refitted and stay as they are.
    items_.clear();
    for (PlotItem* item : fills)
        delete item;
    for (PlotItem* item : rest)
        delete item;
    replot();
}

void ViewBox::item_changed(PlotItem* item) {
    if (item && !item->ignores_bounds() && (auto_x_ || auto_y_))
        fit_now();
    replot();
}

void ViewBox::replot() { plot_->layout()->request_replot(); }

void ViewBox::notify_resized() {
    const QRectF r = scene_bounding_rect();
    if (r != last_rect_) {
        // Stored before the signal, so a listener that leads back here does not emit again for the
        // same rectangle.
        last_rect_ = r;
        Q_EMIT resized();
    }
}

}  // namespace plot
