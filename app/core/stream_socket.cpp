#include "core/stream_socket.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/resources.h"
#include "core/system_library.h"

namespace {

constexpr char MODULE_FILE[] = "libtavrel_stream_module.so";

std::atomic<bool> g_loaded{false};

// Where the module is: beside the program's other installed files in a packaged build
// (<prefix>/lib/tavrel-terminal/), else where this build wrote it.
QByteArray module_path()
{
    if (packaged_build()) {
        return QFile::encodeName(QDir::cleanPath(executable_dir() + QStringLiteral("/../lib/tavrel-terminal/") +
                                                 QLatin1String(MODULE_FILE)));
    }
#ifdef TAVREL_STREAM_MODULE
    return QByteArrayLiteral(TAVREL_STREAM_MODULE);
#else
    return QByteArray(MODULE_FILE);
#endif
}

StreamSocketFactory factory()
{
    static StreamSocketFactory made = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: sockets made by it may be going down at any time until the end.
        void* module = system_library::open(module_path().constData());
        if (!module) return;
        if (!system_library::bind(module, STREAM_SOCKET_FACTORY, made))
            std::fprintf(stderr, "terminal: the stream module has no %s\n", STREAM_SOCKET_FACTORY);
        g_loaded.store(made != nullptr, std::memory_order_release);
    });
    return made;
}

}  // namespace

StreamSocket* make_stream_socket(StreamSocketEvents* events)
{
    const StreamSocketFactory make = factory();
    return make ? make(events) : nullptr;
}

bool stream_module_loaded() { return g_loaded.load(std::memory_order_acquire); }
