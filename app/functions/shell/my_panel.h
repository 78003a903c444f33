#pragma once
// MY: the signed-in account's own usage, as the server counts it in UTC days: days active,
// streaks, panels opened, the functions it opens most and the symbols it follows. One
// request (the chosen window of 30, 90 or 366 days) fills the whole screen.
#include <QString>

#include <memory>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class BarChart;
class BoardModel;
class HBarChart;
class QButtonGroup;

namespace functions::shell {

class MyPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "MY";
    static constexpr int TOP_BARS = 12;
    static constexpr int MAX_DAILY_BARS = 366;
    static constexpr int DATE_WIDTH = 82;

    explicit MyPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override { return status_; }
    QAbstractItemModel* main_model() const override;
    int days() const { return days_; }

    static QString summary(const Json& payload);

private:
    void _render(const Json& payload);
    void _window_clicked(const QString& label);

    std::shared_ptr<Json> payload_ = std::make_shared<Json>();
    int days_ = 90;
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QWidget* board_ = nullptr;  // the column of the two charts and the functions table
    BarChart* daily_ = nullptr;
    HBarChart* top_ = nullptr;
    BoardModel* functions_ = nullptr;
    BoardModel* symbols_ = nullptr;
    KvPairs streaks_;
    KvPairs totals_;
};

}  // namespace functions::shell
