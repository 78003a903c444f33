#include "shell/navigation/command_bar.h"

#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace {
const char* const ERROR_PROPERTY = "commandError";
}

CommandBar::CommandBar(QWidget* parent)
    : QLineEdit(parent)
    , panel_id_(QStringLiteral("command-bar:") + new_requester_key())
{
    setObjectName(QStringLiteral("commandBar"));
    setPlaceholderText(QStringLiteral(
        "SYMBOL FUNCTION — EQNR:OL DES · AAPL GP · YC US · WEI · HELP (Ctrl+K) · Ctrl+Enter new tab"));
    setClearButtonEnabled(false);
    setProperty(ERROR_PROPERTY, false);

    // Plain Enter arrives here through the field's own return handling; Ctrl+Enter is taken
    // in keyPressEvent before the field sees it.
    connect(this, &QLineEdit::returnPressed, this, [this] { submit(false); });
    // textEdited fires for the user's edits only (typing, deleting, pasting, undo), never
    // for setText/clear, so clearing on submit, recall and Escape keep the mark.
    connect(this, &QLineEdit::textEdited, this, [this] { set_error_mark(false); });
}

bool CommandBar::has_error() const { return property(ERROR_PROPERTY).toBool(); }

void CommandBar::show_error(const QString& message)
{
    set_error_mark(true);
    emit error(message);
}

void CommandBar::set_error_mark(bool on)
{
    if (has_error() == on) return;  // re-polishing costs a style pass: only on a real change
    setProperty(ERROR_PROPERTY, on);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void CommandBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ControlModifier) {
            submit(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        recall(-1);
        event->accept();
        return;
    case Qt::Key_Down:
        recall(+1);
        event->accept();
        return;
    case Qt::Key_Escape:
        clear();
        position_.reset();
        event->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void CommandBar::submit(bool new_dock)
{
    const QString line = text().trimmed();
    ++generation_;
    if (line.isEmpty()) {
        if (new_dock) emit submitted_new(EMPTY_SUBMIT);
        else emit submitted(EMPTY_SUBMIT);
        return;
    }
    if (history_.isEmpty() || history_.constLast() != line) history_.append(line);
    while (history_.size() > HISTORY_LIMIT) history_.removeFirst();
    position_.reset();
    clear();
    if (new_dock) emit submitted_new(line);
    else emit submitted(line);
}

void CommandBar::recall(int step)
{
    if (history_.isEmpty()) return;
    const int count = static_cast<int>(history_.size());
    int position;
    if (position_) {
        position = *position_;
    } else {
        if (step > 0) return;
        position = count;
    }
    position = std::max(0, position + step);
    if (position >= count) {
        position_.reset();
        clear();
        return;
    }
    position_ = position;
    setText(history_.at(position));  // cursor at the end, nothing selected
}
