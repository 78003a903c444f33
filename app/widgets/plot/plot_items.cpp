#include "widgets/plot/plot_items.h"

#include "widgets/plot/decimate.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_layout.h"
#include "widgets/plot/pixel_canvas.h"
#include "widgets/plot/view_box.h"

#include <qcustomplot.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace plot {

namespace {

QCustomPlot* cp_of(ViewBox* vb) { return vb->plot()->layout()->native(); }

// Extent of a 1-D data container over an optional key window, skipping non-finite values.
template <class Container, class ValueOf>
std::optional<Extent> container_extent(const Container& data, std::optional<std::pair<double, double>> w,
                                       ValueOf value_of) {
    if (data.isEmpty())
        return std::nullopt;
    auto begin = data.constBegin();
    auto end = data.constEnd();
    if (w) {
        begin = data.findBegin(w->first, false);
        end = data.findEnd(w->second, false);
    }
    std::optional<Extent> e;
    for (auto it = begin; it != end; ++it) {
        const double k = it->key;
        if (w && (k < w->first || k > w->second))
            continue;
        const auto [lo, hi] = value_of(*it);
        if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(k))
            continue;
        if (!e)
            e = Extent{k, k, lo, hi};
        else {
            e->x0 = std::min(e->x0, k);
            e->x1 = std::max(e->x1, k);
            e->y0 = std::min(e->y0, lo);
            e->y1 = std::max(e->y1, hi);
        }
    }
    return e;
}

void remove_from_legend(ViewBox* vb, QCPAbstractPlottable* p) {
    if (vb->plot()->has_legend())
        p->removeFromLegend(vb->plot()->legend()->native());
}

// Widens each pixel column's [top, bottom] span by what a curve, drawn as straight segments
// between its points, covers in that column. Column 0 is pixel x `left`. Segments touching
// a non-finite value are gaps and cover nothing.
void cover_columns(QCPAxis* key_axis, QCPAxis* value_axis, QCPGraphDataContainer::const_iterator begin,
                   QCPGraphDataContainer::const_iterator end, int left, std::vector<float>& top,
                   std::vector<float>& bottom) {
    const int columns = int(top.size());
    auto add = [&](int c, double y) {
        if (c < 0 || c >= columns)
            return;
        top[std::size_t(c)] = std::min(top[std::size_t(c)], float(y));
        bottom[std::size_t(c)] = std::max(bottom[std::size_t(c)], float(y));
    };
    // A linear key axis maps through one multiply-add rather than a call per point.
    const bool linear_key = key_axis->scaleType() == QCPAxis::stLinear;
    const double k0 = key_axis->coordToPixel(0.0), k1 = key_axis->coordToPixel(1.0) - k0;
    const bool linear_value = value_axis->scaleType() == QCPAxis::stLinear;
    const double v0 = value_axis->coordToPixel(0.0), v1 = value_axis->coordToPixel(1.0) - v0;
    bool have_prev = false;
    double px0 = 0, py0 = 0;
    int c0 = 0;  // column of the previous point
    for (auto it = begin; it != end; ++it) {
        const double px = (linear_key ? k0 + k1 * it->key : key_axis->coordToPixel(it->key)) - left;
        const double py = linear_value ? v0 + v1 * it->value : value_axis->coordToPixel(it->value);
        if (!std::isfinite(px) || !std::isfinite(py)) {  // also a non-finite key or value
            have_prev = false;
            continue;
        }
        const double xc = std::clamp(px, -1.0, double(columns));
        const int c = int(xc) - (xc < 0 && xc != int(xc) ? 1 : 0);
        if (have_prev && c == c0) {
            // Dense data: the segment stays inside one column, whose span its ends bound.
            add(c, py);
        } else if (have_prev) {
            // The segment from the previous point: its end values in each column it crosses.
            const double x_from = std::clamp(std::min(px0, px), -1.0, double(columns));
            const double x_to = std::clamp(std::max(px0, px), -1.0, double(columns));
            const double dx = px - px0;
            const double slope = dx == 0 ? 0.0 : (py - py0) / dx;
            auto y_at = [&](double x) { return dx == 0 ? py : py0 + slope * (x - px0); };
            int col = std::min(c, c0);
            const int c_end = std::max(c, c0);
            add(col, y_at(x_from));
            for (; col < c_end; ++col) {
                const double y = y_at(col + 1);
                add(col, y);
                add(col + 1, y);
            }
            add(c_end, y_at(x_to));
        } else {
            add(c, py);
        }
        px0 = px;
        py0 = py;
        c0 = c;
        have_prev = true;
    }
}

// The pen's dash pattern in pixel columns (dash, gap, dash, ...), empty for a solid pen.
std::vector<double> dash_columns(const QPen& pen) {
    if (pen.style() == Qt::SolidLine)
        return {};
    const double unit = std::max(pen.widthF(), 1.0);
    std::vector<double> out;
    for (qreal d : pen.dashPattern())
        out.push_back(std::max(double(d) * unit, 1.0));
    if (out.size() % 2)
        out.push_back(out.back());
    return out;
}

// Whether `offset` (0 .. the pattern's length) falls on a dash of `dashes`.
bool dash_on(const std::vector<double>& dashes, double offset) {
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        if (offset < dashes[i])
            return i % 2 == 0;
        offset -= dashes[i];
    }
    return true;
}

// What maps an item's data to pixels: both axes' ranges, scales and directions, and the
// plot rectangle. Drawing work kept between replots is valid while this and the data stay.
struct AxesState {
    QCPRange keys, values;
    QRect area;
    int key_scale = 0, value_scale = 0;
    bool key_reversed = false, value_reversed = false;

    static AxesState of(const QCPAxis* key_axis, const QCPAxis* value_axis) {
        AxesState s;
        s.keys = key_axis->range();
        s.values = value_axis->range();
        s.area = key_axis->axisRect()->rect();
        s.key_scale = int(key_axis->scaleType());
        s.value_scale = int(value_axis->scaleType());
        s.key_reversed = key_axis->rangeReversed();
        s.value_reversed = value_axis->rangeReversed();
        return s;
    }
    bool operator==(const AxesState& o) const {
        return keys == o.keys && values == o.values && area == o.area && key_scale == o.key_scale &&
               value_scale == o.value_scale && key_reversed == o.key_reversed &&
               value_reversed == o.value_reversed;
    }
};

// A new number for every write of an item's data (never repeated, so a cache keyed on it
// can never mistake new data for old).
quint64 next_data_revision() {
    static std::atomic<quint64> next{0};
    return ++next;
}

// The vertical span a curve covers in each pixel column, left over from the last replot.
struct ColumnCover {
    std::vector<float> top, bottom;
};

// A graph that, with downsampling on, reduces the visible points to the extremes of every
// pixel column, gaps kept (the library's own sampling swallows a gap that shares a column
// with data).
//
// Where more than one point is visible for every two pixel columns, a plain solid line is
// not stroked at all: it is painted column by column as the vertical span its segments
// cover there, widened by half the pen, with the two end pixels of each span blended by
// how much of them the line covers. A stroked polyline through thousands of zig-zagging
// vertices rasterises many times slower and, at that density, looks the same.
class CurveGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

    // To be called after every write of the data (the cached columns then go).
    void data_changed() { revision_ = next_data_revision(); }

    // The span the visible data covers in each of `columns` pixel columns from pixel x
    // `left` on (see cover_columns), over the current axes. Worked out again only when the
    // data, the axes or the plot rectangle changed since the last call.
    const ColumnCover& cover(int left, int columns) {
        QCPAxis* key_axis = keyAxis();
        QCPAxis* value_axis = valueAxis();
        const AxesState axes = AxesState::of(key_axis, value_axis);
        if (cover_valid_ && cover_revision_ == revision_ && cover_left_ == left &&
            int(cover_.top.size()) == columns && cover_axes_ == axes)
            return cover_;
        cover_.top.assign(std::size_t(columns), INFINITY);
        cover_.bottom.assign(std::size_t(columns), -INFINITY);
        const auto begin = mDataContainer->findBegin(axes.keys.lower, true);
        const auto end = mDataContainer->findEnd(axes.keys.upper, true);
        cover_columns(key_axis, value_axis, begin, end, left, cover_.top, cover_.bottom);
        cover_valid_ = true;
        cover_revision_ = revision_;
        cover_left_ = left;
        cover_axes_ = axes;
        return cover_;
    }

protected:
    void draw(QCPPainter* painter) override {
        if (!draw_dense(painter))
            QCPGraph::draw(painter);
    }

    void getOptimizedLineData(QVector<QCPGraphData>* line_data, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override {
        QCPAxis* key_axis = keyAxis();
        const int n = int(end - begin);
        if (!adaptiveSampling() || !key_axis || n < 3) {
            line_data->clear();
            line_data->reserve(n);
            for (auto it = begin; it != end; ++it)
                line_data->append(*it);
            return;
        }
        const double span = std::abs(key_axis->coordToPixel(begin->key) - key_axis->coordToPixel((end - 1)->key));
        line_data->clear();
        line_data->reserve(std::min(n, int(4 * span) + 8));
        decimate_columns(
            n, [&](int i) { return key_axis->coordToPixel((begin + i)->key); },
            [&](int i) { return (begin + i)->value; },
            [&](int i) {
                if (i >= 0)
                    line_data->append(*(begin + i));
                else
                    line_data->append(QCPGraphData(line_data->isEmpty() ? begin->key : line_data->last().key, qQNaN()));
            });
    }

private:
    bool draw_dense(QCPPainter* painter) {
        QCPAxis* key_axis = keyAxis();
        QCPAxis* value_axis = valueAxis();
        const QPen p = pen();
        if (!adaptiveSampling() || !key_axis || !value_axis || key_axis->orientation() != Qt::Horizontal ||
            lineStyle() != lsLine || scatterStyle().shape() != QCPScatterStyle::ssNone ||
            channelFillGraph() || brush().style() != Qt::NoBrush || p.style() == Qt::NoPen ||
            p.brush().style() != Qt::SolidPattern || p.widthF() > 4.0 || mDataContainer->isEmpty())
            return false;
        const QRect area = key_axis->axisRect()->rect();
        const int left = area.left() - 1;
        const int columns = area.width() + 2;
        if (columns <= 2)
            return false;
        const QCPRange range = key_axis->range();
        const auto begin = mDataContainer->findBegin(range.lower, true);
        const auto end = mDataContainer->findEnd(range.upper, true);
        if (2 * (end - begin) <= columns)
            return false;  // a point every other pixel or fewer: cheap to stroke, and stroked
                           // steep segments keep their antialiased sides
        const ColumnCover& covered = cover(left, columns);
        const std::vector<float>& top = covered.top;
        const std::vector<float>& bottom = covered.bottom;

        // Each column: the covered span widened by half the pen, its two end pixels blended
        // by how much of them the line covers. A dashed or dotted pen keeps its pattern along
        // the x axis: at this density a dash along the zig-zag itself would be shorter than a
        // pixel column, and stroking dashes through thousands of vertices is the slowest
        // thing the raster engine does.
        const double half = std::max(p.widthF(), 1.0) / 2.0;
        const std::vector<double> dashes = dash_columns(p);
        double period = 0;
        for (double d : dashes) period += d;
        painter->setAntialiasing(false);  // whole pixels: no half-pixel shift
        ColumnSink sink(painter, p.color());
        for (int c = 0; c < columns; ++c) {
            if (!(top[std::size_t(c)] <= bottom[std::size_t(c)]))
                continue;  // nothing drawn in this column: a gap
            if (period > 0 && !dash_on(dashes, std::fmod(double(left + c), period)))
                continue;  // a gap of the pen's pattern
            const double a = top[std::size_t(c)] - half, b = bottom[std::size_t(c)] + half;
            const int r0 = int(std::floor(a)), r1 = int(std::floor(b));
            const int x = left + c;
            if (r0 == r1) {
                sink.span(x, r0, r0, b - a);
                continue;
            }
            sink.span(x, r0, r0, r0 + 1 - a);
            sink.span(x, r0 + 1, r1 - 1, 1.0);
            sink.span(x, r1, r1, b - r1);
        }
        sink.finish();
        return true;
    }

    quint64 revision_ = next_data_revision();
    bool cover_valid_ = false;
    quint64 cover_revision_ = 0;
    int cover_left_ = 0;
    AxesState cover_axes_;
    ColumnCover cover_;
};

// Bars that, once they are narrower than a pixel, draw one rectangle per pixel column
// covering every bar of that column (what the individual bars would have covered).
class ColumnBars : public QCPBars {
public:
    using QCPBars::QCPBars;

    // To be called after every write of the data (the cached columns then go).
    void data_changed() { revision_ = next_data_revision(); }

protected:
    void draw(QCPPainter* painter) override {
        QCPAxis* key_axis = keyAxis();
        QCPAxis* value_axis = valueAxis();
        if (!key_axis || !value_axis || mDataContainer->isEmpty() || barBelow() || barAbove() ||
            key_axis->orientation() != Qt::Horizontal || widthType() != wtPlotCoords) {
            QCPBars::draw(painter);
            return;
        }
        const double bar_px = std::abs(key_axis->coordToPixel(width()) - key_axis->coordToPixel(0.0));
        if (bar_px >= 1.0) {
            QCPBars::draw(painter);
            return;
        }
        painter->setAntialiasing(false);  // whole pixels: no half-pixel shift
        ColumnSink sink(painter, brush().color());
        for (const Span& s : spans(key_axis, value_axis))
            sink.span(s.column, s.y0, s.y1, 1.0);
        sink.finish();
    }

private:
    struct Span {
        int column, y0, y1;
    };

    // Rows each pixel column of bars covers, worked out again only when the data, the bar
    // width, the axes or the plot rectangle changed since the last replot.
    const std::vector<Span>& spans(QCPAxis* key_axis, QCPAxis* value_axis) {
        const AxesState axes = AxesState::of(key_axis, value_axis);
        if (spans_valid_ && spans_revision_ == revision_ && spans_axes_ == axes && spans_width_ == width() &&
            spans_base_ == baseValue())
            return spans_;
        spans_valid_ = true;
        spans_revision_ = revision_;
        spans_axes_ = axes;
        spans_width_ = width();
        spans_base_ = baseValue();
        spans_.clear();
        QCPBarsDataContainer::const_iterator begin, end;
        getVisibleDataBounds(begin, end);
        const double base_px = value_axis->coordToPixel(baseValue());
        bool open = false;
        int column = 0;
        double top = 0, bottom = 0;
        auto flush = [&] {
            if (!open)
                return;
            const int y0 = int(std::floor(top + 0.5)), y1 = int(std::floor(bottom + 0.5));
            spans_.push_back({column, y0, y1 - 1});
            open = false;
        };
        for (auto it = begin; it != end; ++it) {
            if (!std::isfinite(it->value) || !std::isfinite(it->key))
                continue;
            const int c = int(std::floor(key_axis->coordToPixel(it->key)));
            const double v_px = value_axis->coordToPixel(it->value);
            const double a = std::min(base_px, v_px), b = std::max(base_px, v_px);
            if (open && c != column)
                flush();
            if (!open) {
                open = true;
                column = c;
                top = a;
                bottom = b;
            } else {
                top = std::min(top, a);
                bottom = std::max(bottom, b);
            }
        }
        flush();
        return spans_;
    }

    quint64 revision_ = next_data_revision();
    bool spans_valid_ = false;
    quint64 spans_revision_ = 0;
    AxesState spans_axes_;
    double spans_width_ = 0, spans_base_ = 0;
    std::vector<Span> spans_;
};

// The fill between two curves, painted as one rectangle per pixel column spanning what
// both curves (as drawn, straight segments between points) cover in that column: a
// polygon through thousands of zig-zagging vertices rasterises many times slower, and
// without antialiasing the two differ by at most a pixel at the edges.
class BandGraph : public CurveGraph {
public:
    // `upper` is the curve whose data the band shares; the lower one is its channel graph.
    BandGraph(QCPAxis* key_axis, QCPAxis* value_axis, CurveGraph* upper)
        : CurveGraph(key_axis, value_axis), upper_(upper) {}

protected:
    void draw(QCPPainter* painter) override {
        QCPGraph* other = channelFillGraph();
        QCPAxis* key_axis = keyAxis();
        QCPAxis* value_axis = valueAxis();
        if (!other || !key_axis || !value_axis || key_axis->orientation() != Qt::Horizontal ||
            other->keyAxis() != key_axis || other->valueAxis() != value_axis || brush().style() == Qt::NoBrush ||
            pen().style() != Qt::NoPen || scatterStyle().shape() != QCPScatterStyle::ssNone ||
            lineStyle() != lsLine || other->lineStyle() != lsLine) {
            QCPGraph::draw(painter);
            return;
        }
        const QRect area = key_axis->axisRect()->rect();
        const int left = area.left() - 1;
        const int columns = area.width() + 2;
        if (columns <= 2)
            return;
        // Both curves' columns, as the curves themselves work them out (and keep them).
        auto* lower = dynamic_cast<CurveGraph*>(other);
        if (!lower || upper_->data() != mDataContainer) {
            QCPGraph::draw(painter);
            return;
        }
        const ColumnCover& a_cover = upper_->cover(left, columns);
        const ColumnCover& b_cover = lower->cover(left, columns);
        const std::vector<float>& ta = a_cover.top;
        const std::vector<float>& ba = a_cover.bottom;
        const std::vector<float>& tb = b_cover.top;
        const std::vector<float>& bb_ = b_cover.bottom;
        painter->setAntialiasing(false);  // whole pixels: no half-pixel shift
        ColumnSink sink(painter, brush().color());
        for (int c = 0; c < columns; ++c) {
            if (!(ta[std::size_t(c)] <= ba[std::size_t(c)]) || !(tb[std::size_t(c)] <= bb_[std::size_t(c)]))
                continue;  // one of the curves has no data here: no band
            const double top = std::min(ta[std::size_t(c)], tb[std::size_t(c)]);
            const double bottom = std::max(ba[std::size_t(c)], bb_[std::size_t(c)]);
            const int y0 = int(std::floor(top + 0.5)), y1 = int(std::floor(bottom + 0.5));
            sink.span(left + c, y0, y1 - 1, 1.0);
        }
        sink.finish();
    }

private:
    CurveGraph* upper_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
PlotItem::PlotItem(ViewBox* vb, bool ignore_bounds) : vb_(vb), ignore_bounds_(ignore_bounds) {}
PlotItem::~PlotItem() = default;

void PlotItem::set_visible(bool visible) {
    if (QCPLayerable* n = native()) {
        if (n->visible() == visible)
            return;
        n->setVisible(visible);
    }
    changed();
}

bool PlotItem::is_visible() const {
    QCPLayerable* n = native();
    return n ? n->visible() : false;
}

void PlotItem::set_z(double z) {
    z_ = z;
    if (vb_ && native())
        native()->setLayer(vb_->plot()->layout()->layer_for_z(z));
    if (vb_)
        vb_->plot()->layout()->request_replot();
}

void PlotItem::changed() {
    if (vb_)
        vb_->item_changed(this);
}

// ---------------------------------------------------------------------------------------
Curve::Curve(ViewBox* vb, bool ignore_bounds) : PlotItem(vb, ignore_bounds) {
    graph_ = new CurveGraph(vb->x_axis(), vb->y_axis());
    graph_->setAdaptiveSampling(false);
    graph_->setPen(QPen(Qt::white));
}

Curve::~Curve() {
    QCustomPlot* cp = cp_of(view_box());
    remove_from_legend(view_box(), graph_);
    if (level_graph_)
        cp->removePlottable(level_graph_);
    cp->removePlottable(graph_);
}

void Curve::set_data(const std::vector<double>& xs, const std::vector<double>& ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    QVector<QCPGraphData> pts(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        pts[int(i)].key = xs[i];
        pts[int(i)].value = std::isfinite(ys[i]) ? ys[i] : qQNaN();
    }
    graph_->data()->set(pts, true);
    static_cast<CurveGraph*>(graph_)->data_changed();
    if (fill_level_)
        set_fill_level(fill_level_, graph_->brush());
    changed();
}

std::size_t Curve::size() const { return static_cast<std::size_t>(graph_->data()->size()); }

std::vector<double> Curve::xs() const {
    std::vector<double> out;
    for (auto it = graph_->data()->constBegin(); it != graph_->data()->constEnd(); ++it)
        out.push_back(it->key);
    return out;
}

std::vector<double> Curve::ys() const {
    std::vector<double> out;
    for (auto it = graph_->data()->constBegin(); it != graph_->data()->constEnd(); ++it)
        out.push_back(it->value);
    return out;
}

void Curve::set_pen(const QColor& colour, double width, Qt::PenStyle style) {
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    graph_->setPen(pen);
    graph_->setLineStyle(QCPGraph::lsLine);
    changed();
}

void Curve::set_no_pen() {
    graph_->setPen(Qt::NoPen);
    changed();
}

QPen Curve::pen() const { return graph_->pen(); }

void Curve::set_symbols(double size, const QColor& brush) {
    graph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::NoPen), QBrush(brush), size));
    changed();
}

void Curve::clear_symbols() {
    graph_->setScatterStyle(QCPScatterStyle());
    changed();
}

bool Curve::has_symbols() const { return graph_->scatterStyle().shape() != QCPScatterStyle::ssNone; }

void Curve::set_fill_level(std::optional<double> level, const QBrush& brush) {
    fill_level_ = level;
    QCustomPlot* cp = cp_of(view_box());
    if (!level) {
        graph_->setChannelFillGraph(nullptr);
        graph_->setBrush(Qt::NoBrush);
        if (level_graph_) {
            cp->removePlottable(level_graph_);
            level_graph_ = nullptr;
        }
        changed();
        return;
    }
    if (!level_graph_) {
        level_graph_ = new QCPGraph(graph_->keyAxis(), graph_->valueAxis());
        level_graph_->setPen(Qt::NoPen);
        level_graph_->setSelectable(QCP::stNone);
        level_graph_->setLayer(graph_->layer());
    }
    QVector<QCPGraphData> pts;
    if (!graph_->data()->isEmpty()) {
        pts.push_back({graph_->data()->constBegin()->key, *level});
        pts.push_back({(graph_->data()->constEnd() - 1)->key, *level});
    }
    level_graph_->data()->set(pts, true);
    level_graph_->setVisible(graph_->visible());
    graph_->setBrush(brush);
    graph_->setChannelFillGraph(level_graph_);
    changed();
}

void Curve::set_downsampling(bool on) { graph_->setAdaptiveSampling(on); }

void Curve::set_clip_to_view(bool) {
    // The library draws only the data inside the visible key range in any case.
}

std::optional<Extent> Curve::extent(std::optional<std::pair<double, double>> w) const {
    auto e = container_extent(*graph_->data(), w, [](const QCPGraphData& d) {
        return std::make_pair(d.value, d.value);
    });
    if (e && fill_level_) {
        e->y0 = std::min(e->y0, *fill_level_);
        e->y1 = std::max(e->y1, *fill_level_);
    }
    return e;
}

QCPLayerable* Curve::native() const { return graph_; }

// ---------------------------------------------------------------------------------------
Bars::Bars(ViewBox* vb, bool ignore_bounds) : PlotItem(vb, ignore_bounds) {
    bars_ = new ColumnBars(vb->x_axis(), vb->y_axis());
    bars_->setPen(Qt::NoPen);
    bars_->setWidth(0.8);
    bars_->setAntialiased(false);
}

Bars::~Bars() {
    remove_from_legend(view_box(), bars_);
    cp_of(view_box())->removePlottable(bars_);
}

void Bars::set_data(const std::vector<double>& xs, const std::vector<double>& heights) {
    const std::size_t n = std::min(xs.size(), heights.size());
    QVector<QCPBarsData> pts;
    pts.reserve(int(n));
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(heights[i]))
            pts.push_back({xs[i], heights[i]});
    bars_->data()->set(pts, false);
    static_cast<ColumnBars*>(bars_)->data_changed();
    changed();
}

std::size_t Bars::size() const { return static_cast<std::size_t>(bars_->data()->size()); }

std::vector<double> Bars::xs() const {
    std::vector<double> out;
    for (auto it = bars_->data()->constBegin(); it != bars_->data()->constEnd(); ++it)
        out.push_back(it->key);
    return out;
}

std::vector<double> Bars::heights() const {
    std::vector<double> out;
    for (auto it = bars_->data()->constBegin(); it != bars_->data()->constEnd(); ++it)
        out.push_back(it->value);
    return out;
}

void Bars::set_width(double width) {
    bars_->setWidth(width);
    changed();
}
double Bars::width() const { return bars_->width(); }

void Bars::set_brush(const QColor& colour) {
    bars_->setBrush(QBrush(colour));
    bars_->setPen(Qt::NoPen);
    changed();
}
QColor Bars::brush_color() const { return bars_->brush().color(); }

std::optional<Extent> Bars::extent(std::optional<std::pair<double, double>> w) const {
    auto e = container_extent(*bars_->data(), w, [](const QCPBarsData& d) {
        return std::make_pair(std::min(0.0, d.value), std::max(0.0, d.value));
    });
    if (e) {
        const double half = bars_->width() / 2.0;
        e->x0 -= half;
        e->x1 += half;
    }
    return e;
}

QCPLayerable* Bars::native() const { return bars_; }

// ---------------------------------------------------------------------------------------
FillBetween::FillBetween(ViewBox* vb, Curve* a, Curve* b, const QBrush& brush, bool ignore_bounds)
    : PlotItem(vb, ignore_bounds), a_(a), b_(b) {
    fill_ = new BandGraph(vb->x_axis(), vb->y_axis(), static_cast<CurveGraph*>(a->graph()));
    fill_->setData(a->graph()->data());  // shared: follows the curve's data
    fill_->setAdaptiveSampling(true);    // its edge needs no more than the screen shows
    fill_->setPen(Qt::NoPen);
    fill_->setBrush(brush);
    fill_->setChannelFillGraph(b->graph());
}

FillBetween::~FillBetween() { cp_of(view_box())->removePlottable(fill_); }

void FillBetween::set_brush(const QBrush& brush) {
    fill_->setBrush(brush);
    changed();
}
QBrush FillBetween::brush() const { return fill_->brush(); }

std::optional<Extent> FillBetween::extent(std::optional<std::pair<double, double>> w) const {
    auto ea = a_->extent(w);
    auto eb = b_->extent(w);
    if (!ea)
        return eb;
    if (!eb)
        return ea;
    return Extent{std::min(ea->x0, eb->x0), std::max(ea->x1, eb->x1), std::min(ea->y0, eb->y0),
                  std::max(ea->y1, eb->y1)};
}

QCPLayerable* FillBetween::native() const { return fill_; }

// ---------------------------------------------------------------------------------------
Region::Region(ViewBox* vb, double x0, double x1, const QBrush& brush, bool ignore_bounds)
    : PlotItem(vb, ignore_bounds), x0_(x0), x1_(x1) {
    rect_ = new QCPItemRect(cp_of(vb));
    rect_->setClipAxisRect(vb->plot()->native());
    for (QCPItemPosition* p : {rect_->topLeft, rect_->bottomRight}) {
        p->setAxes(vb->x_axis(), vb->y_axis());
        p->setAxisRect(vb->plot()->native());
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    rect_->setPen(Qt::NoPen);
    rect_->setBrush(brush);
    rect_->setSelectable(false);
    set_region(x0, x1);
}

Region::~Region() { cp_of(view_box())->removeItem(rect_); }

void Region::set_region(double x0, double x1) {
    x0_ = x0;
    x1_ = x1;
    rect_->topLeft->setCoords(x0, 0.0);
    rect_->bottomRight->setCoords(x1, 1.0);
    changed();
}

void Region::set_brush(const QBrush& brush) {
    rect_->setBrush(brush);
    changed();
}
QBrush Region::brush() const { return rect_->brush(); }

std::optional<Extent> Region::extent(std::optional<std::pair<double, double>>) const {
    return std::nullopt;
}

QCPLayerable* Region::native() const { return rect_; }

// ---------------------------------------------------------------------------------------
InfiniteLine::InfiniteLine(ViewBox* vb, Qt::Orientation orientation, double pos, const QPen& pen,
                           bool ignore_bounds)
    : PlotItem(vb, ignore_bounds), orientation_(orientation), pos_(pos) {
    line_ = new QCPItemStraightLine(cp_of(vb));
    line_->setClipAxisRect(vb->plot()->native());
    for (QCPItemPosition* p : {line_->point1, line_->point2}) {
        p->setAxes(vb->x_axis(), vb->y_axis());
        p->setType(QCPItemPosition::ptPlotCoords);
    }
    line_->setPen(pen);
    line_->setSelectable(false);
    set_pos(pos);
}

InfiniteLine::~InfiniteLine() { cp_of(view_box())->removeItem(line_); }

void InfiniteLine::set_pos(double pos) {
    pos_ = pos;
    if (orientation_ == Qt::Vertical) {
        line_->point1->setCoords(pos, 0.0);
        line_->point2->setCoords(pos, 1.0);
    } else {
        line_->point1->setCoords(0.0, pos);
        line_->point2->setCoords(1.0, pos);
    }
    if (view_box())
        view_box()->plot()->layout()->request_replot();
}

void InfiniteLine::set_pen(const QPen& pen) {
    line_->setPen(pen);
    changed();
}
QPen InfiniteLine::pen() const { return line_->pen(); }

std::optional<Extent> InfiniteLine::extent(std::optional<std::pair<double, double>>) const {
    if (orientation_ == Qt::Vertical)
        return Extent{pos_, pos_, qQNaN(), qQNaN()};
    return Extent{qQNaN(), qQNaN(), pos_, pos_};
}

QCPLayerable* InfiniteLine::native() const { return line_; }

// ---------------------------------------------------------------------------------------
namespace {

// Hosts a custom item in the plot: an item of the library that hands painting over with a
// data-to-pixel transform, clipped to the plot rectangle.
class CustomHost : public QCPAbstractItem {
public:
    CustomHost(QCustomPlot* cp, CustomItem* item, ViewBox* vb) : QCPAbstractItem(cp), item_(item), vb_(vb) {
        setClipAxisRect(vb->plot()->native());
        setSelectable(false);
    }
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override {
        QCPAxis* xa = vb_->x_axis();
        QCPAxis* ya = vb_->y_axis();
        const double x0 = xa->coordToPixel(0.0), x1 = xa->coordToPixel(1.0);
        const double y0 = ya->coordToPixel(0.0), y1 = ya->coordToPixel(1.0);
        const QTransform t(x1 - x0, 0, 0, y1 - y0, x0, y0);
        painter->save();
        item_->paint(painter, t);
        painter->restore();
    }

private:
    CustomItem* item_;
    ViewBox* vb_;
};

}  // namespace

CustomItem::CustomItem() : PlotItem(nullptr, false) {}

CustomItem::~CustomItem() {
    if (host_ && view_box())
        cp_of(view_box())->removeItem(static_cast<QCPAbstractItem*>(static_cast<CustomHost*>(host_)));
}

void CustomItem::attach(ViewBox* vb, bool ignore_bounds) {
    vb_ = vb;
    ignore_bounds_ = ignore_bounds;
    host_ = new CustomHost(cp_of(vb), this, vb);
}

void CustomItem::geometry_changed() { changed(); }

std::optional<Extent> CustomItem::extent(std::optional<std::pair<double, double>> w) const {
    const QRectF r = bounding_rect();
    if (r.isNull() && r.width() == 0 && r.height() == 0)
        return std::nullopt;
    if (w && (r.right() < w->first || r.left() > w->second))
        return std::nullopt;
    return Extent{r.left(), r.right(), r.top(), r.bottom()};
}

QCPLayerable* CustomItem::native() const { return host_; }

}  // namespace plot
