/*
 * An edit runs from begin() to _close() or forget(), and text_ holds what was typed so that it
 * outlives the widget, which the host deletes and builds again with its header. Enter hands the
 * parsed symbol to the resolver under the editor's own requester, and the answer arrives in
 * _resolved() or _failed(). Both act only while the host is registered with the client and
 * editing_ is set, so an answer that comes after a cancel changes nothing.
 */
#include "functions/shell/home_chip_editor.h"

#include <QEvent>
#include <QTimer>

#include <utility>

#include "core/api_client.h"
#include "shell/command/inline_symbol.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"
#include "core/translation.h"
#include "widgets/look.h"
#include "shell/navigation/context_chip.h"

namespace functions::shell {

namespace {

const char* const ERROR_PROPERTY = "commandError";

}  // namespace

HomeChipEditor::HomeChipEditor(Panel& host, MruCache& mru, SymbolResolver* resolver,
                               ContextSymbol context_symbol)
    : host_(host)
    , context_symbol_(std::move(context_symbol))
    , requester_(QStringLiteral("home-context:"))
    , api_guard_(&host.api())
{
    // A resolver passed in is not owned and has to outlive this object, since _submit() calls it
    // through the plain pointer.
    if (resolver) {
        resolver_ = resolver;
    } else {
        own_resolver_ = std::make_unique<SymbolResolver>(host.api(), &mru);
        resolver_ = own_resolver_.get();
    }
}

HomeChipEditor::~HomeChipEditor()
{
    // The identity is not a QObject: the client must forget it before it goes.
    if (api_guard_) api_guard_->unregister(requester_.panel_id());
}

void HomeChipEditor::detach()
{
    requester_.bump();
    if (api_guard_) api_guard_->unregister(requester_.panel_id());
}

bool HomeChipEditor::_host_alive() const
{
    return api_guard_ && api_guard_->is_registered(host_.panel_id());
}

void HomeChipEditor::begin()
{
    if (editing_) return;
    text_ = context_symbol_().value_or(QString());
    // Set before opened() is emitted: the host rebuilds its header inside that signal and asks
    // editing() whether to draw the pill or the editor.
    editing_ = true;
    host_.show_status(QString());
    emit opened();
}

ContextChipEdit* HomeChipEditor::build(QWidget* parent, int width, int height)
{
    auto* edit = new ContextChipEdit(width, QString(), parent);
    edit->setFixedHeight(height);
    // setText() does not emit textEdited, so restoring the text after a rebuild does not run
    // _edited().
    edit->setText(text_);
    connect(edit, &QLineEdit::textEdited, this, &HomeChipEditor::_edited);
    connect(edit, &QLineEdit::returnPressed, this, &HomeChipEditor::_submit);
    connect(edit, &ContextChipEdit::cancelled, this, &HomeChipEditor::_cancel);
    edit->installEventFilter(this);
    edit_ = edit;
    // Next turn of the event loop: the editor has only just been laid out. A rebuild in
    // between deletes it, and the call is dropped with it.
    QPointer<HomeChipEditor> self(this);
    QTimer::singleShot(0, edit, [self, edit] {
        // header_cleared() empties edit_ at once, while the old widget lives on until its deferred
        // deletion; the comparison catches that gap.
        if (!self || self->edit_ != edit) return;
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
    return edit;
}

bool HomeChipEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == edit_.data()) {
        // The editor handles the key itself (QObject::event is public); whatever it ignores
        // stops here instead of travelling on to the panel.
        QObject* editor = watched;
        editor->event(event);
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HomeChipEditor::_edited(const QString& text)
{
    text_ = text;
    // The test spares a repolish and a status write on each keystroke when no failure is showing.
    if (edit_ && edit_->property(ERROR_PROPERTY).toBool()) {
        edit_->setProperty(ERROR_PROPERTY, false);
        repolish(edit_);
        host_.show_status(QString());
    }
}

void HomeChipEditor::_cancel()
{
    requester_.bump();  // drops a resolution still in flight
    _close();
    host_.show_status(QString());
}

void HomeChipEditor::_close()
{
    // Reset before closed() goes out, because the host rebuilds in that signal and must find
    // editing() false to draw the pill again.
    editing_ = false;
    text_.clear();
    emit closed();
}

void HomeChipEditor::forget()
{
    // closed() is not emitted here: the caller is changing the page and rebuilds the header
    // itself.
    if (!editing_) return;
    requester_.bump();
    editing_ = false;
    text_.clear();
}

void HomeChipEditor::_submit()
{
    const std::optional<InlineSymbol> typed = read_inline_symbol(edit_ ? edit_->text() : text_);
    // Text that does not parse as a symbol leaves the editor open, with no request sent and no
    // message.
    if (!typed) return;
    if (!_host_alive()) return;

    host_.show_status(t(QStringLiteral("resolving {tokens}\u2026"))
                          .replace(QLatin1String("{tokens}"), typed->words.join(QLatin1Char(' '))));
    requester_.bump();  // the last Enter wins
    QPointer<HomeChipEditor> self(this);
    resolver_->resolve(
        requester_, typed->symbol, typed->exchange,
        [self](const SecuritySummary& summary) {
            if (self) self->_resolved(summary);
        },
        [self](const QString& message) {
            if (self) self->_failed(message);
        });
}

void HomeChipEditor::_resolved(const SecuritySummary& summary)
{
    if (!_host_alive() || !editing_) return;
    _close();
    // Read again now that the answer is in, so the message names the context as the page shows it;
    // the summary's own key serves when the page has none.
    const QString key =
        context_symbol_().value_or(SymbolResolver::symbol_key(summary.ticker(), summary.exchange()));
    QString text = t(QStringLiteral("context is {symbol}")).replace(QLatin1String("{symbol}"), key);
    const QString name = summary.name();
    if (!name.isEmpty()) text += QStringLiteral(" \u2014 ") + name;
    host_.show_status(text);
}

void HomeChipEditor::_failed(const QString& message)
{
    if (!_host_alive() || !editing_) return;
    host_.show_status(message, true);
    if (edit_ && !edit_->property(ERROR_PROPERTY).toBool()) {
        edit_->setProperty(ERROR_PROPERTY, true);
        repolish(edit_);
    }
}

}  // namespace functions::shell
