#pragma once
// One plot: a rectangle with bottom, left and right (optional) axes, its main view box,
// an optional right view box and a legend. Plots live in rows of a `PlotLayout`.
#include "widgets/plot/plot_axis.h"
#include "widgets/plot/view_box.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>

class QCPAxisRect;
class QCPLegend;

namespace plot {

class PlotLayout;
class PlotItem;

// Legend of a plot: entries are added explicitly by name. It never covers data or labels:
// it sits in a band of its own above the plot area (the area gives up the band's height),
// at a pixel offset from the left edge (or the right edge, for a right corner).
class Legend {
public:
    explicit Legend(QCPLegend* legend);
    void set_offset(double dx, double dy);
    void set_text_color(const QColor& colour);
    // Lays the entries out in rows of `columns` (0: one column, the default), filling each
    // row before the next, so that many series take a short band instead of a tall list.
    void set_columns(int columns);
    // The corner of the plot the legend sits in (top left by default), at the offset's distance
    // from both of its edges.
    void set_corner(Qt::Alignment corner);
    // The ground behind the entries (an invalid colour: none).
    void set_background(const QColor& colour);
    // Adds `item` (a curve or bar item) under `name`; an empty name adds nothing.
    void add_entry(PlotItem* item, const QString& name);
    void remove_entry(PlotItem* item);
    void clear();
    int entry_count() const;
    QStringList names() const;
    QCPLegend* native() const { return legend_; }
    // Reserves the band above `rect`'s plot area and puts the legend in it (the plot calls it
    // before every replot).
    void place(QCPAxisRect* rect);

private:
    QCPLegend* legend_;
    int dx_ = 8;
    int dy_ = 4;
    // The plot area's own top margin floor, before any band (-1 until the first placing).
    int base_top_ = -1;
    Qt::Alignment corner_ = Qt::AlignTop | Qt::AlignLeft;
};

class Plot : public QObject {
    Q_OBJECT
public:
    ~Plot() override;

    PlotLayout* layout() const { return layout_; }
    QCPAxisRect* native() const { return rect_; }

    ViewBox* view_box() const { return vb_.get(); }
    // Shows the right axis and answers a view box on it, x-linked to the main view box
    // (they share the bottom axis). Made once; later calls answer the same box. With
    // `mouse` false the box takes no drag or wheel on either axis and has no menu.
    ViewBox* add_right_view_box(bool mouse = true);
    ViewBox* right_view_box() const { return right_vb_.get(); }

    Axis* bottom_axis() const { return bottom_.get(); }
    Axis* left_axis() const { return left_.get(); }
    Axis* right_axis() const { return right_.get(); }
    void show_right_axis(bool show);

    // Grid lines per axis at the given opacity (of the grid colour).
    void set_grid(bool x, bool y, double alpha = 0.15);

    Legend* legend();
    bool has_legend() const { return legend_ != nullptr; }

    // Removes every item of both view boxes and empties the legend.
    void clear();

    // Maximum height in pixels (none: unlimited).
    void set_maximum_height(int px);
    int maximum_height() const;

    // Whether a scene (widget pixel) position lies on the plot, its axes included.
    bool contains_scene_pos(const QPointF& scene) const;
    // The plot's outer rectangle in scene coordinates (axes included).
    QRectF scene_rect() const;

    // Internal: the layout re-laid the plots.
    void after_layout();
    // Internal: re-applies the mouse settings of both view boxes.
    void update_interaction();

private:
    friend class PlotLayout;
    Plot(PlotLayout* layout, QCPAxisRect* rect);

    PlotLayout* layout_;
    QCPAxisRect* rect_;
    std::unique_ptr<Axis> bottom_, left_, right_;
    std::unique_ptr<ViewBox> vb_;
    std::unique_ptr<ViewBox> right_vb_;
    std::unique_ptr<Legend> legend_;
    int max_height_ = 0;
};

}  // namespace plot
