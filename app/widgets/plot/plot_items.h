#pragma once
// Items drawn in a view box: curves, bars, fills between curves, vertical regions,
// infinite lines and custom painted items. Items are made by `ViewBox::add_*`, owned by
// their view box, and deleted by `ViewBox::remove_item` or `ViewBox::clear_items`.
//
// Curves break at non-finite values (NaN): a missing point is a gap, never a zero.
#include <QBrush>
#include <QColor>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;
class QCPLayerable;
class QCPGraph;
class QCPBars;
class QCPItemRect;
class QCPItemStraightLine;

namespace plot {

class ViewBox;

// Data extent of an item.
struct Extent {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

class PlotItem {
public:
    virtual ~PlotItem();
    PlotItem(const PlotItem&) = delete;
    PlotItem& operator=(const PlotItem&) = delete;

    ViewBox* view_box() const { return vb_; }

    void set_visible(bool visible);
    bool is_visible() const;

    // Depth: items of larger z draw over those of smaller z; 0 is the default layer.
    void set_z(double z);
    double z() const { return z_; }

    // Kept out of auto-ranging: its extent is never fitted.
    bool ignores_bounds() const { return ignore_bounds_; }

    // The extent of the item's data, restricted to x inside [x_lo, x_hi] when a window is
    // given; none when it has no (finite) data there.
    virtual std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const = 0;

    // The native object of the plotting library (internal to the layer).
    virtual QCPLayerable* native() const = 0;

protected:
    PlotItem(ViewBox* vb, bool ignore_bounds);
    // Data changed: refit an auto-ranging view and schedule a repaint.
    void changed();

    friend class ViewBox;
    ViewBox* vb_;
    bool ignore_bounds_;
    double z_ = 0.0;
};

class Curve : public PlotItem {
public:
    ~Curve() override;

    // Points in x order (non-finite y values break the line).
    void set_data(const std::vector<double>& xs, const std::vector<double>& ys);
    std::size_t size() const;
    std::vector<double> xs() const;
    std::vector<double> ys() const;

    void set_pen(const QColor& colour, double width = 1.0, Qt::PenStyle style = Qt::SolidLine);
    void set_no_pen();
    QPen pen() const;

    // Circles of `size` pixels filled with `brush`, no outline.
    void set_symbols(double size, const QColor& brush);
    void clear_symbols();
    bool has_symbols() const;

    // Fill from the curve down (or up) to a constant level; none removes the fill.
    void set_fill_level(std::optional<double> level, const QBrush& brush = QBrush());
    std::optional<double> fill_level() const { return fill_level_; }

    // Peak downsampling (the extremes of every pixel column survive) and drawing only the
    // points inside the visible x range. Both need ascending x.
    void set_downsampling(bool on);
    void set_clip_to_view(bool on);

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;
    QCPGraph* graph() const { return graph_; }

private:
    friend class ViewBox;
    Curve(ViewBox* vb, bool ignore_bounds);
    QCPGraph* graph_ = nullptr;
    QCPGraph* level_graph_ = nullptr;  // the constant level the fill reaches to
    std::optional<double> fill_level_;
};

class Bars : public PlotItem {
public:
    ~Bars() override;

    void set_data(const std::vector<double>& xs, const std::vector<double>& heights);
    std::size_t size() const;
    std::vector<double> xs() const;
    std::vector<double> heights() const;
    // Width in x units.
    void set_width(double width);
    double width() const;
    // Fill; bars have no outline.
    void set_brush(const QColor& colour);
    QColor brush_color() const;

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;

private:
    friend class ViewBox;
    Bars(ViewBox* vb, bool ignore_bounds);
    QCPBars* bars_ = nullptr;
};

// The area between two curves of the same view box. It reads the curves' data when they
// change (it shares their data).
class FillBetween : public PlotItem {
public:
    ~FillBetween() override;
    void set_brush(const QBrush& brush);
    QBrush brush() const;
    Curve* upper() const { return a_; }
    Curve* lower() const { return b_; }

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;

private:
    friend class ViewBox;
    FillBetween(ViewBox* vb, Curve* a, Curve* b, const QBrush& brush, bool ignore_bounds);
    Curve* a_;
    Curve* b_;
    QCPGraph* fill_ = nullptr;
};

// A vertical band from x0 to x1 across the whole height, no outline, not movable.
class Region : public PlotItem {
public:
    ~Region() override;
    void set_region(double x0, double x1);
    std::pair<double, double> region() const { return {x0_, x1_}; }
    void set_brush(const QBrush& brush);
    QBrush brush() const;

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;

private:
    friend class ViewBox;
    Region(ViewBox* vb, double x0, double x1, const QBrush& brush, bool ignore_bounds);
    QCPItemRect* rect_ = nullptr;
    double x0_, x1_;
};

// A line across the whole view at x (vertical) or y (horizontal); not movable.
class InfiniteLine : public PlotItem {
public:
    ~InfiniteLine() override;
    void set_pos(double pos);
    double pos() const { return pos_; }
    Qt::Orientation orientation() const { return orientation_; }
    void set_pen(const QPen& pen);
    QPen pen() const;

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;

private:
    friend class ViewBox;
    InfiniteLine(ViewBox* vb, Qt::Orientation orientation, double pos, const QPen& pen, bool ignore_bounds);
    QCPItemStraightLine* line_ = nullptr;
    Qt::Orientation orientation_;
    double pos_;
};

// A custom painted item. Subclass and implement `paint` (the painter maps data coordinates
// to pixels through `data_to_px`; use cosmetic pens for hairlines) and `bounding_rect` (in
// data coordinates, used for auto-ranging). Call `geometry_changed` whenever either changes.
class CustomItem : public PlotItem {
public:
    ~CustomItem() override;
    virtual void paint(QPainter* painter, const QTransform& data_to_px) = 0;
    virtual QRectF bounding_rect() const = 0;
    // Announces a change of drawing or bounding rectangle: refit and repaint.
    void geometry_changed();

    std::optional<Extent> extent(std::optional<std::pair<double, double>> x_window = {}) const override;
    QCPLayerable* native() const override;

protected:
    CustomItem();

private:
    friend class ViewBox;
    void attach(ViewBox* vb, bool ignore_bounds);
    QCPLayerable* host_ = nullptr;
};

}  // namespace plot
