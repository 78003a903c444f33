// Saved floating geometry is outside input: the restore fits it to the available screens
// (a 100000 x 54000 window would ask for a backing store of gigabytes), on the screen it
// overlaps most, and never reads a rect's size in a way that overflows.
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_state.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/docking/floating_container.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <climits>

class TestDockState : public QObject {
    Q_OBJECT

private slots:
    void fit_to_screens_data()
    {
        // The columns are the saved rectangle, the available screens and the rectangle the window
        // should get.
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{QRect(0, 0, 1920, 1080)};
        // The second screen starts where the first ends, at x = 1920, and is larger.
        const QList<QRect> two{QRect(0, 0, 1920, 1050), QRect(1920, 0, 2560, 1440)};
        QTest::newRow("fits") << QRect(100, 100, 800, 600) << one << QRect(100, 100, 800, 600);
        QTest::newRow("huge") << QRect(0, 0, 100000, 54000) << one << QRect(0, 0, 1920, 1080);
        // Once the size is cut to the whole screen, no offset is left, so the position moves to
        // 0,0.
        QTest::newRow("huge, moved") << QRect(50, 60, 100000, 54000) << one << QRect(0, 0, 1920, 1080);
        // The window keeps its size and slides back: 1920 - 800 = 1120. Its y already fits and
        // stays.
        QTest::newRow("off to the right") << QRect(5000, 100, 800, 600) << one << QRect(1120, 100, 800, 600);
        QTest::newRow("far up and left") << QRect(-100000, -100000, 800, 600) << one << QRect(0, 0, 800, 600);
        QTest::newRow("mostly on the second") << QRect(2000, 100, 3000, 2000) << two << QRect(1920, 0, 2560, 1440);
        // The window covers x from 1500 to 2299, 420 pixels on the first screen and 380 on the
        // second. The first wins, and 1920 - 800 = 1120 brings it fully inside.
        QTest::newRow("straddling, more on the first") << QRect(1500, 100, 800, 600) << two << QRect(1120, 100, 800, 600);
        // Right minus left plus one is 100 - 500 + 1 = -399, no usable size. The top left is kept
        // and a size of 480 x 360 takes over.
        QTest::newRow("inverted") << QRect(QPoint(500, 500), QPoint(100, 100)) << one << QRect(500, 500, 480, 360);
        // The width of this rectangle does not fit in an int, so computing it with int arithmetic
        // would overflow.
        QTest::newRow("whole int range") << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)) << one
                                         << QRect(0, 0, 1920, 1080);
        // Sizes below 240 x 160 are raised to that, but the next row shows that a smaller screen
        // still sets the limit.
        QTest::newRow("tiny") << QRect(10, 10, 5, 5) << one << QRect(10, 10, 240, 160);
        QTest::newRow("tiny screen") << QRect(0, 0, 800, 600) << QList<QRect>{QRect(0, 0, 200, 100)}
                                     << QRect(0, 0, 200, 100);
        // Without a screen to measure by, the result falls back to 1920 x 1080 at the origin.
        QTest::newRow("no screens") << QRect(0, 0, 100000, 54000) << QList<QRect>{} << QRect(0, 0, 1920, 1080);
    }

    void fit_to_screens()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        QCOMPARE(::fit_to_screens(saved, screens), expected);
    }

    // Through the manager: a saved floating window of 100000 x 54000 comes back on screen.
    void restore_fits_floating_windows()
    {
        QMainWindow window;
        auto* manager = new DockManager(&window);
        window.setGeometry(100, 100, 1000, 700);
        auto* dock = new DockWidget(QStringLiteral("GP-1"));
        dock->setWidget(new QLabel(QStringLiteral("chart")));
        manager->addDockWidget(CenterDockWidgetArea, dock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The main part of the state stays empty, so restoring has to move the docked GP-1 into a
        // floating window.
        DockStateData state;
        DockStateFloating floating;
        floating.geometry = QRect(0, 0, 100000, 54000);
        floating.root.docks = {QStringLiteral("GP-1")};
        floating.root.current = QStringLiteral("GP-1");
        state.floating.push_back(floating);
        // Encoding the struct first sends the oversized rectangle through the decoder, as stored
        // bytes would be.
        QVERIFY(manager->restoreState(encode_dock_state(state)));

        QCOMPARE(manager->floatingContainers().size(), 1);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect placed = manager->floatingContainers().at(0)->geometry();
        // The size is the screen's at most (the window frame may add its margins around it).
        QVERIFY2(placed.width() <= available.width() && placed.height() <= available.height() &&
                     available.contains(placed.topLeft()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                    .arg(placed.x())
                                                                    .arg(placed.y())
                                                                    .arg(placed.width())
                                                                    .arg(placed.height())
                                                                    .arg(available.width())
                                                                    .arg(available.height())));
    }
};

QTEST_MAIN(TestDockState)
#include "test_dock_state.moc"
