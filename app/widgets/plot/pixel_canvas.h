#pragma once
// Straight access to the pixels under a painter, for the dense drawing paths.
//
// A chart over thousands of points reduces them to one vertical span per pixel column. The
// raster engine fills each span as a rectangle of its own, at a fixed cost per call that
// dwarfs the few pixels it touches; blending the spans into the image directly costs only
// the pixels. That is safe only where it draws exactly what the painter would: an image in
// a 32-bit format, no transform beyond a whole-pixel shift and a whole-number scale, a
// rectangular clip, source-over composition at full opacity. `ColumnSink` uses the canvas where it can and falls back to
// rectangles through the painter everywhere else.
#include <QColor>
#include <QRect>
#include <QVector>
#include <QtGui/qrgb.h>

#include <algorithm>
#include <optional>

class QPainter;
class QImage;

namespace plot {

class PixelCanvas {
public:
    // A canvas for the painter's current state, or none where blending directly would
    // differ from what the painter draws.
    static std::optional<PixelCanvas> of(QPainter* painter);

    // Blends a premultiplied colour at `coverage` (0 … 255) over rows y0 … y1 (inclusive)
    // of column x, in the painter's coordinates; what lies outside the clip is left alone.
    void column(int x, int y0, int y1, QRgb premultiplied, int coverage);

private:
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int scale_ = 1;  // image pixels per painter pixel, each way
    QPoint offset_;  // image pixel of the painter's origin
    QRect clip_;     // in image pixels
};

// Column spans of one colour, blended straight into the image where the painter allows,
// else gathered into rectangles (coverage in eighths, one list per level) and drawn
// through the painter by `finish`.
class ColumnSink {
public:
    ColumnSink(QPainter* painter, const QColor& colour);
    // Rows y0 … y1 (inclusive) of column x at `coverage` (0 … 1).
    void span(int x, int y0, int y1, double coverage);
    void finish();

private:
    // The painter's way: a rectangle of the coverage's level.
    void gather(int x, int y0, int y1, double coverage);

    QPainter* painter_;
    QColor colour_;
    std::optional<PixelCanvas> canvas_;
    QRgb premultiplied_ = 0;
    static constexpr int LEVELS = 8;
    QVector<QRect> rects_[LEVELS + 1];
};

namespace detail {

// x · a / 255 for each of the four 8-bit channels of x.
inline quint32 byte_mul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// std::lround of a value in [0, 255], without the library call: the whole part, and one
// more from a half up (the subtraction is exact at these magnitudes).
inline int round_coverage(double v) {
    const int whole = int(v);
    return v - whole >= 0.5 ? whole + 1 : whole;
}

}  // namespace detail

inline void PixelCanvas::column(int x, int y0, int y1, QRgb premultiplied, int coverage) {
    if (coverage <= 0 || y1 < y0)
        return;
    // In device pixels: columns [dx0, dx1], rows [dy0, dy1], cut to the clip.
    const int dx0 = std::max(x * scale_ + offset_.x(), clip_.left());
    const int dx1 = std::min(x * scale_ + offset_.x() + scale_ - 1, clip_.right());
    const int dy0 = std::max(y0 * scale_ + offset_.y(), clip_.top());
    const int dy1 = std::min(y1 * scale_ + offset_.y() + scale_ - 1, clip_.bottom());
    if (dx1 < dx0 || dy1 < dy0)
        return;
    const quint32 src = coverage >= 255 ? premultiplied : detail::byte_mul(premultiplied, quint32(coverage));
    const quint32 keep = 255 - qAlpha(src);
    for (int dx = dx0; dx <= dx1; ++dx) {
        uchar* row = bits_ + qsizetype(dy0) * stride_ + qsizetype(dx) * 4;
        if (keep == 0) {
            for (int y = dy0; y <= dy1; ++y, row += stride_)
                *reinterpret_cast<quint32*>(row) = src;
            continue;
        }
        // Runs of one colour underneath (the view's ground) blend to one colour: the last
        // result is reused while the pixel below stays the same.
        quint32 below = 0, blended = src + detail::byte_mul(0, keep);
        for (int y = dy0; y <= dy1; ++y, row += stride_) {
            auto* p = reinterpret_cast<quint32*>(row);
            if (*p != below) {
                below = *p;
                blended = src + detail::byte_mul(below, keep);
            }
            *p = blended;
        }
    }
}

inline void ColumnSink::span(int x, int y0, int y1, double coverage) {
    if (y1 < y0)
        return;
    if (canvas_) {
        canvas_->column(x, y0, y1, premultiplied_, detail::round_coverage(std::clamp(coverage, 0.0, 1.0) * 255));
        return;
    }
    gather(x, y0, y1, coverage);
}

}  // namespace plot
