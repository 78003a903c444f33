#include "widgets/plot/pixel_canvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace plot {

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

ColumnSink::ColumnSink(QPainter* painter, const QColor& colour)
    : painter_(painter), colour_(colour), canvas_(PixelCanvas::of(painter)),
      premultiplied_(qPremultiply(colour.rgba())) {}

void ColumnSink::gather(int x, int y0, int y1, double coverage) {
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
