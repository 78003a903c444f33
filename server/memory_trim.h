#pragma once
// Gives the heap's free memory back to the system once the server is idle after requests
// that used a lot of it (large bodies and answers, and refused ones): without it the worker
// threads' malloc arenas keep their high-water mark for the life of the process.
#include <QTimer>

#include <QtGlobal>

namespace memory_trim {

// A body or an answer of `bytes` went through a worker (any thread).
void note(qsizetype bytes);

// Trims now when anything large went through since the last trim; what the idle check runs.
// True when it trimmed.
bool trim_if_marked();

}  // namespace memory_trim

// Checks once a period (on the thread that made it) whether the server was idle for the
// whole period after large requests, and trims then.
class MemoryTrimmer {
public:
    explicit MemoryTrimmer(int period_ms = 1000);
    MemoryTrimmer(const MemoryTrimmer&) = delete;
    MemoryTrimmer& operator=(const MemoryTrimmer&) = delete;

private:
    QTimer timer_;
    quint64 seen_ = 0;  // requests noted at the last tick
};
