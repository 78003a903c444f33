#include "core/crash_log.h"

#include "core/resources.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <dlfcn.h>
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
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (native.isEmpty())
        return false;
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray prefix = native.left(i);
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
    if (::lstat(path.constData(), &st) == 0 && st.st_uid == ::geteuid() && !S_ISLNK(st.st_mode) &&
        (st.st_mode & 077) != 0)
        ::chmod(path.constData(), mode);
}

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

constexpr int MAX_FRAMES = 64;

// Call-stack frames as text, one frame a line.
QString stack_text(void* const* frames, int count)
{
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("  ") + QString::fromLocal8Bit(symbols[i]));
    ::free(symbols);
    return lines.join(u'\n') + u'\n';
}

// The current call stack as text, one frame a line.
QString current_stack()
{
    void* frames[MAX_FRAMES];
    return stack_text(frames, ::backtrace(frames, MAX_FRAMES));
}

// The last throw on this thread: the thrown object and the call stack at the throw. A catch
// far up the stack (the event loop's) finds the stack unwound; this keeps where it was.
struct ThrowSite {
    void* object = nullptr;
    void* frames[MAX_FRAMES];
    int count = 0;
};
thread_local ThrowSite t_throw_site;

// The demangled name of the type of the exception being handled, or empty.
QString current_exception_kind()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return QString();
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString kind = QString::fromLatin1(status == 0 && name ? name : type->name());
    ::free(name);
    return kind;
}

// The hook for exceptions that escape the main routine: log, then the default handling
// (which reports the exception on the console and aborts).
[[noreturn]] void terminate_hook()
{
    try {
        QString kind = QStringLiteral("std::terminate");
        QString message = QStringLiteral("terminate called without an active exception");
        if (const std::exception_ptr error = std::current_exception()) {
            if (const QString name = current_exception_kind(); !name.isEmpty())
                kind = name;
            try {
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
    std::abort();
}

}  // namespace

// Every throw passes here first: the stack is recorded for the catch that may log it, then
// the runtime's own __cxa_throw takes over.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*))
{
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const Throw real = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    ThrowSite& site = t_throw_site;
    site.object = object;
    site.count = ::backtrace(site.frames, MAX_FRAMES);
    if (!real)
        std::abort();
    real(object, type, destructor);
    __builtin_unreachable();
}
}  // namespace __cxxabiv1

namespace crash_log {

void install()
{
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
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > MAX_LOG_BYTES)
            ::unlink(path.constData());

        const QString stamp = QDateTime::currentDateTimeUtc().toString(
                                  QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
                              QStringLiteral("+00:00");
        const QString entry = QStringLiteral("\n\u2500\u2500 ") + stamp +
                              QStringLiteral(" \u2500\u2500\n") +
                              format_report(kind, message, stack);

        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd < 0)
            return false;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && (opened.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
        const bool ok = write_all(fd, entry.toUtf8());
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

void report_current_exception()
{
    try {
        QString kind = current_exception_kind();
        QString message = QStringLiteral("non-standard exception");
        if (kind.isEmpty())
            kind = QStringLiteral("unknown");
        const std::exception_ptr current = std::current_exception();
        try {
            if (current)
                std::rethrow_exception(current);
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        } catch (...) {
        }
        // An exception_ptr of this runtime holds the thrown object's address, the one the
        // throw recorded.
        static_assert(sizeof(std::exception_ptr) == sizeof(void*));
        void* object = nullptr;
        std::memcpy(&object, &current, sizeof object);
        const ThrowSite& site = t_throw_site;
        // The first frame recorded is the throw hook itself.
        const QString stack = object && site.object == object && site.count > 1
                                  ? stack_text(site.frames + 1, site.count - 1)
                                  : current_stack();
        report_unhandled(kind, message, stack);
    } catch (...) {
    }
}

void report_unhandled(const QString& kind, const QString& message, const QString& stack)
{
    try {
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
