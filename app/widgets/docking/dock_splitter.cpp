/*
 * Sets up a thin-handled splitter whose children cannot be collapsed, and answers whether its tree
 * holds anything besides splitters.
 */
#include "widgets/docking/dock_splitter.h"

#include "widgets/docking/dock_manager.h"

DockSplitter::DockSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setObjectName(QStringLiteral("dockSplitter"));
    setChildrenCollapsible(false);
    setHandleWidth(3);
    setOpaqueResize(DockManager::testConfigFlag(DockManager::OpaqueSplitterResize));
}

bool DockSplitter::hasContent() const {
    for (int i = 0; i < count(); ++i) {
        if (auto* s = qobject_cast<DockSplitter*>(widget(i))) {
            // A nested splitter counts only through what it holds, so a tree of empty splitters
            // gives false.
            if (s->hasContent()) return true;
        } else if (widget(i)) {
            return true;
        }
    }
    return false;
}
