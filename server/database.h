#pragma once
// The server's SQLite database in its data folder: schema creation and per-thread connections.
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <span>

// Makes the tables a routes file keeps of its own (`schema`: CREATE … IF NOT EXISTS
// statements) on first use in each database the process opens; later calls for the same
// database and schema return at once. False when a statement fails.
bool ensure_tables(const QSqlDatabase& db, std::span<const char* const> schema);

class Checkpointer;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates `data_dir` (mode 0700) when missing, opens terminal.db in it and brings the
    // schema up to date. False with a message in `error` on failure.
    bool open(const QString& data_dir, QString* error);

    // The connection for the calling thread: each thread gets its own, opened on first use
    // and closed when the thread ends.
    QSqlDatabase connection() const;

    QString path() const { return path_; }

    // Moves the write-ahead log's checkpoints off the writes: connections opened from now on
    // leave them to a thread of the database's own that runs one whenever the log has grown
    // (a passive one, which neither waits for nor holds up readers and writers). Stopped
    // when the database is destroyed.
    void start_checkpoints(int interval_ms = 250);

private:
    bool migrate(QSqlDatabase& db, QString* error);

    QString path_;
    QString connection_prefix_;
    std::unique_ptr<Checkpointer> checkpointer_;
};
