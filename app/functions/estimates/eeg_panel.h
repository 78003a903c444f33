#pragma once
// EEG: the stored revision history of one company's consensus, one line per horizon, for
// the measure chosen in the toolbar. Switching the measure redraws from the stored answer.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "functions/estimates/history_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;

namespace functions::estimates {

class EegPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "EEG";

    explicit EegPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;

    void on_history(const Json& answer);

    QLabel* title_label() const { return title_; }
    QComboBox* measure_box() const { return measure_; }
    MultiLineChart* chart() const { return chart_; }
    // The horizons drawn by the last redraw, in order.
    const QStringList& drawn() const { return drawn_; }
    int drawn_points() const { return points_; }

private:
    void draw();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* measure_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    EstimatesHistory history_;
    QStringList drawn_;
    int points_ = 0;
};

}  // namespace functions::estimates
