// Memory faulted in ahead of time: once released, the next large block this thread takes is
// made of pages already in place, where a block taken beside it is not.
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/prefaulted_heap.h"

namespace {

// The share of the pages of [p, p + bytes) that are resident.
double resident_share(const void* p, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(p) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return -1;
    std::size_t resident = 0;
    for (unsigned char page_in : in) resident += page_in & 1;
    return static_cast<double>(resident) / static_cast<double>(in.size());
}

}  // namespace

class TestPrefaultedHeap : public QObject {
    Q_OBJECT
private slots:
    void the_next_large_block_is_already_in_place()
    {
#ifndef __GLIBC__
        QSKIP("glibc's heap only");
#endif
        constexpr std::size_t BUFFER = std::size_t{1600} * 900 * 4;
        PrefaultedHeap heap(BUFFER + (std::size_t{2} << 20));
        heap.release();
        void* buffer = std::malloc(BUFFER);
        void* beside = std::malloc(BUFFER);  // beyond the prepared block: fresh pages
        QVERIFY(buffer && beside);
        const double prepared = resident_share(buffer, BUFFER);
        const double fresh = resident_share(beside, BUFFER);
        std::free(beside);
        std::free(buffer);
        QVERIFY2(fresh < 0.1, qPrintable(QString::number(fresh)));  // else this check shows nothing
        QVERIFY2(prepared > 0.99, qPrintable(QString::number(prepared)));
    }

    void a_block_beyond_the_heap_is_left_alone()
    {
        // Nothing taken, nothing to release (twice over).
        PrefaultedHeap heap(PrefaultedHeap::MAX_BYTES + 1);
        heap.release();
        heap.release();
    }
};

QTEST_GUILESS_MAIN(TestPrefaultedHeap)
#include "test_prefaulted_heap.moc"
