#pragma once
// The annualised rolling volatility of daily log returns of the split-adjusted close, one line
// per checked window, so short and long windows read against each other (HVG, "EQNR HVG 63").
// The whole history is drawn; the range buttons only move the visible window.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "panels/panel.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QLabel;

namespace functions::charting {

// One window's volatility over the whole history in percent, on the days it is defined.
struct HvgLine {
    int window = 0;
    std::vector<std::pair<QString, double>> points;  // (day, percent), oldest first
};

// The volatility of each window over (day, close) points, in percent, missing values left out.
HvgLine hvg_line(const std::vector<std::pair<QString, double>>& points, int window);

class HvgPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "HVG";
    // The window buttons and the returns each spans.
    static const QList<std::pair<QString, int>>& WINDOWS();
    // The range buttons, a subset of the daily ranges.
    static const QStringList& RANGES();

    explicit HvgPanel(ApiClient& api, QWidget* parent = nullptr);

    // Presets the window buttons from the first argument, then loads as the base does.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // The windows of the checked buttons, ascending.
    std::vector<int> checked_windows() const;
    QString range_label() const { return range_label_; }
    const std::vector<std::pair<QString, double>>& points() const { return points_; }
    // The lines as last drawn, ascending by window (windows without a value left out).
    const std::vector<HvgLine>& drawn() const { return drawn_; }

    // Stores an end-of-day answer and draws it: the loader's arrival step (open to tests).
    void on_eod(const Json& answer);

    // Inspection for tests.
    MultiLineChart* chart() const { return chart_; }
    QButtonGroup* window_group() const { return window_group_; }
    QButtonGroup* range_group() const { return range_group_; }
    ElidedButton* window_button(const QString& label) const;
    ElidedButton* range_button(const QString& label) const;
    QLabel* title_label() const { return title_; }

private:
    void redraw();
    std::size_t start_index() const;

    std::vector<std::pair<QString, double>> points_;
    std::vector<HvgLine> drawn_;
    QString range_label_ = QStringLiteral("1Y");

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* window_group_ = nullptr;
    QList<ElidedButton*> window_buttons_;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    MultiLineChart* chart_ = nullptr;
};

}  // namespace functions::charting
