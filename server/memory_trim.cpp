#include "server/memory_trim.h"

#include <malloc.h>

#include <atomic>

namespace {

// A body or answer this large marks the heap for a trim.
constexpr qsizetype LARGE_BYTES = 64 * 1024;

std::atomic<quint64> g_noted{0};
std::atomic<bool> g_marked{false};

}  // namespace

namespace memory_trim {

void note(qsizetype bytes)
{
    g_noted.fetch_add(1, std::memory_order_relaxed);
    if (bytes >= LARGE_BYTES) g_marked.store(true, std::memory_order_relaxed);
}

bool trim_if_marked()
{
    if (!g_marked.exchange(false)) return false;
    malloc_trim(0);
    return true;
}

}  // namespace memory_trim

MemoryTrimmer::MemoryTrimmer(int period_ms)
{
    // Blocks from 1 MB on (bodies at the size limit and the buffers grown to read them) get
    // pages of their own that go back to the system when freed; answers below it (a full
    // daily history is about 650 KB) stay in the arenas, which is faster. Without a fixed
    // threshold glibc raises it after the first large free, up to 32 MB.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    timer_.setInterval(period_ms);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const quint64 now = g_noted.load(std::memory_order_relaxed);
        const bool idle = now == seen_;
        seen_ = now;
        // A trim takes each arena's lock in turn: never while requests are being answered.
        if (idle) memory_trim::trim_if_marked();
    });
    timer_.start();
}
