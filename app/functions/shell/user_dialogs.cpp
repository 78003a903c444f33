/*
 * Collects the operator's input for creating an account, erasing one, or placing one in a group,
 * and turns it into a JSON request body. The dialogs send nothing themselves: the caller runs
 * exec() and reads body() once it was accepted. The two that need filled fields override accept(),
 * so OK has no effect until the minimum is there, while the group dialog can be accepted as it
 * opens. Widgets are made without a parent and get one when their layout is attached to the
 * dialog.
 */
#include "functions/shell/user_dialogs.h"

#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

// accept() is virtual, so although the connection names QDialog::accept, OK runs the override in
// UserDialog and EraseUserDialog. The button box is returned for callers that want to change a
// button.
QDialogButtonBox* ok_cancel(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// The placeholder disappears once something is typed, so it can hint at a value but is never part
// of text().
QLineEdit* field(const QString& name, const QString& placeholder, bool masked = false)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    if (masked) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

UserDialog::UserDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("userDialog"));
    setWindowTitle(QStringLiteral("Add user"));
    setModal(true);
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    email_ = field(QStringLiteral("email"), QStringLiteral("name@example.com — the sign-in id"));
    name_ = field(QStringLiteral("name"), QStringLiteral("optional"));
    username_ = field(QStringLiteral("username"), QStringLiteral("optional legacy username (a-z 0-9 . _ -)"));
    password_ = field(QStringLiteral("password"), QStringLiteral("password"), true);
    admin_ = new QCheckBox(QStringLiteral("admin"));
    admin_->setObjectName(QStringLiteral("admin"));
    form->addRow(QStringLiteral("Email"), email_);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Username"), username_);
    form->addRow(QStringLiteral("Password"), password_);
    form->addRow(QString(), admin_);
    layout->addLayout(form);
    ok_cancel(this, layout);
}

// Needs a password and at least one of email and username. The two ids are trimmed as in body(),
// so an id of spaces counts as missing; the password is taken as typed, spaces included.
void UserDialog::accept()
{
    // Nothing is said: the dialog simply stays open until it can be sent.
    if ((email_->text().trimmed().isEmpty() && username_->text().trimmed().isEmpty()) || password_->text().isEmpty())
        return;
    QDialog::accept();
}

Json UserDialog::body() const
{
    Json body = Json::object();
    body["password"] = password_->text().toStdString();
    body["is_admin"] = admin_->isChecked();
    // A blank optional field is left out of the body instead of being sent as an empty string. A
    // username typed as " ops1 " goes out as "ops1", and one made of spaces adds no key.
    const auto add = [&body](const char* key, const QString& value) {
        if (!value.isEmpty()) body[key] = value.toStdString();
    };
    add("username", username_->text().trimmed());
    add("email", email_->text().trimmed());
    add("display_name", name_->text().trimmed());
    return body;
}

// login_id is what the operator has to type back; it appears in the row's label and as the field's
// placeholder. label only names the account in the warning.
EraseUserDialog::EraseUserDialog(const QString& label, const QString& login_id, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("eraseDialog"));
    setWindowTitle(QStringLiteral("Erase account"));
    setModal(true);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(
        QStringLiteral("Erase %1 and everything the account holds — portfolios, watchlists, notes, alerts, custom "
                       "indices, preferences and usage counts. This cannot be undone and there is no copy. What is "
                       "kept is a dated record that an account was erased, naming nobody.")
            .arg(label));
    // The label comes from account data. Without this, QLabel would guess the format and could
    // render markup in a name instead of showing it literally.
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* form = new QFormLayout;
    password_ = field(QStringLiteral("password"), QString(), true);
    confirm_ = field(QStringLiteral("confirm"), login_id);
    form->addRow(QStringLiteral("Your password"), password_);
    form->addRow(QStringLiteral("Type %1").arg(login_id), confirm_);
    layout->addLayout(form);
    QDialogButtonBox* buttons = ok_cancel(this, layout);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Erase"));
}

// Checks only that both fields are filled. The typed id is not compared with login_id here; body()
// passes it on.
void EraseUserDialog::accept()
{
    if (password_->text().isEmpty() || confirm_->text().trimmed().isEmpty()) return;
    QDialog::accept();
}

Json EraseUserDialog::body() const
{
    return Json{{"password", password_->text().toStdString()}, {"confirm", confirm_->text().trimmed().toStdString()}};
}

// Fills the box from the groups array and preselects the user's present group and role. Both Json
// arguments are read during construction and not kept.
GroupPickDialog::GroupPickDialog(const QString& label, const Json& groups, const Json& user, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("groupDialog"));
    setWindowTitle(QStringLiteral("Group for %1").arg(label));
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    group_ = new QComboBox;
    group_->setObjectName(QStringLiteral("group"));
    // Each entry carries its group id as item data, with 0 reserved for no group; body() depends
    // on that value.
    group_->addItem(QStringLiteral("— no group —"), qlonglong(0));
    const qint64 current = wire::integer(user, "group_id").value_or(0);
    int pick = 0;
    for (const Json& g : groups) {
        if (!g.is_object()) continue;
        const Json& seats = wire::object_or_empty(g, "seats");
        QString name = wire::text_or_empty(g, "name");
        if (name.isEmpty()) name = QStringLiteral("?");
        QString text = QStringLiteral("%1 — %2/%3 seats")
                           .arg(name)
                           .arg(wire::integer(seats, "used").value_or(0))
                           .arg(wire::integer(seats, "limit").value_or(0));
        // Only an explicit false marks a group as deactivated, and such a group can still be
        // chosen.
        if (!wire::boolean(g, "is_active").value_or(true)) text += QStringLiteral(" · deactivated");
        const qint64 id = wire::integer(g, "id").value_or(0);
        group_->addItem(text, qlonglong(id));
        // The entry just added is the last one, so its index is count() - 1, which stays right
        // when a non-object element was skipped. With group ids 4, 7, 9 and a current 7, the
        // entries are 0, 4, 7, 9 and pick becomes 2. Testing current against 0 keeps a group
        // without an id from being taken for the user's own; with no match, pick stays on "no
        // group".
        if (current != 0 && id == current) pick = group_->count() - 1;
    }
    group_->setCurrentIndex(pick);
    admin_ = new QCheckBox(QStringLiteral("group admin"));
    admin_->setObjectName(QStringLiteral("groupAdmin"));
    admin_->setToolTip(QStringLiteral("Rights over this group only — never over the box. That is the Admin column."));
    admin_->setChecked(wire::text_or_empty(user, "group_role") == QLatin1String("admin"));
    form->addRow(QStringLiteral("Group"), group_);
    form->addRow(QString(), admin_);
    layout->addLayout(form);
    ok_cancel(this, layout);
}

// The role is sent only along with a real group, so a ticked "group admin" is ignored when no
// group is chosen.
Json GroupPickDialog::body() const
{
    const qint64 id = group_->currentData().toLongLong();
    if (id == 0) return Json{{"group_id", 0}};
    return Json{{"group_id", id}, {"group_role", admin_->isChecked() ? "admin" : "member"}};
}

}  // namespace functions::shell
