/*
 * Lists account groups in a table and writes changes back through one path. refresh() fetches the
 * groups, render() checks the whole answer before it replaces groups_, languages_ and the rows,
 * and the three button actions work on what render() stored. Adding and editing share GroupDialog,
 * whose body() becomes the request body. A successful write ends in another refresh(), so the
 * table shows what the server then reports and not what was typed.
 */
#include "functions/shell/groups_view.h"

#include "core/palette.h"
#include "core/wire.h"
#include "shell/panels/panel.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

const QStringList COLUMNS{"Group", "Seats", "Members", "Invited", "Admins", "Language", "Active", "Created"};

// An absent number reads as 0, so callers cannot tell a missing count from a real zero.
qint64 int_of(const Json& parent, const char* key) { return wire::integer(parent, key).value_or(0); }

}  // namespace

// ---- GroupDialog -----------------------------------------------------------------------

GroupDialog::GroupDialog(const Json& languages, const std::optional<Json>& group, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("groupDialog"));
    setWindowTitle(group ? QStringLiteral("Edit group") : QStringLiteral("Add group"));
    setModal(true);
    setMinimumWidth(420);
    auto* form = new QFormLayout(this);
    // A new group starts blank; an edited one starts from its stored name, or blank when it has
    // none.
    name_ = new QLineEdit(group ? wire::text_or_empty(*group, "name") : QString());
    name_->setObjectName(QStringLiteral("groupName"));
    name_->setPlaceholderText(QStringLiteral("e.g. Research desk"));
    form->addRow(QStringLiteral("Name"), name_);
    seats_ = new QSpinBox;
    seats_->setObjectName(QStringLiteral("groupSeats"));
    seats_->setRange(1, MAX_SEATS);
    const qint64 limit = group ? int_of(*group, "seat_limit") : 0;
    // A limit of 0 or none gives the default of 5, and 250000 is shown as 100000. The clamp comes
    // before the cast to int, so a large 64-bit value cannot wrap around.
    seats_->setValue(limit > 0 ? int(std::min<qint64>(limit, MAX_SEATS)) : DEFAULT_SEATS);
    seats_->setToolTip(QStringLiteral(
        "active members plus pending invitations this group may hold — the instance user cap still applies on top"));
    form->addRow(QStringLiteral("Seats"), seats_);
    language_ = new QComboBox;
    language_->setObjectName(QStringLiteral("groupLanguage"));
    // This entry carries an empty code and stays at index 0, which the selection below relies on
    // and body() sends as "".
    language_->addItem(QStringLiteral("no preference"), QString());
    // The iterator's key() throws on anything but an object, so another type leaves just the first
    // entry.
    if (languages.is_object())
        for (auto it = languages.begin(); it != languages.end(); ++it) {
            const QString code = QString::fromStdString(it.key());
            // The label is for reading; the code stored as item data is what findData() and body()
            // use.
            language_->addItem(QStringLiteral("%1 (%2)").arg(wire::text_or_empty(it.value()), code), code);
        }
    const QString current = group ? wire::text_or_empty(*group, "default_language") : QString();
    const int at = current.isEmpty() ? 0 : language_->findData(current);
    // findData() gives -1 for a code that is not offered, and a combo at -1 would show nothing, so
    // it falls back to the first entry.
    language_->setCurrentIndex(at < 0 ? 0 : at);
    form->addRow(QStringLiteral("Default language"), language_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so this connection reaches the override below and its check of the
    // name.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The seat count needs no check here, because the spin box already holds it between 1 and
// MAX_SEATS.
Json GroupDialog::body() const
{
    return Json{{"name", name_->text().trimmed().toStdString()},
                {"seat_limit", seats_->value()},
                {"default_language", language_->currentData().toString().toStdString()}};
}

void GroupDialog::accept()
{
    // Returning without the base call keeps the dialog open with its input; a name of blanks
    // counts as empty.
    if (name_->text().trimmed().isEmpty()) return;
    QDialog::accept();
}

// ---- GroupsView ------------------------------------------------------------------------

GroupsView::GroupsView(Panel& panel, Requester& writer, std::function<void()> updated, QWidget* parent)
    : QWidget(parent), panel_(panel), writer_(writer), updated_(std::move(updated))
{
    // The panel and the writer are held by reference, so both must outlive this view.
    setObjectName(QStringLiteral("groupsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* actions = new QHBoxLayout;
    // Wires each button to a member slot. It captures locals by reference, which is sound because
    // it is called only inside this constructor.
    const auto button = [&](const char* name, const QString& text, void (GroupsView::*slot)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        actions->addWidget(b);
    };
    button("addGroup", QStringLiteral("Add group…"), &GroupsView::add_group);
    button("editGroup", QStringLiteral("Edit…"), &GroupsView::edit_group);
    button("toggleGroup", QStringLiteral("Deactivate / reactivate"), &GroupsView::toggle_active);
    auto* hint = new ElidedLabel(QStringLiteral("membership is set in OPS USR · a group runs itself from ADMIN"));
    set_tone(hint, TONE_DIM);
    actions->addWidget(hint, 1);
    layout->addLayout(actions);

    model_ = new ListModel(COLUMNS, DOWN_RED, this);
    table_ = list_table(model_);
    table_->setObjectName(QStringLiteral("groupsTable"));
    layout->addWidget(table_, 1);
}

// A missing is_active counts as inactive and raises the alert. An active group with 0
// administrators and 3 members is alarmed; with 0 members it is not, so an empty new group stays
// quiet.
bool GroupsView::alarmed(const Json& group)
{
    const bool active = wire::boolean(group, "is_active").value_or(false);
    const qint64 members = int_of(wire::object_or_empty(group, "seats"), "members");
    return !active || (int_of(group, "admins") == 0 && members > 0);
}

// The order must match COLUMNS, since cells are placed by position. With 3 seats used of 5 the
// second cell reads "3 / 5".
QStringList GroupsView::cells_of(const Json& group)
{
    const Json& seats = wire::object_or_empty(group, "seats");
    const QString language = wire::text_or_empty(group, "default_language");
    return {wire::text_or_empty(group, "name"),
            QStringLiteral("%1 / %2").arg(int_of(seats, "used")).arg(int_of(seats, "limit")),
            QString::number(int_of(seats, "members")),
            QString::number(int_of(seats, "pending")),
            QString::number(int_of(group, "admins")),
            language.isEmpty() ? QStringLiteral("—") : language,
            wire::boolean(group, "is_active").value_or(false) ? QStringLiteral("yes") : QStringLiteral("no"),
            fmt_ts(wire::text_or_empty(group, "created_at"))};
}

void GroupsView::refresh()
{
    // The answer can arrive after the view is destroyed; the QPointer is null by then and both
    // callbacks do nothing.
    QPointer<GroupsView> self(this);
    panel_.api().get(
        panel_, QStringLiteral("/v1/admin/groups"),
        [self](const Json& payload) {
            if (self) self->render(payload);
        },
        [self](const ApiError& error) {
            if (self) self->panel_.on_api_error(error);
        });
}

void GroupsView::render(const Json& payload)
{
    // Ids, counts and standings are numbers and truth values; anything else is not an answer
    // this view can draw (nor write back to).
    bool sound = true;
    // The whole answer is checked before any of it is kept, so one bad group refuses the lot and
    // the previous table stays. An id of 7 passes, "7" or 7.5 does not; a missing is_active and
    // null or missing counts are let through.
    for (const Json& g : wire::list(payload, "groups")) {
        const Json* id = wire::member(g, "id");
        const Json* active = wire::member(g, "is_active");
        sound = sound && id && id->is_number_integer() && (!active || active->is_boolean());
        for (const char* k : {"used", "limit", "members", "pending"}) {
            const Json* n = wire::member(wire::object_or_empty(g, "seats"), k);
            sound = sound && (!n || n->is_null() || n->is_number());
        }
    }
    if (!sound) {
        panel_.show_status(QStringLiteral("groups: malformed answer"), true);
        return;
    }
    // groups_ and the table rows are filled in the same order, which lets selected_group() use the
    // row number as an index.
    groups_ = wire::list(payload, "groups");
    languages_ = wire::object_or_empty(payload, "languages");
    QList<ListModel::Row> rows;
    for (const Json& g : groups_) rows.append({cells_of(g), alarmed(g)});
    model_->set_rows(std::move(rows));
    // An empty std::function throws when called, so the callback is optional only through this
    // test.
    if (updated_) updated_();
}

// Returns a copy, so the group being edited stays whole even if a refresh replaces groups_ while a
// dialog is open.
std::optional<Json> GroupsView::selected_group()
{
    const QModelIndex current = table_->selectionModel() ? table_->selectionModel()->currentIndex() : QModelIndex();
    // The bound is checked as well as validity, because the row indexes groups_ directly.
    if (!current.isValid() || current.row() >= int(groups_.size())) {
        panel_.show_status(QStringLiteral("select a group first"), true);
        return std::nullopt;
    }
    return groups_[std::size_t(current.row())];
}

void GroupsView::add_group()
{
    GroupDialog dialog(languages_, std::nullopt, this);
    // exec() waits in its own event loop; cancelling sends nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    submit(QStringLiteral("POST"), QStringLiteral("/v1/admin/groups"), dialog.body());
}

void GroupsView::edit_group()
{
    const std::optional<Json> group = selected_group();
    if (!group) return;
    // The id is settled before the dialog opens, so nobody fills in a form that could not be
    // written.
    const std::optional<qint64> id = wire::integer(*group, "id");
    if (!id) {
        panel_.show_status(QStringLiteral("this group has no id to write to"), true);
        return;
    }
    GroupDialog dialog(languages_, group, this);
    if (dialog.exec() != QDialog::Accepted) return;
    submit(QStringLiteral("PUT"), QStringLiteral("/v1/admin/groups/%1").arg(*id), dialog.body());
}

void GroupsView::toggle_active()
{
    const std::optional<Json> group = selected_group();
    if (!group) return;
    const std::optional<qint64> id = wire::integer(*group, "id");
    if (!id) {
        panel_.show_status(QStringLiteral("this group has no id to write to"), true);
        return;
    }
    const bool active = wire::boolean(*group, "is_active").value_or(false);
    // Only deactivation asks first; reactivation is sent at once.
    if (active &&
        !confirm(this, QStringLiteral("Deactivate group"),
                 QStringLiteral("Deactivate %1? Its pending invitations are dropped and its administrators lose the ADMIN "
                                "panel. Members keep their accounts and stay signed in.")
                     .arg(wire::text_or_empty(*group, "name"))))
        return;
    // The same path as an edit, but the body carries only the flipped standing and no name, seats
    // or language.
    submit(QStringLiteral("PUT"), QStringLiteral("/v1/admin/groups/%1").arg(*id), Json{{"is_active", !active}});
}

// The shared end of the three actions. The reply's content is ignored: success re-reads the list,
// and failure goes to the panel and leaves the table as it was.
void GroupsView::submit(const QString& method, const QString& path, const Json& body)
{
    QPointer<GroupsView> self(this);
    panel_.api().request(
        writer_, method, path, {}, &body,
        [self](const Json&) {
            if (self) self->refresh();
        },
        [self](const ApiError& error) {
            if (self) self->panel_.on_api_error(error);
        });
}

}  // namespace functions::shell
