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
    QPainter* painter_;
    QColor colour_;
    std::optional<PixelCanvas> canvas_;
    QRgb premultiplied_ = 0;
    static constexpr int LEVELS = 8;
    QVector<QRect> rects_[LEVELS + 1];
};

}  // namespace plot
