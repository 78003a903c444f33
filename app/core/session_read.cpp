#include "core/session_read.h"

#include <QMetaObject>

#include <optional>

#include "core/spare_core_thread.h"

struct SessionRead::Worker {
    // Off the GUI thread's core: the window paints its first frame meanwhile.
    std::optional<SpareCoreThread> thread;
};

SessionRead::SessionRead(const QString& stored, AccountSettings* store, QObject* parent)
    : QObject(parent), stored_(stored), store_(store)
{
    if (stored.isEmpty()) ready_ = true;
}

void SessionRead::start()
{
    if (ready_ || worker_) return;
    worker_ = std::make_unique<Worker>();
    worker_->thread.emplace([this, stored = stored_] {
        const OpenedSession opened = open_session(stored);
        // Queued to this object: dropped if it is destroyed first (it joins this thread first).
        QMetaObject::invokeMethod(this, [this, opened] { _deliver(opened); }, Qt::QueuedConnection);
    });
}

SessionRead::~SessionRead()
{
    if (worker_ && worker_->thread) worker_->thread->join();
}

void SessionRead::_deliver(const OpenedSession& opened)
{
    store_opened_session(opened, store_);
    token_ = opened.token;
    ready_ = true;
    emit finished(token_);
}
