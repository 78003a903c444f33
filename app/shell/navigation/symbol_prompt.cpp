/*
 * Puts a line edit above a panel that lacks a security and turns the typed text into a command for
 * that panel's function. submit reads the text and asks the resolver; the answer returns to
 * on_resolved, which applies the type gate and emits the security, or to on_failed, which shows
 * the message and marks the edit. Either answer is ignored unless the panel is still registered
 * with its client. The container then joins the security with the panel's mnemonic and arguments.
 */
#include "shell/navigation/symbol_prompt.h"

#include "shell/command/inline_symbol.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"
#include "widgets/look.h"

namespace {
const char* const ERROR_PROPERTY = "commandError";
const QString FALLBACK_EXAMPLE = QStringLiteral("EQNR:OL");
}  // namespace

const QList<QPair<QString, QString>> SymbolPromptBar::EXAMPLES = {
    {QStringLiteral("common_stock"), QStringLiteral("EQNR:OL")},
    {QStringLiteral("index"), QStringLiteral("GSPC:INDX")},
    {QStringLiteral("commodity"), QStringLiteral("XAUUSD:COMM")},
};

QString SymbolPromptBar::example_for(const FunctionSpec& spec)
{
    // The list order decides: a function that supports index and commodity gets GSPC:INDX, and one
    // that supports none of the listed types falls through to the fallback.
    for (const auto& [type, example] : EXAMPLES)
        if (!spec.supported_types || spec.supported_types->contains(type)) return example;
    return FALLBACK_EXAMPLE;
}

SymbolPromptBar::SymbolPromptBar(Panel* panel, const FunctionSpec& spec, SymbolResolver* resolver,
                                 QWidget* parent)
    : QWidget(parent)
    , panel_(panel)
    , api_(&panel->api())
    , spec_(spec)
    , requester_(QStringLiteral("symbol-prompt:"))
{
    Q_ASSERT(panel);
    // A resolver passed in is not owned and must outlive its use here; otherwise own_resolver_
    // holds one and resolver_ points at it, so the rest of the class uses resolver_ alone.
    if (resolver) {
        resolver_ = resolver;
    } else {
        own_resolver_ = std::make_unique<SymbolResolver>(panel->api());
        resolver_ = own_resolver_.get();
    }

    setObjectName(QStringLiteral("symbolPromptBar"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 0);
    row->setSpacing(6);

    auto* mnemonic = new QLabel(spec_.mnemonic, this);
    mnemonic->setObjectName(QStringLiteral("symbolPromptMnemonic"));
    mnemonic->setTextFormat(Qt::PlainText);
    row->addWidget(mnemonic);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("symbolPromptEdit"));
    edit_->setProperty(ERROR_PROPERTY, false);
    edit_->setPlaceholderText(QStringLiteral("symbol or name — e.g. %1 · Enter opens · Esc clears")
                                  .arg(example_for(spec_)));
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("symbolPromptStatus"));
    status_->setTextFormat(Qt::PlainText);  // resolver failures carry server text
    // Gives the empty label its caption tone from the start; it needs status_ to exist already.
    set_status(QString(), false);
    row->addWidget(status_);

    outer->addLayout(row);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("symbolPromptRule"));
    rule->setFixedHeight(1);
    outer->addWidget(rule);

    connect(edit_, &QLineEdit::returnPressed, this, &SymbolPromptBar::submit);
    // textEdited: the user's own edits only, never the program's setText/clear.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        set_error_mark(false);
        // This also removes a "resolving…" text, yet the request itself goes on and its answer can
        // still set the status again.
        set_status(QString(), false);
    });

    // Context object: the call is dropped when the edit is destroyed first.
    QTimer::singleShot(0, edit_, [edit = edit_] { edit->setFocus(Qt::OtherFocusReason); });
}

SymbolPromptBar::~SymbolPromptBar()
{
    // The identity is not a QObject, so the client cannot notice it going away on its own.
    if (api_) api_->unregister(requester_.panel_id());
}

Panel* SymbolPromptBar::panel() const { return panel_; }

// The registration test matters as much as the pointers: a panel detached from the client may
// still exist until the event loop deletes it, and it must count as gone.
bool SymbolPromptBar::host_alive() const
{
    return panel_ && api_ && api_->is_registered(panel_->panel_id());
}

void SymbolPromptBar::submit()
{
    const std::optional<InlineSymbol> typed = read_inline_symbol(edit_->text(), spec_.mnemonic);
    // Text that cannot be read as a symbol leaves the status and any earlier request untouched.
    if (!typed) return;
    const QString symbol = typed->symbol;
    const std::optional<QString> exchange = typed->exchange;
    if (!host_alive()) return;

    // Set before the resolver is called, so that an answer given during the call would not be
    // overwritten by this text.
    set_status(QStringLiteral("resolving…"), false);
    requester_.bump();  // the last Enter wins
    resolver_->resolve(
        requester_, symbol, exchange,
        [this](const SecuritySummary& security) { on_resolved(security); },
        [this](const QString& message) { on_failed(message); });
}

void SymbolPromptBar::on_resolved(const SecuritySummary& security)
{
    // Checked again because the panel may have left the client between Enter and the answer.
    if (!host_alive()) return;
    // A security that resolves but has a type the function does not serve is shown like a failed
    // lookup and is not emitted.
    if (const auto refusal = unsupported_message(spec_, security)) {
        on_failed(*refusal);
        return;
    }
    // The status is cleared before the signal, since a slot may have the dock swap out this bar's
    // container; nothing of the bar is touched afterwards.
    set_status(QString(), false);
    emit resolved(security);
}

void SymbolPromptBar::on_failed(const QString& message)
{
    if (!host_alive()) return;
    set_status(message, true);
    set_error_mark(true);
}

void SymbolPromptBar::set_status(const QString& text, bool error)
{
    // Empty text never counts as an error, whatever the flag says, so status_error_ is true only
    // while an error message is on show.
    status_error_ = error && !text.isEmpty();
    status_->setText(text);
    set_tone(status_, error ? TONE_DOWN : TONE_CAPTION);
}

void SymbolPromptBar::set_error_mark(bool on)
{
    if (edit_->property(ERROR_PROPERTY).toBool() == on) return;
    edit_->setProperty(ERROR_PROPERTY, on);
    // Qt does not match stylesheet property selectors again when a dynamic property changes;
    // without this the edit would keep its old look.
    repolish(edit_);
}

void SymbolPromptBar::clear_error()
{
    set_error_mark(false);
    // Only an error text is removed. A "resolving…" text stays, because the request behind it is
    // still running.
    if (status_error_) set_status(QString(), false);
}

bool SymbolPromptBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A resolution in flight is left alone: it still lands and retargets the dock.
        edit_->clear();
        // QLineEdit::clear does not emit textEdited, so the handler that normally removes the
        // error does not run and it is done here.
        clear_error();
        event->accept();
        // Ends the Escape key here, so neither the line edit nor a parent widget acts on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

SymbolPromptContainer::SymbolPromptContainer(Panel* panel, const FunctionSpec& spec,
                                             SymbolResolver* resolver, QWidget* parent)
    : SymbolPromptContainer(parent)
{
    attach(panel, spec, resolver);
}

SymbolPromptContainer::SymbolPromptContainer(QWidget* parent) : QWidget(parent) {}

void SymbolPromptContainer::attach(Panel* panel, const FunctionSpec& spec, SymbolResolver* resolver)
{
    // The layout and the bar are built for one panel, so a second call on the same container
    // breaks the precondition.
    Q_ASSERT(panel && !panel_ && !prompt_bar_);
    panel_ = panel;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    prompt_bar_ = new SymbolPromptBar(panel, spec, resolver, this);
    layout->addWidget(prompt_bar_);
    // The stretch gives spare height to the panel and leaves the prompt at its natural height.
    layout->addWidget(panel, 1);
    connect(prompt_bar_, &SymbolPromptBar::resolved, this, &SymbolPromptContainer::on_resolved);
}

Panel* SymbolPromptContainer::panel() const { return panel_; }

void SymbolPromptContainer::on_resolved(const SecuritySummary& security)
{
    if (!panel_) return;
    const QString mnemonic = panel_->MNEMONIC();
    // No text for a security whose ticker or exchange would not read back as itself.
    const auto text = format_command(security, mnemonic, panel_->args());
    // Text equal to the bare mnemonic names no security, so running it would only lead back to a
    // prompt like this one.
    if (!text || *text == mnemonic) return;
    emit replace_requested(*text);
}
