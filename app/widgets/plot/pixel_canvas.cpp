#include "widgets/plot/pixel_canvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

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

}  // namespace

std::optional<PixelCanvas> PixelCanvas::of(QPainter* painter) {
    if (!painter || !painter->isActive())
        return std::nullopt;
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() < 1.0)
        return std::nullopt;
    // No transform beyond a whole-pixel shift and a whole-number scale (a screen of two or
    // three device pixels per pixel): every pixel then maps onto a block of device pixels.
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() < 1 || t.m11() > 8 ||
        t.m11() != std::floor(t.m11()) || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return std::nullopt;
    PixelCanvas c;
    c.scale_ = int(t.m11());
    c.offset_ = QPoint(int(t.dx()), int(t.dy()));
    const QRect image_rect = image->rect();
    if (painter->hasClipping()) {
        const QRegion region = painter->clipRegion();
        if (region.rectCount() > 1)
            return std::nullopt;
        c.clip_ = t.mapRect(region.boundingRect()) & image_rect;
    } else {
        c.clip_ = image_rect;
    }
    // The painter draws into the same memory: an image being painted on is not shared, so
    // this does not detach.
    c.bits_ = image->bits();
    c.stride_ = image->bytesPerLine();
    return c;
}

void PixelCanvas::column(int x, int y0, int y1, QRgb premultiplied, int coverage) {
    if (coverage <= 0 || y1 < y0)
        return;
    // In device pixels: columns [dx0, dx1], rows [dy0, dy1], cut to the clip.
    const int dx0 = std::max(x * scale_ + offset_.x(), clip_.left());
    const int dx1 = std::min(x * scale_ + offset_.x() + scale_ - 1, clip_.right());
    const int dy0 = std::max(y0 * scale_ + offset_.y(), clip_.top());
    const int dy1 = std::min(y1 * scale_ + offset_.y() + scale_ - 1, clip_.bottom());
    if (dx1 < dx0 || dy1 < dy0)
        return;
    const quint32 src = coverage >= 255 ? premultiplied : byte_mul(premultiplied, quint32(coverage));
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
        quint32 below = 0, blended = src + byte_mul(0, keep);
        for (int y = dy0; y <= dy1; ++y, row += stride_) {
            auto* p = reinterpret_cast<quint32*>(row);
            if (*p != below) {
                below = *p;
                blended = src + byte_mul(below, keep);
            }
            *p = blended;
        }
    }
}

ColumnSink::ColumnSink(QPainter* painter, const QColor& colour)
    : painter_(painter), colour_(colour), canvas_(PixelCanvas::of(painter)),
      premultiplied_(qPremultiply(colour.rgba())) {}

void ColumnSink::span(int x, int y0, int y1, double coverage) {
    if (y1 < y0)
        return;
    if (canvas_) {
        canvas_->column(x, y0, y1, premultiplied_, round_coverage(std::clamp(coverage, 0.0, 1.0) * 255));
        return;
    }
    const int level = int(std::lround(std::clamp(coverage, 0.0, 1.0) * LEVELS));
    if (level <= 0)
        return;
    QVector<QRect>& list = rects_[level];
    if (y0 == y1 && !list.isEmpty()) {
        // A one-pixel span joins its left neighbour's on the same row (flat stretches).
        QRect& last = list.last();
        if (last.top() == y0 && last.height() == 1 && last.right() == x - 1) {
            last.setRight(x);
            return;
        }
    }
    list.append(QRect(x, y0, 1, y1 - y0 + 1));
}

void ColumnSink::finish() {
    if (canvas_)
        return;
    painter_->save();
    painter_->setPen(Qt::NoPen);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    for (int level = 1; level <= LEVELS; ++level) {
        if (rects_[level].isEmpty())
            continue;
        QColor c = colour_;
        c.setAlphaF(float(colour_.alphaF() * level / LEVELS));
        painter_->setBrush(c);
        painter_->drawRects(rects_[level].constData(), int(rects_[level].size()));
        rects_[level].clear();
    }
    painter_->restore();
}

}  // namespace plot
