/*
 * Loads one security's daily closes and leaves the drawing to the subclass. refresh() sends the
 * request, and on_eod() reads the answer, stores its points and then calls redraw(), so a subclass
 * finds points_ already replaced.
 */
#include "functions/charting/closes_panel.h"

#include <QLabel>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/charting/chart_controls.h"

namespace functions::charting {

void ClosesPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("%1 needs a symbol").arg(MNEMONIC()), true);
        return;
    }
    if (title_) {
        title_->setText(QStringLiteral("%1 %2").arg(security_->symbol().trimmed(), MNEMONIC()));
        title_->setMinimumWidth(title_->sizeHint().width());
    }
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(*security_->id()),
              {{QStringLiteral("adjusted"), QStringLiteral("split")}}, [this](const Json& a) { on_eod(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

void ClosesPanel::on_eod(const Json& answer)
{
    ClosePoints closes = read_closes(answer);
    // The reader's own refusal text is shown when it gives one; an answer that reads but holds no
    // points gets the fallback text.
    if (closes.refused || closes.points.empty()) {
        show_status(closes.refused.value_or(QStringLiteral("no price history for this security")), true);
        return;
    }
    points_ = std::move(closes.points);
    redraw();
}

}  // namespace functions::charting
