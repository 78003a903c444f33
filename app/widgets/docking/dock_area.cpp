/*
 * Keeps three views of one group of docks in step: the m_docks list, which holds the tab order,
 * the tab strip, and the stack that shows the current dock. Docks enter through insertDockWidget
 * and leave through removeDockWidget, which also maintain the dock's back pointer m_area;
 * updateTabs then refreshes the tab highlights from the stack's current widget. The manager hears
 * of changes through areaCurrentChanged and, when the last dock leaves, areaEmptied. Once m_dead
 * is set, the area refuses new docks and floating.
 */
#include "widgets/docking/dock_area.h"

#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_container.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"

#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

DockArea::DockArea(DockManager* manager) : QFrame(nullptr), m_manager(manager) {
    setObjectName(QStringLiteral("dockArea"));
    setProperty("focused", false);
    setAttribute(Qt::WA_StyledBackground);
    // The area paints its whole rectangle itself (paintEvent), so the window under it is not
    // filled first: a first frame paints one ground fewer across the screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title_bar = new DockAreaTitleBar(this);
    layout->addWidget(m_title_bar);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("dockAreaContent"));
    layout->addWidget(m_stack, 1);
}

DockArea::~DockArea() {
    // The stack deletes the docks still inside; they must not call back into this area, and
    // their tabs go home to them first.
    m_tearing_down = true;
    for (DockWidget* dock : std::as_const(m_docks)) {
        dock->m_area = nullptr;
        if (DockTab* tab = dock->tabWidget()) {
            tab->hide();
            // As the dock's child, the tab is now destroyed with its dock.
            tab->setParent(dock);
        }
    }
    m_docks.clear();
}

void DockArea::paintEvent(QPaintEvent* event) {
    {
        // The style sheet's ground, as Qt would paint it for a widget that is not opaque.
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    // The painter above has ended with its block, because QFrame opens its own here and a widget
    // takes one active painter at a time.
    QFrame::paintEvent(event);
}

DockManager* DockArea::dockManager() const { return m_manager; }

// Searches upwards because splitters can nest to any depth between the area and its container. An
// area outside a container gets null, and isFloating then answers false.
DockContainer* DockArea::dockContainer() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* c = qobject_cast<DockContainer*>(w)) return c;
    }
    return nullptr;
}

DockAreaTitleBar* DockArea::titleBar() const { return m_title_bar; }

bool DockArea::isFloating() const {
    DockContainer* c = dockContainer();
    return c && c->isFloating();
}

bool DockArea::isDead() const { return m_dead; }
QList<DockWidget*> DockArea::dockWidgets() const { return m_docks; }
int DockArea::dockWidgetsCount() const { return int(m_docks.size()); }
int DockArea::openDockWidgetsCount() const { return int(m_docks.size()); }
DockWidget* DockArea::dockWidget(int index) const { return index >= 0 && index < m_docks.size() ? m_docks[index] : nullptr; }
int DockArea::indexOf(const DockWidget* dock) const { return int(m_docks.indexOf(const_cast<DockWidget*>(dock))); }

// The stack is the sole record of which dock is current; null when it is empty.
DockWidget* DockArea::currentDockWidget() const { return qobject_cast<DockWidget*>(m_stack->currentWidget()); }
int DockArea::currentIndex() const { return indexOf(currentDockWidget()); }

void DockArea::setCurrentDockWidget(DockWidget* dock) { setCurrentIndex(indexOf(dock)); }

// The index is a position in m_docks. One out of range, including the -1 that setCurrentDockWidget
// passes for a dock of another area, does nothing. Tabs are refreshed even without a change, but
// the manager and then the signal's receivers hear only of a real one.
void DockArea::setCurrentIndex(int index) {
    DockWidget* dock = dockWidget(index);
    if (!dock) return;
    const bool changed = m_stack->currentWidget() != dock;
    m_stack->setCurrentWidget(dock);
    updateTabs();
    if (changed) {
        if (m_manager) m_manager->areaCurrentChanged(this);
        emit currentChanged(index);
    }
}

void DockArea::insertDockWidget(int index, DockWidget* dock, bool activate) {
    if (m_dead || !dock) return;
    if (dock->m_area == this) {
        const int from = indexOf(dock);
        // A dock already here keeps the count unchanged, so the last valid position is count - 1:
        // with three docks, both -1 and 3 become 2.
        const int to = index < 0 ? dockWidgetsCount() - 1 : qMin(index, dockWidgetsCount() - 1);
        moveDockWidget(from, to);
        if (activate) setCurrentDockWidget(dock);
        return;
    }
    // Leaves the old area first, so a dock is listed in one area at a time; this may empty that
    // area and report it to the manager.
    if (dock->m_area) dock->m_area->removeDockWidget(dock);
    if (index < 0 || index > m_docks.size()) index = int(m_docks.size());
    m_docks.insert(index, dock);
    dock->m_area = this;
    dock->m_closed = false;
    m_stack->insertWidget(index, dock);
    dock->show();
    m_title_bar->tabBar()->insertTab(index, dock->tabWidget());
    dock->tabWidget()->setText(dock->windowTitle());
    if (activate || m_docks.size() == 1) {
        m_stack->setCurrentWidget(dock);
    }
    updateTabs();
    // Sent on insertion even if the current dock stayed the same; the currentChanged signal is not
    // emitted on this path.
    if (m_manager) m_manager->areaCurrentChanged(this);
}

void DockArea::removeDockWidget(DockWidget* dock) {
    const int index = indexOf(dock);
    if (index < 0) return;
    // Read before the stack lets go of the dock, since removeWidget makes the stack choose another
    // current widget.
    const bool was_current = currentDockWidget() == dock;
    m_docks.removeAt(index);
    dock->m_area = nullptr;
    if (m_tearing_down) return;
    m_title_bar->tabBar()->removeTab(dock->tabWidget());
    if (DockTab* tab = dock->tabWidget()) {
        tab->hide();
        tab->setParent(dock);
    }
    m_stack->removeWidget(dock);
    // The right-hand neighbour has moved into the freed index and takes over; after the last tab
    // is removed, the new last one does. Removing index 2 of three gives qMin(2, 1) = 1.
    if (was_current && !m_docks.isEmpty()) m_stack->setCurrentWidget(m_docks[qMin(index, int(m_docks.size()) - 1)]);
    updateTabs();
    if (m_docks.isEmpty()) {
        if (m_manager) {
            m_manager->areaEmptied(this);
        } else {
            markDead();
        }
    } else if (was_current && m_manager) {
        m_manager->areaCurrentChanged(this);
    }
}

void DockArea::moveDockWidget(int from, int to) {
    if (from < 0 || from >= m_docks.size() || to < 0 || to >= m_docks.size() || from == to) return;
    DockWidget* current = currentDockWidget();
    m_docks.move(from, to);
    // The stack's order is only the order of insertion; the tab strip carries the visible one.
    m_title_bar->tabBar()->moveTab(from, to);
    m_stack->setCurrentWidget(current);
    updateTabs();
}

void DockArea::dockTitleChanged(DockWidget* dock) {
    if (m_manager && dock == currentDockWidget()) m_manager->areaCurrentChanged(this);
}

void DockArea::updateTabs() {
    DockTabBar* bar = m_title_bar->tabBar();
    DockWidget* current = currentDockWidget();
    // With no docks left, the current dock is null and the strip's index becomes -1.
    for (DockWidget* dock : std::as_const(m_docks)) dock->tabWidget()->setActiveTab(dock == current);
    bar->setCurrentIndex(indexOf(current));
}

void DockArea::markDead() {
    m_dead = true;
    hide();
}

void DockArea::closeArea() {
    // A snapshot: each close takes its dock out of the list.
    QList<QPointer<DockWidget>> docks;
    for (DockWidget* dock : std::as_const(m_docks)) docks.append(dock);
    for (const QPointer<DockWidget>& dock : docks) {
        if (dock && dock->features().testFlag(DockWidget::DockWidgetClosable)) dock->closeDockWidget();
    }
}

void DockArea::floatArea() {
    if (m_manager && !m_dead) m_manager->floatArea(this);
}
