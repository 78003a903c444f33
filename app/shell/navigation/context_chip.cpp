/*
 * Shows a panel's security as a clickable pill and lets the user swap it for an editor that
 * resolves a typed symbol. A click or begin_edit opens the editor, and Enter runs submit, which
 * passes the parsed text to the resolver under the chip's own requester. The answer returns
 * through on_resolved or on_failed, and both drop it unless the host panel is still registered
 * with the client. Success closes the editor and emits the security without repainting the pill,
 * which changes only through set_security. Failure leaves the editor open with its text, marked as
 * an error until the next edit or close.
 */
#include "shell/navigation/context_chip.h"

#include "shell/command/inline_symbol.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"
#include "widgets/look.h"
#include "widgets/elided_label.h"

namespace {
const char* const ERROR_PROPERTY = "commandError";
const QString CHANGE_HINT = QStringLiteral("click or Ctrl+L to change");
const QString NO_SYMBOL = QStringLiteral("—");
}  // namespace

// ---- ContextChipEdit -------------------------------------------------------------------

const QString ContextChipEdit::DEFAULT_PLACEHOLDER =
    QStringLiteral("symbol or name — Enter sets · Esc cancels");

ContextChipEdit::ContextChipEdit(int width, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("contextChipEdit"));
    setProperty(ERROR_PROPERTY, false);
    setFixedWidth(width);
    // Only a null string selects the default; an empty but non-null one gives an editor without a
    // placeholder.
    setPlaceholderText(placeholder.isNull() ? DEFAULT_PLACEHOLDER : placeholder);
}

bool ContextChipEdit::event(QEvent* event)
{
    // Claim Escape before any shortcut of the host (HOME leaves its page on Escape) sees it.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of firing a shortcut, so Escape then reaches keyPressEvent below, which emits cancelled.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ContextChipEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // consumed: the parent never sees it
        emit cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- ContextPill -----------------------------------------------------------------------

ContextPill::ContextPill(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("contextChipPill"));
    setTextFormat(Qt::PlainText);  // server text
    setCursor(Qt::PointingHandCursor);  // the look, PILL_PIXEL_SIZE too, in the stylesheet
}

void ContextPill::mouseReleaseEvent(QMouseEvent* event)
{
    // The position test drops a press that was dragged off the pill before the button came up.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

// ---- ContextChip -----------------------------------------------------------------------

ContextChip::ContextChip(Panel* panel, const FunctionSpec* spec, SymbolResolver* resolver,
                         QWidget* parent)
    : QWidget(parent)
    , panel_(panel)
    , api_(&panel->api())
    , requester_(QStringLiteral("context-chip:"))
{
    Q_ASSERT(panel);
    // Copied, so the caller's row need not outlive the constructor. Without a row, on_resolved
    // accepts every security type.
    if (spec) spec_ = *spec;
    if (resolver) {
        resolver_ = resolver;
    } else {
        own_resolver_ = std::make_unique<SymbolResolver>(panel->api());
        // resolver_ is a plain pointer in both cases: to the chip's own resolver here, or to a
        // borrowed one that must stay alive as long as the chip can submit.
        resolver_ = own_resolver_.get();
    }
    setObjectName(QStringLiteral("contextChip"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    caption_ = new QLabel(QStringLiteral("CONTEXT"), this);
    caption_->setObjectName(QStringLiteral("contextChipCaption"));
    caption_->setTextFormat(Qt::PlainText);  // CAPTION_PIXEL_SIZE in the stylesheet
    row->addWidget(caption_);

    pill_ = new ContextPill(this);
    row->addWidget(pill_);

    edit_ = new ContextChipEdit(CHIP_EDIT_WIDTH, QString(), this);
    // Hidden explicitly, so showing the parent does not reveal it, and editing() can rely on this
    // flag even before the window is shown.
    edit_->setHidden(true);
    row->addWidget(edit_);

    status_ = new ElidedLabel(this);
    status_->setObjectName(QStringLiteral("contextChipStatus"));
    status_->setTextFormat(Qt::PlainText);  // resolver failures carry server text
    row->addWidget(status_);
    set_status(QString(), false);

    // Must come before the height is taken below, because the pill's size hint depends on its
    // having text.
    set_security(panel->security());
    // The editor stands exactly where the pill stood, at the pill's height.
    edit_->setFixedHeight(pill_->sizeHint().height());

    connect(pill_, &ContextPill::clicked, this, &ContextChip::begin_edit);
    connect(edit_, &QLineEdit::returnPressed, this, &ContextChip::submit);
    connect(edit_, &ContextChipEdit::cancelled, this, &ContextChip::cancel_edit);
    // textEdited: the user's own edits only, never the program's setText.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        set_error_mark(false);
        set_status(QString(), false);
    });
}

ContextChip::~ContextChip()
{
    // The identity is not a QObject, so the client cannot notice it going away on its own.
    if (api_) api_->unregister(requester_.panel_id());
}

// The result is also the editor's starting text, which submit hands to read_inline_symbol, so the
// format must stay one that reader accepts.
QString ContextChip::symbol_key(const std::optional<SecuritySummary>& security)
{
    if (!security) return {};
    const QString ticker = security->ticker();
    if (ticker.isEmpty()) return {};
    const QString exchange = security->exchange();
    return exchange.isEmpty() ? ticker : ticker + QLatin1Char(':') + exchange;
}

void ContextChip::set_security(const std::optional<SecuritySummary>& security)
{
    const QString key = symbol_key(security);
    pill_->setText(key.isEmpty() ? NO_SYMBOL : key);
    const QString name = security ? security->name() : QString();
    const QString tip = name.isEmpty() ? CHANGE_HINT : name + QStringLiteral(" · ") + CHANGE_HINT;
    pill_->setToolTip(plain_tooltip_text(tip));
}

QLabel* ContextChip::status_label() const { return status_; }

bool ContextChip::editing() const { return !edit_->isHidden(); }

Panel* ContextChip::panel() const { return panel_; }

// The panel can outlive its registration, for example while detached, so a non-null pointer alone
// is not enough to let an answer through.
bool ContextChip::host_alive() const
{
    return panel_ && api_ && api_->is_registered(panel_->panel_id());
}

void ContextChip::begin_edit()
{
    // A second request while the editor is open keeps the typed text, the status and any
    // resolution in flight; it only takes the focus and selects the text.
    if (editing()) {
        edit_->setFocus(Qt::ShortcutFocusReason);
        edit_->selectAll();
        return;
    }
    // Read from the panel and not from the pill, so the "—" shown for no security never lands in
    // the editor.
    edit_->setText(symbol_key(panel_ ? panel_->security() : std::nullopt));
    pill_->hide();
    edit_->show();
    set_status(QString(), false);
    // Next pass of the event loop: the editor may only just have become visible. The context
    // object drops the call when the editor is gone first.
    QTimer::singleShot(0, edit_, [edit = edit_] {
        if (edit->isHidden()) return;
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
}

void ContextChip::cancel_edit()
{
    // Drops the chip's resolution still in flight; the panel's own requests are untouched.
    requester_.bump();
    close_editor();
    if (panel_) panel_->setFocus(Qt::OtherFocusReason);
}

void ContextChip::submit()
{
    const QString own = panel_ ? panel_->MNEMONIC() : QString();
    const std::optional<InlineSymbol> typed = read_inline_symbol(edit_->text(), own);
    // Text that yields no symbol leaves everything as it was, including an earlier resolution
    // still in flight, since the bump comes later.
    if (!typed) return;
    const QString symbol = typed->symbol;
    const std::optional<QString> exchange = typed->exchange;
    if (!host_alive()) return;

    // Set before the resolver is called, so that even an immediate answer overwrites this text and
    // not the reverse.
    set_status(QStringLiteral("resolving…"), false);
    requester_.bump();  // the last Enter wins
    // The resolver may be shared and outlive the chip, so the callbacks hold a guarded pointer and
    // do nothing once the chip is deleted.
    QPointer<ContextChip> self(this);
    resolver_->resolve(
        requester_, symbol, exchange,
        [self](const SecuritySummary& security) {
            if (self) self->on_resolved(security);
        },
        [self](const QString& message) {
            if (self) self->on_failed(message);
        });
}

void ContextChip::on_resolved(const SecuritySummary& security)
{
    if (!host_alive()) return;
    if (spec_) {
        // A refusal takes the same path as a failed resolution: the editor stays open with the
        // text, ready to be corrected, and resolved is not emitted.
        if (const auto refusal = unsupported_message(*spec_, security)) {
            on_failed(*refusal);
            return;
        }
    }
    close_editor();
    // Emitted last, with no member touched afterwards, because a slot that replaces the panel
    // could take the chip with it.
    emit resolved(security);
}

void ContextChip::on_failed(const QString& message)
{
    if (!host_alive()) return;
    set_status(message, true);
    set_error_mark(true);
}

// Shared by cancelling and success. The typed text stays in the hidden editor, but begin_edit
// overwrites it on the next opening.
void ContextChip::close_editor()
{
    edit_->hide();
    set_error_mark(false);
    set_status(QString(), false);
    pill_->show();
}

void ContextChip::set_status(const QString& text, bool error)
{
    status_->setText(text);
    set_tone(status_, error ? TONE_DOWN : TONE_MUTED);
    // An empty status hides the label, so it takes no room in the row.
    status_->setVisible(!text.isEmpty());
}

void ContextChip::set_error_mark(bool on)
{
    if (edit_->property(ERROR_PROPERTY).toBool() == on) return;
    edit_->setProperty(ERROR_PROPERTY, on);
    // A style sheet does not re-evaluate property selectors when a dynamic property changes, so
    // the new look needs a repolish; the check above avoids that cost on every keystroke.
    repolish(edit_);
}
