#pragma once
// The operator console's users view: every account on the server with the operator's actions
// on the selected one (add, mail a reset, set a password or an address, put it in a group,
// grant or withdraw the operator right, deactivate or reactivate, sign its sessions out,
// erase it), the instance's user cap and the dated record of erased accounts. The server
// decides every right; the view gates nothing. Writes run under the console's write
// requester, so the console's reloads never drop their outcome.
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "functions/shell/console_kit.h"

class ElidedLabel;
class Panel;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class Requester;

namespace functions::shell {

class UsersView : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    UsersView(Panel& panel, Requester& writer, std::function<void()> updated, QWidget* parent = nullptr);

    QString subtitle() const override { return QStringLiteral("Users"); }
    QString endpoint() const override { return QStringLiteral("/v1/admin/users"); }
    void refresh() override;

    // A user row's name in questions and prompts: label, else e-mail, else user name.
    static QString label_of(const Json& user);

private:
    std::optional<Json> selected_user();
    void add_user();
    void email_reset();
    void set_password();
    void set_email();
    void set_group();
    void toggle_admin();
    void toggle_active();
    void kick_sessions();
    void erase_user();
    void save_cap();
    // The one sender of a partial update and the one of a create; both refresh on success.
    void submit_update(qint64 id, const Json& body);
    void submit_create(const Json& body);
    void write(const QString& method, const QString& path, const Json* body, std::function<void(const Json&)> done);
    void render(const Json& payload);
    void render_erasures(const Json& payload);

    Panel& panel_;
    Requester& writer_;
    std::function<void()> updated_;
    Json users_ = Json::array();
    Json groups_ = Json::array();
    qint64 me_ = 0;
    QString receipt_;
    bool erasures_failed_ = false;
    ListModel* model_ = nullptr;
    ListModel* erased_model_ = nullptr;
    QTableView* table_ = nullptr;
    QTableView* erased_table_ = nullptr;
    QLabel* erased_caption_ = nullptr;
    QLabel* seats_ = nullptr;
    QSpinBox* cap_ = nullptr;
};

}  // namespace functions::shell
