/*
 * Restarts a single-shot timer on each mark, so the trim runs once after a quiet spell; without
 * glibc only the count moves.
 */
#include "core/heap_trim.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

HeapTrim::HeapTrim(int quiet_ms, QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(quiet_ms);
    connect(&timer_, &QTimer::timeout, this, [this] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        ++trims_;
    });
}

void HeapTrim::mark() { timer_.start(); }

void limit_heap_arenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 8);
#endif
}
