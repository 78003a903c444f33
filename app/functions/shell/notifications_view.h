#pragma once
// The operator console's mail delivery view: per UTC day, mail kind and outcome, how many
// messages went out, failed, or came due with nothing to report, over 7, 30 or 90 days; the
// window's totals, the subscriber counts per kind and whether mail is configured at all.
// Delivery only: the table it reads has no account column, so no recipient is ever shown.
// Every text it draws goes through the translation lookup.
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "functions/shell/console_kit.h"

class BoardModel;
class ElidedLabel;
class Panel;
class StatRibbon;

namespace functions::shell {

class NotificationsView : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    explicit NotificationsView(Panel& panel, QWidget* parent = nullptr);

    QString subtitle() const override { return QStringLiteral("Subscriptions"); }
    QString endpoint() const override { return QStringLiteral("/v1/admin/notifications"); }
    void refresh() override;
    int window_days() const { return days_; }

    // The status sentence for a window's totals.
    static QString summary(qint64 sent, qint64 failed, bool mail_configured);
    // A kind or outcome word as printed ("—" for none).
    static QString label_of(const QString& word);

private:
    void window_clicked(const QString& label);
    void render(const Json& payload);

    Panel& panel_;
    int days_ = 30;
    Json payload_ = Json::object();
    BoardModel* board_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* scope_ = nullptr;
};

}  // namespace functions::shell
