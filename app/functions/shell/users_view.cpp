/*
 * Lists the accounts with the actions an operator can take on them, and below them the records of
 * erased accounts. refresh() starts two independent reads, answered by render() and
 * render_erasures(). An action takes the selected row's user, asks for what it needs and goes
 * through write(), which on success refreshes both lists. A confirmation for the operator travels
 * in receipt_: the write's callback sets it, and the render() that follows shows it in place of
 * the usual updated_() call. users_ and the table rows share one order, which is how a selected
 * row finds its user.
 */
#include "functions/shell/users_view.h"

#include "core/api_client.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/shell/user_dialogs.h"
#include "shell/panels/panel.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

// The cells built in render() and render_erasures() follow these two lists by position, so a
// column must be added or moved in both places.
const QStringList COLUMNS{"User", "Email", "Confirmed", "Group", "Admin", "Active", "Last seen", "Sessions", "Created"};
const QStringList ERASED_COLUMNS{"Account", "Erased", "Existed since", "Asked by", "Run by", "Group"};

// A text prompt; none on Cancel. Named "consolePrompt" for the tests that answer it.
std::optional<QString> prompt(QWidget* parent, const QString& title, const QString& label, bool masked,
                              const QString& value = {})
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("consolePrompt"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    // OK on an empty field returns an empty string, which is different from none. set_password()
    // stops on it, while set_email() sends it.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

// Accepts an id or count that arrives as text or as a number; missing is returned when the key is
// absent or its text is empty.
QString id_text(const Json& row, std::string_view key, const QString& missing)
{
    const std::optional<QString> t = wire::text_or_number(row, key);
    return t && !t->isEmpty() ? *t : missing;
}

}  // namespace

// The name used in prompts and confirmations: the first of the three that is not empty, or an
// empty string when the user has none of them.
QString UsersView::label_of(const Json& user)
{
    for (const char* key : {"label", "email", "username"}) {
        const QString t = wire::text_or_empty(user, key);
        if (!t.isEmpty()) return t;
    }
    return QString();
}

// updated is called from render() without a test, so it must hold a callable. panel and writer are
// kept as references and have to outlive the view.
UsersView::UsersView(Panel& panel, Requester& writer, std::function<void()> updated, QWidget* parent)
    : QWidget(parent), panel_(panel), writer_(writer), updated_(std::move(updated))
{
    setObjectName(QStringLiteral("usersView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // The nine actions and the cap wrap onto more rows rather than hold the dock wide.
    QHBoxLayout* actions = wrapping_row(4);
    // Adds the button to the row at once, so the order of these calls is the order on screen; that
    // is why "Set cap" is made after the seats label and the spin box.
    const auto button = [&](const char* name, const QString& text, void (UsersView::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        actions->addWidget(b);
    };
    button("addUser", QStringLiteral("Add user…"), &UsersView::add_user);
    button("emailReset", QStringLiteral("Email a reset…"), &UsersView::email_reset);
    button("setPassword", QStringLiteral("Set password…"), &UsersView::set_password);
    button("setEmail", QStringLiteral("Set email…"), &UsersView::set_email);
    button("setGroup", QStringLiteral("Set group…"), &UsersView::set_group);
    button("toggleAdmin", QStringLiteral("Toggle admin"), &UsersView::toggle_admin);
    button("toggleActive", QStringLiteral("Deactivate / reactivate"), &UsersView::toggle_active);
    button("kickSessions", QStringLiteral("Sign out sessions"), &UsersView::kick_sessions);
    button("eraseUser", QStringLiteral("Erase account…"), &UsersView::erase_user);
    seats_ = new QLabel(QStringLiteral("seats —"));
    seats_->setObjectName(QStringLiteral("seats"));
    set_tone(seats_, TONE_DIM);
    actions->addWidget(seats_);
    cap_ = new QSpinBox;
    cap_->setObjectName(QStringLiteral("cap"));
    // The upper bound is repeated in render(), which clamps the server's cap to it before filling
    // the box.
    cap_->setRange(1, 100000);
    cap_->setToolTip(QStringLiteral("maximum active accounts on this instance"));
    actions->addWidget(cap_);
    button("setCap", QStringLiteral("Set cap"), &UsersView::save_cap);
    layout->addLayout(actions);

    model_ = new ListModel(COLUMNS, DOWN_RED, this);
    table_ = list_table(model_);
    table_->setObjectName(QStringLiteral("usersTable"));
    layout->addWidget(table_, 1);

    erased_caption_ = new QLabel(QStringLiteral("Erased accounts — the dated record of an erasure, naming nobody"));
    erased_caption_->setObjectName(QStringLiteral("erasedCaption"));
    set_tone(erased_caption_, TONE_DIM);
    erased_model_ = new ListModel(ERASED_COLUMNS, DOWN_RED, this);
    erased_table_ = list_table(erased_model_);
    erased_table_->setObjectName(QStringLiteral("erasedTable"));
    erased_table_->setMaximumHeight(140);
    // Hidden until render_erasures() has at least one record to show.
    erased_caption_->hide();
    erased_table_->hide();
    layout->addWidget(erased_caption_);
    layout->addWidget(erased_table_, 0);
}

// The two answers can land in either order, and each part draws without waiting for the other. The
// handlers hold a QPointer because the view may be destroyed while a request is still out.
void UsersView::refresh()
{
    QPointer<UsersView> self(this);
    const auto failed = [self](const ApiError& e) {
        if (self) self->panel_.on_api_error(e);
    };
    // A failed record read stays on the status line when the users arrive after it.
    erasures_failed_ = false;
    panel_.api().get(
        panel_, QStringLiteral("/v1/admin/users"), [self](const Json& p) { if (self) self->render(p); }, failed);
    panel_.api().get(
        panel_, QStringLiteral("/v1/admin/erasures"), [self](const Json& p) { if (self) self->render_erasures(p); },
        [self](const ApiError& e) {
            if (!self) return;
            // Tells a later render() of this round not to call updated_(). If the users came
            // first, the error simply replaces what they put on the status line.
            self->erasures_failed_ = true;
            self->panel_.on_api_error(e);
        });
}

// Returns a copy, not a reference: the callers open dialogs that run their own event loop, and a
// render() during that time may replace users_. Without a valid row it reports the problem itself,
// so callers just return.
std::optional<Json> UsersView::selected_user()
{
    const QModelIndex current = table_->selectionModel() ? table_->selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid() || current.row() >= int(users_.size())) {
        panel_.show_status(QStringLiteral("select a user first"), true);
        return std::nullopt;
    }
    return users_[std::size_t(current.row())];
}

// The shared path of all writes. body may be null for a request without one; otherwise it points
// to an object of the caller that may be gone once this call returns, so the answer handlers do
// not capture it. A failure goes to the panel and does not refresh.
void UsersView::write(const QString& method, const QString& path, const Json* body, std::function<void(const Json&)> done)
{
    QPointer<UsersView> self(this);
    panel_.api().request(
        writer_, method, path, {}, body,
        [self, done](const Json& answer) {
            // This test also protects done: the callbacks passed in capture a plain this, which is
            // valid only while the view exists.
            if (!self) return;
            // Must run before refresh(), so that receipt_ is already set when the new users reach
            // render().
            if (done) done(answer);
            self->refresh();
        },
        [self](const ApiError& e) {
            if (self) self->panel_.on_api_error(e);
        });
}

void UsersView::submit_update(qint64 id, const Json& body)
{
    write(QStringLiteral("PUT"), QStringLiteral("/v1/admin/users/%1").arg(id), &body, {});
}

void UsersView::submit_create(const Json& body)
{
    write(QStringLiteral("POST"), QStringLiteral("/v1/admin/users"), &body, {});
}

void UsersView::add_user()
{
    UserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    submit_create(dialog.body());
}

// Refuses before any request when the user has no email. The server's "detail" becomes the
// receipt, with a fixed text when it is empty.
void UsersView::email_reset()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    if (wire::text_or_empty(*user, "email").isEmpty()) {
        panel_.show_status(QStringLiteral("no email on file — set one first, or set a password directly"), true);
        return;
    }
    const Json empty = Json::object();
    write(QStringLiteral("POST"), QStringLiteral("/v1/admin/users/%1/reset-email").arg(wire::integer(*user, "id").value_or(0)),
          &empty, [this](const Json& answer) {
              const QString detail = wire::text_or_empty(answer, "detail");
              receipt_ = detail.isEmpty() ? QStringLiteral("reset code sent") : detail;
          });
}

void UsersView::set_password()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    const std::optional<QString> text = prompt(this, QStringLiteral("Set password"),
                                               QStringLiteral("New password for %1:").arg(label_of(*user)), true);
    // An empty password is treated like Cancel. Spaces are kept as typed.
    if (!text || text->isEmpty()) return;
    submit_update(wire::integer(*user, "id").value_or(0), Json{{"password", text->toStdString()}});
}

void UsersView::set_email()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    const std::optional<QString> text =
        prompt(this, QStringLiteral("Set email"), QStringLiteral("Email address for %1:").arg(label_of(*user)), false,
               wire::text_or_empty(*user, "email"));
    // Only Cancel stops here. The prompt opens with the present address, and clearing it sends an
    // empty string.
    if (!text) return;
    submit_update(wire::integer(*user, "id").value_or(0), Json{{"email", text->trimmed().toStdString()}});
}

void UsersView::set_group()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    // groups_ comes from the last users answer, so it is also empty before the first one has
    // landed.
    if (groups_.empty()) {
        panel_.show_status(QStringLiteral("no groups yet — make one in OPS GRP first"), true);
        return;
    }
    GroupPickDialog dialog(label_of(*user), groups_, *user, this);
    if (dialog.exec() != QDialog::Accepted) return;
    submit_update(wire::integer(*user, "id").value_or(0), dialog.body());
}

void UsersView::toggle_admin()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    // The new value is the opposite of the one last loaded, and a missing flag counts as not
    // admin. Both directions ask for confirmation, each with its own wording.
    const bool grant = !wire::boolean(*user, "is_admin").value_or(false);
    const QString text = grant ? QStringLiteral("Grant the operator right (the OPS console, every account and setting "
                                                "of this terminal) to %1?")
                                     .arg(label_of(*user))
                               : QStringLiteral("Withdraw the operator right (the OPS console) from %1?").arg(label_of(*user));
    if (!confirm(this, QStringLiteral("Toggle admin"), text)) return;
    submit_update(wire::integer(*user, "id").value_or(0), Json{{"is_admin", grant}});
}

void UsersView::toggle_active()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    const bool active = wire::boolean(*user, "is_active").value_or(false);
    // Only deactivating asks first; the && skips the question when the account is being
    // reactivated.
    if (active && !confirm(this, QStringLiteral("Deactivate user"),
                           QStringLiteral("Deactivate %1? Their sessions are revoked and they can no longer sign in.")
                               .arg(label_of(*user))))
        return;
    submit_update(wire::integer(*user, "id").value_or(0), Json{{"is_active", !active}});
}

// Acts at once, without a confirmation, and sends no body.
void UsersView::kick_sessions()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    write(QStringLiteral("DELETE"), QStringLiteral("/v1/admin/users/%1/sessions").arg(wire::integer(*user, "id").value_or(0)),
          nullptr, {});
}

void UsersView::erase_user()
{
    const std::optional<Json> user = selected_user();
    if (!user) return;
    const qint64 id = wire::integer(*user, "id").value_or(0);
    // me_ is the operator's own id from the last users answer. The test comes before the dialog,
    // so no password is asked for an erasure that will not be sent.
    if (id == me_) {
        panel_.show_status(QStringLiteral("erase your own account from PRIV, not from here"), true);
        return;
    }
    // The id to be typed back is the email, or the username for an account without one. This
    // differs from label_of(), which prefers the display label.
    QString login = wire::text_or_empty(*user, "email");
    if (login.isEmpty()) login = wire::text_or_empty(*user, "username");
    EraseUserDialog dialog(label_of(*user), login, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const Json body = dialog.body();
    write(QStringLiteral("POST"), QStringLiteral("/v1/admin/users/%1/erase").arg(id), &body, [this](const Json& answer) {
        // An answer with user_id 12 and total 340 gives "account 12 erased · 340 rows deleted".
        // The receipt appears once the following users read succeeds.
        receipt_ = QStringLiteral("account %1 erased · %2 rows deleted")
                       .arg(id_text(answer, "user_id", QString()))
                       .arg(wire::integer(answer, "total").value_or(0));
    });
}

// Needs no selected user. The spin box's range keeps the value between 1 and 100000.
void UsersView::save_cap()
{
    const Json body{{"max_users", cap_->value()}};
    write(QStringLiteral("PUT"), QStringLiteral("/v1/admin/settings"), &body, {});
}

// Validates the whole list before storing any of it, so a malformed answer leaves the table,
// users_ and a waiting receipt_ unchanged. After that, users_ and the table must be filled from
// the same list in the same order, because selected_user() uses the row number as an index.
void UsersView::render(const Json& payload)
{
    // Every row needs its integer id: it goes into the path of every action.
    for (const Json& u : wire::list(payload, "users")) {
        if (!wire::member(u, "id") || !wire::member(u, "id")->is_number_integer()) {
            panel_.show_status(QStringLiteral("users: malformed answer"), true);
            return;
        }
    }
    users_ = wire::list(payload, "users");
    groups_ = wire::list(payload, "groups");
    me_ = wire::integer(payload, "me").value_or(0);
    // The receipt is shown once and then cleared, so the next reload returns to updated_(). With
    // no receipt, a failed erasures read suppresses updated_(), which keeps its error visible.
    if (!receipt_.isEmpty()) {
        panel_.show_status(receipt_);
        receipt_.clear();
    } else if (!erasures_failed_) {
        updated_();
    }
    const Json& seats = wire::object_or_empty(payload, "seats");
    if (!seats.empty()) {
        const qint64 cap = wire::integer(seats, "cap").value_or(0);
        seats_->setText(QStringLiteral("seats %1 / %2").arg(wire::integer(seats, "used").value_or(0)).arg(cap));
        // The box is left alone while it has focus, so a reload does not overwrite a number being
        // typed. The label shows the cap as sent, but the box has to stay in range: a cap of
        // 250000 reads "seats 12 / 250000" with 100000 in the box, and a cap of 0 puts 1 there.
        if (!cap_->hasFocus()) cap_->setValue(cap == 0 ? 1 : int(std::min<qint64>(cap, 100000)));
    }
    QList<ListModel::Row> rows;
    for (const Json& u : users_) {
        const QString email = wire::text_or_empty(u, "email");
        QString user = wire::text_or_empty(u, "label");
        // Falls back to the username and not to the email, which has its own column.
        if (user.isEmpty()) user = wire::text_or_empty(u, "username");
        const bool verified = wire::boolean(u, "email_verified").value_or(false);
        const bool active = wire::boolean(u, "is_active").value_or(false);
        // The Confirmed cell has three states: "yes", a dash for an email not yet confirmed, and
        // blank when there is no email to confirm. The flag after the cells is true for inactive
        // accounts.
        rows.append({{user, email, verified ? QStringLiteral("yes") : (email.isEmpty() ? QString() : QStringLiteral("—")),
                      group_cell(u), wire::boolean(u, "is_admin").value_or(false) ? QStringLiteral("yes") : QString(),
                      active ? QStringLiteral("yes") : QStringLiteral("no"), fmt_ts(wire::text_or_empty(u, "last_seen")),
                      id_text(u, "active_sessions", QStringLiteral("0")), fmt_ts(wire::text_or_empty(u, "created_at"))},
                     !active});
    }
    model_->set_rows(rows);
}

// Works like render(): all records are checked for an integer user_id before the table changes, so
// a malformed answer keeps the old rows.
void UsersView::render_erasures(const Json& payload)
{
    const Json& records = wire::list(payload, "erasures");
    for (const Json& e : records) {
        if (!wire::integer(e, "user_id")) {
            // Set here as well as on a request error, so a users answer arriving later does not
            // replace this message through updated_().
            erasures_failed_ = true;
            panel_.show_status(QStringLiteral("erasures: malformed answer"), true);
            return;
        }
    }
    QList<ListModel::Row> rows;
    for (const Json& e : records)
        rows.append({{id_text(e, "user_id", QString()), fmt_ts(wire::text_or_empty(e, "erased_at")),
                      fmt_ts(wire::text_or_empty(e, "account_created_at")), wire::text_or_empty(e, "requested_by"),
                      id_text(e, "erased_by_id", QStringLiteral("—")), id_text(e, "group_id", QStringLiteral("—"))},
                     false});
    erased_model_->set_rows(rows);
    // The caption and table come and go together, so an instance without erasures shows neither.
    erased_caption_->setVisible(!rows.isEmpty());
    erased_table_->setVisible(!rows.isEmpty());
}

}  // namespace functions::shell
