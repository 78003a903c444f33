#pragma once
// The confirmation before an account erases itself: the account's password and its sign-in
// name typed out. "Erase" closes the dialog only when the password is not empty and the
// confirmation holds more than blanks; the server judges both.
#include <QDialog>
#include <QString>

#include "core/json.h"

class QLineEdit;

namespace functions::shell {

class EraseDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 460;
    EraseDialog(const QString& login, QWidget* parent = nullptr);
    // {"password": as typed, "confirm": trimmed}.
    Json body() const;
    void _maybe_accept();

private:
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
};

}  // namespace functions::shell
