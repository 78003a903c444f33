#pragma once
// Memory for the first frame, faulted in ahead of time on another core. The first paint
// writes the window's whole back buffer (1600 × 900 × 4 bytes, freshly taken from the system)
// and so takes a page fault per 4 KB page of it: 1,400 of them, some 4–5 ms on the
// development machine's virtual processors, on the GUI thread and on the way to the first
// frame. A block of that size taken from the GUI thread's heap and touched page by page on a
// spare core while the window is shown, then given back to the heap just before
// the first paint, is where the back buffer is then made: its pages are in place already.
//
// glibc only (elsewhere nothing is done). glibc serves a block this large from the heap,
// not from a mapping of its own, once a mapped block of that size has been freed: that is
// done first. The block stays the heap's free memory after the release, and the heap trim
// gives back whatever of it the first frame did not use.
#include <cstddef>
#include <memory>

class PrefaultedHeap {
public:
    // Takes `bytes` from this thread's heap and starts touching them on another core; nothing
    // when `bytes` is beyond what glibc would ever serve from the heap (32 MB).
    explicit PrefaultedHeap(std::size_t bytes);
    PrefaultedHeap(const PrefaultedHeap&) = delete;
    PrefaultedHeap& operator=(const PrefaultedHeap&) = delete;
    ~PrefaultedHeap();

    // Waits for the touching and gives the block back to the heap, where this thread's next
    // large blocks are then made.
    void release();

    static constexpr std::size_t MAX_BYTES = std::size_t{32} << 20;

private:
    struct Toucher;
    void* block_ = nullptr;
    std::unique_ptr<Toucher> toucher_;
};
