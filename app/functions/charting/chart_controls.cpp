/*
 * Helpers for chart panels: they split and check typed symbols, turn a price answer into closing
 * points, and build toolbar controls wide enough for their text. A price answer is checked for
 * undated bars before it is parsed, and one such bar refuses the whole answer.
 */
#include "functions/charting/chart_controls.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "shell/command/command.h"
#include "payloads/price_payloads.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/look.h"
#include "core/wire.h"

namespace functions::charting {

// Splits at the first colon: "ABC:XY" gives "ABC" and "XY", while "ABC:" gives "ABC" and no
// exchange.
std::pair<QString, std::optional<QString>> split_leg(const QString& typed)
{
    const qsizetype colon = typed.indexOf(QLatin1Char(':'));
    if (colon < 0) return {typed, std::nullopt};
    const QString exchange = typed.mid(colon + 1);
    return {typed.left(colon), exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange)};
}

// A trailing colon is accepted, since split_leg reports an empty exchange as none.
bool is_leg_text(const QString& typed)
{
    const auto [ticker, exchange] = split_leg(typed);
    return is_symbol_word(ticker) && (!exchange || is_symbol_word(*exchange));
}

std::optional<QString> malformed_bars(const Json& answer)
{
    for (const Json& row : wire::list(answer, "bars"))
        if (!wire::text(row, "date")) return QStringLiteral("malformed price history: a bar without a date");
    return std::nullopt;
}

ClosePoints read_closes(const Json& answer)
{
    ClosePoints out;
    out.refused = malformed_bars(answer);
    // On refusal the reason is returned with no points.
    if (out.refused) return out;
    const EodPayload p = read_eod(answer);
    out.points.reserve(p.bars.size());
    for (const Candle& c : p.bars) out.points.emplace_back(c.day, c.close);
    return out;
}

void keep_text_width(QWidget* control, int width)
{
    // Applies the style sheet first, so the size hint is measured with the final font.
    control->ensurePolished();
    int wanted = control->sizeHint().width();
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
        // The style sheet sets the checked state in bold, which the size hint of an unchecked
        // button does not know of (and a checked one's may not either).
        QFont bold = button->font();
        bold.setBold(true);
        const int extra = QFontMetrics(bold).horizontalAdvance(button->text()) -
                          button->fontMetrics().horizontalAdvance(button->text());
        // With a width of 40, a hint of 52 and bold text 4 wider, the minimum becomes 56; bold
        // text that is narrower takes nothing away.
        wanted += std::max(extra, 0);
    }
    control->setMinimumWidth(std::max(width, wanted));
}


void add_buttons(QHBoxLayout* toolbar, const QList<ElidedButton*>& buttons, int width)
{
    for (ElidedButton* b : buttons) {
        keep_text_width(b, width);
        toolbar->addWidget(b);
    }
}

// Needs an exact match of the text; null when there is none, so callers must check.
ElidedButton* button_labelled(const QList<ElidedButton*>& buttons, const QString& label)
{
    for (ElidedButton* b : buttons)
        if (b->text() == label) return b;
    return nullptr;
}

QLabel* caption_label(const QString& text)
{
    auto* l = new QLabel(text);
    set_tone(l, TONE_DIM);
    return l;
}

}  // namespace functions::charting
