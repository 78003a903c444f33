#include "server/database.h"

#include "server/write_transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThreadStorage>
#include <QUuid>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int SCHEMA_VERSION = 3;

// Version 1: groups, accounts and sessions. Later versions append statements here and
// bump SCHEMA_VERSION; a database is stepped through each version it lacks.
const char* const SCHEMA_V1[] = {
    R"(CREATE TABLE groups (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         name TEXT NOT NULL UNIQUE,
         language TEXT NOT NULL DEFAULT ''
       ))",
    R"(CREATE TABLE accounts (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         email TEXT NOT NULL UNIQUE,
         display_name TEXT NOT NULL DEFAULT '',
         password_hash BLOB NOT NULL,
         password_salt BLOB NOT NULL,
         password_iterations INTEGER NOT NULL,
         confirmed INTEGER NOT NULL DEFAULT 0,
         language TEXT NOT NULL DEFAULT '',
         group_id INTEGER NULL REFERENCES groups(id) ON DELETE SET NULL,
         is_admin INTEGER NOT NULL DEFAULT 0,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX accounts_group ON accounts(group_id))",
    R"(CREATE TABLE sessions (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         token_hash BLOB NOT NULL UNIQUE,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX sessions_account ON sessions(account_id))",
};

// Version 2: each account's preference bag (kept whole, as JSON text) and its usage events.
const char* const SCHEMA_V2[] = {
    R"(CREATE TABLE prefs (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         bag TEXT NOT NULL,
         updated_at TEXT NOT NULL
       ))",
    R"(CREATE TABLE activity (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         mnemonic TEXT NOT NULL,
         symbol TEXT NULL,
         recorded_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX activity_account ON activity(account_id, id))",
};

// Version 3: each account's watchlists with their securities, its portfolios with their
// trade ledgers, and the accounts whose starter lists were made (the demo account's).
const char* const SCHEMA_V3[] = {
    R"(CREATE TABLE watchlists (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         name TEXT NOT NULL,
         position INTEGER NOT NULL,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX watchlists_account ON watchlists(account_id, position))",
    R"(CREATE TABLE watchlist_items (
         watchlist_id INTEGER NOT NULL REFERENCES watchlists(id) ON DELETE CASCADE,
         security_id INTEGER NOT NULL,
         position INTEGER NOT NULL,
         PRIMARY KEY (watchlist_id, security_id)
       ))",
    R"(CREATE TABLE portfolios (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         name TEXT NOT NULL,
         base_currency TEXT NOT NULL,
         benchmark_id INTEGER NULL,
         position INTEGER NOT NULL,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX portfolios_account ON portfolios(account_id, position))",
    R"(CREATE TABLE trades (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         portfolio_id INTEGER NOT NULL REFERENCES portfolios(id) ON DELETE CASCADE,
         security_id INTEGER NOT NULL,
         trade_date TEXT NOT NULL,
         quantity REAL NOT NULL,
         price REAL NOT NULL,
         fee REAL NOT NULL DEFAULT 0
       ))",
    R"(CREATE INDEX trades_portfolio ON trades(portfolio_id, trade_date, id))",
    R"(CREATE TABLE list_seeds (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         seeded_at TEXT NOT NULL
       ))",
};

bool exec(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(sql.simplified().left(60), q.lastError().text());
    return false;
}

std::atomic<bool> g_checkpoints_apart{false};

void configure(QSqlDatabase& db)
{
    if (g_checkpoints_apart.load()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    }
    // Writes take turns inside the process (WriteTransaction); the busy timeout covers a
    // write lock held by another process. In WAL mode a commit at NORMAL is not synced
    // (the log is, at each checkpoint): the database stays whole after a power cut, and
    // the last commits before it may be lost.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 5000", "PRAGMA synchronous = NORMAL",
                                "PRAGMA mmap_size = 268435456"}) {
        QSqlQuery q(db);
        q.exec(QString::fromLatin1(pragma));
    }
}

void close_connection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The connections a thread opened: closed and removed when the thread ends (a connection
// belongs to the thread that opened it).
struct ThreadConnections {
    QStringList names;
    ~ThreadConnections()
    {
        for (const QString& name : std::as_const(names)) close_connection(name);
    }
};

QThreadStorage<ThreadConnections*> thread_connections;

// A number per thread for the connection names (thread ids are reused once a thread ends).
std::atomic<quint64> next_thread_tag{1};
thread_local quint64 thread_tag = 0;

}  // namespace

// The thread that checkpoints the log, with a connection of its own.
class Checkpointer {
public:
    Checkpointer(const QString& path, int interval_ms)
        : thread_([this, path, interval_ms] { run(path, interval_ms); })
    {
    }
    ~Checkpointer()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

private:
    void run(const QString& path, int interval_ms)
    {
        const QString name = QStringLiteral("tavrel-checkpoints-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 1000"));
                std::unique_lock lock(mutex_);
                while (!wake_.wait_for(lock, std::chrono::milliseconds(interval_ms), [this] { return stop_; })) {
                    lock.unlock();
                    QSqlQuery q(db);
                    q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                    lock.lock();
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

void Database::start_checkpoints(int interval_ms)
{
    if (checkpointer_ || path_.isEmpty()) return;
    g_checkpoints_apart = true;
    checkpointer_ = std::make_unique<Checkpointer>(path_, interval_ms);
}

Database::Database() = default;

Database::~Database()
{
    checkpointer_.reset();
    if (connection_prefix_.isEmpty() || !thread_connections.hasLocalData()) return;
    // Worker threads have closed theirs as they ended; these are the calling thread's.
    QStringList& names = thread_connections.localData()->names;
    for (auto it = names.begin(); it != names.end();) {
        if (it->startsWith(connection_prefix_)) {
            close_connection(*it);
            it = names.erase(it);
        } else {
            ++it;
        }
    }
}

bool Database::open(const QString& data_dir, QString* error)
{
    // SQLite's memory statistics take one process-wide lock on every allocation, which the
    // worker threads' connections then queue on. Only possible before SQLite starts up (a
    // later call is refused and changes nothing).
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    QDir dir(data_dir);
    if (!dir.exists()) {
        if (!QDir().mkpath(data_dir)) {
            if (error) *error = QStringLiteral("cannot create data folder %1").arg(data_dir);
            return false;
        }
        QFile::setPermissions(data_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    path_ = QDir(data_dir).absoluteFilePath(QStringLiteral("terminal.db"));
    connection_prefix_ = QStringLiteral("tavrel-server-%1-").arg(
        QUuid::createUuid().toString(QUuid::Id128));

    const bool existed = QFileInfo::exists(path_);
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path_, db.lastError().text());
        return false;
    }
    if (!existed)
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlQuery wal(db);
        wal.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    return migrate(db, error);
}

QSqlDatabase Database::connection() const
{
    if (thread_tag == 0) thread_tag = next_thread_tag++;
    const QString name = connection_prefix_ + QString::number(thread_tag);
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
    static QMutex mutex;  // addDatabase is not meant to race with itself
    QMutexLocker lock(&mutex);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!thread_connections.hasLocalData()) thread_connections.setLocalData(new ThreadConnections);
    thread_connections.localData()->names.append(name);
    db.setDatabaseName(path_);
    if (db.open()) configure(db);
    return db;
}

bool Database::migrate(QSqlDatabase& db, QString* error)
{
    int version = 0;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            if (error) *error = QStringLiteral("cannot read schema version: %1").arg(q.lastError().text());
            return false;
        }
        version = q.value(0).toInt();
    }
    if (version > SCHEMA_VERSION) {
        if (error)
            *error = QStringLiteral("database schema %1 is newer than this server (%2)")
                         .arg(version)
                         .arg(SCHEMA_VERSION);
        return false;
    }
    if (version == SCHEMA_VERSION) return true;

    if (!db.transaction()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    if (version < 1) {
        for (const char* sql : SCHEMA_V1) {
            if (!(ok = exec(db, QString::fromUtf8(sql), error))) break;
        }
    }
    if (ok && version < 2) {
        for (const char* sql : SCHEMA_V2) {
            if (!(ok = exec(db, QString::fromUtf8(sql), error))) break;
        }
    }
    if (ok && version < 3) {
        for (const char* sql : SCHEMA_V3) {
            if (!(ok = exec(db, QString::fromUtf8(sql), error))) break;
        }
    }
    if (ok) ok = exec(db, QStringLiteral("PRAGMA user_version = %1").arg(SCHEMA_VERSION), error);
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error) *error = QStringLiteral("cannot write the schema: %1").arg(db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

bool ensure_tables(const QSqlDatabase& db, std::span<const char* const> schema)
{
    static QMutex mutex;
    static QSet<QString> ready;  // database name and schema
    const QString key = db.databaseName() + QLatin1Char('|') +
                        QString::number(reinterpret_cast<quintptr>(schema.data()));
    {
        const QMutexLocker lock(&mutex);
        if (ready.contains(key)) return true;
    }
    // The write's turn first, the set's lock inside it: a write that makes tables while it
    // holds its turn never waits on a thread that waits for the turn.
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    const QMutexLocker lock(&mutex);
    if (ready.contains(key)) return true;
    for (const char* sql : schema) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql))) return false;
    }
    if (!tx.commit()) return false;
    ready.insert(key);
    return true;
}
