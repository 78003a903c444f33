/*
 * Draws a translucent rectangle with an accent border over part of a window, letting mouse events
 * through to what lies beneath.
 */
#include "widgets/docking/drop_preview.h"

#include "core/palette.h"

#include <QPainter>

DropPreview::DropPreview() : QWidget(nullptr) {
    setObjectName(QStringLiteral("dockDropPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void DropPreview::showAt(QWidget* window, const QRect& global_rect) {
    if (!window || global_rect.isEmpty()) {
        hide();
        return;
    }
    // Changing the parent hides a widget and resets its position, so the geometry, raise and show
    // come afterwards.
    if (parentWidget() != window) setParent(window);
    setGeometry(QRect(window->mapFromGlobal(global_rect.topLeft()), global_rect.size()));
    raise();
    show();
}

void DropPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor accent(ACCENT);
    if (!accent.isValid()) accent = QColor(0xe0, 0xa0, 0x40);
    QColor fill = accent;
    fill.setAlpha(56);
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(accent, 2));
    // The inset keeps the two-pixel outline inside the widget.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
