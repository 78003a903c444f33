/*
 * Ties one axis rectangle of the charting library to axes, view boxes and a legend that sits in a
 * band above the plot area. A plot always has a main view box on the bottom and left axes; a
 * second box on the right axis and the legend are created on first request. Before a replot the
 * legend measures its entries and reserves the band through the rectangle's minimum top margin, so
 * the layout pass that follows already sees it. Mouse dragging and zooming follow flags kept on
 * the view boxes, which are copied to the rectangle whenever they are set here.
 */
#include "widgets/plot/plot.h"

#include "widgets/plot/plot_items.h"
#include "widgets/plot/plot_layout.h"

#include <qcustomplot.h>

#include <algorithm>

namespace plot {

Legend::Legend(QCPLegend* legend) : legend_(legend) {}

// Fractions are cut off toward zero, and the offsets show once place() runs before the next
// replot.
void Legend::set_offset(double dx, double dy) {
    dx_ = int(dx);
    dy_ = int(dy);
}

void Legend::set_text_color(const QColor& colour) { legend_->setTextColor(colour); }

// With 3 columns, seven entries fill rows of 3, 3 and 1. Zero or less turns wrapping off and
// stacks the entries in one column; the `true` rearranges entries already present.
void Legend::set_columns(int columns) {
    legend_->setWrap(columns > 0 ? columns : 0);
    legend_->setFillOrder(columns > 0 ? QCPLayoutGrid::foColumnsFirst : QCPLayoutGrid::foRowsFirst, true);
}

void Legend::set_corner(Qt::Alignment corner) {
    // Always the band above the plot area; the corner picks its side.
    corner_ = corner;
    auto* inset = qobject_cast<QCPLayoutInset*>(legend_->layout());
    if (!inset) return;
    for (int i = 0; i < inset->elementCount(); ++i)
        if (inset->elementAt(i) == legend_)
            inset->setInsetAlignment(i, Qt::AlignTop | (corner & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft));
}

void Legend::place(QCPAxisRect* rect) {
    const bool shown = legend_->visible() && legend_->itemCount() > 0;
    const QMargins old = legend_->margins();
    // The entries' own height, whatever margins were set before.
    const int height = shown ? std::max(0, legend_->minimumOuterSizeHint().height() - old.top() - old.bottom()) : 0;
    // Negative at the top: the inset puts the legend at the plot area's top edge with no height
    // of its own, and the margins move its entries up into the band.
    const bool right = corner_ & Qt::AlignRight;
    // Entries 40 high with dy_ = 4 give margins of -44 and 4, so the outer height is 0; the next
    // call gets 40 back from 0 + 44 - 4.
    const QMargins margins(right ? 0 : dx_, -(height + dy_), right ? dx_ : 0, dy_);
    if (margins != old) legend_->setMargins(margins);
    QMargins floor = rect->minimumMargins();
    // Taken once, before the band is first added; reading it again later would count the band
    // twice. With a base of 10 the example above reserves 10 + 40 + 8 = 58, and a hidden or empty
    // legend returns to 10.
    if (base_top_ < 0) base_top_ = floor.top();
    const int band = shown ? base_top_ + height + 2 * dy_ : base_top_;
    if (floor.top() != band) {
        floor.setTop(band);
        rect->setMinimumMargins(floor);
    }
}

void Legend::set_background(const QColor& colour) {
    legend_->setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
}

// The name is stored on the plottable, which is where names() reads it back. Items that are not
// plottables are ignored.
void Legend::add_entry(PlotItem* item, const QString& name) {
    if (!item || name.isEmpty())
        return;
    if (auto* p = dynamic_cast<QCPAbstractPlottable*>(item->native())) {
        p->setName(name);
        p->addToLegend(legend_);
    }
}

void Legend::remove_entry(PlotItem* item) {
    if (auto* p = item ? dynamic_cast<QCPAbstractPlottable*>(item->native()) : nullptr)
        p->removeFromLegend(legend_);
}

void Legend::clear() { legend_->clearItems(); }
int Legend::entry_count() const { return legend_->itemCount(); }

QStringList Legend::names() const {
    QStringList out;
    for (int i = 0; i < legend_->itemCount(); ++i)
        if (auto* item = dynamic_cast<QCPPlottableLegendItem*>(legend_->item(i)))
            out << item->plottable()->name();
    return out;
}

Plot::Plot(PlotLayout* layout, QCPAxisRect* rect) : QObject(layout), layout_(layout), rect_(rect) {
    bottom_ = std::make_unique<Axis>(rect_->axis(QCPAxis::atBottom), Axis::Side::Bottom);
    left_ = std::make_unique<Axis>(rect_->axis(QCPAxis::atLeft), Axis::Side::Left);
    right_ = std::make_unique<Axis>(rect_->axis(QCPAxis::atRight), Axis::Side::Right);
    right_->set_visible(false);
    if (QCPAxis* top = rect_->axis(QCPAxis::atTop))
        top->setVisible(false);
    vb_.reset(new ViewBox(this, rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atLeft), true));
    for (QCPAxis* a : rect_->axes())
        a->grid()->setVisible(false);
    update_interaction();
}

Plot::~Plot() {
    // Items go before the axes they draw against.
    if (right_vb_)
        right_vb_->clear_items();
    vb_->clear_items();
    // The right box goes first, as its x is linked to the main one.
    right_vb_.reset();
    vb_.reset();
}

// `mouse` counts only on the call that creates the box; later calls just show the axis again.
ViewBox* Plot::add_right_view_box(bool mouse) {
    if (!right_vb_) {
        right_vb_.reset(new ViewBox(this, rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atRight), false));
        right_vb_->link_x(vb_.get());
        right_vb_->set_background(QColor());
        // Both boxes share the bottom axis, so its range is left to the main box.
        right_vb_->auto_x_ = false;
        right_vb_->mouse_x_ = mouse;
        right_vb_->mouse_y_ = mouse;
        right_vb_->menu_ = mouse;
        right_vb_->set_y_auto_range(true);
        update_interaction();
    }
    show_right_axis(true);
    return right_vb_.get();
}

void Plot::show_right_axis(bool show) {
    right_->set_visible(show);
    layout_->request_replot();
}

void Plot::set_grid(bool x, bool y, double alpha) {
    bottom_->set_grid(x, alpha);
    left_->set_grid(y, alpha);
    layout_->request_replot();
}

Legend* Plot::legend() {
    if (!legend_) {
        auto* l = new QCPLegend;
        rect_->insetLayout()->addElement(l, Qt::AlignTop | Qt::AlignLeft);
        // A layer is looked up by name in the parent plot, which the legend has only after it was
        // added to the inset layout.
        l->setLayer(QStringLiteral("legend"));
        // Its margins as set (automatic margins are never negative; place() needs them so).
        l->setAutoMargins(QCP::msNone);
        l->setBorderPen(Qt::NoPen);
        l->setBrush(Qt::NoBrush);
        l->setIconSize(14, 8);
        l->setRowSpacing(0);
        legend_ = std::make_unique<Legend>(l);
        legend_->set_offset(8, 4);
        // Connected once, together with the legend's creation. The signal comes before the
        // library's layout pass, so changed margins take effect in the same replot.
        connect(rect_->parentPlot(), &QCustomPlot::beforeReplot, this, [this] {
            if (legend_) legend_->place(rect_);
        });
    }
    return legend_.get();
}

void Plot::clear() {
    if (legend_)
        legend_->clear();
    if (right_vb_)
        right_vb_->clear_items();
    vb_->clear_items();
}

// Zero or less lifts the limit.
void Plot::set_maximum_height(int px) {
    max_height_ = px;
    rect_->setMaximumSize(QWIDGETSIZE_MAX, px > 0 ? px : QWIDGETSIZE_MAX);
    layout_->request_replot();
}

int Plot::maximum_height() const { return max_height_; }

// The outer rectangle includes the margins, and with them the axis labels and the legend's band.
QRectF Plot::scene_rect() const { return QRectF(rect_->outerRect()); }

// A plot taken out of the layout may still hold its last rectangle, so membership is checked too.
bool Plot::contains_scene_pos(const QPointF& scene) const {
    return layout_->in_layout(this) && scene_rect().contains(scene);
}

void Plot::after_layout() {
    for (Axis* axis : {bottom_.get(), left_.get(), right_.get()})
        axis->fit_label();
    vb_->notify_resized();
    if (right_vb_)
        right_vb_->notify_resized();
}

// Must run again after a mouse flag changes, since the rectangle keeps its own copy. The right box
// adds only its y axis, because its x axis is the main box's: with the mouse on for both, one
// horizontal and two vertical axes move together.
void Plot::update_interaction() {
    QList<QCPAxis*> horizontal, vertical;
    if (vb_ && vb_->mouse_x_)
        horizontal << vb_->x_axis();
    if (vb_ && vb_->mouse_y_)
        vertical << vb_->y_axis();
    if (right_vb_ && right_vb_->mouse_y_)
        vertical << right_vb_->y_axis();
    Qt::Orientations o;
    if (!horizontal.isEmpty())
        o |= Qt::Horizontal;
    if (!vertical.isEmpty())
        o |= Qt::Vertical;
    rect_->setRangeDrag(o);
    rect_->setRangeZoom(o);
    rect_->setRangeDragAxes(horizontal, vertical);
    rect_->setRangeZoomAxes(horizontal, vertical);
}

}  // namespace plot
