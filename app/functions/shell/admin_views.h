#pragma once
// The group admin panel's views of its one group, each drawn from the whole group answer the
// server gives for a read and for every write: the members with their actions, the seats and
// the pending invitations that spend them, and the group's own settings. Plus the invitation
// dialog.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "core/json.h"
#include "functions/shell/console_kit.h"

class HBarChart;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class StatRibbon;

namespace functions::shell {

class AdminPanel;

// What a view of the group panel offers it: a title and a redraw from the group answer.
class GroupView {
public:
    virtual ~GroupView() = default;
    virtual QString subtitle() const = 0;
    virtual void render(const Json& payload) = 0;
};

class MembersView : public QWidget, public GroupView {
    Q_OBJECT
public:
    explicit MembersView(AdminPanel& panel, QWidget* parent = nullptr);
    QString subtitle() const override { return QStringLiteral("Members"); }
    void render(const Json& payload) override;

private:
    std::optional<Json> selected() const;
    std::optional<Json> require();
    void sync_buttons();

    AdminPanel& panel_;
    Json members_ = Json::array();
    qint64 me_ = 0;
    ListModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* role_ = nullptr;
    QPushButton* active_ = nullptr;
    QPushButton* remove_ = nullptr;
};

class SeatsView : public QWidget, public GroupView {
    Q_OBJECT
public:
    explicit SeatsView(AdminPanel& panel, QWidget* parent = nullptr);
    QString subtitle() const override { return QStringLiteral("Seats & invitations"); }
    void render(const Json& payload) override;

private:
    AdminPanel& panel_;
    Json invites_ = Json::array();
    QString group_name_;
    int invite_days_ = 14;
    StatRibbon* ribbon_ = nullptr;
    HBarChart* bars_ = nullptr;
    ListModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* invite_ = nullptr;
};

class SettingsView : public QWidget, public GroupView {
    Q_OBJECT
public:
    explicit SettingsView(AdminPanel& panel, QWidget* parent = nullptr);
    QString subtitle() const override { return QStringLiteral("Group settings"); }
    void render(const Json& payload) override;

private:
    AdminPanel& panel_;
    QLineEdit* name_ = nullptr;
    QComboBox* language_ = nullptr;
    QLabel* allocation_ = nullptr;
};

class InviteDialog : public QDialog {
    Q_OBJECT
public:
    InviteDialog(const QString& group_name, int days, QWidget* parent = nullptr);
    // {email (trimmed), as_admin}.
    Json body() const;
    void accept() override;

private:
    QLineEdit* email_ = nullptr;
    QCheckBox* admin_ = nullptr;
};

}  // namespace functions::shell
