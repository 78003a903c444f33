#pragma once
// The installer download: streamed to a private per-user folder on a thread of its own,
// with progress and cancel, then checked against the manifest's SHA-256 digest.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

// Time-out of every phase of the download.
inline constexpr double DOWNLOAD_TIMEOUT_S = 30.0;
// The body is written in chunks of this size (the last one shorter).
inline constexpr qsizetype DOWNLOAD_CHUNK_BYTES = 262144;
// The largest installer downloaded: a longer one is refused when its length is announced and
// cut off when it is not.
inline constexpr qint64 INSTALLER_MAX_BYTES = qint64{512} << 20;
// sha256_of reads the file in chunks of this size.
inline constexpr qsizetype DIGEST_CHUNK_BYTES = 1048576;

// The file's SHA-256 digest in lower-case hexadecimal; empty when the file cannot be read.
QString sha256_of(const QString& path);

// A Content-Length header as a byte count: 0 when missing or empty, none when it is not a
// whole number.
std::optional<qint64> parse_content_length(const QByteArray* header);

// The private folder installers are written to (created 0700 when missing; never a link or a
// folder of another user): $XDG_RUNTIME_DIR/tavrel-terminal, else the cache folder's
// tavrel-terminal/updates. Empty (with `error` set) when no such folder can be had.
QString installer_folder(QString* error = nullptr);

// The installer's file name, built from the version's parsed numbers only
// ("terminal-setup-0.107.0.sh"); empty for an unreadable version.
QString installer_file_name(const QString& version);

class Downloader : public QObject {
    Q_OBJECT
public:
    explicit Downloader(const QVariantMap& manifest, QObject* parent = nullptr);

    QVariantMap manifest() const { return manifest_; }

    // Runs the download on a new thread. Signals arrive on this object's thread.
    void start();

    // Stops the download between chunks: the partial file is deleted and nothing is reported.
    void cancel() { cancelled_->store(true, std::memory_order_release); }
    bool cancelled() const { return cancelled_->load(std::memory_order_acquire); }

signals:
    void progress(qint64 received, qint64 total);  // total 0: the server sent no length
    void finished(const QString& path);            // the verified installer
    void failed(const QString& message);
    // The download has ended, whatever came of it (a cancelled one included): nothing more
    // is reported after it.
    void ended();

private:
    QVariantMap manifest_;
    // Set on the GUI thread, read by the download between chunks; the one datum both share.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};
