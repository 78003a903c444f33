#pragma once
// A dock's tab in an area's title bar: the title and a close button ("×"). A press makes
// the dock current and focuses it; dragging the tab moves the dock (reorder, join another
// area, split an area's edge, or float it outside every dock window).
#include <QFrame>
#include <QPoint>

class DockWidget;
class QLabel;
class QToolButton;

class DockTab : public QFrame {
    Q_OBJECT
public:
    DockTab(DockWidget* dock, QWidget* parent = nullptr);

    DockWidget* dockWidget() const;
    void setText(const QString& text);
    QString text() const;
    QToolButton* closeButton() const;

    // True while this tab is the current one of its area (shows the close button even when
    // not every tab has one).
    void setActiveTab(bool active);
    bool isActiveTab() const;
    bool isDragging() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCloseButton();

    DockWidget* m_dock;
    QLabel* m_label;
    QToolButton* m_close;
    QPoint m_press_pos;
    bool m_pressed = false;
    bool m_dragging = false;
};
