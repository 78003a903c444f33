/*
 * Builds the form with its warning and two line edits, and hands what was typed to the caller as
 * JSON. Erase leads to _maybe_accept, which alone decides whether the dialog closes as accepted,
 * so body() is meant to be read after that result. Nothing here sends a request or compares the
 * typed name with the login.
 */
#include "functions/shell/erase_dialog.h"

#include "core/translation.h"

#include <nlohmann/json.hpp>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace functions::shell {

EraseDialog::EraseDialog(const QString& login, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("eraseDialog"));
    setWindowTitle(t(QStringLiteral("Erase this account")));
    setMinimumWidth(MIN_WIDTH);
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(t(QStringLiteral(
        "This deletes the account and everything in it — portfolios, watchlists, notes, alerts, custom indices, "
        "preferences and usage counts. It cannot be undone, and nobody who runs this terminal can put it back. "
        "Save a copy first if you want one.")));
    warning->setObjectName(QStringLiteral("eraseWarning"));
    warning->setWordWrap(true);
    // Plain text stops the label from guessing at markup, so a translation holding angle brackets
    // is shown as written.
    warning->setTextFormat(Qt::PlainText);
    layout->addWidget(warning);
    auto* form = new QFormLayout;
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("erasePassword"));
    password_->setEchoMode(QLineEdit::Password);
    confirm_ = new QLineEdit;
    confirm_->setObjectName(QStringLiteral("eraseConfirm"));
    // Only a hint: the placeholder is not part of text(), so the name still has to be typed.
    confirm_->setPlaceholderText(login);
    form->addRow(t(QStringLiteral("Your password")), password_);
    // The login goes in after the translation, so the looked-up key is the same for each account.
    form->addRow(t(QStringLiteral("Type {login} to confirm")).replace(QStringLiteral("{login}"), login), confirm_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("eraseOk"));
    ok->setText(t(QStringLiteral("Erase")));
    buttons->button(QDialogButtonBox::Cancel)->setText(t(QStringLiteral("Cancel")));
    // Not wired to accept() directly, or an empty form would close as confirmed.
    connect(buttons, &QDialogButtonBox::accepted, this, &EraseDialog::_maybe_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

Json EraseDialog::body() const
{
    // Blanks can belong to a password, so only the name is trimmed.
    return Json{{"password", password_->text().toStdString()}, {"confirm", confirm_->text().trimmed().toStdString()}};
}

void EraseDialog::_maybe_accept()
{
    if (password_->text().isEmpty() || confirm_->text().trimmed().isEmpty()) return;
    accept();
}

}  // namespace functions::shell
