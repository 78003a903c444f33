#pragma once
// The tab strip of an area's title bar. It lays its tabs out side by side and never sets a
// floor under the area's width: when the tabs do not fit, the strip clips them and keeps
// the current tab in view.
#include <QList>
#include <QWidget>

class DockTab;

class DockTabBar : public QWidget {
    Q_OBJECT
public:
    explicit DockTabBar(QWidget* parent = nullptr);

    int count() const;
    DockTab* tab(int index) const;
    int indexOf(const DockTab* tab) const;
    void insertTab(int index, DockTab* tab);
    void removeTab(DockTab* tab);
    void moveTab(int from, int to);
    void setCurrentIndex(int index);
    int currentIndex() const;

    // The index a tab dropped at x (in this strip's coordinates) would take, 0..count().
    int insertionIndexAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    QList<DockTab*> m_tabs;
    int m_current = -1;
};
