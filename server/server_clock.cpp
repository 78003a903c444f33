#include "server/server_clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>
#include <chrono>

namespace {

// The pinned start in ms since the epoch and the steady-clock reading it was pinned at. Both
// are read on every request thread, so they are atomics: a pin is set before any request runs.
std::atomic<bool> is_pinned{false};
std::atomic<qint64> pinned_start_ms{0};
std::atomic<qint64> pinned_at_steady_ms{0};

qint64 steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

namespace server_clock {

qint64 now_ms()
{
    if (!is_pinned.load(std::memory_order_acquire)) return QDateTime::currentMSecsSinceEpoch();
    return pinned_start_ms.load(std::memory_order_relaxed) + (steady_ms() - pinned_at_steady_ms.load(std::memory_order_relaxed));
}

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(now_ms(), QTimeZone::utc()); }

QDate today() { return now().date(); }

void pin(const QDateTime& start)
{
    if (!start.isValid()) {
        is_pinned.store(false, std::memory_order_release);
        return;
    }
    pinned_start_ms.store(start.toMSecsSinceEpoch(), std::memory_order_relaxed);
    pinned_at_steady_ms.store(steady_ms(), std::memory_order_relaxed);
    is_pinned.store(true, std::memory_order_release);
}

bool pinned() { return is_pinned.load(std::memory_order_acquire); }

QDateTime parse_instant(const QString& text)
{
    static const QRegularExpression date_only(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression with_zone(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (date_only.match(text).hasMatch()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0), QTimeZone::utc()) : QDateTime();
    }
    if (!with_zone.match(text).hasMatch()) return {};
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

}  // namespace server_clock
