#pragma once
// The base of the charting panels drawn from one security's split-adjusted closes over its
// whole stored history (HVG, SEAG): the load, the refusals and the stored points; the panel
// draws them.
#include <QString>

#include "analytics/studies.h"
#include "shell/panels/panel.h"

class QLabel;

namespace functions::charting {

class ClosesPanel : public Panel {
    Q_OBJECT
public:
    // Without a security "{MNEMONIC} needs a symbol"; otherwise the title "{symbol}
    // {MNEMONIC}", "loading…" and GET /v1/securities/{id}/eod?adjusted=split.
    void refresh() override;

    // The (day, close) points of the last answer that read, oldest first.
    const studies::LabelledSeries& points() const { return points_; }
    QLabel* title_label() const { return title_; }

    // Stores an end-of-day answer and draws it: the loader's arrival step (open to tests). An
    // answer whose bars are not bars, or without a readable close, leaves what is shown.
    void on_eod(const Json& answer);

protected:
    using Panel::Panel;
    // Draws from points_; runs after each answer that reads.
    virtual void redraw() = 0;

    studies::LabelledSeries points_;
    QLabel* title_ = nullptr;  // the toolbar's title, set by the panel
};

}  // namespace functions::charting
