#pragma once
// The operator console's groups view: every group of accounts with its seats, members,
// invitations, administrators, default language and standing, and three actions: add a
// group, edit one (name, seat allocation, default language), deactivate or reactivate one.
// A group is deactivated, never deleted. Membership is set in the users view and a group runs
// itself from ADMIN; the server decides every right. Writes run under the console's write
// requester, so the console's reloads never drop their outcome.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "functions/shell/console_kit.h"

class Panel;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableView;
class Requester;

namespace functions::shell {

// Add or edit a group: name, seats, default language. OK takes a non-blank name only.
class GroupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int DEFAULT_SEATS = 5;
    static constexpr int MAX_SEATS = 100000;
    // `languages`: code -> display name; `group`: the group to edit, none for a new one.
    GroupDialog(const Json& languages, const std::optional<Json>& group, QWidget* parent = nullptr);
    // name (trimmed), seat_limit, default_language ("" for no preference).
    Json body() const;
    void accept() override;

private:
    QLineEdit* name_;
    QSpinBox* seats_;
    QComboBox* language_;
};

class GroupsView : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    GroupsView(Panel& panel, Requester& writer, std::function<void()> updated, QWidget* parent = nullptr);

    QString subtitle() const override { return QStringLiteral("Groups"); }
    QString endpoint() const override { return QStringLiteral("/v1/admin/groups"); }
    void refresh() override;

    // Whether a group row is drawn as an alert: inactive, or members without an administrator.
    static bool alarmed(const Json& group);
    // The table's cells for one group.
    static QStringList cells_of(const Json& group);

private:
    std::optional<Json> selected_group();
    void add_group();
    void edit_group();
    void toggle_active();
    void submit(const QString& method, const QString& path, const Json& body);
    void render(const Json& payload);

    Panel& panel_;
    Requester& writer_;
    std::function<void()> updated_;
    ListModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    Json groups_ = Json::array();
    Json languages_ = Json::object();
};

}  // namespace functions::shell
