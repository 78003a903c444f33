/*
 * Appends crash reports to a log file in the user's state folder, for exceptions that end the
 * process and for those a caller hands over. Once installed, the terminate hook describes the
 * active exception, adds the call stack, has the report written and passes control to the handler
 * that was there before. Reports handed over directly also go to standard error, and reach the
 * file only after installation. Failures while logging become a false result or are swallowed, so
 * they don't replace the original error.
 */
#include "crash_log.h"

#include "resources.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool g_installed = false;
std::terminate_handler g_previous = nullptr;

// Creates `path` and every missing parent, each new folder private to the user.
bool make_private_dirs(const QString& path)
{
    // For "/a/b" the loop stops at index 2 and at the end, creating "/a" and then "/a/b"; starting
    // at 1 skips the root slash.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (native.isEmpty())
        return false;
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray prefix = native.left(i);
        // An existing parent is normal, so EEXIST passes. It is also what a plain file of that
        // name gives, which is why the full path is checked to be a directory afterwards.
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes an existing folder or file of ours to owner-only access.
void tighten(const QByteArray& path, mode_t mode)
{
    struct stat st {};
    // lstat looks at a link itself, so links are left alone, as is anything owned by another user
    // or already closed to group and others.
    if (::lstat(path.constData(), &st) == 0 && st.st_uid == ::geteuid() && !S_ISLNK(st.st_mode) &&
        (st.st_mode & 077) != 0)
        ::chmod(path.constData(), mode);
}

// Loops because write may take only part of the data; an interrupted call is retried, any other
// error gives up with part of the entry possibly written.
bool write_all(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Gives "kind: message" on one line, then the stack if there is one, ending in exactly one added
// newline when the stack lacks it.
QString format_report(const QString& kind, const QString& message, const QString& stack)
{
    QString report = kind + QStringLiteral(": ") + message + u'\n';
    if (!stack.isEmpty()) {
        report += stack;
        if (!report.endsWith(u'\n'))
            report += u'\n';
    }
    return report;
}

// The current call stack as text, one frame a line.
QString current_stack()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    // Without symbols the stack is empty, and format_report then leaves that section out.
    if (!symbols)
        return QString();
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("  ") + QString::fromLocal8Bit(symbols[i]));
    ::free(symbols);
    return lines.join(u'\n') + u'\n';
}

// The hook for exceptions that escape the main routine: log, then the default handling
// (which reports the exception on the console and aborts).
[[noreturn]] void terminate_hook()
{
    // An exception leaving a terminate handler would end the process before the previous handler
    // ran, so everything up to that call is guarded.
    try {
        QString kind = QStringLiteral("std::terminate");
        QString message = QStringLiteral("terminate called without an active exception");
        if (const std::exception_ptr error = std::current_exception()) {
            if (const std::type_info* type = abi::__cxa_current_exception_type()) {
                int status = 0;
                char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
                // The demangled name is allocated with malloc and must be freed; when demangling
                // fails the raw type name is used and freeing null does nothing.
                kind = QString::fromLatin1(status == 0 && name ? name : type->name());
                ::free(name);
            }
            try {
                // An exception_ptr gives no access to its object, so it is thrown again here to
                // reach what().
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = QString::fromUtf8(e.what());
            } catch (...) {
                message = QStringLiteral("unknown exception");
            }
        }
        crash_log::write_crash(kind, message, current_stack());
    } catch (...) {
        // The hook raises nothing of its own.
    }
    if (g_previous)
        g_previous();
    // Reached when there was no previous handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

}  // namespace

namespace crash_log {

void install()
{
    // A second installation would store terminate_hook as its own predecessor, and the hook would
    // then call itself without end.
    if (!packaged_build() || g_installed)
        return;
    g_previous = std::set_terminate(terminate_hook);
    g_installed = true;
}

bool installed()
{
    return g_installed;
}

QString log_dir()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    QString base;
    if (!local.isEmpty()) {
        base = local;
    } else {
        // A relative XDG_STATE_HOME counts as unset, so the log's place doesn't depend on the
        // working directory.
        base = qEnvironmentVariable("XDG_STATE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(base + QStringLiteral("/terminal/logs"));
}

bool write_crash(const QString& kind, const QString& message, const QString& stack)
{
    try {
        const QString dir = log_dir();
        if (!make_private_dirs(dir))
            return false;
        // Folders made by an earlier client (or by hand) are private too: ".../terminal" and
        // ".../terminal/logs".
        tighten(QFile::encodeName(QDir::cleanPath(dir + QStringLiteral("/.."))), 0700);
        tighten(QFile::encodeName(dir), 0700);
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/crash.log"));

        struct stat st {};
        // An oversized log is deleted whole and the open below starts a new one; a file of exactly
        // MAX_LOG_BYTES is still appended to.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > MAX_LOG_BYTES)
            ::unlink(path.constData());

        // The time is taken in UTC, which is what makes the fixed "+00:00" suffix true.
        const QString stamp = QDateTime::currentDateTimeUtc().toString(
                                  QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
                              QStringLiteral("+00:00");
        const QString entry = QStringLiteral("\n\u2500\u2500 ") + stamp +
                              QStringLiteral(" \u2500\u2500\n") +
                              format_report(kind, message, stack);

        // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW makes the open
        // fail if the log's name is a link.
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd < 0)
            return false;
        struct stat opened {};
        // The mode given to open applies only to a file it creates, so an older log with wider
        // access is narrowed through the descriptor.
        if (::fstat(fd, &opened) == 0 && (opened.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
        const bool ok = write_all(fd, entry.toUtf8());
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

void report_unhandled(const QString& kind, const QString& message, const QString& stack)
{
    try {
        // The result is ignored: the console report follows whether or not the file could be
        // written.
        if (g_installed)
            write_crash(kind, message, stack);
        // The default handling: the report on the console.
        const QByteArray text = format_report(kind, message, stack).toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

}  // namespace crash_log
