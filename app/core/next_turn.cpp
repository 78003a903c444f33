#include "core/next_turn.h"

#include <QTimer>

#include <utility>

NextTurn::NextTurn(QObject* owner, std::function<void()> draw) : owner_(owner), draw_(std::move(draw)) {}

void NextTurn::request(bool now)
{
    if (now) {
        pending_ = false;
        draw_();
        return;
    }
    if (pending_) return;
    pending_ = true;
    // The owner's members (this one among them) go before its QObject part, and no turn of
    // the loop runs in between: the call cannot outlive this object.
    QTimer::singleShot(0, owner_, [this] {
        if (!pending_) return;
        pending_ = false;
        draw_();
    });
}
