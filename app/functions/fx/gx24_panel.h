#pragma once
// GX24: one currency pair's intraday bars at 1 minute, 5 minutes or 1 hour, each interval
// with its own day ranges, on the price chart without its volume row (the bars carry none).
// Every interval, range or pair change asks the server for that window; the render modes
// only redraw. A bar without a readable close is left out and counted on the status line.
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "shell/panels/panel.h"
#include "widgets/price_chart.h"

class ElidedLabel;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace functions::fx {

class PairBoxes;

inline const QStringList GX24_INTERVALS = {QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("1h")};

// The day ranges of an interval in toolbar order, (label, days); empty for another interval.
const QList<std::pair<QString, int>>& gx24_ranges(const QString& interval);
// The range an interval starts at.
QString gx24_default_range(const QString& interval);

class Gx24Panel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GX24";

    explicit Gx24Panel(ApiClient& api, QWidget* parent = nullptr);
    ~Gx24Panel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    // No table: the base's "nothing to export".
    std::optional<QString> export_content() const override { return std::nullopt; }

    // The day count of the current range within the current interval.
    int selected_days() const;

private:
    void choose_interval(const QString& interval);
    void build_ranges();
    void render(const Json& answer);

    PairBoxes* pair_ = nullptr;
    QButtonGroup* interval_group_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QButtonGroup* mode_group_ = nullptr;
    QHBoxLayout* range_row_ = nullptr;
    ElidedLabel* status_ = nullptr;
    PriceChart* chart_ = nullptr;

    QString interval_ = QStringLiteral("5m");
    QString range_;
    std::vector<Bar> bars_;  // what the chart shows
};

}  // namespace functions::fx
