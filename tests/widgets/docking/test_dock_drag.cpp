// Tab drag and drop driven by synthetic mouse events on the offscreen platform: reorder
// within a tab strip, join another area, split an area's edge, float out of the window.
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_container.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_splitter.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/docking/floating_container.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The starting layout of each test: two areas side by side in one main window, with every dock
// named so that orders can be compared as strings. Each test function, and each data row, builds
// its own, so no drag affects the next.
struct Fixture {
    QMainWindow window;
    DockManager* manager;
    DockWidget *a, *b, *c, *d;
    DockArea *left, *right;

    // [A B C] | [D]
    Fixture() {
        manager = new DockManager(&window);
        // A fixed size and position keep the drop points predictable: the window spans x from 100
        // to 1100, so a point at 1300 is clear of it.
        window.setGeometry(100, 100, 1000, 700);
        a = make("A-1");
        b = make("B-2");
        c = make("C-3");
        d = make("D-4");
        // The order of the calls gives the order of the tabs: A opens the left area, B and C are
        // appended to it, and D then gets an area of its own to the right of that one.
        left = manager->addDockWidget(CenterDockWidgetArea, a);
        manager->addDockWidgetTab(b, left);
        manager->addDockWidgetTab(c, left);
        right = manager->addDockWidget(RightDockWidgetArea, d, left);
    }

    // One string serves as the dock's name, its content and its title; names() and
    // findDockWidget() identify the dock by it.
    DockWidget* make(const QString& name) {
        auto* dock = new DockWidget(name);
        dock->setWidget(new QLabel(name));
        dock->setWindowTitle(name);
        dock->setFeature(DockWidget::DockWidgetDeleteOnClose);
        return dock;
    }

    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// The names in the area's own dock order, which the tests compare with the expected tab order.
QStringList names(const DockArea* area) {
    QStringList out;
    for (DockWidget* dock : area->dockWidgets()) out << dock->objectName();
    return out;
}

// In global coordinates, because a drop target may lie in another area or another window than the
// dragged tab.
QPoint global_centre(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Press on the tab, move past the drag distance, move to the target, release there.
void drag_tab(DockTab* tab, const QPoint& global_target) {
    const QPoint start = tab->rect().center();
    QTest::mousePress(tab, Qt::LeftButton, {}, start);
    // A move of 12 + 3 = 15 px by Manhattan length, above Qt's default start distance of 10, so
    // that the drag has begun before the jump to the target.
    QTest::mouseMove(tab, start + QPoint(12, 3));
    // Mapped only after the first move, in case the start of the drag has shifted the tab. All
    // events go to the dragged tab, as they do under a mouse grab, so the local point may lie far
    // outside its rectangle.
    const QPoint target = tab->mapFromGlobal(global_target);
    QTest::mouseMove(tab, target);
    QTest::mouseRelease(tab, Qt::LeftButton, {}, target);
}

// Objects given to deleteLater() go only when their DeferredDelete event is delivered, which
// processEvents() alone does not do; hence the explicit send, with nullptr for all receivers.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// Each test drags a tab with drag_tab, then checks the result from several sides: the areas' dock
// lists, the current dock, the manager's lookups and the number of areas created. Slots ending in
// _data supply the rows for the test of the same name.
class TestDockDrag : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The flags are static, and initTestCase runs before the first test, so they are set
        // before any Fixture creates its manager.
        DockManager::setConfigFlags(DockManager::OpaqueSplitterResize | DockManager::FocusHighlighting |
                                    DockManager::AllTabsHaveCloseButton);
    }

    void clickWithoutDragMovesNothing();
    void reorderWithinTheStrip_data();
    void reorderWithinTheStrip();
    void joinAnotherArea_data();
    void joinAnotherArea();
    void splitOnAnEdge_data();
    void splitOnAnEdge();
    void lastDockLeavingKillsItsArea();
    void floatOutOfTheWindow();
    void backFromAFloatingWindow();
};

void TestDockDrag::clickWithoutDragMovesNothing() {
    Fixture f;
    QVERIFY(f.show());
    // Created after the Fixture has built its layout, so the two areas made there are not counted;
    // the count covers the gesture alone.
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    DockTab* tab = f.a->tabWidget();
    QTest::mousePress(tab, Qt::LeftButton);
    // One pixel from the centre, where the press landed, stays below the drag distance, so the
    // gesture must remain a plain click.
    QTest::mouseMove(tab, tab->rect().center() + QPoint(1, 0));
    QTest::mouseRelease(tab, Qt::LeftButton);
    QCOMPARE(names(f.left), QStringList({"A-1", "B-2", "C-3"}));
    QCOMPARE(f.left->currentDockWidget(), f.a);
    QCOMPARE(created.count(), 0);
}

void TestDockDrag::reorderWithinTheStrip_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("onto");  // drop on the left or right part of this tab
    QTest::addColumn<bool>("right_half");
    QTest::addColumn<QStringList>("order");
    // A leaves the front and lands behind C: A B C becomes B C A.
    QTest::newRow("first after last") << "A-1" << "C-3" << true << QStringList({"B-2", "C-3", "A-1"});
    QTest::newRow("last before first") << "C-3" << "A-1" << false << QStringList({"C-3", "A-1", "B-2"});
    QTest::newRow("middle after last") << "B-2" << "C-3" << true << QStringList({"A-1", "C-3", "B-2"});
    // Dropping a tab on its own right part must not move it past its neighbour.
    QTest::newRow("onto itself") << "B-2" << "B-2" << true << QStringList({"A-1", "B-2", "C-3"});
}

void TestDockDrag::reorderWithinTheStrip() {
    QFETCH(QString, dragged);
    QFETCH(QString, onto);
    QFETCH(bool, right_half);
    QFETCH(QStringList, order);
    Fixture f;
    QVERIFY(f.show());
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    DockTab* target = f.manager->findDockWidget(onto)->tabWidget();
    // Three pixels inside the tab's left or right edge, well away from its middle, where the side
    // would be ambiguous. Taken before the drag, while the strip is at rest.
    const QPoint at = target->mapToGlobal(QPoint(right_half ? target->width() - 3 : 3, target->height() / 2));
    DockWidget* moved = f.manager->findDockWidget(dragged);
    drag_tab(moved->tabWidget(), at);
    QCOMPARE(names(f.left), order);
    QCOMPARE(f.left->currentDockWidget(), moved);
    // The strip shows the tabs in the same order.
    DockTabBar* bar = f.left->titleBar()->tabBar();
    // The bar keeps its tabs apart from the area's dock list checked above, so both have to follow
    // the move.
    for (int i = 0; i < bar->count(); ++i) QCOMPARE(bar->tab(i)->dockWidget()->objectName(), order[i]);
    // Reordering stays within the area: a new one would mean that the drop was taken as a split or
    // a float.
    QCOMPARE(created.count(), 0);
}

void TestDockDrag::joinAnotherArea_data() {
    QTest::addColumn<bool>("on_title_bar");
    QTest::newRow("onto the content's middle") << false;
    QTest::newRow("onto the tab strip") << true;
}

void TestDockDrag::joinAnotherArea() {
    QFETCH(bool, on_title_bar);
    Fixture f;
    QVERIFY(f.show());
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    // The middle of the whole area, title bar included, which still falls within the content below
    // the bar.
    QPoint at = global_centre(f.right);
    if (on_title_bar) {
        DockTab* tab_d = f.d->tabWidget();
        // Just inside the right edge of D's tab, so B goes behind D; both rows can then expect the
        // same order, D B.
        at = tab_d->mapToGlobal(QPoint(tab_d->width() - 2, tab_d->height() / 2));
    }
    drag_tab(f.b->tabWidget(), at);
    QCOMPARE(names(f.left), QStringList({"A-1", "C-3"}));
    QCOMPARE(names(f.right), QStringList({"D-4", "B-2"}));
    QCOMPARE(f.b->dockAreaWidget(), f.right);
    QCOMPARE(f.right->currentDockWidget(), f.b);
    // The tab has to move along with its dock: it now sits inside the title bar of the area it
    // joined.
    QVERIFY(f.right->titleBar()->isAncestorOf(f.b->tabWidget()));
    QCOMPARE(created.count(), 0);
    QCOMPARE(f.manager->findDockWidget("B-2"), f.b);
}

void TestDockDrag::splitOnAnEdge_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<Qt::Orientation>("orientation");
    // Whether the new area comes ahead of the target in the splitter, as it does for left and top.
    QTest::addColumn<bool>("before");
    QTest::newRow("left") << int(LeftDockWidgetArea) << Qt::Horizontal << true;
    QTest::newRow("right") << int(RightDockWidgetArea) << Qt::Horizontal << false;
    QTest::newRow("top") << int(TopDockWidgetArea) << Qt::Vertical << true;
    QTest::newRow("bottom") << int(BottomDockWidgetArea) << Qt::Vertical << false;
}

void TestDockDrag::splitOnAnEdge() {
    QFETCH(int, side);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(bool, before);
    Fixture f;
    QVERIFY(f.show());
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    // A point in the edge band of the right area's content.
    const QRect r(f.right->mapToGlobal(QPoint(0, 0)), f.right->size());
    // The title bar is left out of the band, since a drop on the tab strip joins the area instead
    // of splitting it.
    const int title = f.right->titleBar()->height();
    const int content_top = r.top() + title;
    const int content_h = r.height() - title;
    QPoint at;
    switch (side) {
    // A tenth of the way in from the edge, halfway along it: with a left edge at 600 and a width
    // of 500, x is 650.
    case LeftDockWidgetArea: at = QPoint(r.left() + r.width() / 10, content_top + content_h / 2); break;
    case RightDockWidgetArea: at = QPoint(r.right() - r.width() / 10, content_top + content_h / 2); break;
    case TopDockWidgetArea: at = QPoint(r.center().x(), content_top + content_h / 10); break;
    // Stands for the bottom side, the one value of the data rows without a case of its own.
    default: at = QPoint(r.center().x(), r.bottom() - content_h / 10); break;
    }
    drag_tab(f.b->tabWidget(), at);

    QCOMPARE(created.count(), 1);
    // The area is taken from the signal's argument and then compared with the dock's own, which
    // also checks that the signal announces the right one.
    auto* fresh = created.at(0).at(0).value<DockArea*>();
    QCOMPARE(f.b->dockAreaWidget(), fresh);
    QCOMPARE(names(fresh), QStringList({"B-2"}));
    QCOMPARE(names(f.left), QStringList({"A-1", "C-3"}));
    QCOMPARE(names(f.right), QStringList({"D-4"}));
    auto* splitter = qobject_cast<DockSplitter*>(fresh->parentWidget());
    QVERIFY(splitter);
    // The target's parent is read after the drop, because a split across the existing direction
    // can put the target into another splitter.
    QCOMPARE(splitter, qobject_cast<DockSplitter*>(f.right->parentWidget()));
    QCOMPARE(splitter->orientation(), orientation);
    QCOMPARE(splitter->indexOf(fresh) < splitter->indexOf(f.right), before);
    // On screen, the new area lies on that side of the target and shares its space.
    QCoreApplication::processEvents();
    const QRect g_new(fresh->mapToGlobal(QPoint(0, 0)), fresh->size());
    const QRect g_old(f.right->mapToGlobal(QPoint(0, 0)), f.right->size());
    if (orientation == Qt::Horizontal) {
        QCOMPARE(g_new.right() < g_old.left(), before);
        // More than 100 px each, so neither area has been squeezed to a sliver by the split.
        QVERIFY(g_new.width() > 100 && g_old.width() > 100);
    } else {
        QCOMPARE(g_new.bottom() < g_old.top(), before);
        QVERIFY(g_new.height() > 100 && g_old.height() > 100);
    }
    // The left area, the target and the new one.
    QCOMPARE(f.manager->dockAreas().size(), 3);
}

void TestDockDrag::lastDockLeavingKillsItsArea() {
    Fixture f;
    QVERIFY(f.show());
    // A QPointer, because the area is to be deleted during the test and the pointer must then turn
    // null instead of dangling.
    QPointer<DockArea> right = f.right;
    // D, alone in its area, goes to the left area's strip.
    DockTab* tab_a = f.a->tabWidget();
    // Two pixels into A's tab is its left part, so D lands ahead of A.
    drag_tab(f.d->tabWidget(), tab_a->mapToGlobal(QPoint(2, tab_a->height() / 2)));
    QCOMPARE(names(f.left), QStringList({"D-4", "A-1", "B-2", "C-3"}));
    // Emptying an area and deleting it are two steps: after the drop the object still exists, but
    // is marked dead and no longer listed by the manager. It disappears only once flush_deletes()
    // has run.
    QVERIFY(right);
    QCOMPARE(right->openDockWidgetsCount(), 0);
    QVERIFY(right->isDead());
    QCOMPARE(f.manager->dockAreas(), QList<DockArea*>({f.left}));
    // A dead area is no target: a dock added to it gets a new area.
    DockWidget* e = f.make("E-5");
    QVERIFY(f.manager->addDockWidgetTab(e, right) != right);
    flush_deletes();
    QVERIFY(!right);
    // Splitting an area with itself when it holds one dock does nothing.
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    const QRect r(e->dockAreaWidget()->mapToGlobal(QPoint(0, 0)), e->dockAreaWidget()->size());
    // Five pixels from the left edge at mid-height is a split position, but E is the only dock
    // there, so splitting would leave nothing behind in the old area.
    drag_tab(e->tabWidget(), QPoint(r.left() + 5, r.center().y()));
    QCOMPARE(created.count(), 0);
    QCOMPARE(e->dockAreaWidget()->dockWidgets(), QList<DockWidget*>({e}));
}

void TestDockDrag::floatOutOfTheWindow() {
    Fixture f;
    QVERIFY(f.show());
    QSignalSpy created(f.manager, &DockManager::dockAreaCreated);
    // Beyond the window's lower right corner: with the Fixture's geometry this is the global point
    // 1500, 1100.
    const QPoint outside = f.window.mapToGlobal(QPoint(f.window.width() + 400, f.window.height() + 300));
    drag_tab(f.b->tabWidget(), outside);

    QCOMPARE(created.count(), 1);
    QVERIFY(f.b->isFloating());
    const QList<FloatingContainer*> floats = f.manager->floatingContainers();
    QCOMPARE(floats.size(), 1);
    FloatingContainer* floating = floats.front();
    QVERIFY(floating->isWindow() && floating->isVisible());
    QCOMPARE(f.b->window(), floating);
    QCOMPARE(f.b->dockAreaWidget(), created.at(0).at(0).value<DockArea*>());
    // The window opens where the tab was let go (less the grab offset inside the tab).
    QVERIFY((floating->geometry().topLeft() - outside).manhattanLength() < 200);
    QCOMPARE(f.manager->findDockWidget("B-2"), f.b);
    QCOMPARE(names(f.left), QStringList({"A-1", "C-3"}));
    // Qt::Tool is made of several bits, some shared with other window types, so the masked flags
    // are compared with the whole value; a test for non-zero would pass for an ordinary window
    // too.
    QCOMPARE(Qt::WindowFlags(floating->windowFlags() & Qt::Tool), Qt::WindowFlags(Qt::Tool));

    // Dragging the only dock of a floating window elsewhere outside moves the window.
    const QPoint further = floating->frameGeometry().bottomRight() + QPoint(300, 200);
    const QPoint before = floating->pos();
    drag_tab(f.b->tabWidget(), further);
    // The same container must remain, with no further area created: the window is moved, not
    // replaced by a second one.
    QCOMPARE(f.manager->floatingContainers(), QList<FloatingContainer*>({floating}));
    QCOMPARE(created.count(), 1);
    QVERIFY(floating->pos() != before);
}

void TestDockDrag::backFromAFloatingWindow() {
    Fixture f;
    QVERIFY(f.show());
    // Floated by a direct call, so this test does not depend on dragging out. The rectangle starts
    // at x 1300, right of the main window's edge at 1100, and so does not cover the drop target.
    FloatingContainer* floating = f.manager->addDockWidgetFloating(f.b, QRect(1300, 200, 400, 300));
    QVERIFY(QTest::qWaitForWindowExposed(floating));
    QPointer<FloatingContainer> guard = floating;
    drag_tab(f.b->tabWidget(), global_centre(f.right));
    QCOMPARE(names(f.right), QStringList({"D-4", "B-2"}));
    QVERIFY(!f.b->isFloating());
    QCOMPARE(f.b->window(), &f.window);
    // The manager drops the empty window from its list at once, while the object itself lives
    // until its deferred deletion; the guard checks that second step.
    QVERIFY(f.manager->floatingContainers().isEmpty());
    flush_deletes();
    QVERIFY(!guard);
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestDockDrag)
#include "test_dock_drag.moc"
