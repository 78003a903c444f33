#pragma once
// Small pieces the charting panels share: the typed text of a further leg ("TICKER" or
// "TICKER:EXCHANGE"), the check of an end-of-day answer's bars and its closes, controls that
// never shrink below their text, toolbar button rows, and the dim caption before a list.
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "widgets/status_placement.h"
#include "core/json.h"

class ElidedButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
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

// The (day, close) points of an end-of-day answer with a readable close, oldest first; or the
// refusal of malformed_bars, with no points.
struct ClosePoints {
    std::vector<std::pair<QString, double>> points;
    std::optional<QString> refused;
};
ClosePoints read_closes(const Json& answer);

// A control is never narrower than its styled text, nor than `width`; a checkable button
// leaves room for its label in the bold of its checked state.
void keep_text_width(QWidget* control, int width);

// Adds the buttons to the toolbar in order, each at least `width` wide and never narrower
// than its text.
void add_buttons(QHBoxLayout* toolbar, const QList<ElidedButton*>& buttons, int width);
// The button of a row whose text is `label`; nullptr when none.
ElidedButton* button_labelled(const QList<ElidedButton*>& buttons, const QString& label);


// A dim toolbar caption ("adj", "years", "period").
QLabel* caption_label(const QString& text);

}  // namespace functions::charting
