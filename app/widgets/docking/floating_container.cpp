/*
 * Wraps one dock container in a tool window owned by the manager and titles it after the first
 * area's current dock. A window close becomes one close request per closable dock, and the window
 * goes only once no area is left.
 */
#include "widgets/docking/floating_container.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_container.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"

#include <QCloseEvent>
#include <QVBoxLayout>

FloatingContainer::FloatingContainer(DockManager* manager) : QWidget(manager, Qt::Tool), m_manager(manager) {
    setObjectName(QStringLiteral("floatingDockContainer"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_container = new DockContainer(manager, true, this);
    layout->addWidget(m_container);
}

DockContainer* FloatingContainer::dockContainer() const { return m_container; }
DockManager* FloatingContainer::dockManager() const { return m_manager; }

void FloatingContainer::updateWindowTitle() {
    const QList<DockArea*> areas = m_container->dockAreas();
    // No areas, or no current dock, leaves the title empty.
    DockWidget* current = areas.isEmpty() ? nullptr : areas.front()->currentDockWidget();
    setWindowTitle(current ? current->windowTitle() : QString());
}

void FloatingContainer::closeEvent(QCloseEvent* event) {
    // The docks are gathered before any is closed, so the area lists are not walked while they may
    // change. A dock deleted meanwhile reads as null and is skipped.
    QList<QPointer<DockWidget>> docks;
    for (DockArea* area : m_container->dockAreas()) {
        for (DockWidget* dock : area->dockWidgets()) docks.append(dock);
    }
    for (const QPointer<DockWidget>& dock : docks) {
        if (dock && dock->features().testFlag(DockWidget::DockWidgetClosable)) dock->closeDockWidget();
    }
    // Docks that refused to close keep the window open.
    if (m_container->dockAreaCount() > 0) {
        event->ignore();
        return;
    }
    event->accept();
}
