#pragma once
// Passes a stream of pointer positions on at most `rate` times a second. The first event
// after a quiet spell goes through at once; later ones inside the interval are held, and
// the newest held one goes through when the interval ends.
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>

namespace plot {

class RateLimiter : public QObject {
    Q_OBJECT
public:
    explicit RateLimiter(double rate_per_second, QObject* parent = nullptr);
    void push(QPointF value);
    // Drops a held value (the stream ended: the pointer left).
    void cancel();
    double rate() const { return rate_; }

Q_SIGNALS:
    void fired(QPointF value);

private:
    void flush();
    double rate_;
    QElapsedTimer since_;
    bool have_last_ = false;
    bool pending_ = false;
    QPointF value_;
    QTimer timer_;
};

}  // namespace plot
