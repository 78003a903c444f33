#pragma once
// A tree of dock areas in nested splitters. The manager has one for the main window and
// every floating window has one of its own.
#include "widgets/docking/dock_types.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

struct DockStateNode;
class DockArea;
class DockManager;
class DockSplitter;
class DockWidget;

class DockContainer : public QWidget {
    Q_OBJECT
public:
    DockContainer(DockManager* manager, bool floating, QWidget* parent);

    DockManager* dockManager() const;
    DockSplitter* rootSplitter() const;
    bool isFloating() const;

    // The live areas, depth first (left to right, top to bottom).
    QList<DockArea*> dockAreas() const;
    int dockAreaCount() const;

    // Puts an area into the tree: beside `target` on the given side (a centre side appends
    // it beside the target), or at that edge of the whole container without a target.
    void addArea(DockArea* area, DockWidgetArea side, DockArea* target = nullptr);
    // Takes an area out of the tree and tidies the splitters it leaves behind.
    void removeArea(DockArea* area);

    // The tree as saved state; and a new tree built from one. `resolve` answers the dock of a
    // name (or null), `make_area` a fresh area. Returns the areas built.
    DockStateNode saveTree() const;
    QList<DockArea*> restoreTree(const DockStateNode& node, const std::function<DockWidget*(const QString&)>& resolve,
                                 const std::function<DockArea*()>& make_area);

private:
    void insertBeside(QWidget* reference, QWidget* widget, DockWidgetArea side);
    void prune(DockSplitter* splitter);
    QWidget* buildNode(const DockStateNode& node, const std::function<DockWidget*(const QString&)>& resolve,
                       const std::function<DockArea*()>& make_area, QList<DockArea*>& built,
                       QList<QPair<DockSplitter*, QList<int>>>& sizes);

    QPointer<DockManager> m_manager;
    DockSplitter* m_root;
    bool m_floating;
};
