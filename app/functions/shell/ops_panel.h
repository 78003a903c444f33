#pragma once
// OPS: the operator's console. One panel with five views of the whole service under a common
// header, one shown at a time: system status (SS), users (USR), groups (GRP), usage (ACT) and
// mail delivery (SUB). The first argument picks the view, the header's buttons switch in
// place; every view reloads each minute. The server alone decides who may use it: anyone
// but an instance operator gets its 403 on the status line.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "functions/shell/console_kit.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QStackedWidget;
class QTimer;

namespace functions::shell {

class OpsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "OPS";
    static inline const QStringList VIEWS{"SS", "USR", "GRP", "ACT", "SUB"};

    explicit OpsPanel(ApiClient& api, QWidget* parent = nullptr);
    ~OpsPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // The view the arguments name: the first one when it is a view code, else SS.
    QString wanted_view() const;
    void set_summary(const QString& text, bool alarmed);

private:
    void view_clicked(const QString& code);
    // The view at `index`, built on first use.
    ConsoleView* view_at(int index);

    std::unique_ptr<WriteRequester> writer_;
    ConsoleHeader header_;
    QStackedWidget* stack_ = nullptr;
    std::vector<std::function<ConsoleView*()>> makers_;
    QList<ConsoleView*> views_;
    QTimer* timer_ = nullptr;
};

}  // namespace functions::shell
