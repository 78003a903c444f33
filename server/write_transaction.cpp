#include "server/write_transaction.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A spinning thread's pause between two tries.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The turns of this process's writes, each waiter bounded in time.
class WriteTurns {
public:
    bool acquire(std::chrono::milliseconds wait)
    {
        // A short spin first (some tens of microseconds): the turn is mostly held for less
        // than that, and a thread that sleeps waits for the scheduler to wake it as well.
        for (int i = 0; i < 2000; ++i) {
            if (mutex_.try_lock()) return true;
            relax();
        }
        return mutex_.try_lock_for(wait);
    }
    void release() { mutex_.unlock(); }

private:
    std::timed_mutex mutex_;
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

// The connection's SQLite handle; none for another driver.
sqlite3* handle_of(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Runs one statement without a result straight on the handle (the transaction statements
// run on every write: no query object, no result set); the SQLite result code.
int exec(const QSqlDatabase& db, const char* sql)
{
    if (sqlite3* h = handle_of(db)) return sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    QSqlQuery q(db);
    return q.exec(QString::fromLatin1(sql)) ? SQLITE_OK : SQLITE_ERROR;
}

bool is_busy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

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
    const int code = exec(db_, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) {
        turns().release();
        busy_ = is_busy(code);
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
    if (exec(db_, "COMMIT") != SQLITE_OK) {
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
