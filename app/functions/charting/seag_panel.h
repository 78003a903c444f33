#pragma once
// Seasonality (SEAG, "EQNR SEAG 15"): each of the last N calendar years of the split-adjusted
// history rebased to 100 at its first trading day, drawn over one January-to-December axis
// (past years dim, the current year in amber, the average path of month-end levels dashed),
// over a table of each month's average return, share of positive months and number of years.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "analytics/studies.h"
#include "functions/charting/closes_panel.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QTableView;

namespace functions::charting {

// The month statistics over the returns of the given years only (the returns of all points,
// so January of the oldest year uses the December before it when that is loaded).
std::vector<studies::MonthStats> seag_stats(const studies::LabelledSeries& points, const std::vector<int>& years);

class SeagPanel : public ClosesPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SEAG";
    // The years list: "5", "10" (default), "15", "20".
    static const QStringList& YEARS();
    // "Jan" to "Dec".
    static const QStringList& MONTHS();

    explicit SeagPanel(ApiClient& api, QWidget* parent = nullptr);

    // A years argument ("5", "10", "15" or "20") sets the list, then loads as the base does.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    int years_back() const;
    // The year paths and the average as last drawn; none before the first drawing.
    const std::optional<studies::SeasonalPaths>& paths() const { return paths_; }

private:
    void redraw() override;

    std::optional<studies::SeasonalPaths> paths_;

    ElidedLabel* status_ = nullptr;
    QComboBox* years_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QTableView* table_ = nullptr;
    BoardModel* model_ = nullptr;
};

}  // namespace functions::charting
