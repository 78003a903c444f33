/*
 * Each barrier runs a local event loop until its own timer quits it, then sends the deferred
 * deletes by hand, because a nested loop can leave them posted.
 */
#include "event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

bool run_deferred_work(int passes)
{
    for (int i = 0; i < passes; ++i) {
        QEventLoop loop;
        bool fired = false;
        QTimer::singleShot(0, &loop, [&] {
            fired = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!fired) return false;
    }
    return true;
}

void outlast_timers(int ms)
{
    QEventLoop loop;
    // For ms = 100 this waits 100 + 5 + 2 = 107 ms.
    QTimer::singleShot(ms + ms / 20 + 2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
