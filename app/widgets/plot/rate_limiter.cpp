/*
 * Thins a stream of positions: push emits at once or parks the value for the single-shot timer,
 * whose flush emits it and restarts the clock.
 */
#include "widgets/plot/rate_limiter.h"

#include <algorithm>

namespace plot {

RateLimiter::RateLimiter(double rate_per_second, QObject* parent)
    : QObject(parent), rate_(std::max(rate_per_second, 0.001)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RateLimiter::flush);
}

void RateLimiter::push(QPointF value) {
    value_ = value;
    const qint64 interval_ms = static_cast<qint64>(1000.0 / rate_);
    if (!have_last_ || since_.elapsed() >= interval_ms) {
        timer_.stop();
        pending_ = false;
        have_last_ = true;
        since_.start();
        Q_EMIT fired(value_);
        return;
    }
    pending_ = true;
    // A running timer is left alone, so steady input cannot postpone it: at rate 20, a push 30 ms
    // after the last emission waits 20 ms.
    if (!timer_.isActive())
        timer_.start(static_cast<int>(std::max<qint64>(1, interval_ms - since_.elapsed())));
}

void RateLimiter::cancel() {
    pending_ = false;
    timer_.stop();
}

void RateLimiter::flush() {
    if (!pending_)
        return;
    pending_ = false;
    since_.start();
    Q_EMIT fired(value_);
}

}  // namespace plot
