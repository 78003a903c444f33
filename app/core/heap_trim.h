#pragma once
// Gives the heap's free memory back to the system a while after panels went away. A panel's
// answers are read on the request pool's threads and freed on the GUI thread when the panel
// goes, and glibc keeps each arena at its high-water mark until it is trimmed: without it, a
// session that opens and replaces panels for hours holds on to what its busiest moment needed.
#include <QObject>
#include <QTimer>

class HeapTrim : public QObject {
public:
    explicit HeapTrim(int quiet_ms = 2000, QObject* parent = nullptr);

    // Something that held memory went away: the heap is trimmed once nothing else has for
    // `quiet_ms`, so that a run of replaced panels costs one trim, after the last.
    void mark();
    // Trims done so far.
    int trims() const { return trims_; }

private:
    QTimer timer_;
    int trims_ = 0;
};

// Caps the heap's arenas at eight, before any thread allocates. Answers are read on the request
// threads and freed on the GUI thread; with glibc's default of an arena per thread that
// contends (up to eight per processor), each keeps its own high-water mark and free pieces
// scattered between live ones that no trim can give back. Fewer than eight costs the GUI
// thread: its allocations then wait on, and free into, arenas the workers hold.
void limit_heap_arenas();
