/*
 * Keeps a status label readable by moving it between the end of a toolbar and a spare row below.
 * Resize, show and relayout events on the panel schedule one deferred check, which compares the
 * panel's inner width with what the toolbar's other items and the full status text need. The label
 * moves only when the answer differs from where it sits now.
 */
#include "widgets/status_placement.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Moves the status line between the toolbar's end and a row of its own, by the room the
// toolbar leaves it; decided after each resize or relayout of the panel.
class StatusPlacer : public QObject {
public:
    StatusPlacer(QWidget* panel, QVBoxLayout* outer, QHBoxLayout* toolbar, QLabel* status)
        : QObject(panel), panel_(panel), outer_(outer), toolbar_(toolbar), status_(status)
    {
        row_ = new QHBoxLayout;
        row_->setContentsMargins(0, 0, 0, 0);
        // The toolbar must be a direct item of the outer layout, or the spare row is not inserted.
        for (int i = 0; i < outer_->count(); ++i)
            if (outer_->itemAt(i)->layout() == toolbar_) outer_->insertLayout(i + 1, row_);
        panel_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events that arrive before the check runs share it through pending_.
        if (watched == panel_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
                                  event->type() == QEvent::Show) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] { place(); });
        }
        return false;
    }

private:
    // The toolbar's width without the status: its shown items at their preferred widths.
    int toolbar_need() const
    {
        int need = 0, items = 0;
        for (int i = 0; i < toolbar_->count(); ++i) {
            QLayoutItem* item = toolbar_->itemAt(i);
            // Leaving the status out gives the same need in either row, so a move does not reverse
            // the next decision.
            if (item->widget() == status_ || item->isEmpty()) continue;
            need += item->spacerItem() ? item->spacerItem()->sizeHint().width() : item->sizeHint().width();
            ++items;
        }
        // One spacing per counted item, the last being the gap before the status: three 60 px
        // items at spacing 6 need 198 px.
        return need + std::max(items, 0) * toolbar_->spacing();
    }

    void place()
    {
        // Cleared before any move, so that a relayout caused by the move can schedule another
        // check, which then finds nothing to change.
        pending_ = false;
        if (!status_) return;
        const QMargins m = outer_->contentsMargins();
        const int room = panel_->width() - m.left() - m.right();
        // Measured from the text, not the label's current width, which may already be squeezed.
        const int text = status_->fontMetrics().horizontalAdvance(status_->text()) + 2 * status_->margin() + 4;
        const bool fits = toolbar_need() + text <= room;
        const bool in_toolbar = toolbar_->indexOf(status_) >= 0;
        if (fits == in_toolbar) return;
        if (fits) {
            row_->removeWidget(status_);
            toolbar_->addWidget(status_);
        } else {
            toolbar_->removeWidget(status_);
            row_->addWidget(status_);
        }
    }

    QWidget* panel_;
    QVBoxLayout* outer_;
    QHBoxLayout* toolbar_;
    QPointer<QLabel> status_;
    QHBoxLayout* row_ = nullptr;
    bool pending_ = false;
};

}  // namespace

void keep_status_whole(QWidget* panel, QVBoxLayout* outer, QHBoxLayout* toolbar, QLabel* status)
{
    // The panel is the placer's parent and deletes it. Each call adds another placer and row, so
    // call it once per toolbar.
    new StatusPlacer(panel, outer, toolbar, status);
}
