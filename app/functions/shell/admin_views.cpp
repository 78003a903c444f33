/*
 * Turns the group's JSON into three pages (a member table, a seat and invitation page, a settings
 * form) and turns their clicks into writes. Data comes in through each page's `render`, which the
 * panel calls with an answer it has already checked, and the two table pages keep the list they
 * drew so that a click can look its row up again. Clicks go out through `AdminPanel::send` and
 * change nothing locally: a page moves only when an answer comes back through `render`, so a
 * refused write leaves it as it was. The invitation dialog only gathers input; the seats page
 * sends it.
 */
#include "functions/shell/admin_views.h"

#include "core/palette.h"
#include "core/wire.h"
#include "functions/shell/admin_panel.h"
#include "widgets/bar_chart.h"
#include "widgets/blocks.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace functions::shell {

namespace {

// The order of these headings is the order of the cells each `render` appends: seven per member,
// five per invitation. A column added here needs its cell at the same position there.
const QStringList MEMBER_COLUMNS{"Name", "Email", "Role", "Confirmed", "Active", "Last seen", "Sessions"};
const QStringList INVITE_COLUMNS{"Email", "Joins as", "Invited by", "Sent", "Expires"};

// A role that is neither of the two known ones, or is missing, shows as a dash rather than as raw
// server text.
QString role_label(const QString& role)
{
    if (role == QLatin1String("admin")) return QStringLiteral("group admin");
    if (role == QLatin1String("member")) return QStringLiteral("member");
    return QStringLiteral("—");
}

// An absent or non-integer field reads as 0, which suits counts but not ids: a missing id would
// end up as 0 in a path. `AdminPanel::render` therefore has to refuse answers with non-integer row
// ids before a view keeps them.
qint64 int_of(const Json& o, std::string_view key) { return wire::integer(o, key).value_or(0); }

// The button starts without a parent; it gets one, and with it an owner, when the row's layout is
// installed on a widget.
QPushButton* action(const char* name, const QString& text, QHBoxLayout* row)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
}

// Pairs table and list by position: table row 2 is `list[2]`. That holds as long as the table
// shows rows in the order `render` appended them. The result is a copy, so a redraw that replaces
// the list while a dialog is open does not change the row the caller holds.
std::optional<Json> row_at(const QTableView* table, const Json& list)
{
    const QModelIndex current = table->selectionModel() ? table->selectionModel()->currentIndex() : QModelIndex();
    // The list is replaced before the model is, so the current row can briefly lie past its end:
    // with row 4 current and a new list of 3, 4 >= 3 gives no row instead of a read out of bounds.
    if (!current.isValid() || current.row() >= int(list.size())) return std::nullopt;
    return list[std::size_t(current.row())];
}

}  // namespace

// ---- members ----------------------------------------------------------------------------

MembersView::MembersView(AdminPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setObjectName(QStringLiteral("membersView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QHBoxLayout* row = wrapping_row(4);
    reset_ = action("emailReset", QStringLiteral("Email a reset…"), row);
    role_ = action("toggleRole", QStringLiteral("Make / unmake group admin"), row);
    active_ = action("toggleActive", QStringLiteral("Deactivate / reactivate"), row);
    remove_ = action("removeMember", QStringLiteral("Remove from group"), row);
    row->addStretch(1);
    layout->addLayout(row);
    model_ = new ListModel(MEMBER_COLUMNS, MUTED, this);
    table_ = list_table(model_);
    table_->setObjectName(QStringLiteral("membersTable"));
    layout->addWidget(table_, 1);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { sync_buttons(); });
    // A model reset clears the current row without emitting `currentRowChanged`, so the buttons
    // need this second trigger.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { sync_buttons(); });

    // Id 17 with "/reset-email" gives /v1/group/members/17/reset-email; an empty tail addresses
    // the member itself. The handlers capture this by value because the local is gone once the
    // constructor returns.
    const auto id_path = [](const Json& m, const char* tail) {
        return QStringLiteral("/v1/group/members/%1%2").arg(int_of(m, "id")).arg(QString::fromLatin1(tail));
    };
    connect(reset_, &QPushButton::clicked, this, [this, id_path] {
        if (const auto m = require()) panel_.send(QStringLiteral("post"), id_path(*m, "/reset-email"));
    });
    connect(role_, &QPushButton::clicked, this, [this, id_path] {
        const auto m = require();
        if (!m) return;
        // The request names the role wanted rather than asking for a flip, so a second click
        // before the redraw sends the same value again. Whatever is not "admin", a missing role
        // included, is promoted.
        const bool admin = wire::text_or_empty(*m, "group_role") == QLatin1String("admin");
        panel_.send(QStringLiteral("put"), id_path(*m, ""), Json{{"group_role", admin ? "member" : "admin"}});
    });
    connect(active_, &QPushButton::clicked, this, [this, id_path] {
        const auto m = require();
        if (!m) return;
        // A missing flag counts as inactive, so the button then reactivates. Only deactivating
        // asks first, since that is the direction that ends sessions.
        const bool active = wire::boolean(*m, "is_active").value_or(false);
        if (active && !confirm(this, QStringLiteral("Deactivate member"),
                               QStringLiteral("Deactivate %1? Their sessions are revoked and they can no longer sign in "
                                              "anywhere on this terminal.")
                                   .arg(wire::text_or_empty(*m, "label"))))
            return;
        panel_.send(QStringLiteral("put"), id_path(*m, ""), Json{{"is_active", !active}});
    });
    connect(remove_, &QPushButton::clicked, this, [this, id_path] {
        const auto m = require();
        if (!m) return;
        if (!confirm(this, QStringLiteral("Remove from group"),
                     QStringLiteral("Take %1 out of the group? The seat comes back. Their account, password and own "
                                    "work are untouched — to end their access entirely, deactivate them instead.")
                         .arg(wire::text_or_empty(*m, "label"))))
            return;
        // The id comes from the copy taken before the question, so it is the member named in the
        // dialog even if a timed reload redrew the table meanwhile.
        panel_.send(QStringLiteral("delete"), id_path(*m, ""));
    });
}

std::optional<Json> MembersView::selected() const { return row_at(table_, members_); }

// Every action on a member goes through here, so a click without a selection ends in a status
// message and no request.
std::optional<Json> MembersView::require()
{
    std::optional<Json> m = selected();
    if (!m) panel_.show_status(QStringLiteral("select a member first"), true);
    return m;
}

// With no row selected all four buttons stay enabled, so that a click reaches `require` and is
// told what is missing. On the administrator's own row only the reset remains: with `me_` 7 and
// row id 7, the role, active and remove buttons are off.
void MembersView::sync_buttons()
{
    const std::optional<Json> m = selected();
    bool all = true, others = true;
    // Tested before the own-row case, so an instance admin looking at their own row gets no
    // buttons at all, not even the reset.
    if (m && wire::boolean(*m, "is_instance_admin").value_or(false)) {
        all = others = false;
    } else if (m && int_of(*m, "id") == me_) {
        others = false;
    }
    reset_->setEnabled(all);
    role_->setEnabled(others);
    active_->setEnabled(others);
    remove_->setEnabled(others);
}

void MembersView::render(const Json& payload)
{
    // The list and `me_` are set before the model is filled, because the model's signals run
    // `sync_buttons`, which reads both.
    members_ = wire::list(payload, "members");
    me_ = int_of(wire::object_or_empty(payload, "me"), "id");
    QList<ListModel::Row> rows;
    for (const Json& m : members_) {
        QString role = role_label(wire::text_or_empty(m, "group_role"));
        if (wire::boolean(m, "is_instance_admin").value_or(false)) role += QStringLiteral(" · runs this terminal");
        const bool active = wire::boolean(m, "is_active").value_or(false);
        // The session count is accepted as text or as a number; a missing or empty one shows as 0.
        const std::optional<QString> sessions = wire::text_or_number(m, "active_sessions");
        rows.append({{wire::text_or_empty(m, "label"), wire::text_or_empty(m, "email"), role,
                      wire::boolean(m, "email_verified").value_or(false) ? QStringLiteral("yes") : QStringLiteral("—"),
                      active ? QStringLiteral("yes") : QStringLiteral("no"), fmt_ts_year(wire::text_or_empty(m, "last_seen")),
                      sessions && !sessions->isEmpty() ? *sessions : QStringLiteral("0")},
                     !active});
    }
    model_->set_rows(rows);
    // Called directly as well, since the new answer may change `me_` or a member's flags and the
    // buttons must follow the new data whatever signals the model sent.
    sync_buttons();
}

// ---- seats ------------------------------------------------------------------------------

SeatsView::SeatsView(AdminPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setObjectName(QStringLiteral("seatsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    ribbon_ = new StatRibbon;
    ribbon_->setObjectName(QStringLiteral("seatsRibbon"));
    layout->addWidget(ribbon_);
    bars_ = new HBarChart;
    bars_->setObjectName(QStringLiteral("seatBars"));
    layout->addWidget(new SectionBox(QStringLiteral("Seats"), bars_, nullptr, {.caption = QStringLiteral("one scale: the allocation")}));

    auto* inner = new QWidget;
    auto* inner_layout = new QVBoxLayout(inner);
    inner_layout->setContentsMargins(0, 0, 0, 0);
    inner_layout->setSpacing(4);
    QHBoxLayout* row = wrapping_row(4);
    invite_ = action("invite", QStringLiteral("Invite…"), row);
    // Kept as a local because its state never changes; `invite_` is a member so that `render` can
    // disable it when no seat is free.
    QPushButton* revoke = action("revokeInvite", QStringLiteral("Revoke invitation"), row);
    row->addStretch(1);
    inner_layout->addLayout(row);
    model_ = new ListModel(INVITE_COLUMNS, MUTED, this);
    table_ = list_table(model_);
    table_->setObjectName(QStringLiteral("invitesTable"));
    inner_layout->addWidget(table_, 1);
    layout->addWidget(new SectionBox(QStringLiteral("Invitations"), inner, nullptr,
                                     {.caption = QStringLiteral("pending only — each one holds a seat"),
                                      .note = QStringLiteral("The code itself is never shown here and cannot be: the server "
                                                             "stores only its digest. A lost invitation is re-sent, not "
                                                             "re-read — and sending a second one voids the first.")}),
                      1);

    connect(invite_, &QPushButton::clicked, this, [this] {
        // Name and days are those of the latest `render` and stay fixed while the dialog is open.
        // `exec` blocks here, and the dialog is still alive when `body` is read after it.
        InviteDialog dialog(group_name_.isEmpty() ? QStringLiteral("this group") : group_name_, invite_days_, this);
        if (dialog.exec() != QDialog::Accepted) return;
        panel_.send(QStringLiteral("post"), QStringLiteral("/v1/group/invites"), dialog.body());
    });
    connect(revoke, &QPushButton::clicked, this, [this] {
        const std::optional<Json> i = row_at(table_, invites_);
        if (!i) {
            panel_.show_status(QStringLiteral("select an invitation first"), true);
            return;
        }
        panel_.send(QStringLiteral("delete"), QStringLiteral("/v1/group/invites/%1").arg(int_of(*i, "id")));
    });
}

void SeatsView::render(const Json& payload)
{
    const Json& seats = wire::object_or_empty(payload, "seats");
    const qint64 used = int_of(seats, "used"), limit = int_of(seats, "limit"), members = int_of(seats, "members"),
                 pending = int_of(seats, "pending");
    // The limit can lie below what is already used: 12 used of 10 would give -2, and is shown as 0
    // free.
    const qint64 free = std::max<qint64>(0, limit - used);
    group_name_ = wire::text_or_empty(wire::object_or_empty(payload, "group"), "name");
    const std::optional<qint64> days = wire::integer(payload, "invite_days");
    // The dialog gets 14 days when the field is absent or not positive. The ribbon below prints
    // the field as it was sent, or a dash when there is none.
    invite_days_ = days && *days > 0 ? int(*days) : 14;
    ribbon_->set_items({{QStringLiteral("seats"), QStringLiteral("%1 / %2").arg(used).arg(limit)},
                        {QStringLiteral("members"), QString::number(members)},
                        {QStringLiteral("invited"), QString::number(pending)},
                        {QStringLiteral("free"), QString::number(free), free == 0 ? DOWN_RED : UP_GREEN},
                        {QStringLiteral("invite lasts"),
                         (days ? QString::number(*days) : QStringLiteral("—")) + QStringLiteral(" d")}});
    // All three bars divide by the larger of limit and used, so a group over its limit still fits
    // the chart, and by at least 1, so an empty group does not divide by zero. With a limit of 20,
    // 12 members, 3 invited and 15 used, the bars read 60%, 15% and 25%.
    const double scale = std::max<double>(1.0, double(std::max(limit, used)));
    const auto bar = [scale](const QString& label, qint64 n, const QString& colour) {
        const double f = double(n) / scale;
        return HBar{.label = label,
                    .value = QString::number(n),
                    .percent = QString::number(std::lround(f * 100)) + QLatin1Char('%'),
                    .fraction = f,
                    .colour = QColor(colour),
                    .value_colour = QString()};
    };
    bars_->set_bars({bar(QStringLiteral("members"), members, AMBER), bar(QStringLiteral("invited"), pending, AMBER_DIM),
                     bar(QStringLiteral("free"), free, MUTED)});
    // A limit of 0 also leaves nothing free, so the button is off then too. The tooltip gives the
    // reason only while it is disabled.
    invite_->setEnabled(free > 0);
    invite_->setToolTip(free > 0 ? QString()
                                 : QStringLiteral("every seat is spoken for — revoke an invitation or remove a member"));

    // Kept in the order the rows are appended below, since revoking finds its invitation by row
    // position.
    invites_ = wire::list(payload, "invites");
    QList<ListModel::Row> rows;
    for (const Json& i : invites_) {
        const QString by = wire::text_or_empty(i, "invited_by");
        rows.append({{wire::text_or_empty(i, "email"),
                      wire::boolean(i, "as_admin").value_or(false) ? QStringLiteral("group admin") : QStringLiteral("member"),
                      by.isEmpty() ? QStringLiteral("—") : by, fmt_ts_year(wire::text_or_empty(i, "created_at")),
                      fmt_ts_year(wire::text_or_empty(i, "expires_at"))},
                     false});
    }
    model_->set_rows(rows);
}

// ---- settings ---------------------------------------------------------------------------

SettingsView::SettingsView(AdminPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setObjectName(QStringLiteral("groupSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* form_host = new QWidget;
    auto* form = new QFormLayout(form_host);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("groupName"));
    language_ = new QComboBox;
    language_->setObjectName(QStringLiteral("groupLanguage"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveGroup"));
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Default language"), language_);
    form->addRow(QString(), save);
    layout->addWidget(new SectionBox(
        QStringLiteral("Group"), form_host, nullptr,
        {.caption = QStringLiteral("what this group is called, and what it opens in"),
         .note = QStringLiteral("The default language applies to members who have not chosen one of their own — a "
                                "member's own choice is never overruled.")}));
    allocation_ = new QLabel(QStringLiteral("—"));
    allocation_->setObjectName(QStringLiteral("allocation"));
    set_tone(allocation_, TONE_TEXT);
    layout->addWidget(new SectionBox(
        QStringLiteral("Allocation"), allocation_, nullptr,
        {.caption = QStringLiteral("set by whoever runs this terminal"),
         .note = QStringLiteral("Not editable here, and deliberately: a tenant who could raise their own seat limit does "
                                "not have one. Ask the instance operator for more.")}));
    layout->addStretch(1);
    // Both fields go out with every save, so changing only the name also writes back the language
    // currently shown. The name is trimmed but not otherwise checked here.
    connect(save, &QPushButton::clicked, this, [this] {
        panel_.send(QStringLiteral("put"), QStringLiteral("/v1/group"),
                    Json{{"name", name_->text().trimmed().toStdString()},
                         {"default_language", language_->currentData().toString().toStdString()}});
    });
}

void SettingsView::render(const Json& payload)
{
    const Json& group = wire::object_or_empty(payload, "group");
    // `render` also runs on the timed reload, so a field holding the keyboard focus is left alone;
    // otherwise the text being typed would be replaced by the stored name.
    if (!name_->hasFocus()) name_->setText(wire::text_or_empty(group, "name"));
    const Json& languages = wire::object_or_empty(payload, "languages");
    // The extra one is the "no preference" entry: five languages make six items. The box starts
    // with none, so the first `render` fills it, and later ones with the same count leave the
    // items in place.
    if (language_->count() != int(languages.size()) + 1) {
        language_->clear();
        language_->addItem(QStringLiteral("no preference"), QString());
        for (auto it = languages.begin(); it != languages.end(); ++it) {
            const QString code = QString::fromStdString(it.key());
            // The code is stored as the item's data: the lookup below and the save handler use
            // that, not the visible label.
            language_->addItem(QStringLiteral("%1 (%2)").arg(wire::text_or_empty(it.value()), code), code);
        }
    }
    if (!language_->hasFocus()) {
        // A code that is not in the list gives -1 and falls back to index 0, the "no preference"
        // entry.
        const int at = language_->findData(wire::text_or_empty(group, "default_language"));
        language_->setCurrentIndex(at < 0 ? 0 : at);
    }
    const Json& seats = wire::object_or_empty(payload, "seats");
    // Kept optional so that a missing limit shows as a dash and is not mistaken for an allocation
    // of 0.
    const std::optional<qint64> limit = wire::integer(seats, "limit");
    allocation_->setText(QStringLiteral("%1 seats · %2 members · %3 invitations pending")
                             .arg(limit ? QString::number(*limit) : QStringLiteral("—"))
                             .arg(int_of(seats, "members"))
                             .arg(int_of(seats, "pending")));
}

// ---- invitation dialog ------------------------------------------------------------------

InviteDialog::InviteDialog(const QString& group_name, int days, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("inviteDialog"));
    setWindowTitle(QStringLiteral("Invite someone to %1").arg(group_name));
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("We will email them a code. They type it into their own copy of the terminal "
                                            "together with a password of their choosing, and land in %1. The code is "
                                            "good for %2 days.")
                                 .arg(group_name)
                                 .arg(days));
    // The group name is part of this text; as plain text, any markup in it is shown literally
    // instead of being rendered.
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("email"));
    email_->setPlaceholderText(QStringLiteral("colleague@example.com"));
    admin_ = new QCheckBox(QStringLiteral("join as a group admin"));
    admin_->setObjectName(QStringLiteral("asAdmin"));
    admin_->setToolTip(QStringLiteral("They can invite and administer members too — a firm handing the terminal to a "
                                      "second manager should not have to promote them afterwards."));
    form->addRow(QStringLiteral("Email"), email_);
    form->addRow(QString(), admin_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // `accept` is virtual, so this connection and the Return key's below both arrive at
    // `InviteDialog::accept` and its check for a blank address.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(email_, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// A blank or whitespace-only address keeps the dialog open. Anything else closes it as accepted,
// the result the seats page waits for before it sends; the form of the address is not checked
// here.
void InviteDialog::accept()
{
    if (email_->text().trimmed().isEmpty()) return;
    QDialog::accept();
}

Json InviteDialog::body() const
{
    return Json{{"email", email_->text().trimmed().toStdString()}, {"as_admin", admin_->isChecked()}};
}

}  // namespace functions::shell
