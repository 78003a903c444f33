#pragma once
// An area's title bar: the tab strip, room for inserted widgets right after it, then the
// undock (float) and close-area buttons at the right end.
#include <QFrame>

class DockArea;
class DockTabBar;
class QHBoxLayout;
class QToolButton;

class DockAreaTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit DockAreaTitleBar(DockArea* area);

    DockTabBar* tabBar() const;
    QToolButton* undockButton() const;
    QToolButton* closeButton() const;

    // Inserts a widget at a position of the bar's row: 0 is the tab strip, so
    // insertWidget(indexOf(tabBar()) + 1, w) puts w right after the tabs.
    void insertWidget(int index, QWidget* widget);
    int indexOf(QWidget* widget) const;

private:
    DockArea* m_area;
    QHBoxLayout* m_layout;
    DockTabBar* m_tab_bar;
    QToolButton* m_undock;
    QToolButton* m_close;
};
