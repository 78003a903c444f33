/*
 * Base behaviour of a panel: it registers with the API client when built and unregisters on close
 * or destruction, whichever comes first. A new context or a reload raises the generation and then
 * calls refresh(), which does nothing here and is left to subclasses. Suspending parks running
 * timers until resume, and CSV export takes the first table with rows and reports through the
 * status label.
 */
#include "shell/panels/panel.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTimer>

#include <utility>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "widgets/export.h"
#include "widgets/look.h"

namespace {

// Null for a null model, an empty table or a model of another base class; a proxy model, for
// instance, fails the cast.
const QAbstractTableModel* table_with_rows(QAbstractItemModel* model)
{
    auto* table = qobject_cast<QAbstractTableModel*>(model);
    return table && table->rowCount() > 0 ? table : nullptr;
}

// Depth-first over the children in creation order, each node before its children.
const QAbstractTableModel* first_view_table(const QObject* node)
{
    for (const QObject* child : node->children()) {
        if (auto* view = qobject_cast<const QAbstractItemView*>(child)) {
            if (const auto* table = table_with_rows(view->model())) return table;
        }
        if (const auto* found = first_view_table(child)) return found;
    }
    return nullptr;
}

}  // namespace

Panel::Panel(ApiClient& api, QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , api_guard_(&api)
    , panel_id_(new_requester_key())
{
    api_.register_(*this);
    export_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    // Fires only while the focus is in this panel or a child of it, so several open panels can
    // share Ctrl+E without ambiguity.
    export_shortcut_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(export_shortcut_, &QShortcut::activated, this, &Panel::export_csv);
}

Panel::~Panel()
{
    if (api_guard_) api_guard_->unregister(panel_id_);
}

void Panel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Generation, security and args all change before refresh(), so an override sees the new
    // context.
    ++generation_;
    security_ = security;
    args_ = args;
    refresh();
}

void Panel::refresh() {}

void Panel::suspend()
{
    if (suspended_) return;
    suspended_ = true;
    for (QTimer* timer : findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        // An idle timer is not recorded, otherwise resume() would start one that was not running.
        if (!timer->isActive()) continue;
        timer->stop();
        suspended_timers_ << timer;
    }
}

void Panel::resume()
{
    if (!suspended_) return;
    suspended_ = false;
    // The list is emptied before any timer starts, so the next suspend() begins afresh. Timers
    // deleted meanwhile come back null and are skipped; the others start again with a full
    // interval.
    for (const QPointer<QObject>& object : std::exchange(suspended_timers_, {}))
        if (auto* timer = qobject_cast<QTimer*>(object.data())) timer->start();
}

void Panel::reload()
{
    ++generation_;
    refresh();
}

void Panel::show_status(const QString& text, bool error)
{
    QLabel* label = status_label();
    if (!label) return;
    label->setTextFormat(Qt::PlainText);  // error texts come from the server
    label->setText(text);
    set_tone(label, error ? TONE_DOWN : TONE_CAPTION);
}

void Panel::on_api_error(const ApiError& error)
{
    show_status(error.text(), true);
}

std::optional<QString> Panel::export_content() const
{
    // The panel's main model wins when it has rows; otherwise the widget tree is searched.
    const QAbstractTableModel* table = table_with_rows(main_model());
    if (!table) table = first_view_table(this);
    if (!table) return std::nullopt;
    return table_to_csv(*table);
}

QString Panel::export_basename() const
{
    QString mnemonic = MNEMONIC();
    if (mnemonic.isEmpty()) mnemonic = QStringLiteral("panel");
    QString stem = mnemonic;
    if (security_) {
        const QString symbol = security_->symbol();
        if (!symbol.isEmpty()) stem += QLatin1Char('_') + symbol;
    }
    stem += QLatin1Char('_') + app_clock::now_local().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // A file name stem only: "." and ":" in symbols, and anything that could name another
    // folder or upset a file system, become "_".
    for (QChar& c : stem) {
        // Only ASCII letters, digits, "_" and "-" stay: "DES_AB.C" becomes "DES_AB_C", and an
        // accented letter also turns into "_".
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return stem;
}

void Panel::export_csv()
{
    const std::optional<QString> content = export_content();
    if (!content) {
        show_status(QStringLiteral("nothing to export"), true);
        return;
    }
    const SaveResult result = save_csv(this, export_basename(), *content);
    if (result.saved()) {
        show_status(QStringLiteral("exported %1").arg(result.path));
    } else if (result.failed()) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // replaced by the error. A result neither saved nor failed leaves the status as it was.
        show_status(QStringLiteral("export failed: %1: %2").arg(result.path, result.error), true);
    }
}

QString Panel::display_title() const
{
    const QString mnemonic = MNEMONIC();
    // A security hides the args; trimming drops the trailing space when its symbol is empty.
    if (security_) return (mnemonic + QLatin1Char(' ') + security_->symbol()).trimmed();
    if (!args_.isEmpty()) return mnemonic + QLatin1Char(' ') + args_.join(QLatin1Char(' '));
    return mnemonic;
}

void Panel::detach()
{
    ++generation_;
    if (api_guard_) api_guard_->unregister(panel_id_);
}

void Panel::closeEvent(QCloseEvent* event)
{
    // Detaching precedes the signal, so receivers of closed() meet a panel already unregistered
    // and in a new generation.
    detach();
    emit closed(panel_id_);
    QWidget::closeEvent(event);
}

bool Panel::take_number(const QString& /*digits*/) { return false; }
