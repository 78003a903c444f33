#include "server/write_transaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The turns of this process's writes: first come, first served, each waiter bounded in time.
class WriteTurns {
public:
    bool acquire(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        const quint64 ticket = next_ticket_++;
        queue_.push_back(ticket);
        const bool got = changed_.wait_for(lock, wait, [&] { return !held_ && queue_.front() == ticket; });
        if (!got) {
            std::erase(queue_, ticket);
            lock.unlock();
            changed_.notify_all();  // the next one may be first now
            return false;
        }
        queue_.pop_front();
        held_ = true;
        return true;
    }

    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<quint64> queue_;
    quint64 next_ticket_ = 0;
    bool held_ = false;
};

WriteTurns& turns()
{
    static WriteTurns t;
    return t;
}

std::atomic<int> g_wait_ms{5000};

thread_local int t_depth = 0;           // transactions the thread holds (outer and joined)
thread_local bool t_doomed = false;     // a joined one rolled back: the outer one must too
thread_local bool t_refused_busy = false;

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool is_busy(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

bool exec(const QSqlDatabase& db, const char* sql, QSqlError* error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(QString::fromLatin1(sql))) return true;
    if (error) *error = q.lastError();
    return false;
}

}  // namespace

WriteTransaction::WriteTransaction(const QSqlDatabase& db) : db_(db)
{
    if (t_depth > 0) {  // joins the thread's transaction
        ++t_depth;
        open_ = true;
        return;
    }
    if (!turns().acquire(std::chrono::milliseconds(g_wait_ms.load()))) {
        busy_ = t_refused_busy = true;
        return;
    }
    QSqlError error;
    if (!exec(db_, "BEGIN IMMEDIATE", &error)) {
        turns().release();
        busy_ = is_busy(error);
        if (busy_) t_refused_busy = true;
        return;
    }
    outer_ = open_ = true;
    t_depth = 1;
    t_doomed = false;
}

WriteTransaction::~WriteTransaction()
{
    if (open_) rollback();
}

bool WriteTransaction::commit()
{
    if (!open_) return false;
    if (!outer_) {
        --t_depth;
        open_ = false;
        return !t_doomed;
    }
    if (t_doomed) {
        rollback();
        return false;
    }
    if (!exec(db_, "COMMIT")) {
        rollback();
        return false;
    }
    open_ = false;
    t_depth = 0;
    turns().release();
    return true;
}

void WriteTransaction::rollback()
{
    if (!open_) return;
    open_ = false;
    if (!outer_) {
        --t_depth;
        t_doomed = true;
        return;
    }
    exec(db_, "ROLLBACK");
    t_depth = 0;
    t_doomed = false;
    turns().release();
}

void WriteTransaction::set_wait_ms(int ms) { g_wait_ms.store(ms < 0 ? 0 : ms); }

int WriteTransaction::wait_ms() { return g_wait_ms.load(); }

bool WriteTransaction::refused_busy_on_this_thread() { return t_refused_busy; }

void WriteTransaction::reset_busy_on_this_thread() { t_refused_busy = false; }
