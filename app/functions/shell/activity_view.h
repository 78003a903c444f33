#pragma once
// The usage screen of both consoles: opens per UTC day, the most-opened functions and one row
// per account (those with no opens too), over a window of 7, 30, 90 or 366 days. The
// operator's copy reads every account, shows each one's group and carries the instance's
// recording switch; the group's copy reads its members only. Counts and functions only: no
// symbol is ever read or shown.
#include <QString>
#include <QWidget>

#include <functional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "functions/shell/console_kit.h"

class BarChart;
class BoardModel;
class ElidedLabel;
class HBarChart;
class Panel;
class QButtonGroup;
class QCheckBox;
class Requester;
class StatRibbon;

namespace functions::shell {

class ActivityView : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    static constexpr int MAX_BARS = 90;
    static constexpr int TOP_BARS = 12;
    static constexpr int DATE_WIDTH = 82;
    // The day labels drawn under the opens-per-day bars, at most; the width from which the two
    // charts stand side by side.
    static constexpr int DAY_LABELS = 10;
    static constexpr int CHARTS_SIDE_BY_SIDE = 1000;

    struct Options {
        QString endpoint;
        bool show_group = false;
        bool instance_switch = false;
    };
    // `writer`: the requester the recording switch writes under; `updated`: the host's
    // "updated" stamp.
    ActivityView(Panel& panel, Requester& writer, std::function<void()> updated, const Options& options,
                 QWidget* parent = nullptr);

    QString subtitle() const override { return QStringLiteral("Usage"); }
    QString endpoint() const override { return options_.endpoint; }
    void refresh() override;
    int window_days() const { return days_; }

    // The account table's columns.
    static ColumnSpecs columns_for(bool show_group);

private:
    void window_clicked(const QString& label);
    void toggle_recording(bool checked);
    void render(const Json& payload);

    Panel& panel_;
    Requester& writer_;
    std::function<void()> updated_;
    Options options_;
    int days_ = 30;
    Json payload_ = Json::object();
    ElidedLabel* scope_ = nullptr;
    QCheckBox* switch_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BarChart* daily_ = nullptr;
    HBarChart* functions_ = nullptr;
    BoardModel* accounts_ = nullptr;
};

}  // namespace functions::shell
