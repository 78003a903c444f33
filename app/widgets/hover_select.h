#pragma once
// Selectable text that costs nothing until the pointer reaches it. A label selectable by mouse
// is laid out as a document, several times dearer than plain text, and a layout asks for that
// layout again and again while a panel builds. Until the pointer is over a label nobody can
// start a selection in it, so these labels are laid out as plain text until the pointer first
// enters them, and from then on select and copy as any selectable label does.
//
// For values that stay short (figures, dates, names; about 25 characters at most): there the
// plain label is exactly as big as the selectable one. A longer word-wrapping text is given
// another preferred shape as plain text than as a document, so it would move its box.
#include <QList>
#include <QPair>

class QLabel;

// Texts up to this many characters are laid out alike as plain text and as a document.
constexpr int HOVER_SELECT_LONGEST = 25;

// Turns `label`'s selection by mouse on the first time the pointer enters it.
void select_on_hover(QLabel* label);
// For a label given select_on_hover whose text may grow: a text longer than
// HOVER_SELECT_LONGEST makes it selectable at once (laid out as the document it will be).
void select_now_if_long(QLabel* label);
// The same for the value label of each (key, value) pair.
void select_values_on_hover(const QList<QPair<QLabel*, QLabel*>>& pairs);
