#pragma once
// The name of a new watchlist, asked by W's "+ list": the dialog sends the POST itself, under
// a requester identity of its own, and closes only once the server has stored the list. A
// refused or failed write keeps the dialog open with what the user typed and the server's
// reason under the field.
#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/requester.h"

class ApiClient;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace functions::portfolio {

class NewWatchlistDialog : public QDialog {
    Q_OBJECT
public:
    NewWatchlistDialog(ApiClient& api, QWidget* parent = nullptr);
    ~NewWatchlistDialog() override;

    QLineEdit* name_field() const { return name_; }
    QLabel* message() const { return message_; }
    QDialogButtonBox* buttons() const { return buttons_; }
    // Whether the POST is under way.
    bool saving() const { return saving_; }

    // OK: a blank name does nothing; otherwise the POST of the trimmed name.
    void accept() override;
    void done(int result) override;

signals:
    // The server stored the list under the name the user gave (trimmed).
    void created(const QString& name);

private:
    void show_message(const QString& text, bool error);
    void update_ok();

    ApiClient& api_;
    QPointer<ApiClient> api_guard_;  // the client may be gone when the dialog is destroyed late
    RequesterId requester_{QStringLiteral("w-list:")};
    QLineEdit* name_ = nullptr;
    QLabel* message_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    bool saving_ = false;
};

}  // namespace functions::portfolio
