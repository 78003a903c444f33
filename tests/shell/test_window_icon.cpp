// The window icon read on a worker: the file's image reaches the GUI thread as an icon, a
// context gone before then gets no call, and an unreadable file gives a null icon.
#include <QtTest>

#include <QIcon>
#include <QThread>
#include <QThreadPool>

#include <memory>

#include "core/resources.h"
#include "shell/window_icon.h"

class TestWindowIcon : public QObject {
    Q_OBJECT
private slots:
    void reads_the_terminal_icon_off_the_gui_thread()
    {
        QObject context;
        QIcon icon;
        int calls = 0;
        QThread* caller = nullptr;
        read_icon_async(resource_path(QStringLiteral("assets/tavrel.ico")), &context, [&](const QIcon& read) {
            icon = read;
            caller = QThread::currentThread();
            ++calls;
        });
        QCOMPARE(calls, 0);  // never inside the call itself
        QTRY_COMPARE(calls, 1);
        QCOMPARE(caller, QThread::currentThread());
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    }

    void a_gone_context_gets_no_call()
    {
        auto context = std::make_unique<QObject>();
        int calls = 0;
        read_icon_async(resource_path(QStringLiteral("assets/tavrel.ico")), context.get(),
                        [&](const QIcon&) { ++calls; });
        context.reset();
        // The worker has posted its delivery once the pool is idle; delivering it calls nothing.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(calls, 0);
    }

    void an_unreadable_file_gives_a_null_icon()
    {
        QObject context;
        std::optional<QIcon> icon;
        read_icon_async(QStringLiteral("/nonexistent/tavrel.ico"), &context, [&](const QIcon& read) { icon = read; });
        QTRY_VERIFY(icon.has_value());
        QVERIFY(icon->isNull());
    }
};

QTEST_MAIN(TestWindowIcon)
#include "test_window_icon.moc"
