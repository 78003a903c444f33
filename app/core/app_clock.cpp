/*
 * Answers every clock question through now_ms(), which either reads the system clock or, once
 * pinned, adds the steady-clock time elapsed since the pin to the pinned instant. pin() sets three
 * shared atomics, the flag last, and now_ms() reads the flag first. The UTC, local, date and time
 * functions only convert that one millisecond count, so pinning moves them all together.
 */
#include "core/app_clock.h"

#include <QTimeZone>

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> is_pinned{false};
// Together with the steady reading below, this forms the anchor of a pinned clock; both mean
// something only while is_pinned is true. Pinned to 1000000 at steady reading 5000, the clock
// reads 1000250 once the steady clock shows 5250.
std::atomic<qint64> pinned_start_ms{0};
std::atomic<qint64> pinned_at_steady_ms{0};

// The steady clock never jumps back and ignores changes to the system time, so a pinned clock
// cannot be disturbed by them. Its epoch is arbitrary, so only the difference between two readings
// has a meaning.
qint64 steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 now_ms()
{
    // The acquire pairs with the release store at the end of pin(): a reader that sees true from
    // that store also sees the two values written before it, which is why those loads can be
    // relaxed.
    if (!is_pinned.load(std::memory_order_acquire)) return QDateTime::currentMSecsSinceEpoch();
    return pinned_start_ms.load(std::memory_order_relaxed) +
           (steady_ms() - pinned_at_steady_ms.load(std::memory_order_relaxed));
}

}  // namespace

namespace app_clock {

QDateTime now_utc() { return QDateTime::fromMSecsSinceEpoch(now_ms(), QTimeZone::utc()); }

// Without a zone argument Qt builds the value in the machine's local zone, so today() can differ
// from the UTC date around midnight.
QDateTime now_local() { return QDateTime::fromMSecsSinceEpoch(now_ms()); }

QDate today() { return now_local().date(); }

QTime time_now() { return now_local().time(); }

void pin(const QDateTime& start)
{
    // A default-constructed QDateTime is invalid, so pin({}) unpins. The two anchor values are
    // left as they are, since now_ms() ignores them while the flag is false.
    if (!start.isValid()) {
        is_pinned.store(false, std::memory_order_release);
        return;
    }
    pinned_start_ms.store(start.toMSecsSinceEpoch(), std::memory_order_relaxed);
    pinned_at_steady_ms.store(steady_ms(), std::memory_order_relaxed);
    // This must stay the last store: raised earlier, the flag would let a reader on another thread
    // compute from anchor values not yet written.
    is_pinned.store(true, std::memory_order_release);
}

}  // namespace app_clock
