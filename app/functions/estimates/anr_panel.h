#pragma once
// ANR: the stored history of one company's analyst consensus: the consensus target against
// the Wall Street target above, the 1-to-5 rating or the buy/hold/sell counts below, and a
// summary of the newest snapshot over both.
#include <QList>
#include <QString>

#include "functions/estimates/history_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QSplitter;

namespace functions::estimates {

class AnrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ANR";

    explicit AnrPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;

    void on_ratings(const Json& answer);

    QLabel* title_label() const { return title_; }
    ElidedLabel* summary() const { return summary_; }
    QComboBox* view_box() const { return view_; }
    MultiLineChart* upper() const { return upper_; }
    MultiLineChart* lower() const { return lower_; }
    QSplitter* splitter() const { return splitter_; }
    // The names of the lines drawn last on each chart, in order.
    const QStringList& upper_lines() const { return upper_lines_; }
    const QStringList& lower_lines() const { return lower_lines_; }
    const QList<AnalystSnapshot>& snapshots() const { return ratings_; }

private:
    void draw_upper();
    void draw_lower();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    ElidedLabel* summary_ = nullptr;
    QComboBox* view_ = nullptr;
    QSplitter* splitter_ = nullptr;
    MultiLineChart* upper_ = nullptr;
    MultiLineChart* lower_ = nullptr;
    QList<AnalystSnapshot> ratings_;
    QStringList upper_lines_;
    QStringList lower_lines_;
};

}  // namespace functions::estimates
