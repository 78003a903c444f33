#include "core/prefaulted_heap.h"

#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "core/spare_core_thread.h"

struct PrefaultedHeap::Toucher {
    std::optional<SpareCoreThread> thread;
};

PrefaultedHeap::PrefaultedHeap(std::size_t bytes)
{
#ifdef __GLIBC__
    if (bytes == 0 || bytes > MAX_BYTES) return;
    // A mapped block freed lifts glibc's threshold for mapping blocks to its size, so the next
    // one comes from the heap (whose freed memory stays where the back buffer will be made).
    void* volatile lift = std::malloc(bytes);
    std::free(lift);
    block_ = std::malloc(bytes);
    if (!block_) return;
    toucher_ = std::make_unique<Toucher>();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    toucher_->thread.emplace([block = static_cast<volatile char*>(block_), bytes, page] {
        for (std::size_t at = 0; at < bytes; at += page) block[at] = 0;
    });
#else
    (void)bytes;
#endif
}

PrefaultedHeap::~PrefaultedHeap() { release(); }

void PrefaultedHeap::release()
{
    toucher_.reset();  // joins
    std::free(block_);
    block_ = nullptr;
}
