#pragma once
// Small pieces the charting panels share: the typed text of a further leg ("TICKER" or
// "TICKER:EXCHANGE"), the check of an end-of-day answer's bars, controls that never shrink below their text, and the dim caption
// before a toolbar list.
#include <QString>

#include <optional>
#include <utility>

#include "json.h"

class QLabel;
class QWidget;

namespace functions::charting {

// The typed text of a leg split at its first ":" into ticker and exchange (none when empty).
// A "." inside the ticker stays ("BRK.B").
std::pair<QString, std::optional<QString>> split_leg(const QString& typed);
// Whether typed text is a symbol as command text carries it: "TICKER" or "TICKER:EXCHANGE",
// each part a symbol word of the command grammar.
bool is_leg_text(const QString& typed);

// The refusal of an end-of-day answer whose bars are not bars: a bar that is no object or
// carries no day text ("malformed price history: a bar without a date"); none for an answer
// that reads. A refused answer is not drawn, and the panel keeps what it showed.
std::optional<QString> malformed_bars(const Json& answer);

// A control is never narrower than its styled text, nor than `width`.
void keep_text_width(QWidget* control, int width);

// A dim toolbar caption ("adj", "years", "period").
QLabel* caption_label(const QString& text);

}  // namespace functions::charting
