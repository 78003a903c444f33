// NavigationFilter installed application-wide over a real docking layer: thumb presses over
// a dock's content, its tab, a floating dock, the window's other parts, a dialog and another
// window's dock with the same name; which dock is named, which gets the focus, and which
// presses are consumed (the widget below never sees them) or passed on.
#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

#include "support/event_loop.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_widget.h"
#include "shell/navigation/navigation_filter.h"

namespace {

// Records the presses and keys that reach it.
class Probe : public QLabel {
public:
    using QLabel::QLabel;
    int presses = 0;
    int keys = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        QLabel::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        ++presses;
        QLabel::mouseDoubleClickEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        ++keys;
        QLabel::keyPressEvent(e);
    }
};

class ProbeEdit : public QLineEdit {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        QLineEdit::mousePressEvent(e);
    }
};

// A main window with a tool bar (holding a command-bar stand-in), a status bar and a dock
// manager, and the few dock-shell answers the filter asks for.
struct Desk {
    QMainWindow window;
    ProbeEdit* command_bar = new ProbeEdit;
    DockManager* manager = nullptr;
    QSet<QString> panels;  // dock names with a live panel
    QStringList focused_calls;

    Desk()
    {
        auto* tools = window.addToolBar(QStringLiteral("tools"));
        tools->addWidget(command_bar);
        window.statusBar()->showMessage(QStringLiteral("ready"));
        manager = new DockManager(&window);
        window.setGeometry(100, 100, 1000, 700);
    }

    DockWidget* dock(const QString& name, bool with_panel = true)
    {
        auto* d = new DockWidget(name);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new Probe(name));
        d->setWidget(content);
        d->setWindowTitle(name);
        d->setFeature(DockWidget::DockWidgetDeleteOnClose);
        if (with_panel) panels.insert(name);
        return d;
    }

    NavigationFilter::DockDirectory directory()
    {
        NavigationFilter::DockDirectory dir;
        dir.manager = [this] { return manager; };
        dir.has_panel = [this](const QString& name) { return panels.contains(name); };
        dir.focused_dock_name = [this]() -> std::optional<QString> {
            if (DockWidget* f = manager->focusedDockWidget(); f && panels.contains(f->objectName()))
                return f->objectName();
            if (panels.size() == 1) return *panels.begin();
            return std::nullopt;
        };
        dir.focus_dock = [this](const QString& name) {
            focused_calls << name;
            if (DockWidget* d = manager->findDockWidget(name)) manager->setDockWidgetFocused(d);
        };
        return dir;
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

Probe* probe_of(DockWidget* dock) { return dock->widget()->findChild<Probe*>(); }

}  // namespace

class NavigationFilterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Desk> desk_;
    std::unique_ptr<NavigationFilter> filter_;
    DockWidget *left_ = nullptr, *right_ = nullptr, *right_tab_ = nullptr;
    std::unique_ptr<QSignalSpy> back_, forward_;

    // The desk of every test: [L-1] | [R-2 T-3], with the filter installed.
    void build()
    {
        desk_ = std::make_unique<Desk>();
        left_ = desk_->dock(QStringLiteral("L-1"));
        right_ = desk_->dock(QStringLiteral("R-2"));
        right_tab_ = desk_->dock(QStringLiteral("T-3"));
        DockArea* left = desk_->manager->addDockWidget(CenterDockWidgetArea, left_);
        DockArea* right = desk_->manager->addDockWidget(RightDockWidgetArea, right_, left);
        desk_->manager->addDockWidgetTab(right_tab_, right);
        filter_ = std::make_unique<NavigationFilter>(&desk_->window, desk_->directory());
        qApp->installEventFilter(filter_.get());
        back_ = std::make_unique<QSignalSpy>(filter_.get(), &NavigationFilter::back_requested);
        forward_ = std::make_unique<QSignalSpy>(filter_.get(), &NavigationFilter::forward_requested);
        QVERIFY(desk_->show());
    }

    QStringList names(const QSignalSpy& spy) const
    {
        QStringList out;
        for (const auto& call : spy) out << call.at(0).toString();
        return out;
    }

private slots:
    void init() { build(); }

    void cleanup()
    {
        back_.reset();
        forward_.reset();
        filter_.reset();  // leaves the application's filters
        desk_.reset();
        QVERIFY(run_deferred_work());  // what the closed desk left queued, before the next test
    }

    void thumb_press_names_the_dock_under_the_pointer_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("dock");
        QTest::newRow("back, left dock's content") << "left content" << int(Qt::XButton1) << "L-1";
        QTest::newRow("forward, left dock's content") << "left content" << int(Qt::XButton2) << "L-1";
        QTest::newRow("back, the dock frame itself") << "left frame" << int(Qt::XButton1) << "L-1";
        QTest::newRow("back, a dock's tab") << "tab" << int(Qt::XButton1) << "T-3";
        QTest::newRow("forward, the label on a tab") << "tab label" << int(Qt::XButton2) << "T-3";
        QTest::newRow("back, command bar: the focused dock") << "command bar" << int(Qt::XButton1) << "R-2";
        QTest::newRow("back, status bar: the focused dock") << "status bar" << int(Qt::XButton1) << "R-2";
    }

    void thumb_press_names_the_dock_under_the_pointer()
    {
        QFETCH(QString, where);
        QFETCH(int, button);
        QFETCH(QString, dock);
        desk_->manager->setDockWidgetFocused(right_);  // the focus is elsewhere

        QWidget* target = nullptr;
        if (where == "left content") target = probe_of(left_);
        else if (where == "left frame") target = left_;
        else if (where == "tab") target = right_tab_->tabWidget();
        else if (where == "tab label") target = right_tab_->tabWidget()->findChild<QLabel*>();
        else if (where == "command bar") target = desk_->command_bar;
        else target = desk_->window.statusBar();
        QVERIFY(target);

        QTest::mousePress(target, Qt::MouseButton(button), {}, QPoint(3, 3));
        QTest::mouseRelease(target, Qt::MouseButton(button), {}, QPoint(3, 3));

        QSignalSpy& hit = button == Qt::XButton1 ? *back_ : *forward_;
        QSignalSpy& miss = button == Qt::XButton1 ? *forward_ : *back_;
        QCOMPARE(names(hit), QStringList{dock});
        QCOMPARE(miss.count(), 0);
        QCOMPARE(desk_->focused_calls, QStringList{dock});  // focus first, so the buttons follow
        QCOMPARE(desk_->manager->focusedDockWidget()->objectName(), dock);
        // Consumed: nothing below the filter saw the press.
        QCOMPARE(probe_of(left_)->presses, 0);
        QCOMPARE(desk_->command_bar->presses, 0);
        QCOMPARE(right_->tabWidget()->dockWidget(), right_);
    }

    void quick_second_press_navigates_again()
    {
        Probe* probe = probe_of(left_);
        // What the platform delivers for two quick presses: press, release, double-click.
        QTest::mouseClick(probe, Qt::XButton1, {}, QPoint(3, 3));
        QTest::mouseDClick(probe, Qt::XButton1, {}, QPoint(3, 3));
        QTest::mouseRelease(probe, Qt::XButton1, {}, QPoint(3, 3));
        QCOMPARE(names(*back_), (QStringList{"L-1", "L-1"}));
        QCOMPARE(probe->presses, 0);  // never a double-click for the widget below
    }

    void floating_dock_navigates_itself()
    {
        desk_->manager->setDockWidgetFocused(left_);
        DockWidget* floating = desk_->dock(QStringLiteral("F-4"));
        desk_->manager->addDockWidgetFloating(floating, QRect(300, 300, 300, 200));
        QVERIFY(QTest::qWaitForWindowExposed(floating->window()));
        QVERIFY(floating->window() != &desk_->window);
        QTest::mousePress(probe_of(floating), Qt::XButton1, {}, QPoint(3, 3));
        QCOMPARE(names(*back_), QStringList{"F-4"});
        QCOMPARE(desk_->manager->focusedDockWidget(), floating);
    }

    void presses_that_pass_on_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("left button") << "left button";
        QTest::newRow("middle button") << "middle button";
        QTest::newRow("command bar, several docks, none focused") << "no focus";
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("same-named dock of another window") << "other window";
    }

    void presses_that_pass_on()
    {
        QFETCH(QString, case_);
        std::unique_ptr<QWidget> other;
        int* reached = nullptr;
        Probe* probe = probe_of(left_);
        QWidget* target = probe;
        Qt::MouseButton button = Qt::XButton1;

        if (case_ == "left button") {
            button = Qt::LeftButton;
            reached = &probe->presses;
        } else if (case_ == "middle button") {
            button = Qt::MiddleButton;
            reached = &probe->presses;
        } else if (case_ == "no focus") {
            QVERIFY(!desk_->manager->focusedDockWidget());
            target = desk_->command_bar;
            reached = &desk_->command_bar->presses;
        } else if (case_ == "dialog") {
            auto* dialog = new QDialog(&desk_->window);
            auto* inside = new Probe(QStringLiteral("dialog"), dialog);
            other.reset(dialog);
            dialog->show();
            target = inside;
            reached = &inside->presses;
            desk_->manager->setDockWidgetFocused(left_);  // even with a focused dock
        } else {
            // A second main window numbers its docks alike: its "L-1" is not ours.
            auto* window = new QMainWindow;
            other.reset(window);
            auto* manager = new DockManager(window);
            auto* twin = new DockWidget(QStringLiteral("L-1"));
            auto* inside = new Probe(QStringLiteral("twin"));
            twin->setWidget(inside);
            manager->addDockWidget(CenterDockWidgetArea, twin);
            window->show();
            target = inside;
            reached = &inside->presses;
            desk_->manager->setDockWidgetFocused(left_);
        }

        QTest::mousePress(target, button, {}, QPoint(3, 3));
        QTest::mouseRelease(target, button, {}, QPoint(3, 3));
        QCOMPARE(back_->count(), 0);
        QCOMPARE(forward_->count(), 0);
        QVERIFY(desk_->focused_calls.isEmpty());
        QCOMPARE(*reached, 1);  // the widget below had it
    }

    // A dock the shell holds no live panel for is not a target: the press falls back to the
    // shell's focused dock (here the only dock with a panel, since a click may move the
    // keyboard focus into the bare dock before any filter runs).
    void dock_without_a_live_panel_falls_back_to_the_shells_dock()
    {
        DockWidget* bare = desk_->dock(QStringLiteral("X-5"), false);
        desk_->manager->addDockWidgetTab(bare, left_->dockAreaWidget());
        bare->raise();
        desk_->panels = {QStringLiteral("R-2")};
        QTest::mousePress(probe_of(bare), Qt::XButton2, {}, QPoint(3, 3));
        QCOMPARE(names(*forward_), QStringList{"R-2"});
        QCOMPARE(probe_of(bare)->presses, 0);
    }

    void back_and_forward_keys_never_navigate_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Back") << int(Qt::Key_Back);
        QTest::newRow("Forward") << int(Qt::Key_Forward);
    }

    void back_and_forward_keys_never_navigate()
    {
        QFETCH(int, key);
        desk_->manager->setDockWidgetFocused(left_);
        Probe* probe = probe_of(left_);
        QTest::keyClick(probe, Qt::Key(key));
        QTest::keyClick(desk_->command_bar, Qt::Key(key));
        QCOMPARE(probe->keys, 0);  // consumed
        QCOMPARE(back_->count(), 0);
        QCOMPARE(forward_->count(), 0);
        QTest::keyClick(probe, Qt::Key_A);  // other keys pass
        QCOMPARE(probe->keys, 1);
    }
};

QTEST_MAIN(NavigationFilterTest)
#include "test_navigation_filter.moc"
