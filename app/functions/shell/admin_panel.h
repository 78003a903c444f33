#pragma once
// ADMIN: a group administrator's panel over their own group: members (USR), seats and
// invitations (SEAT), the group's settings (SET) and the members' usage (ACT). The server
// scopes every path to the group the signed-in account administers and answers 403 to anyone
// else, which lands on the status line. Every write is answered with the whole group, which
// redraws the three group views; writes run under the panel's write requester, so the
// one-minute reload never drops their outcome.
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/json.h"
#include "functions/shell/console_kit.h"
#include "shell/panels/panel.h"

class QLabel;
class QStackedWidget;
class QTimer;

namespace functions::shell {

class ActivityView;
class GroupView;

class AdminPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ADMIN";
    static inline const QStringList VIEWS{"USR", "SEAT", "SET", "ACT"};

    explicit AdminPanel(ApiClient& api, QWidget* parent = nullptr);
    ~AdminPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    QString wanted_view() const;
    const Json& payload() const { return payload_; }
    // The one road of every write: "put", "post" or "delete" on a path, the answer drawn.
    void send(const QString& method, const QString& path, const std::optional<Json>& body = std::nullopt);

private:
    void view_clicked(const QString& code);
    // Builds the view at `index` on its first use.
    void build(int index);
    void render(const Json& payload);
    void show_updated_now();
    // Reads the group; an answer that may be older than a write answered meanwhile is read
    // again instead of drawn over the write's state.
    void read_group();

    std::unique_ptr<WriteRequester> writer_;
    ConsoleHeader header_;
    QStackedWidget* stack_ = nullptr;
    QList<GroupView*> group_views_;
    ActivityView* usage_ = nullptr;
    QLabel* footnote_ = nullptr;
    QTimer* timer_ = nullptr;
    Json payload_ = Json::object();
    // Writes sent and answered (either way), and the newest write whose state is drawn: a
    // write's answer is the group as that write left it.
    int writes_sent_ = 0;
    int writes_answered_ = 0;
    int write_drawn_ = 0;
};

}  // namespace functions::shell
