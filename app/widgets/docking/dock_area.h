#pragma once
// A dock area: a title bar with one tab per dock over a stack showing the current dock.
// An area whose last dock left is dead: it reports 0 docks, leaves its container and is
// deleted on the event loop; it is never a placement target.
#include <QFrame>
#include <QList>
#include <QPointer>

class DockAreaTitleBar;
class DockContainer;
class DockManager;
class DockWidget;
class QStackedWidget;

class DockArea : public QFrame {
    Q_OBJECT
public:
    explicit DockArea(DockManager* manager);
    ~DockArea() override;

    DockManager* dockManager() const;
    DockContainer* dockContainer() const;
    DockAreaTitleBar* titleBar() const;
    bool isFloating() const;
    bool isDead() const;

    // The open docks in tab order, and their count (0 once the area is dead).
    QList<DockWidget*> dockWidgets() const;
    int dockWidgetsCount() const;
    int openDockWidgetsCount() const;
    DockWidget* dockWidget(int index) const;
    int indexOf(const DockWidget* dock) const;

    DockWidget* currentDockWidget() const;
    int currentIndex() const;
    void setCurrentDockWidget(DockWidget* dock);
    void setCurrentIndex(int index);

public slots:
    // Closes every dock of the area, each emitting its `closed`.
    void closeArea();
    // Moves the whole area into a floating window of its own.
    void floatArea();

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DockContainer;
    friend class DockManager;
    friend class DockWidget;

    // Adds (or moves) a dock at a tab position; -1 appends.
    void insertDockWidget(int index, DockWidget* dock, bool activate);
    // Takes a dock out; an area left empty reports itself to the manager.
    void removeDockWidget(DockWidget* dock);
    void moveDockWidget(int from, int to);
    void dockTitleChanged(DockWidget* dock);
    void updateTabs();
    void markDead();

    QPointer<DockManager> m_manager;
    DockAreaTitleBar* m_title_bar;
    QStackedWidget* m_stack;
    QList<DockWidget*> m_docks;
    bool m_dead = false;
    bool m_tearing_down = false;
};
