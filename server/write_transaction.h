#pragma once
// Every write of the server goes through one of these: writes take turns in this process (one
// at a time), and each runs in an immediate transaction, so the write lock is held
// from the first statement on and a write never meets another one half-way (a deferred
// transaction that reads first and writes later fails at once when another write committed
// in between; the busy handler cannot help it). A write that cannot have its turn within the
// wait is refused as busy; the request answers 503 then (see ServerContext).
//
// A transaction made while the same thread already holds one joins it: its commit leaves the
// decision to the outer one, and a rollback of it rolls the outer one back too.
#include <QSqlDatabase>

class WriteTransaction {
public:
    explicit WriteTransaction(const QSqlDatabase& db);
    ~WriteTransaction();  // rolls back unless committed
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool open() const { return open_; }
    // The turn (or the database's own lock, held by another process) was not had in time.
    bool busy() const { return busy_; }

    // False when the commit failed (the transaction is rolled back then).
    bool commit();
    void rollback();

    // How long a write waits for its turn, in milliseconds (5000 unless set).
    static void set_wait_ms(int ms);
    static int wait_ms();

    // Whether a write on the calling thread was refused as busy since the last reset (the
    // request layer resets it before each handler).
    static bool refused_busy_on_this_thread();
    static void reset_busy_on_this_thread();

private:
    QSqlDatabase db_;
    bool open_ = false;
    bool busy_ = false;
    bool outer_ = false;  // this one holds the turn (not a joined one)
};
