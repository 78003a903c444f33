#pragma once
// Draws a surface's layers into its one image, sharing the work among a few threads.
//
// The result is what drawing every layer's items one after the other gives. Items whose
// drawing is confined to a known rectangle (a plot's background, grid, curves, bars and
// items clipped to the plot) are gathered; items of rectangles that do not meet never touch
// the same pixel, so each group of meeting rectangles is drawn by one thread, in the
// original order, into its part of the image. An item that may draw anywhere (axes,
// legends) first waits for everything gathered before it and is then drawn on the calling
// thread, as are items that must stay on it (text documents).
#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QCPLayer;
class QCPLayerable;
class QImage;

namespace plot {

// For an item of the caller's own that must be drawn on the calling thread: the rectangle its
// drawing stays in; none for every other item.
using CallerOnly = std::function<std::optional<QRect>(QCPLayerable*)>;

// `image` must be the only paint buffer of every layer (all layers logical) and in a 32-bit
// format; `threads` > 1 shares the drawing.
void draw_layers(const QList<QCPLayer*>& layers, QImage& image, const CallerOnly& caller_only, int threads);

// The threads a surface of this machine draws with (the calling one included).
int drawing_threads();

}  // namespace plot
