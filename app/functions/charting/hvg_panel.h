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

#include "functions/charting/closes_panel.h"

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

class HvgPanel : public ClosesPanel {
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
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // The windows of the checked buttons, ascending.
    std::vector<int> checked_windows() const;
    QString range_label() const { return range_label_; }
    // The lines as last drawn, ascending by window (windows without a value left out).
    const std::vector<HvgLine>& drawn() const { return drawn_; }

private:
    void redraw() override;
    std::size_t start_index() const;

    std::vector<HvgLine> drawn_;
    QString range_label_ = QStringLiteral("1Y");

    ElidedLabel* status_ = nullptr;
    QButtonGroup* window_group_ = nullptr;
    QList<ElidedButton*> window_buttons_;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    MultiLineChart* chart_ = nullptr;
};

}  // namespace functions::charting
