#pragma once
// One draw per turn of the event loop: answers that land together ask for a draw each, and
// the draw runs once, on the next turn; a draw asked for `now` (the last answer, nothing more
// awaited) runs at once and drops the one queued.
#include <QObject>

#include <functional>

class NextTurn {
public:
    // `owner` bounds the queued call: none runs once it has gone.
    NextTurn(QObject* owner, std::function<void()> draw);

    void request(bool now = false);
    // Drops a queued draw (whoever draws by other means first).
    void cancel() { pending_ = false; }
    bool pending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> draw_;
    bool pending_ = false;
};
