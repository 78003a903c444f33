/*
 * Moves dock widgets between tabbed areas, splitter trees and floating windows, and keeps the
 * bookkeeping that goes with it. Adding, dropping and restoring share one pattern: the dock is
 * registered, an area is put into a container's tree, the dock goes into that area, and the focus
 * marks are refreshed. Docks and floating windows sit in lists of guarded pointers, so loops over
 * them skip entries that have become null. A suspend counter shared by these operations keeps Qt's
 * own focus changes from being taken as the user's choice. A tab drag runs begin, move, then end
 * or cancel; moving and ending both ask the same hit test, so the preview and the drop follow the
 * same rules.
 */
#include "widgets/docking/dock_manager.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_container.h"
#include "widgets/docking/dock_splitter.h"
#include "widgets/docking/dock_state.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/docking/drop_preview.h"
#include "widgets/docking/floating_container.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// One value for the whole process, shared by every manager. Focus highlighting is read again at
// each refresh of the marks, so a change to that flag shows only when the marks are next updated.
DockManager::ConfigFlags g_config = DockManager::ConfigFlags(DockManager::OpaqueSplitterResize);

// Suspends focus tracking while the layer moves widgets around (hiding a focused widget
// makes Qt pass the keyboard focus on, which is no user's choice of dock).
class FocusFreeze {
public:
    // A counter rather than a flag, because freezes nest: applyDrop holds one while
    // addDockWidgetFloating takes another, so the count goes 0, 1, 2, 1, 0 and tracking resumes
    // only when the outermost one ends.
    explicit FocusFreeze(int& counter) : m_counter(counter) { ++m_counter; }
    ~FocusFreeze() { --m_counter; }
    // A copy would decrement the counter a second time without having incremented it, leaving it
    // negative and later freezes without effect.
    FocusFreeze(const FocusFreeze&) = delete;
    FocusFreeze& operator=(const FocusFreeze&) = delete;

private:
    // Refers to the manager's own counter, so a freeze must not outlive the manager; as a local
    // variable in a member function it ends with the call.
    int& m_counter;
};

// The areas of every screen that windows may take (task bars left out).
QList<QRect> available_screens() {
    QList<QRect> out;
    for (const QScreen* screen : QGuiApplication::screens()) out.append(screen->availableGeometry());
    return out;
}

// Screen coordinates without any window frame, as mapToGlobal starts at the widget's own top left
// corner.
QRect global_rect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

}  // namespace

void DockManager::setConfigFlag(ConfigFlag flag, bool on) { g_config.setFlag(flag, on); }
void DockManager::setConfigFlags(ConfigFlags flags) { g_config = flags; }
DockManager::ConfigFlags DockManager::configFlags() { return g_config; }
bool DockManager::testConfigFlag(ConfigFlag flag) { return g_config.testFlag(flag); }

QString DockManager::defaultStyleSheet() {
    // Areas and docks paint their whole rectangle (they are opaque to the window under
    // them), so they always have a ground; a sheet appended after this one recolours it.
    return QStringLiteral(
        "#dockArea, [dockWidget=\"true\"] { background-color: palette(window); }\n"
        "#dockAreaTitleBar { min-height: 20px; }\n"
        "#dockTab { padding: 0 2px 0 6px; }\n"
        "#dockTabCloseButton, #dockAreaUndockButton, #dockAreaCloseButton {"
        " border: none; background: transparent; padding: 0 3px; }\n");
}

DockManager::DockManager(QWidget* parent) : QWidget(parent) {
    // The signals' argument types, for queued connections and signal spies.
    qRegisterMetaType<DockWidget*>();
    qRegisterMetaType<DockArea*>();
    setObjectName(QStringLiteral("dockManager"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_main = new DockContainer(this, false, this);
    // The manager has no content of its own: the main container fills it without margins, so both
    // cover the same rectangle.
    layout->addWidget(m_main);
    setStyleSheet(defaultStyleSheet());
    if (auto* window = qobject_cast<QMainWindow*>(parent)) window->setCentralWidget(this);
    // The connection is to the application object and sees focus changes in every window, which is
    // how floating windows are covered too. The handle is kept so that the destructor can cut it
    // first.
    m_focus_connection = connect(qApp, &QApplication::focusChanged, this, &DockManager::onFocusChanged);
}

DockManager::~DockManager() {
    // Children go down with the QWidget base; by then this object is no manager any more,
    // so nothing may call back into it.
    disconnect(m_focus_connection);
    // Docks and areas hold a plain pointer back to the manager. Clearing it here lets their
    // destructors, which run later from the QWidget base, find null instead of a half destroyed
    // object.
    for (const QPointer<DockWidget>& dock : std::as_const(m_docks)) {
        if (dock) dock->m_manager = nullptr;
    }
    for (DockArea* area : findChildren<DockArea*>()) area->m_manager = nullptr;
    // The preview is created without a parent. If it has become a child of this widget the QWidget
    // base deletes it, otherwise it is deleted here; the guarded pointer is already null if it
    // went down with another window.
    if (m_preview && m_preview->parentWidget() != this) delete m_preview.data();
}

// ---- Placement ---------------------------------------------------------------------------

void DockManager::registerDock(DockWidget* dock) {
    // Registering twice changes nothing, so each placing method can call this without checking
    // whether the dock is new. The list keeps the order of first registration.
    if (dock->m_manager == this && m_docks.contains(dock)) return;
    dock->m_manager = this;
    m_docks.append(dock);
    if (!dock->m_area) parkDock(dock);
}

// A dock without an area lives hidden as a direct child of the manager. This gives it a parent
// that outlasts the areas, since Qt deletes children along with their parent.
void DockManager::parkDock(DockWidget* dock) {
    dock->hide();
    if (dock->parentWidget() != this) dock->setParent(this);
}

DockArea* DockManager::createArea() { return new DockArea(this); }

DockArea* DockManager::addDockWidget(DockWidgetArea side, DockWidget* dock, DockArea* target) {
    if (!dock) return nullptr;
    // A target that is dead or belongs to another manager is treated as no target, so the dock
    // lands in the main container instead of failing.
    if (target && (target->isDead() || target->dockManager() != this)) target = nullptr;
    // The two adding methods call each other but cannot loop: the tab method comes back here only
    // with a null target, which fails this test.
    if (side == CenterDockWidgetArea && target) return addDockWidgetTab(dock, target);
    FocusFreeze freeze(m_suspend_focus);
    registerDock(dock);
    DockArea* area = createArea();
    DockContainer* container = target ? target->dockContainer() : m_main;
    // The new area enters the tree while the target still marks the place. If the dock is the
    // target's last one, moving it first could empty the target and take it out of the tree.
    container->addArea(area, side, target);
    area->insertDockWidget(-1, dock, true);
    // Marks are set before the signal, so that a slot sees the area in its finished state.
    updateFocusMarks();
    emit dockAreaCreated(area);
    return area;
}

DockArea* DockManager::addDockWidgetTab(DockWidget* dock, DockArea* area, int index) {
    if (!dock) return nullptr;
    // An index is meaningful only for the given area, so it is dropped when falling back to a new
    // one.
    if (!area || area->isDead() || area->dockManager() != this) return addDockWidget(CenterDockWidgetArea, dock, nullptr);
    FocusFreeze freeze(m_suspend_focus);
    registerDock(dock);
    area->insertDockWidget(index, dock, true);
    updateFocusMarks();
    return area;
}

FloatingContainer* DockManager::addDockWidgetFloating(DockWidget* dock, const QRect& geometry) {
    if (!dock) return nullptr;
    FocusFreeze freeze(m_suspend_focus);
    registerDock(dock);
    // The rectangle is settled before the dock moves, because afterwards its area is the new one
    // and no longer tells where the dock came from.
    QRect rect = geometry;
    if (rect.isEmpty()) {
        const QSize size = dock->m_area ? dock->m_area->size() : QSize(480, 360);
        const QPoint at = dock->m_area ? dock->m_area->mapToGlobal(QPoint(24, 24)) : mapToGlobal(QPoint(40, 40));
        // Each dimension is raised to the minimum on its own: an area of 200 by 300 gives a window
        // of 240 by 300.
        rect = QRect(at, size.expandedTo(QSize(240, 160)));
    }
    FloatingContainer* floating = createFloating();
    DockArea* area = createArea();
    floating->dockContainer()->addArea(area, CenterDockWidgetArea);
    area->insertDockWidget(-1, dock, true);
    floating->setGeometry(rect);
    showFloating(floating);
    updateFocusMarks();
    emit dockAreaCreated(area);
    return floating;
}

void DockManager::closeDockWidget(DockWidget* dock) {
    if (dock) dock->closeDockWidget();
}

FloatingContainer* DockManager::createFloating() {
    auto* floating = new FloatingContainer(this);
    m_floating.append(floating);
    return floating;
}

void DockManager::showFloating(FloatingContainer* floating) {
    floating->updateWindowTitle();
    // Before the main window shows, floating windows wait for it (see showEvent).
    if (isVisible()) floating->show();
}

// Shows the floating windows that were held back while the manager was hidden. It runs at each
// show, and showing a window that is already visible does no harm.
void DockManager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (const QPointer<FloatingContainer>& floating : std::as_const(m_floating)) {
        if (floating && floating->dockContainer()->dockAreaCount() > 0) floating->show();
    }
}

void DockManager::destroyFloatingIfEmpty(DockContainer* container) {
    // The count is taken after the area has left, so callers must remove the area first. The main
    // container is created as not floating and therefore stays even when it is empty.
    if (!container || !container->isFloating() || container->dockAreaCount() > 0) return;
    for (const QPointer<FloatingContainer>& floating : std::as_const(m_floating)) {
        if (floating && floating->dockContainer() == container) {
            m_floating.removeAll(floating);
            floating->hide();
            floating->deleteLater();
            return;
        }
    }
}

// ---- Lookup ------------------------------------------------------------------------------

DockWidget* DockManager::findDockWidget(const QString& name) const {
    // Names are not checked for uniqueness when docks are registered; if two share one, the dock
    // registered first is found.
    for (const QPointer<DockWidget>& dock : m_docks) {
        if (dock && dock->objectName() == name) return dock;
    }
    return nullptr;
}

QList<DockWidget*> DockManager::dockWidgets() const {
    QList<DockWidget*> out;
    for (const QPointer<DockWidget>& dock : m_docks) {
        if (dock) out.append(dock);
    }
    return out;
}

QList<DockContainer*> DockManager::containers() const {
    // The main container comes first, then the floating windows by age. dockAreas inherits this
    // order, and restoreState uses it to put left over docks back in their earlier sequence.
    QList<DockContainer*> out{m_main};
    for (const QPointer<FloatingContainer>& floating : m_floating) {
        if (floating) out.append(floating->dockContainer());
    }
    return out;
}

QList<DockArea*> DockManager::dockAreas() const {
    QList<DockArea*> out;
    for (DockContainer* c : containers()) out += c->dockAreas();
    return out;
}

DockContainer* DockManager::mainContainer() const { return m_main; }

QList<FloatingContainer*> DockManager::floatingContainers() const {
    QList<FloatingContainer*> out;
    for (const QPointer<FloatingContainer>& floating : m_floating) {
        if (floating) out.append(floating);
    }
    return out;
}

// ---- Closing -----------------------------------------------------------------------------

void DockManager::forgetDockWidget(DockWidget* dock) {
    m_docks.removeAll(dock);
    // Also sweeps out entries whose dock was destroyed, so the list does not collect null
    // pointers.
    m_docks.removeAll(nullptr);
    if (m_focused == dock) {
        m_focused = nullptr;
        updateFocusMarks();
    }
}

void DockManager::dockWidgetClosed(DockWidget* dock) {
    FocusFreeze freeze(m_suspend_focus);
    // The focus is dropped without a signal, as no other dock takes its place; the next dock to be
    // focused is announced with a null old dock.
    if (m_focused == dock) m_focused = nullptr;
    // The dock leaves its area before it is parked, so that the area never lists a dock whose
    // parent is already the manager.
    if (dock->m_area) dock->m_area->removeDockWidget(dock);
    parkDock(dock);
    // A dock that deletes itself is gone for lookups at once.
    if (dock->features().testFlag(DockWidget::DockWidgetDeleteOnClose)) m_docks.removeAll(dock);
    updateFocusMarks();
}

void DockManager::areaEmptied(DockArea* area) {
    // The container is looked up while the area is still in the tree, since it is needed after the
    // removal to see whether a floating window has become empty.
    DockContainer* container = area->dockContainer();
    // From here until the deferred deletion the object still exists, and the dead mark is what
    // makes the adding methods refuse it as a target.
    area->markDead();
    if (container) container->removeArea(area);
    // Deletion waits for the event loop, so a caller that is still running inside the area or one
    // of its children returns into a living object.
    area->deleteLater();
    destroyFloatingIfEmpty(container);
}

void DockManager::areaCurrentChanged(DockArea* area) {
    // The cast gives null for an area inside the main window, whose title is left alone.
    if (auto* floating = qobject_cast<FloatingContainer*>(area->window())) floating->updateWindowTitle();
}

// ---- Focus -------------------------------------------------------------------------------

DockWidget* DockManager::focusedDockWidget() const { return m_focused; }

void DockManager::setDockWidgetFocused(DockWidget* dock) {
    if (!dock || dock->dockManager() != this || !m_docks.contains(dock) || dock->isClosed()) return;
    // The dock is made current first, so the one that gets the focused mark is also the one in
    // view.
    if (DockArea* area = dock->dockAreaWidget()) area->setCurrentDockWidget(dock);
    setFocusedDock(dock, false);
}

void DockManager::setFocusedDock(DockWidget* dock, bool announce) {
    if (m_focused == dock) return;
    // A guarded pointer, so the signal passes null rather than a stale address should the old dock
    // be destroyed while the marks are updated.
    QPointer<DockWidget> old = m_focused;
    // Must come before updateFocusMarks, which reads this member. A repeated call for the same
    // dock has already returned, so no signal is sent twice.
    m_focused = dock;
    updateFocusMarks();
    if (announce) emit focusedDockWidgetChanged(old, dock);
}

void DockManager::onFocusChanged(QWidget*, QWidget* now) {
    // A null widget means that the application or window has lost the focus. The focused dock is
    // kept then, as it is when focus goes to a tool bar or another widget outside the docks.
    if (m_suspend_focus > 0 || !now) return;
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<DockWidget*>(w)) {
            if (dock->dockManager() == this && m_docks.contains(dock) && !dock->isClosed()) setFocusedDock(dock, true);
            // The search ends at the innermost dock, even one that is closed or belongs to another
            // manager, so an outer dock is not focused on behalf of a nested one.
            return;
        }
    }
}

void DockManager::updateFocusMarks() {
    const bool highlight = testConfigFlag(FocusHighlighting);
    // With highlighting off this is null, so the loops below set every mark to false, which also
    // clears marks left from when it was on. The focused dock itself is still tracked.
    DockWidget* focused = highlight ? m_focused.data() : nullptr;
    for (const QPointer<DockWidget>& dock : std::as_const(m_docks)) {
        if (!dock) continue;
        const bool on = dock == focused;
        setStateProperty(dock, "focused", on);
        if (DockTab* tab = dock->tabWidget()) {
            // The label and close button are passed along because style rules may select them
            // through the tab's property, and Qt does not work such rules out again when a
            // property changes.
            setStateProperty(tab, "focused", on, {tab->findChild<QLabel*>(), tab->closeButton()});
        }
    }
    for (DockArea* area : dockAreas()) {
        const bool on = focused && focused->dockAreaWidget() == area;
        setStateProperty(area, "focused", on, {area->titleBar()});
    }
}

void DockManager::setStateProperty(QWidget* widget, const char* name, bool value, const QList<QWidget*>& dependents) {
    if (!widget) return;
    const QVariant current = widget->property(name);
    // A property that was never set is invalid and goes on to be written even when the value is
    // false, so rules that test for false match as well. After that, equal values cost no
    // restyling.
    if (current.isValid() && current.toBool() == value) return;
    widget->setProperty(name, value);
    // A widget not styled yet takes the property when it is; only a styled one is re-styled
    // (without a style-change event: its box does not change, so nothing under it is).
    for (QWidget* w : QList<QWidget*>{widget} + dependents) {
        if (!w || !w->testAttribute(Qt::WA_WState_Polished)) continue;
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

void DockManager::tabPressed(DockWidget* dock) {
    DockArea* area = dock->dockAreaWidget();
    if (!area) return;
    area->setCurrentDockWidget(dock);
    // A click on a tab is a choice of dock: the keyboard focus goes to its content.
    QWidget* target = dock->widget() ? dock->widget()->focusWidget() : nullptr;
    if (!target && dock->widget()) {
        // Otherwise the focus chain is followed from the content to the first enabled widget that
        // accepts focus by click. The chain is a ring through the whole window, so the walk stops
        // at the first widget outside the content or on coming back to its start.
        for (QWidget* w = dock->widget()->nextInFocusChain(); w && w != dock->widget(); w = w->nextInFocusChain()) {
            if (!dock->widget()->isAncestorOf(w)) break;
            if ((w->focusPolicy() & Qt::ClickFocus) && w->isEnabled() && w->isVisibleTo(dock)) {
                target = w;
                break;
            }
        }
        if (!target && (dock->widget()->focusPolicy() & Qt::ClickFocus)) target = dock->widget();
    }
    // Content without a focusable widget, or no content at all, leaves the dock itself as the
    // receiver.
    if (!target) target = dock;
    target->setFocus(Qt::MouseFocusReason);
    // An inactive window takes no keyboard focus; the choice still counts.
    setFocusedDock(dock, true);
}

// ---- Drag and drop -----------------------------------------------------------------------

bool DockManager::isDraggingTab() const { return m_drag_dock != nullptr; }

void DockManager::beginTabDrag(DockWidget* dock, const QPoint& press_offset) {
    m_drag_dock = dock;
    // The distance from the pointer to the grabbed corner. A floating drop subtracts it, so the
    // window appears under the pointer as it was held: a release at 500,300 with an offset of
    // 20,10 puts the top left at 480,290.
    m_drag_offset = press_offset;
    // Created on the first drag and then reused, being only hidden between drags.
    if (!m_preview) m_preview = new DropPreview;
}

void DockManager::moveTabDrag(const QPoint& global) {
    if (!m_drag_dock) return;
    const DropTarget target = dropTargetAt(global);
    if (m_preview) m_preview->showAt(target.window, target.kind == DropTarget::Float ? QRect() : target.preview);
}

void DockManager::endTabDrag(const QPoint& global) {
    // The dock is copied out before the member is cleared, so isDraggingTab is already false while
    // the drop is applied. The guard covers a dock destroyed during the drag, which ends without a
    // drop.
    QPointer<DockWidget> dock = m_drag_dock;
    m_drag_dock = nullptr;
    if (m_preview) m_preview->hide();
    if (!dock || dock->isClosed() || !dock->dockAreaWidget()) return;
    applyDrop(dock, dropTargetAt(global), global);
}

void DockManager::cancelTabDrag() {
    m_drag_dock = nullptr;
    if (m_preview) m_preview->hide();
}

DockManager::DropTarget DockManager::dropTargetAt(const QPoint& global) const {
    DropTarget target;
    // Floating windows lie above the main window; the newest is taken as the topmost.
    QList<DockContainer*> order;
    // New windows are appended to the list, so walking it backwards tests the newest first. The
    // first container that holds the point decides, and those below it are not asked.
    for (auto it = m_floating.crbegin(); it != m_floating.crend(); ++it) {
        if (*it && (*it)->isVisible()) order.append((*it)->dockContainer());
    }
    if (m_main->isVisible()) order.append(m_main);
    for (DockContainer* container : order) {
        const QRect container_rect = global_rect(container);
        if (!container_rect.contains(global)) continue;
        target.container = container;
        target.window = container->window();
        const QList<DockArea*> areas = container->dockAreas();
        if (areas.isEmpty()) {
            target.kind = DropTarget::EmptyContainer;
            target.preview = container_rect;
            return target;
        }
        for (DockArea* area : areas) {
            const QRect area_rect = global_rect(area);
            if (!area_rect.contains(global)) continue;
            target.area = area;
            const QRect title_rect = global_rect(area->titleBar());
            // Over the title bar the tab position under the pointer counts; the bar wants it in
            // its own coordinates, hence the mapping.
            if (title_rect.contains(global)) {
                DockTabBar* bar = area->titleBar()->tabBar();
                target.kind = DropTarget::Tab;
                target.index = bar->insertionIndexAt(bar->mapFromGlobal(global).x());
                target.preview = area_rect;
                return target;
            }
            // Below the title bar: an edge band splits, the middle joins.
            const QRect content(title_rect.left(), title_rect.bottom() + 1, area_rect.width(),
                                area_rect.bottom() - title_rect.bottom());
            // Positions become fractions of the content, so the edge bands scale with the area.
            // The lower limit of 1 avoids a division by zero when the title bar fills the whole
            // area.
            const double fx = double(global.x() - content.left()) / qMax(1, content.width());
            const double fy = double(global.y() - content.top()) / qMax(1, content.height());
            struct Edge {
                double distance;
                DockWidgetArea side;
            };
            const Edge edges[] = {{fx, LeftDockWidgetArea},
                                  {1.0 - fx, RightDockWidgetArea},
                                  {fy, TopDockWidgetArea},
                                  {1.0 - fy, BottomDockWidgetArea}};
            const Edge* nearest = &edges[0];
            for (const Edge& e : edges) {
                // Only a strictly smaller distance replaces the choice, so ties go to the earlier
                // entry: left, right, top, bottom.
                if (e.distance < nearest->distance) nearest = &e;
            }
            // An edge band takes a quarter of the content. In content 400 wide and 300 high, the
            // point 60,150 gives 0.15 from the left and 0.5 from the top, so it splits on the
            // left; at 200,150 every distance is 0.5 and the dock joins as a tab.
            if (nearest->distance < 0.25) {
                target.kind = DropTarget::Split;
                target.side = nearest->side;
                // The preview halves the whole area including its title bar, not just the content.
                // The setters move one edge and keep the opposite one in place.
                QRect half = area_rect;
                switch (nearest->side) {
                case LeftDockWidgetArea: half.setWidth(area_rect.width() / 2); break;
                case RightDockWidgetArea: half.setLeft(area_rect.left() + area_rect.width() / 2); break;
                case TopDockWidgetArea: half.setHeight(area_rect.height() / 2); break;
                default: half.setTop(area_rect.top() + area_rect.height() / 2); break;
                }
                target.preview = half;
            } else {
                target.kind = DropTarget::Tab;
                target.index = -1;
                target.preview = area_rect;
            }
            return target;
        }
        // Over a splitter handle: no target.
        target.kind = DropTarget::None;
        return target;
    }
    // Elsewhere inside one of our windows (tool bar, status bar, a window frame): no target.
    if (global_rect(window()).contains(global)) return target;
    for (const QPointer<FloatingContainer>& floating : m_floating) {
        if (floating && floating->isVisible() && floating->frameGeometry().contains(global)) return target;
    }
    target.kind = DropTarget::Float;
    return target;
}

void DockManager::applyDrop(DockWidget* dock, const DropTarget& target, const QPoint& global) {
    FocusFreeze freeze(m_suspend_focus);
    DockArea* source = dock->dockAreaWidget();
    switch (target.kind) {
    case DropTarget::None:
        return;
    case DropTarget::Tab:
        if (target.area == source) {
            const int from = source->indexOf(dock);
            int to = target.index < 0 ? source->dockWidgetsCount() - 1 : target.index;
            if (to > from) --to;
            source->moveDockWidget(from, to);
            source->setCurrentDockWidget(dock);
        } else {
            target.area->insertDockWidget(target.index, dock, true);
        }
        break;
    case DropTarget::Split: {
        // Splitting an area with its own only dock would leave the same layout behind, so nothing
        // is done.
        if (target.area == source && source->dockWidgetsCount() == 1) return;
        DockArea* area = createArea();
        target.area->dockContainer()->addArea(area, target.side, target.area);
        area->insertDockWidget(-1, dock, true);
        updateFocusMarks();
        emit dockAreaCreated(area);
        return;
    }
    case DropTarget::EmptyContainer: {
        DockArea* area = createArea();
        target.container->addArea(area, CenterDockWidgetArea);
        area->insertDockWidget(-1, dock, true);
        updateFocusMarks();
        emit dockAreaCreated(area);
        return;
    }
    case DropTarget::Float: {
        DockContainer* from = source->dockContainer();
        const QPoint top_left = global - m_drag_offset;
        // Checks that the window holds one area with one dock; with any more, the dock is taken
        // out into a new window of its own.
        if (from && from->isFloating() && from->dockAreaCount() == 1 && source->dockWidgetsCount() == 1) {
            // The only dock of a floating window: move the window instead.
            if (QWidget* window = from->window()) window->move(top_left);
            return;
        }
        addDockWidgetFloating(dock, QRect(top_left, source->size().expandedTo(QSize(240, 160))));
        return;
    }
    }
    updateFocusMarks();
}

void DockManager::floatArea(DockArea* area) {
    DockContainer* from = area->dockContainer();
    // An area that already has a floating window to itself has nowhere to go.
    if (!from || (from->isFloating() && from->dockAreaCount() == 1)) return;
    FocusFreeze freeze(m_suspend_focus);
    // Measured while the area still has its place, since its size and position no longer describe
    // the old layout once it leaves the tree.
    const QRect rect(area->mapToGlobal(QPoint(24, 24)), area->size().expandedTo(QSize(240, 160)));
    from->removeArea(area);
    FloatingContainer* floating = createFloating();
    // The same area object moves with its docks and their order intact. No area is created, so
    // dockAreaCreated is not emitted.
    floating->dockContainer()->addArea(area, CenterDockWidgetArea);
    floating->setGeometry(rect);
    showFloating(floating);
    destroyFloatingIfEmpty(from);
    updateFocusMarks();
}

// ---- Saved state -------------------------------------------------------------------------

QByteArray DockManager::saveState() const {
    DockStateData state;
    state.main = m_main->saveTree();
    for (const QPointer<FloatingContainer>& floating : m_floating) {
        // Windows without areas hold nothing to restore and are left out.
        if (!floating || floating->dockContainer()->dockAreaCount() == 0) continue;
        // The geometry excludes the window frame, which matches the setGeometry call on restore,
        // so a window does not creep by the frame's size at each round.
        state.floating.push_back({floating->geometry(), floating->dockContainer()->saveTree()});
    }
    return encode_dock_state(state);
}

bool DockManager::restoreState(const QByteArray& bytes) {
    const std::optional<DockStateData> state = decode_dock_state(bytes);
    // Decoding and the search for known names both come before the first change, so unreadable
    // bytes leave the layout as it was.
    if (!state) return false;
    // A state that names none of our docks has nothing to place: the layout stays.
    bool any_known = false;
    // A std::function because the lambda calls itself for the children, which it can do only
    // through a named variable.
    const std::function<void(const DockStateNode&)> scan = [&](const DockStateNode& node) {
        for (const QString& name : node.docks) any_known = any_known || findDockWidget(name);
        for (const DockStateNode& child : node.children) scan(child);
    };
    scan(state->main);
    for (const DockStateFloating& saved : state->floating) scan(saved.root);
    // The bytes were readable, so this counts as success although nothing moves.
    if (!any_known) return true;
    FocusFreeze freeze(m_suspend_focus);

    // The open docks in their present order; those the state leaves out rejoin afterwards.
    QList<DockWidget*> placed;
    // Collected in full before any dock is taken out, because removing docks can empty areas and
    // alter the trees being walked. Closed docks are in no area and so are not in this list.
    for (DockArea* area : dockAreas()) placed += area->dockWidgets();
    for (DockWidget* dock : std::as_const(placed)) {
        if (DockArea* area = dock->dockAreaWidget()) area->removeDockWidget(dock);
        parkDock(dock);
    }

    // The docks already given a place. A name that appears twice in the state resolves to its dock
    // the first time and to null the second, so no dock lands in two areas. A registered dock that
    // was closed can be claimed too, and returns to the layout.
    QSet<DockWidget*> claimed;
    const auto resolve = [this, &claimed](const QString& name) -> DockWidget* {
        DockWidget* dock = findDockWidget(name);
        if (!dock || claimed.contains(dock)) return nullptr;
        claimed.insert(dock);
        return dock;
    };
    const auto make_area = [this] { return createArea(); };

    QList<DockArea*> built = m_main->restoreTree(state->main, resolve, make_area);
    for (const DockStateFloating& saved : state->floating) {
        FloatingContainer* floating = createFloating();
        const QList<DockArea*> areas = floating->dockContainer()->restoreTree(saved.root, resolve, make_area);
        // None of this window's docks exist any more. It has never been shown, so it is dropped
        // from the list and deleted at once.
        if (areas.isEmpty()) {
            m_floating.removeAll(floating);
            delete floating;
            continue;
        }
        built += areas;
        // Screens may have changed since the state was saved, so the geometry is checked against
        // those present now.
        floating->setGeometry(fit_to_screens(saved.geometry, available_screens()));
        showFloating(floating);
    }
    for (DockWidget* dock : std::as_const(placed)) {
        if (claimed.contains(dock)) continue;
        // Read anew for each dock: if the main container was empty, the first left over dock
        // creates an area, and the next ones must find it and join.
        QList<DockArea*> areas = m_main->dockAreas();
        DockArea* target = areas.isEmpty() ? nullptr : areas.front();
        if (!target) {
            target = createArea();
            m_main->addArea(target, CenterDockWidgetArea);
            built.append(target);
        }
        target->insertDockWidget(-1, dock, false);
    }
    updateFocusMarks();
    // Signals wait until every dock has its place, so slots see the complete layout and not one
    // half built.
    for (DockArea* area : std::as_const(built)) {
        if (area) emit dockAreaCreated(area);
    }
    return true;
}
