/*
 * Fetches an installer into a private folder, checks its SHA-256 against the manifest and only
 * then marks it executable and reports its path. Downloader::start puts a DownloadJob on a thread
 * of its own, where run drives update_get; the head callback opens the target, and the body
 * callback gathers bytes into chunks for write_chunk. Reasons for stopping are kept in the job's
 * fields and sorted out once the transfer has returned. A run ends in finished, in failed, or
 * silently after a cancel, and ended follows in each case. Paths that do not reach finished delete
 * the partial file through discard.
 */
#include "core/downloader.h"

#include "core/update_checker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errno_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// `path` as a folder only this user can enter: created 0700 when missing; an existing entry
// must be a real folder (not a link) owned by this user, and loses any group or other access.
bool private_folder(const QString& path, QString* error)
{
    // mkdir comes first and an existing entry is accepted, which leaves no gap between testing for
    // the folder and creating it. The checks below then apply to new and old entries alike.
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, errno_text(errno));
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test instead of
    // being followed.
    if (::lstat(native.constData(), &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, errno_text(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(path);
        return false;
    }
    // Mode 0755 masked with 077 leaves 055, so the folder is cut back to 0700; an 0700 folder
    // gives 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot restrict %1: %2").arg(path, errno_text(errno));
        return false;
    }
    return true;
}

// Writes the body to the target in fixed chunks and reports through its signals; runs on
// the download's own thread and shares nothing with the GUI thread but the cancel flag.
class DownloadJob : public QObject {
    Q_OBJECT
public:
    DownloadJob(QVariantMap manifest, std::shared_ptr<std::atomic<bool>> cancelled)
        : manifest_(std::move(manifest)), cancelled_(std::move(cancelled))
    {
    }

    void run();

signals:
    void progress(qint64 received, qint64 total);
    void finished(const QString& path);
    void failed(const QString& message);
    // Sent by the thread function after run returns, whatever the result; after a cancel it is the
    // only closing signal.
    void ended();

private:
    bool is_cancelled() const { return cancelled_->load(std::memory_order_acquire); }
    bool open_target();
    bool write_chunk(const char* data, qsizetype size);
    void discard();  // closes and deletes the partial file

    QVariantMap manifest_;
    // Shared ownership keeps the flag valid for as long as the job polls it, even if the
    // Downloader is destroyed first.
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QString target_;
    // Open only between a successful open_target and the close in run or discard; -1 otherwise.
    int fd_ = -1;
    // True only once this job has created the target, so discard never deletes a file that it did
    // not make.
    bool created_ = false;
    // Bytes received but not yet written; between body callbacks this is less than one full chunk.
    QByteArray pending_;
    qint64 received_ = 0;
    // The announced length, passed on with each progress signal; 0 when the answer gave none.
    qint64 total_ = 0;
    int http_status_ = 0;       // a final answer other than 200
    bool bad_length_ = false;   // a Content-Length that is not a number
    QString write_error_;       // the local file could not be created or written
    bool stopped_by_cancel_ = false;
};

// Called from the head callback once the status is 200 and the length is readable, so a refused
// answer leaves an earlier file untouched.
bool DownloadJob::open_target()
{
    const QByteArray native = QFile::encodeName(target_);
    // A leftover of an earlier attempt is removed (unlink never follows a link), then the
    // file is created anew: O_EXCL and O_NOFOLLOW never write through an existing entry.
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        write_error_ = QStringLiteral("cannot replace %1: %2").arg(target_, errno_text(errno));
        return false;
    }
    fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        write_error_ = QStringLiteral("cannot create %1: %2").arg(target_, errno_text(errno));
        return false;
    }
    created_ = true;
    return true;
}

bool DownloadJob::write_chunk(const char* data, qsizetype size)
{
    // Checked before each chunk, so a cancel takes effect even while data is arriving quickly.
    if (is_cancelled()) {
        stopped_by_cancel_ = true;
        return false;
    }
    qsizetype done = 0;
    while (done < size) {
        // write may take only part of the data, so the loop goes on from the first unwritten byte.
        // A signal that interrupts it is no failure and the call is repeated.
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so it is reported as a full disk.
            write_error_ = QStringLiteral("cannot write %1: %2").arg(target_, errno_text(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    received_ += size;
    emit progress(received_, total_);
    return true;
}

// Can be called at any stage and more than once: the descriptor and created_ are reset, so nothing
// is closed or deleted twice.
void DownloadJob::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (created_) ::unlink(QFile::encodeName(target_).constData());
    created_ = false;
}

void DownloadJob::run()
{
    const QString version = manifest_.value(QStringLiteral("version")).toString();
    const QString url = manifest_.value(QStringLiteral("url")).toString();
    // Trimmed and lowered to match the lowercase hex from sha256_of, since the comparison below is
    // exact.
    const QString expected = manifest_.value(QStringLiteral("sha256")).toString().trimmed().toLower();

    // The address, version and folder are checked before any network traffic; no file exists yet,
    // so these exits need no discard.
    if (const QString why = update_url_error(url); !why.isEmpty()) {
        emit failed(QStringLiteral("download failed: %1").arg(why));
        return;
    }
    const QString name = installer_file_name(version);
    if (name.isEmpty()) {
        emit failed(QStringLiteral("download failed: unreadable version %1").arg(version));
        return;
    }
    QString folder_error;
    const QString folder = installer_folder(&folder_error);
    if (folder.isEmpty()) {
        emit failed(QStringLiteral("download failed: %1").arg(folder_error));
        return;
    }
    target_ = QDir(folder).filePath(name);

    UpdateRequest request;
    request.url = url;
    request.connect_timeout_ms = static_cast<long>(DOWNLOAD_TIMEOUT_S * 1000);
    request.stall_timeout_s = static_cast<long>(DOWNLOAD_TIMEOUT_S);
    request.max_body_bytes = INSTALLER_MAX_BYTES;
    // A plain pointer is enough here, because the job holds its share of the flag until after
    // update_get has returned.
    request.cancelled = cancelled_.get();
    // Returning false ends the transfer but cannot say why, so the reason is left in http_status_,
    // bad_length_ or write_error_ for the checks further down.
    request.on_head = [this](int status, const QByteArray* length) {
        if (status != 200) {
            http_status_ = status;
            return false;
        }
        const std::optional<qint64> total = parse_content_length(length);
        if (!total) {
            bad_length_ = true;
            return false;
        }
        total_ = *total;
        return open_target();
    };
    request.on_body = [this](const char* data, size_t size) {
        pending_.append(data, static_cast<qsizetype>(size));
        qsizetype at = 0;
        bool ok = true;
        // Network pieces come in arbitrary sizes. With a chunk of 100 bytes, 250 pending bytes
        // would make two writes, move `at` to 200 and leave 50 for the next call.
        while (ok && pending_.size() - at >= DOWNLOAD_CHUNK_BYTES) {
            ok = write_chunk(pending_.constData() + at, DOWNLOAD_CHUNK_BYTES);
            at += DOWNLOAD_CHUNK_BYTES;
        }
        // Removing the written part once after the loop avoids shifting the rest of the buffer for
        // every chunk.
        pending_.remove(0, at);
        return ok;
    };
    const UpdateResult result = update_get(request);

    // The last, shorter chunk.
    bool ok = result.outcome == UpdateResult::Outcome::Done && fd_ >= 0;
    if (ok && !pending_.isEmpty()) ok = write_chunk(pending_.constData(), pending_.size());
    pending_.clear();

    // Cancel is tested first, because stopping the transfer also makes it look failed and would
    // otherwise raise an error message the user did not ask for.
    if (is_cancelled() || stopped_by_cancel_) {
        discard();  // the caller has already closed its progress dialog
        return;
    }
    // The job's own reasons come before the transfer's result, which after a refusing callback
    // reflects only that it was stopped.
    if (http_status_ != 0) {
        discard();
        emit failed(QStringLiteral("download failed: HTTP %1").arg(http_status_));
        return;
    }
    if (bad_length_) {
        discard();
        emit failed(QStringLiteral("download failed: the answer's Content-Length is not a number"));
        return;
    }
    if (!write_error_.isEmpty()) {
        discard();
        emit failed(QStringLiteral("download failed: %1").arg(write_error_));
        return;
    }
    if (result.outcome == UpdateResult::Outcome::TooLarge) {
        discard();
        emit failed(QStringLiteral("download failed: the installer is too large (%1)").arg(result.message));
        return;
    }
    if (!ok) {
        discard();
        const QString why = result.message.isEmpty() ? QStringLiteral("the transfer ended early") : result.message;
        emit failed(QStringLiteral("download failed: %1").arg(why));
        return;
    }
    // close can report a write error that was held back until now, so its result counts as part of
    // writing the file. It also has to come before the file is read back for the digest.
    if (::close(fd_) != 0) {
        // The descriptor is given up even though close failed; closing it again in discard could
        // hit a file another thread has opened under the same number.
        fd_ = -1;
        write_error_ = QStringLiteral("cannot write %1: %2").arg(target_, errno_text(errno));
        discard();
        emit failed(QStringLiteral("download failed: %1").arg(write_error_));
        return;
    }
    fd_ = -1;

    if (expected.isEmpty()) {
        discard();
        emit failed(QStringLiteral("this update has no checksum — refusing to install it"));
        return;
    }
    // The digest is taken from the file on disk rather than from the bytes received, so it covers
    // the writing as well.
    const QString actual = sha256_of(target_);
    if (actual.isEmpty()) {
        discard();
        emit failed(QStringLiteral("download failed: cannot read %1").arg(target_));
        return;
    }
    if (actual != expected) {
        discard();
        emit failed(QStringLiteral("download corrupted (sha256 mismatch) — update aborted"));
        return;
    }
    // Only the verified file becomes executable, and only for this user.
    if (::chmod(QFile::encodeName(target_).constData(), 0700) != 0) {
        // Saved before discard, whose own system calls may overwrite errno.
        const QString why = errno_text(errno);
        discard();
        emit failed(QStringLiteral("download failed: cannot make %1 executable: %2").arg(target_, why));
        return;
    }
    // Catches a cancel that arrived while the file was being hashed, when nothing else polls the
    // flag.
    if (is_cancelled()) {
        discard();
        return;
    }
    emit finished(target_);
}

}  // namespace

// Returns 64 lowercase hex digits, or an empty string if the file cannot be opened or read. An
// empty file still has a digest, so an empty result always means failure. Reading in pieces keeps
// memory use fixed whatever the file size.
QString sha256_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(DIGEST_CHUNK_BYTES, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) return {};
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<qint64> parse_content_length(const QByteArray* header)
{
    // A missing or blank header means an unknown length and gives 0, while nullopt is kept for
    // text that is not a plain number, such as "12a" or "-5".
    if (header == nullptr) return 0;
    const QByteArray text = header->trimmed();
    if (text.isEmpty()) return 0;
    // Eighteen digits reach at most 999999999999999999, which fits in a qint64, so the conversion
    // below cannot overflow.
    if (text.size() > 18) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return text.toLongLong();
}

QString installer_folder(QString* error)
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path is ignored, since it would depend on the current directory. If the runtime
    // folder cannot be made private, the search goes on to the cache.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString path = QDir(runtime).filePath(QStringLiteral("tavrel-terminal"));
        if (private_folder(path, &why)) return path;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString parent = QDir(cache).filePath(QStringLiteral("tavrel-terminal"));
        const QString path = QDir(parent).filePath(QStringLiteral("updates"));
        // The parent is created with ordinary permissions; only the last folder, which holds the
        // installer, is made private.
        if (QDir().mkpath(parent) && private_folder(path, &why)) return path;
        // An earlier message is kept, so a failure in the runtime folder may be what the caller
        // gets to see.
        if (why.isEmpty()) why = QStringLiteral("cannot create %1").arg(parent);
    }
    if (error) *error = why.isEmpty() ? QStringLiteral("no folder for the installer") : why;
    return {};
}

// The name is rebuilt from the parsed numbers, so no other text from the manifest can enter the
// path: pieces 1, 4 and 2 give "terminal-setup-1.4.2.sh". A version that cannot be parsed gives an
// empty name, which run rejects.
QString installer_file_name(const QString& version)
{
    const QList<quint64> pieces = parse_version(version);
    if (pieces.isEmpty()) return {};
    QStringList parts;
    for (quint64 p : pieces) parts.append(QString::number(p));
    return QStringLiteral("terminal-setup-%1.sh").arg(parts.join(QLatin1Char('.')));
}

Downloader::Downloader(const QVariantMap& manifest, QObject* parent) : QObject(parent), manifest_(manifest) {}

void Downloader::start()
{
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto* job = new DownloadJob(manifest_, cancelled_);
    QThread* thread = QThread::create([job] {
        job->run();
        emit job->ended();
        // The job is deleted on the thread it lives on, after its last signal; signals already
        // queued belong to the receiver and are still delivered.
        delete job;
    });
    job->moveToThread(thread);
    // Queued connections run the receiving side on this object's thread, and are dropped if this
    // object is destroyed first.
    connect(job, &DownloadJob::progress, this, &Downloader::progress, Qt::QueuedConnection);
    connect(job, &DownloadJob::finished, this, &Downloader::finished, Qt::QueuedConnection);
    connect(job, &DownloadJob::failed, this, &Downloader::failed, Qt::QueuedConnection);
    connect(job, &DownloadJob::ended, this, &Downloader::ended, Qt::QueuedConnection);
    // The thread object has no parent and no stored pointer, so it has to schedule its own
    // deletion once it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

#include "downloader.moc"
