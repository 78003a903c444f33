#pragma once
// The translucent frame that shows, during a tab drag, where the dock would land. It lives
// inside the window under the pointer and ignores the mouse.
#include <QRect>
#include <QWidget>

class DropPreview : public QWidget {
    Q_OBJECT
public:
    DropPreview();

    // Shows the frame over `global_rect` inside `window`; an empty rectangle hides it.
    void showAt(QWidget* window, const QRect& global_rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};
