/*
 * Asks for a name and stores it with one POST, staying open until the answer comes. The saving_
 * flag ties the parts together: it disables OK, makes a second accept a no-op and keeps the
 * progress message in place while the user waits. Closing by either button ends in done, which
 * drops the pending request before the dialog goes.
 */
#include "functions/portfolio/new_watchlist_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "widgets/look.h"

namespace functions::portfolio {

NewWatchlistDialog::NewWatchlistDialog(ApiClient& api, QWidget* parent) : QDialog(parent), api_(api), api_guard_(&api)
{
    setWindowTitle(QStringLiteral("New watchlist"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    name_->setMinimumWidth(260);
    form->addRow(QStringLiteral("Name:"), name_);
    outer->addLayout(form);

    // Server text: shown as plain text, wrapped, never as markup.
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("status"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->hide();
    outer->addWidget(message_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    outer->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &NewWatchlistDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &NewWatchlistDialog::reject);
    // Typing clears an old error, but the "saving…" message must stay while the POST runs.
    connect(name_, &QLineEdit::textChanged, this, [this] {
        if (!saving_) message_->hide();
        update_ok();
    });
    // The field starts empty, so this first call leaves OK disabled.
    update_ok();
}

// The answer handlers capture this dialog, so its requester is withdrawn before the members go.
NewWatchlistDialog::~NewWatchlistDialog()
{
    if (api_guard_) api_guard_->unregister(requester_.panel_id());
}

void NewWatchlistDialog::update_ok()
{
    if (QPushButton* ok = buttons_->button(QDialogButtonBox::Ok))
        ok->setEnabled(!saving_ && !name_->text().trimmed().isEmpty());
}

void NewWatchlistDialog::show_message(const QString& text, bool error)
{
    message_->setText(text);
    set_tone(message_, error ? TONE_DOWN : TONE_CAPTION);
    message_->show();
}

void NewWatchlistDialog::accept()
{
    const QString name = name_->text().trimmed();
    // This repeats the button's conditions because accept can also be called directly, without the
    // OK button.
    if (name.isEmpty() || saving_) return;
    saving_ = true;
    name_->setReadOnly(true);
    update_ok();
    show_message(QStringLiteral("saving…"), false);
    Json body = Json::object();
    body["name"] = name.toStdString();
    api_.post(
        requester_, QStringLiteral("/v1/watchlists"), body,
        [this, name](const Json&) {
            // The flag is cleared before the signal, so a slot that asks saving() is told the
            // write has ended. QDialog::accept then closes the dialog through done.
            saving_ = false;
            emit created(name);
            QDialog::accept();
        },
        [this](const ApiError& error) {
            // What the user typed stays, with the server's reason under it.
            saving_ = false;
            name_->setReadOnly(false);
            // The server's detail is used only when there is a status and the detail has text;
            // otherwise the error's own text is shown.
            show_message(error.status && !error.detail.isEmpty() ? error.detail : error.text(), true);
            update_ok();
            name_->setFocus();
        });
}

void NewWatchlistDialog::done(int result)
{
    // A closed dialog takes no answer any more.
    if (api_guard_) api_guard_->unregister(requester_.panel_id());
    saving_ = false;
    QDialog::done(result);
}

}  // namespace functions::portfolio
