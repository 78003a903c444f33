// The docking layer with real widgets on the offscreen platform: placement, the close paths,
// focus marking, floating windows and the saved state.
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_container.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_splitter.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/docking/floating_container.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Dock content that counts the close events it receives (it must receive none).
class Content : public QWidget {
public:
    // Built without a parent; setWidget() hands it to a dock. The line edit gives every dock a
    // child that can take keyboard focus, which the focus tests use through edit.
    explicit Content(const QString& text) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(text, this);
        layout->addWidget(edit);
        layout->addStretch(1);
    }
    QLineEdit* edit;
    // Static, so the count outlives the widgets: a test can still read it after its docks and
    // their contents have been destroyed.
    static inline int close_events = 0;

protected:
    // QWidget::close() sends this event and plain deletion does not. A count of 0 at the end of a
    // test therefore shows that the content was hidden or deleted without anyone calling close()
    // on it.
    void closeEvent(QCloseEvent* event) override {
        ++close_events;
        QWidget::closeEvent(event);
    }
};

// A main window with a command bar outside the docks and a manager inside. The two pointers are
// owned by the window through Qt's parent tree, so destroying the Shell takes down the manager,
// and tests must not keep plain pointers to its docks past that point.
struct Shell {
    QMainWindow window;
    QLineEdit* command_bar = nullptr;
    DockManager* manager = nullptr;

    Shell() {
        auto* bar = new QToolBar(QStringLiteral("command"), &window);
        command_bar = new QLineEdit(bar);
        bar->addWidget(command_bar);
        window.addToolBar(bar);
        // There is no setCentralWidget() call here because the manager installs itself as the
        // central widget, which placement() checks first.
        manager = new DockManager(&window);
        window.setGeometry(100, 100, 1000, 700);
    }

    // The dock starts without a parent and belongs to no area until a test places it. The name
    // serves as object name, which findDockWidget() and the saved state go by, so it has to be
    // unique within one manager. With delete_on_close false the dock survives its own close and
    // can be placed again.
    DockWidget* dock(const QString& name, bool delete_on_close = true) {
        auto* d = new DockWidget(name);
        d->setWidget(new Content(name));
        d->setWindowTitle(name + QStringLiteral(" title"));
        d->setFeature(DockWidget::DockWidgetDeleteOnClose, delete_on_close);
        return d;
    }

    // Activation matters because QApplication::focusWidget() reports a widget of the active
    // window. The result is false when the window does not become active in time, so callers wrap
    // the call in QVERIFY.
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Object names in the order of the area's dock list, which is the tab order the tests compare
// with.
QStringList names(const DockArea* area) {
    QStringList out;
    for (DockWidget* d : area->dockWidgets()) out << d->objectName();
    return out;
}

// deleteLater() posts a DeferredDelete event, and processEvents() alone does not deliver it to a
// test function that has not returned to its event loop. Sending that event type explicitly
// destroys the objects now; the second call then lets the layouts react.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// QTest runs the private slots in the order they are declared. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once for each row.
class TestDockManager : public QObject {
    Q_OBJECT

private slots:
    // The flags are set through a static call, so they are in place before the first Shell builds
    // its manager and hold for the whole run.
    void initTestCase() {
        DockManager::setConfigFlags(DockManager::OpaqueSplitterResize | DockManager::FocusHighlighting |
                                    DockManager::AllTabsHaveCloseButton);
    }
    // Runs before each test function and before each data row, so no count leaks from one case to
    // the next.
    void init() { Content::close_events = 0; }

    void placement();
    void tabsLiveInTheTitleBar();
    void closePaths_data();
    void closePaths();
    void areaCloseButtonClosesEveryDock();
    void takeWidgetKeepsDockAndContent();
    void wideContentScrollsInsideItsDock_data();
    void wideContentScrollsInsideItsDock();
    void focusMarkingKeepsKeyboardFocus();
    void keyboardFocusMovesTheFocusedDock();
    void floatingWindowsBelongToTheManager();
    void saveRestoreRoundTrip();
    void restoreSkipsUnknownAndKeepsUnmentioned();
    void restoreRefusesGarbage_data();
    void restoreRefusesGarbage();
    void managerTearDownWithFloatingDocks();
    void grabShell();
};

void TestDockManager::placement() {
    Shell s;
    // The spy exists before the first placement, so its count covers every area this test creates.
    QSignalSpy created(s.manager, &DockManager::dockAreaCreated);
    QCOMPARE(s.window.centralWidget(), s.manager);

    DockWidget* a = s.dock("A-1");
    DockArea* first = s.manager->addDockWidget(CenterDockWidgetArea, a);
    QVERIFY(first);
    QCOMPARE(a->dockAreaWidget(), first);
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).value<DockArea*>(), first);

    DockWidget* b = s.dock("B-2");
    // Tabbing into a live area returns that same area and makes the new dock current. No area is
    // created, so the signal count stays at 1.
    QCOMPARE(s.manager->addDockWidgetTab(b, first), first);
    QCOMPARE(names(first), QStringList({"A-1", "B-2"}));
    QCOMPARE(first->currentDockWidget(), b);
    QCOMPARE(first->openDockWidgetsCount(), 2);
    QCOMPARE(created.count(), 1);

    DockWidget* c = s.dock("C-3");
    DockArea* right = s.manager->addDockWidget(RightDockWidgetArea, c, first);
    DockWidget* d = s.dock("D-4");
    // The root splitter runs horizontally, so placing below the right area cannot add a third
    // child to it. The right area is wrapped in a vertical splitter of its own, and the root keeps
    // two children.
    DockArea* below = s.manager->addDockWidget(BottomDockWidgetArea, d, right);
    QCOMPARE(created.count(), 3);
    QVERIFY(s.show());

    // Root: [first | (right / below)].
    DockSplitter* root = s.manager->mainContainer()->rootSplitter();
    QCOMPARE(root->orientation(), Qt::Horizontal);
    QCOMPARE(root->count(), 2);
    QCOMPARE(root->widget(0), first);
    auto* column = qobject_cast<DockSplitter*>(root->widget(1));
    QVERIFY(column);
    QCOMPARE(column->orientation(), Qt::Vertical);
    QCOMPARE(column->widget(0), right);
    QCOMPARE(column->widget(1), below);
    // The list follows the tree from left to right and goes into nested splitters where it meets
    // them.
    QCOMPARE(s.manager->dockAreas(), QList<DockArea*>({first, right, below}));

    // A title change is the tab's text.
    c->setWindowTitle(QStringLiteral("renamed"));
    QCOMPARE(c->tabWidget()->text(), QStringLiteral("renamed"));
    QCOMPARE(s.manager->findDockWidget("C-3"), c);

    // Closing the last dock of an area kills it: it reports 0 and is no target any more.
    QPointer<DockArea> dead = below;
    d->closeDockWidget();
    // The area object can still be asked here because its deletion is deferred. It goes away in
    // flush_deletes() further down, which the QPointer then confirms.
    QCOMPARE(below->openDockWidgetsCount(), 0);
    QVERIFY(below->isDead());
    DockWidget* e = s.dock("E-5");
    // A dead area as target is not an error: the dock goes to a newly created area, which raises
    // the signal count from 3 to 4.
    DockArea* landed = s.manager->addDockWidgetTab(e, below);
    QVERIFY(landed != below);
    QCOMPARE(created.count(), 4);
    QCOMPARE(landed->dockWidgets(), QList<DockWidget*>({e}));
    flush_deletes();
    QVERIFY(!dead);
    // The emptied column collapsed: the tree holds first, right and the new area.
    QCOMPARE(s.manager->dockAreas().size(), 3);
    QVERIFY(!s.manager->dockAreas().contains(nullptr));
}

void TestDockManager::tabsLiveInTheTitleBar() {
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, a);
    DockWidget* b = s.dock("B-2");
    s.manager->addDockWidgetTab(b, area);
    QVERIFY(s.show());
    DockTab* tab = a->tabWidget();
    QCOMPARE(tab->dockWidget(), a);
    // The tab describes the dock but sits in the title bar's widget tree, so hiding a dock behind
    // another tab does not hide its tab.
    QVERIFY(!a->isAncestorOf(tab));
    QVERIFY(area->titleBar()->isAncestorOf(tab));
    QCOMPARE(tab->objectName(), QStringLiteral("dockTab"));
    QCOMPARE(tab->closeButton()->text(), QStringLiteral("×"));
    // Every tab has a close button, not only the current one.
    QVERIFY(a->tabWidget()->closeButton()->isVisible());
    QVERIFY(b->tabWidget()->closeButton()->isVisible());
    QCOMPARE(b->tabWidget()->property("activeTab").toBool(), true);
    QCOMPARE(a->tabWidget()->property("activeTab").toBool(), false);

    // An inserted widget sits right after the tab strip, before the undock and close buttons.
    DockAreaTitleBar* bar = area->titleBar();
    auto* plus = new QToolButton;
    plus->setObjectName(QStringLiteral("newTabButton"));
    plus->setText(QStringLiteral("+"));
    // The position is computed from the tab bar's index rather than written as a number. Inserting
    // at that index plus one pushes the undock and close buttons one place further along.
    bar->insertWidget(bar->indexOf(bar->tabBar()) + 1, plus);
    QCOMPARE(bar->indexOf(plus), bar->indexOf(bar->tabBar()) + 1);
    QVERIFY(bar->indexOf(plus) < bar->indexOf(bar->undockButton()));
    QVERIFY(bar->indexOf(bar->undockButton()) < bar->indexOf(bar->closeButton()));
    // The layout moves the button when events are processed, hence the retry. QRect::right() is
    // left + width - 1, so with a tab bar at 0 and 100 wide, right() is 99 and a button touching
    // it starts at 100.
    QTRY_VERIFY(plus->geometry().left() >= bar->tabBar()->geometry().right());
    QVERIFY(plus->geometry().right() < bar->undockButton()->geometry().left());

    // A press on a tab makes its dock current.
    QTest::mousePress(tab, Qt::LeftButton);
    QTest::mouseRelease(tab, Qt::LeftButton);
    // B-2 was current as the last dock added, so the press has to switch the area back to A-1 and
    // move the activeTab property with it.
    QCOMPARE(area->currentDockWidget(), a);
    QCOMPARE(a->tabWidget()->property("activeTab").toBool(), true);
}

// The number selects a case in the switch of closePaths(). All four ways of closing must end in
// the same state, so they share one set of checks.
void TestDockManager::closePaths_data() {
    QTest::addColumn<int>("path");
    QTest::newRow("tab close button") << 0;
    QTest::newRow("area close button") << 1;
    QTest::newRow("dock closeDockWidget") << 2;
    QTest::newRow("manager closeDockWidget") << 3;
}

void TestDockManager::closePaths() {
    QFETCH(int, path);
    Shell s;
    DockWidget* keep = s.dock("KEEP-1");
    DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, keep);
    DockWidget* dock = s.dock("GONE-2");
    DockArea* area = s.manager->addDockWidget(RightDockWidgetArea, dock, left);
    QVERIFY(s.show());
    // Marking the dock first gives the close something to clear: afterwards the manager must
    // report no focused dock.
    s.manager->setDockWidgetFocused(dock);

    // QPointers become null when their object is destroyed, so they can be tested after the flush,
    // when the plain pointers are no longer valid.
    QPointer<DockWidget> dock_guard = dock;
    QPointer<QWidget> content = dock->widget();
    QPointer<DockTab> tab = dock->tabWidget();
    int closed = 0;
    bool existed_during_signal = false;
    // A listener may still need the dock or its content, for example to read a name or to save
    // something, so the signal has to come while both exist. The handler records that at the
    // moment of the call.
    connect(dock, &DockWidget::closed, this, [&] {
        ++closed;
        existed_during_signal = content && dock_guard;
    });

    // The first two cases go through real mouse clicks on the buttons, the other two through the
    // API. The area holds a single dock, so its close button closes just this one.
    switch (path) {
    case 0: QTest::mouseClick(dock->tabWidget()->closeButton(), Qt::LeftButton); break;
    case 1: QTest::mouseClick(area->titleBar()->closeButton(), Qt::LeftButton); break;
    case 2: dock->closeDockWidget(); break;
    default: s.manager->closeDockWidget(dock); break;
    }
    QCOMPARE(closed, 1);
    QVERIFY(existed_during_signal);
    // These checks run before the flush on purpose: the name lookup, the focused dock and the area
    // list must forget the dock at once, although the objects themselves are still waiting for
    // deletion.
    QVERIFY(!s.manager->findDockWidget("GONE-2"));
    QVERIFY(!s.manager->focusedDockWidget());
    QCOMPARE(area->openDockWidgetsCount(), 0);
    QVERIFY(!s.manager->dockAreas().contains(area));
    // Deletion may be pending, so the guard is tested before the call. A listener must not hear
    // about the same close twice.
    if (dock_guard) dock_guard->closeDockWidget();  // a second close is no close
    QCOMPARE(closed, 1);

    flush_deletes();
    QVERIFY(!dock_guard);
    QVERIFY(!content);
    QVERIFY(!tab);
    QCOMPARE(Content::close_events, 0);
    QCOMPARE(s.manager->dockAreas(), QList<DockArea*>({left}));
    // Focus does not jump to the remaining area: closing the focused dock leaves nothing marked.
    QCOMPARE(left->property("focused").toBool(), false);
}

void TestDockManager::areaCloseButtonClosesEveryDock() {
    Shell s;
    DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, s.dock("A-1"));
    s.manager->addDockWidgetTab(s.dock("B-2"), area);
    // The one dock made without delete-on-close, so a single click exercises both outcomes side by
    // side.
    s.manager->addDockWidgetTab(s.dock("C-3", false), area);
    QVERIFY(s.show());
    QStringList closed;
    for (DockWidget* d : s.manager->dockWidgets()) {
        // d is captured by value because it changes with each pass of the loop, while the list is
        // captured by reference to collect the names. Reading the name inside the handler is
        // possible because closed arrives before the dock is destroyed.
        connect(d, &DockWidget::closed, this, [&closed, d] { closed << d->objectName(); });
    }
    QTest::mouseClick(area->titleBar()->closeButton(), Qt::LeftButton);
    // The docks close in tab order, one signal for each.
    QCOMPARE(closed, QStringList({"A-1", "B-2", "C-3"}));
    flush_deletes();
    // The dock without delete-on-close survives, closed and out of every area.
    QCOMPARE(s.manager->dockWidgets().size(), 1);
    DockWidget* c = s.manager->findDockWidget("C-3");
    QVERIFY(c && c->isClosed() && !c->dockAreaWidget() && !c->isVisible());
    QVERIFY(s.manager->dockAreas().isEmpty());
    QCOMPARE(Content::close_events, 0);
    // Placing it again opens it.
    DockArea* again = s.manager->addDockWidget(CenterDockWidgetArea, c);
    QVERIFY(!c->isClosed());
    QCOMPARE(again->currentDockWidget(), c);
}

void TestDockManager::takeWidgetKeepsDockAndContent() {
    Shell s;
    DockWidget* dock = s.dock("DES-3");
    DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, dock);
    QVERIFY(s.show());
    // Taking the content does not close or move the dock: it stays in its area, empty, and the
    // taken widget is left without a parent.
    QPointer<QWidget> old = dock->takeWidget();
    QVERIFY(old);
    QVERIFY(!dock->widget());
    QVERIFY(!old->parent());
    auto* fresh = new QLabel(QStringLiteral("GP"));
    dock->setWidget(fresh);
    QCOMPARE(dock->widget(), fresh);
    QCOMPARE(dock->dockAreaWidget(), area);
    QCOMPARE(dock->objectName(), QStringLiteral("DES-3"));
    QCOMPARE(s.manager->findDockWidget("DES-3"), dock);
    // The flush shows that no deferred deletion was left behind for the taken widget. Without it
    // the next check would pass even if one were pending.
    flush_deletes();
    QVERIFY(old);  // the caller owns what it took
    QCOMPARE(Content::close_events, 0);
    // With no parent left, nothing else would free the widget.
    delete old.data();
}

// The rows cover both answers and show that the dock's actual width decides: a minimum of 900
// scrolls in a dock of 600 but not in one of 1000.
void TestDockManager::wideContentScrollsInsideItsDock_data() {
    QTest::addColumn<int>("content_minimum");
    QTest::addColumn<int>("dock_width");
    QTest::newRow("fits") << 300 << 400;
    QTest::newRow("wider than its dock") << 900 << 600;
    QTest::newRow("wide, in a wide dock") << 900 << 1000;
}

// A dock asks at most MAX_DOCK_MIN_WIDTH of its window whatever its content needs, and lays a
// wider content at its minimum, scrolled sideways; a content that fits takes the whole dock.
void TestDockManager::wideContentScrollsInsideItsDock() {
    QFETCH(int, content_minimum);
    QFETCH(int, dock_width);
    Shell s;
    QList<DockWidget*> docks;
    DockArea* last = nullptr;
    for (const QString& name : {QStringLiteral("A-1"), QStringLiteral("B-2"), QStringLiteral("C-3"), QStringLiteral("D-4")}) {
        DockWidget* dock = s.dock(name);
        // Only the first dock gets the minimum under test. The other three ask for 100, which is
        // what the window's bound below counts as 3 * 100.
        dock->widget()->setMinimumWidth(docks.isEmpty() ? content_minimum : 100);
        // The first pass has no area yet and uses the centre; each later dock goes to the right of
        // the one before. The result is a single row of four areas in one splitter.
        last = s.manager->addDockWidget(last ? RightDockWidgetArea : CenterDockWidgetArea, dock, last);
        docks << dock;
    }
    QVERIFY(s.show());
    // With a content minimum of 900 the window may still ask for no more than the cap for that
    // dock, 100 for each neighbour and 40 over. The content's own need must not reach the window.
    QVERIFY(s.window.minimumSizeHint().width() <= MAX_DOCK_MIN_WIDTH + 3 * 100 + 40);
    // Wide enough for the largest row: a dock of 1000 leaves 920 for three neighbours that need
    // about 100 each.
    s.window.resize(1920, 700);
    QTRY_COMPARE(s.window.width(), 1920);

    DockWidget* dock = docks.first();
    auto* splitter = qobject_cast<QSplitter*>(dock->dockAreaWidget()->parentWidget());
    QVERIFY(splitter);
    QList<int> sizes = splitter->sizes();
    sizes[0] = dock_width;
    // The second area pays for the change so that the total stays the same. The splitter is asked
    // again because sizes[0] already holds the new width. With 480 and 480 and a wanted width of
    // 600, the second becomes 480 + 480 - 600 = 360.
    sizes[1] += splitter->sizes().at(0) - dock_width;
    splitter->setSizes(sizes);
    QTRY_VERIFY(std::abs(dock->width() - dock_width) <= 2);
    // The expectation uses the width the dock really got, since the splitter may be off the
    // request by up to 2 pixels.
    const bool scrolls = content_minimum > dock->width();
    QTRY_COMPARE(dock->scrollsSideways(), scrolls);
    // A scrolled content is laid out at its minimum, for example 900 inside a dock of 600, and
    // otherwise fills the dock's contents rectangle.
    QCOMPARE(dock->widget()->width(), scrolls ? content_minimum : dock->contentsRect().width());
    QVERIFY(dock->minimumSizeHint().width() <= MAX_DOCK_MIN_WIDTH);
    QCOMPARE(dock->minimumSizeHint().width(), std::min(content_minimum, MAX_DOCK_MIN_WIDTH));
}

void TestDockManager::focusMarkingKeepsKeyboardFocus() {
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, a);
    DockWidget* b = s.dock("B-2");
    DockArea* right = s.manager->addDockWidget(RightDockWidgetArea, b, left);
    DockWidget* c = s.dock("C-3");
    s.manager->addDockWidgetTab(c, right);
    QVERIFY(s.show());
    // Keyboard focus starts outside the docks, so any marking that steals it shows up in the
    // checks on focusWidget().
    s.command_bar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), s.command_bar);
    QSignalSpy changed(s.manager, &DockManager::focusedDockWidgetChanged);

    // B-2 is behind C-3 in the right area at this point. Marking it brings it to the front and
    // sets the property on the dock, its tab and its area, but leaves the keyboard where it was.
    s.manager->setDockWidgetFocused(b);
    QCOMPARE(QApplication::focusWidget(), s.command_bar);
    QCOMPARE(s.manager->focusedDockWidget(), b);
    QCOMPARE(right->currentDockWidget(), b);  // the focused dock is shown
    QCOMPARE(b->property("focused").toBool(), true);
    QCOMPARE(b->tabWidget()->property("focused").toBool(), true);
    QCOMPARE(right->property("focused").toBool(), true);
    QCOMPARE(c->tabWidget()->property("focused").toBool(), false);
    QCOMPARE(left->property("focused").toBool(), false);
    // Marking from code does not emit the signal, so a caller that reacts to the signal by marking
    // a dock cannot set off a loop. Focus moves and tab clicks by the user do emit it, as
    // keyboardFocusMovesTheFocusedDock() shows.
    QCOMPARE(changed.count(), 0);

    s.manager->setDockWidgetFocused(a);
    QCOMPARE(b->property("focused").toBool(), false);
    QCOMPARE(right->property("focused").toBool(), false);
    QCOMPARE(left->property("focused").toBool(), true);
    QCOMPARE(QApplication::focusWidget(), s.command_bar);

    // The stylesheet follows the property: the focused tab's label takes its own colour.
    s.manager->setStyleSheet(DockManager::defaultStyleSheet() +
                             "\n#dockTab[focused=\"true\"] #dockTabLabel { color: #ff0000; }");
    auto* label_a = a->tabWidget()->findChild<QLabel*>(QStringLiteral("dockTabLabel"));
    auto* label_b = b->tabWidget()->findChild<QLabel*>(QStringLiteral("dockTabLabel"));
    QCOMPARE(label_a->palette().color(QPalette::WindowText), QColor("#ff0000"));
    // Qt does not evaluate a property selector again when a dynamic property changes; the widget
    // has to be polished anew. The label colours prove that this happens, both for the tab that
    // gains the mark and for the one that loses it.
    s.manager->setDockWidgetFocused(b);
    QCOMPARE(label_b->palette().color(QPalette::WindowText), QColor("#ff0000"));
    QVERIFY(label_a->palette().color(QPalette::WindowText) != QColor("#ff0000"));
}

void TestDockManager::keyboardFocusMovesTheFocusedDock() {
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, a);
    DockWidget* b = s.dock("B-2");
    s.manager->addDockWidget(RightDockWidgetArea, b, left);
    QVERIFY(s.show());
    s.manager->setDockWidgetFocused(a);
    QSignalSpy changed(s.manager, &DockManager::focusedDockWidgetChanged);

    // Focus on a child inside the content is enough: the manager finds the dock around the focused
    // widget.
    static_cast<Content*>(b->widget())->edit->setFocus();
    QTRY_COMPARE(changed.count(), 1);
    // The signal carries the previous dock first and the new one second.
    QCOMPARE(changed.at(0).at(0).value<DockWidget*>(), a);
    QCOMPARE(changed.at(0).at(1).value<DockWidget*>(), b);
    QCOMPARE(s.manager->focusedDockWidget(), b);
    QCOMPARE(b->property("focused").toBool(), true);
    QCOMPARE(a->property("focused").toBool(), false);

    // Leaving the docks for the command bar keeps the focused dock.
    s.command_bar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), s.command_bar);
    QCOMPARE(s.manager->focusedDockWidget(), b);
    QCOMPARE(changed.count(), 1);

    // A click on a tab is a choice of that dock.
    QTest::mousePress(a->tabWidget(), Qt::LeftButton);
    QTest::mouseRelease(a->tabWidget(), Qt::LeftButton);
    QCOMPARE(s.manager->focusedDockWidget(), a);
    QCOMPARE(changed.count(), 2);
    // Unlike setDockWidgetFocused(), a click also moves the keyboard into the dock's content.
    QCOMPARE(QApplication::focusWidget(), static_cast<Content*>(a->widget())->edit);
}

void TestDockManager::floatingWindowsBelongToTheManager() {
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, a);
    DockWidget* b = s.dock("B-2");
    DockArea* second = s.manager->addDockWidget(RightDockWidgetArea, b, area);
    DockWidget* c = s.dock("C-3");
    s.manager->addDockWidgetTab(c, second);
    QVERIFY(s.show());
    QSignalSpy created(s.manager, &DockManager::dockAreaCreated);

    // One dock floated on its own: a new area in a new window.
    FloatingContainer* floating = s.manager->addDockWidgetFloating(a, QRect(300, 300, 400, 300));
    QVERIFY(floating && floating->isVisible() && floating->isWindow());
    QCOMPARE(floating->objectName(), QStringLiteral("floatingDockContainer"));
    QCOMPARE(created.count(), 1);
    QVERIFY(a->isFloating());
    QCOMPARE(s.manager->findDockWidget("A-1"), a);
    QCOMPARE(floating->windowTitle(), a->windowTitle());
    // A-1 was alone in its area, so that area is destroyed here and the pointer to it must not be
    // used afterwards. What remains is the floating area and the one holding B-2 and C-3.
    flush_deletes();
    QCOMPARE(s.manager->dockAreas().size(), 2);  // the emptied main area is gone

    // The undock button floats the whole area, which stays the same object.
    QTest::mouseClick(second->titleBar()->undockButton(), Qt::LeftButton);
    QVERIFY(second->isFloating());
    QCOMPARE(second->dockWidgets(), QList<DockWidget*>({b, c}));
    QCOMPARE(s.manager->floatingContainers().size(), 2);
    QCOMPARE(s.manager->findDockWidget("C-3"), c);
    // Still 1: the area moved to its new window as it was, so anything attached to its title bar
    // is kept.
    QCOMPARE(created.count(), 1);

    // Focus in a floating window counts like focus in the main one.
    QSignalSpy changed(s.manager, &DockManager::focusedDockWidgetChanged);
    QWidget* window = second->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    static_cast<Content*>(c->widget())->edit->setFocus();
    QTRY_COMPARE(s.manager->focusedDockWidget(), c);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(second->property("focused").toBool(), true);

    // Closing a floating window closes its docks; the window goes when empty.
    int closed = 0;
    connect(b, &DockWidget::closed, this, [&closed] { ++closed; });
    connect(c, &DockWidget::closed, this, [&closed] { ++closed; });
    QPointer<QWidget> window_guard = window;
    // The docks close during this call, so both signals have arrived when it returns. The window
    // itself is deleted later, which is why its guard is checked after the flush.
    window->close();
    QCOMPARE(closed, 2);
    flush_deletes();
    QVERIFY(!window_guard);
    QCOMPARE(s.manager->floatingContainers().size(), 1);
    // The window's own close event must not be passed on to the contents of its docks.
    QCOMPARE(Content::close_events, 0);
}

void TestDockManager::saveRestoreRoundTrip() {
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockWidget* b = s.dock("B-2");
    DockWidget* c = s.dock("C-3");
    DockWidget* d = s.dock("D-4");
    DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, a);
    s.manager->addDockWidgetTab(b, left);
    s.manager->addDockWidgetTab(c, left, 0);  // tab order C, A, B
    left->setCurrentDockWidget(a);
    DockArea* right = s.manager->addDockWidget(RightDockWidgetArea, d, left);
    QVERIFY(s.show());
    DockSplitter* root = s.manager->mainContainer()->rootSplitter();
    root->setSizes({300, 697});
    QCoreApplication::processEvents();
    // Read back after the layout has run, because the splitter may adjust the sizes it was asked
    // for. The comparison after the restore needs the sizes that were really in use.
    const QList<int> sizes = root->sizes();
    s.manager->addDockWidgetFloating(b, QRect(420, 260, 380, 240));
    QCOMPARE(names(left), QStringList({"C-3", "A-1"}));
    FloatingContainer* floating = s.manager->floatingContainers().front();
    QTRY_VERIFY(floating->isVisible());
    // Taken once the window is visible, so that it is the geometry the saved state holds.
    const QRect floating_geometry = floating->geometry();
    const QByteArray state = s.manager->saveState();
    QVERIFY(state.startsWith("TVDK"));

    // Scramble: everything in one area of the main window, in another order.
    DockArea* all = right;
    // Adding a dock that already has a place moves it out of its old area without closing it. The
    // order becomes D, B, A, C, and the emptied area and floating window go with the flush.
    for (DockWidget* dock : {b, a, c}) s.manager->addDockWidgetTab(dock, all);
    flush_deletes();
    QVERIFY(s.manager->floatingContainers().isEmpty());
    QCOMPARE(s.manager->dockAreas().size(), 1);

    QSignalSpy created(s.manager, &DockManager::dockAreaCreated);
    QVERIFY(s.manager->restoreState(state));
    flush_deletes();
    // The restore builds its areas anew, two in the main window and one floating, and announces
    // each, so listeners can set up the new title bars.
    QCOMPARE(created.count(), 3);
    const QList<DockArea*> areas = s.manager->mainContainer()->dockAreas();
    QCOMPARE(areas.size(), 2);
    QCOMPARE(names(areas[0]), QStringList({"C-3", "A-1"}));
    QCOMPARE(areas[0]->currentDockWidget(), a);
    QCOMPARE(names(areas[1]), QStringList({"D-4"}));
    // This is the pointer taken before the scramble, so the root splitter has to survive both the
    // scramble and the restore while its children are replaced.
    QCOMPARE(root->orientation(), Qt::Horizontal);
    QTRY_COMPARE(root->sizes(), sizes);
    const QList<FloatingContainer*> floats = s.manager->floatingContainers();
    QCOMPARE(floats.size(), 1);
    QTRY_VERIFY(floats[0]->isVisible());
    QCOMPARE(floats[0]->geometry(), floating_geometry);
    QCOMPARE(b->dockAreaWidget()->dockContainer(), floats[0]->dockContainer());
    // The same docks, found by name wherever they are.
    QCOMPARE(s.manager->findDockWidget("B-2"), b);
    QCOMPARE(s.manager->findDockWidget("A-1"), a);
    QCOMPARE(Content::close_events, 0);
    // Saving again gives the same bytes.
    QCOMPARE(s.manager->saveState(), state);
}

void TestDockManager::restoreSkipsUnknownAndKeepsUnmentioned() {
    // Declared outside the block so that the bytes outlive the Shell that made them. Dock names
    // are the link to the second Shell, whose docks are different objects.
    QByteArray state;
    {
        Shell s;
        DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, s.dock("OLD-9"));
        s.manager->addDockWidgetTab(s.dock("A-1"), left);
        s.manager->addDockWidget(BottomDockWidgetArea, s.dock("B-2"), left);
        state = s.manager->saveState();
    }
    Shell s;
    DockWidget* b = s.dock("B-2");
    DockWidget* a = s.dock("A-1");
    DockWidget* extra = s.dock("NEW-3");
    DockArea* first = s.manager->addDockWidget(CenterDockWidgetArea, b);
    s.manager->addDockWidgetTab(a, first);
    s.manager->addDockWidget(RightDockWidgetArea, extra, first);
    QVERIFY(s.show());
    // An unknown name in a well-formed state is no failure, so the result is true.
    QVERIFY(s.manager->restoreState(state));
    flush_deletes();
    const QList<DockArea*> areas = s.manager->dockAreas();
    QCOMPARE(areas.size(), 2);
    // "OLD-9" does not exist and is skipped; "NEW-3", not in the state, joins the first area.
    QCOMPARE(names(areas[0]), QStringList({"A-1", "NEW-3"}));
    QCOMPARE(names(areas[1]), QStringList({"B-2"}));
    // The saved layout wins: this Shell was built side by side, the state has one area above the
    // other.
    QCOMPARE(s.manager->mainContainer()->rootSplitter()->orientation(), Qt::Vertical);
    QVERIFY(!s.manager->findDockWidget("OLD-9"));

    // A state naming none of the docks places nothing and leaves the layout alone.
    QByteArray foreign;
    {
        Shell other;
        other.manager->addDockWidget(CenterDockWidgetArea, other.dock("X-1"));
        foreign = other.manager->saveState();
    }
    const QByteArray before = s.manager->saveState();
    // The bytes are valid, so the call still reports success. Comparing the saved state before and
    // after shows that the layout did not change.
    QVERIFY(s.manager->restoreState(foreign));
    QCOMPARE(s.manager->saveState(), before);
}

void TestDockManager::restoreRefusesGarbage_data() {
    QByteArray good;
    {
        Shell s;
        DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, s.dock("A-1"));
        s.manager->addDockWidget(RightDockWidgetArea, s.dock("B-2"), area);
        good = s.manager->saveState();
    }
    QByteArray other_version = good;
    // Index 5 is the second byte after the four-letter tag and index 6 follows it. Each altered
    // copy differs from a good state in one byte, so nothing else can cause the refusal.
    other_version[5] = char(other_version[5] + 1);
    QByteArray bad_kind = good;
    bad_kind[6] = 7;
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a dock state at all");
    QTest::newRow("base64 text of the state") << good.toBase64();
    QTest::newRow("other version") << other_version;
    QTest::newRow("unknown node kind") << bad_kind;
    QTest::newRow("truncated") << good.left(good.size() - 3);
    // A complete state followed by one more byte: the input has to be used up exactly, so
    // leftovers are refused just as a shortfall is.
    QTest::newRow("trailing byte") << good + QByteArray(1, '\0');
    // The length is given because the literal contains zero bytes. Without it QByteArray would
    // stop at the first one and hold just the four letters.
    QTest::newRow("huge count") << QByteArray("TVDK\x00\x01\x01\x00\x00\x00\x01\x7f\xff\xff\xff", 15);
}

void TestDockManager::restoreRefusesGarbage() {
    QFETCH(QByteArray, bytes);
    Shell s;
    DockWidget* a = s.dock("A-1");
    DockArea* area = s.manager->addDockWidget(CenterDockWidgetArea, a);
    s.manager->addDockWidgetTab(s.dock("B-2"), area);
    s.manager->addDockWidget(TopDockWidgetArea, s.dock("C-3"), area);
    QVERIFY(s.show());
    const QByteArray before = s.manager->saveState();
    const QList<DockArea*> areas = s.manager->dockAreas();
    QSignalSpy created(s.manager, &DockManager::dockAreaCreated);
    QVERIFY(!s.manager->restoreState(bytes));
    // The pointers are compared, so a refused state must leave the very same areas in place;
    // rebuilding an equal layout would not do. Refusal has to come before anything is moved.
    QCOMPARE(s.manager->dockAreas(), areas);
    QCOMPARE(s.manager->saveState(), before);
    QCOMPARE(created.count(), 0);
    QCOMPARE(a->dockAreaWidget(), area);
}

void TestDockManager::managerTearDownWithFloatingDocks() {
    QPointer<QWidget> content;
    QPointer<FloatingContainer> floating;
    {
        Shell s;
        DockWidget* a = s.dock("A-1");
        s.manager->addDockWidget(CenterDockWidgetArea, a);
        DockWidget* b = s.dock("B-2");
        s.manager->addDockWidget(CenterDockWidgetArea, b);
        // This dock was not placed in any area and is not deleted by its close, so the teardown
        // also runs with a dock of that kind.
        s.manager->closeDockWidget(s.dock("PARKED-3", false));
        QVERIFY(s.show());
        floating = s.manager->addDockWidgetFloating(b);
        content = b->widget();
        static_cast<Content*>(b->widget())->edit->setFocus();
    }
    // No flush_deletes() here: the floating window and its content must be gone as soon as the
    // Shell is destroyed, without waiting for deferred deletion.
    QVERIFY(!content);
    QVERIFY(!floating);
    QCOMPARE(Content::close_events, 0);
}

void TestDockManager::grabShell() {
    // The theme comes first because the style sheets below are put together from its colours.
    publish_theme(QStringLiteral("dark"), {}, {}, {});
    Shell s;
    s.manager->setStyleSheet(s.manager->styleSheet() + "\n" + render_dock_qss());
    s.window.setStyleSheet(QStringLiteral("QMainWindow, QToolBar { background: %1; } QLineEdit { background: %2; color: %3; border: 1px solid %4; }")
                               .arg(BLACK, INPUT_BG, WHITE, WIN_BORDER));
    s.command_bar->setText(QStringLiteral("EQNR:OL DES"));
    // Connected before the first dock is placed, so every area created here gets its button,
    // including the one made for the floating window. The manager is the context object, which
    // ends the connection with it.
    QObject::connect(s.manager, &DockManager::dockAreaCreated, s.manager, [](DockArea* area) {
        auto* plus = new QToolButton;
        plus->setObjectName(QStringLiteral("newTabButton"));
        plus->setText(QStringLiteral("+"));
        area->titleBar()->insertWidget(area->titleBar()->indexOf(area->titleBar()->tabBar()) + 1, plus);
    });
    DockWidget* home = s.dock("HOME-1");
    DockArea* left = s.manager->addDockWidget(CenterDockWidgetArea, home);
    DockWidget* des = s.dock("DES-2");
    s.manager->addDockWidgetTab(des, left);
    DockWidget* gp = s.dock("GP-3");
    s.manager->addDockWidget(RightDockWidgetArea, gp, left);
    DockWidget* wei = s.dock("WEI-4");
    s.manager->addDockWidget(BottomDockWidgetArea, wei, gp->dockAreaWidget());
    QVERIFY(s.show());
    s.manager->addDockWidgetFloating(wei, QRect(700, 500, 420, 260));
    FloatingContainer* floating = s.manager->floatingContainers().front();
    QVERIFY(QTest::qWaitForWindowExposed(floating));
    // The floating window may have become the active one, so the main window is activated again
    // before the command bar asks for focus.
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.command_bar->setFocus();
    QCoreApplication::processEvents();
    s.manager->setDockWidgetFocused(des);
    // Lets the changed marking reach the screen contents before the windows are grabbed.
    QCoreApplication::processEvents();

    const QImage main = s.window.grab().toImage();
    const QImage floated = floating->grab().toImage();
    // Both pictures go side by side with a gap of 20 and the height of the taller one. A window of
    // 1000 x 700 and a floating one of 420 x 260 give a canvas of 1440 x 700.
    QImage canvas(main.width() + floated.width() + 20, qMax(main.height(), floated.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::darkGray);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, main);
    painter.drawImage(main.width() + 20, 0, floated);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QVERIFY(canvas.save(test_artifact_path(QStringLiteral("docking.png"))));
    // The focused tab is painted apart from its neighbour: the accent line under it.
    DockTab* tab = des->tabWidget();
    // The middle of the tab's last pixel row, since height() - 1 is the lowest row inside it.
    // Mapping to the window makes the point usable as a pixel position in the grabbed picture.
    const QPoint under = tab->mapTo(&s.window, QPoint(tab->width() / 2, tab->height() - 1));
    QCOMPARE(main.pixelColor(under), QColor(ACCENT));
}

QTEST_MAIN(TestDockManager)
#include "test_dock_manager.moc"
