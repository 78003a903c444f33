#pragma once
// The stored session token, opened off the GUI thread. Opening it asks the Secret Service
// over the session bus, which takes tens of milliseconds (far longer when the service is busy
// or has to be started), and the main window paints its first frame meanwhile; the window's
// server probes and the commands typed before the token is there wait for `finished`.
#include <QObject>
#include <QString>

#include <memory>

#include "core/settings.h"

class SessionRead : public QObject {
    Q_OBJECT
public:
    // Opens `stored` (the value of server/session) on a thread of its own, from `start()` on;
    // an empty value needs no thread and is ready at once. What opening found for the store (a
    // legacy token sealed) is written to `store`, or to the terminal's own store when none is
    // given, on the GUI thread.
    explicit SessionRead(const QString& stored, AccountSettings* store = nullptr, QObject* parent = nullptr);
    // Starts the thread (once; nothing when ready already). The program starts it once its
    // window is built: the thread loads libsecret and GIO, and a library loading on one thread
    // holds back every other thread's loading (the window's image plugins) until it is done.
    void start();
    // Waits for the thread (each call into the Secret Service gives up after a few seconds).
    ~SessionRead() override;

    bool ready() const { return ready_; }
    // The token; empty until ready, and empty when there is none or it cannot be opened.
    QString token() const { return token_; }

signals:
    // Once, on the GUI thread, when the token is known (not when it was ready at once).
    void finished(const QString& token);

private:
    struct Worker;
    void _deliver(const OpenedSession& opened);

    QString stored_;
    AccountSettings* store_ = nullptr;
    bool ready_ = false;
    QString token_;
    std::unique_ptr<Worker> worker_;
};
