#pragma once
// The dialogs of the operator's users view: adding an account, erasing one (the operator's
// own password and the account's login id typed back) and choosing an account's group.
#include <QDialog>
#include <QString>

#include "core/json.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace functions::shell {

class UserDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserDialog(QWidget* parent = nullptr);
    // The create body: password and is_admin, plus username, email and display_name when given.
    Json body() const;
    void accept() override;

private:
    QLineEdit* email_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* admin_ = nullptr;
};

class EraseUserDialog : public QDialog {
    Q_OBJECT
public:
    EraseUserDialog(const QString& label, const QString& login_id, QWidget* parent = nullptr);
    // {password, confirm}: the operator's own password and the typed id, trimmed.
    Json body() const;
    void accept() override;

private:
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
};

class GroupPickDialog : public QDialog {
    Q_OBJECT
public:
    GroupPickDialog(const QString& label, const Json& groups, const Json& user, QWidget* parent = nullptr);
    // {group_id: 0} for no group, else {group_id, group_role}.
    Json body() const;

private:
    QComboBox* group_ = nullptr;
    QCheckBox* admin_ = nullptr;
};

}  // namespace functions::shell
