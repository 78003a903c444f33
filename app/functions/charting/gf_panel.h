#pragma once
// One fundamental metric's history against the split-adjusted close (GF, "AAPL GF PE"): the
// metric on the left axis of a dual-axis chart, the price on the right with its own scale.
// The metric comes from the daily valuation ratios, the eleven per-period value drivers or
// the raw statement concepts; daily ratios draw as a line, period data as a line with a
// marker at each period end. Every change of source, metric or period is a new load of both.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/payload_reading.h"
#include "shell/panels/panel.h"

class DualAxisChart;
class ElidedLabel;
class QComboBox;
class QLabel;

namespace functions::charting {

// One choice of the metric list: its source, its key and the text the list shows.
struct GfMetric {
    QString source;  // "ratios", "drivers" or "concepts"
    QString key;
    QString label;
};

class GfPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GF";
    static inline const QString RATIOS = QStringLiteral("ratios");
    static inline const QString DRIVERS = QStringLiteral("drivers");
    static inline const QString CONCEPTS = QStringLiteral("concepts");

    // "ratios", "drivers", "concepts".
    static const QStringList& SOURCES();
    // Every choice, source by source in that order.
    static const QList<GfMetric>& METRICS();
    // The metric an argument names: its alias ("PE", "DY", …) or its key in lower case, at
    // the first source that has it; none when no source has it.
    static std::optional<GfMetric> metric_of_argument(const QString& argument);

    explicit GfPanel(ApiClient& api, QWidget* parent = nullptr);

    // Presets the source and the metric from the first argument, then loads as the base does.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    QString selected_source() const;
    // The metric list's key, or the source's first key when none is selected.
    QString selected_metric() const;
    QString selected_period() const;
    // Whether the loaded metric points are period data (drivers and concepts).
    bool period_data() const { return period_data_; }
    // The points of the current load; none until their answer arrived.
    const std::optional<DatedValues>& price_points() const { return price_; }
    const std::optional<DatedValues>& metric_points() const { return metric_; }

private:
    // Refills the metric list for a source and selects `key` (the source's first without one);
    // shows the period controls for period sources. Emits nothing.
    void show_source(const QString& source, const QString& key = {});
    void redraw();

    std::optional<DatedValues> price_;
    std::optional<DatedValues> metric_;
    bool period_data_ = false;

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* source_box_ = nullptr;
    QComboBox* metric_box_ = nullptr;
    QLabel* period_label_ = nullptr;
    QComboBox* period_box_ = nullptr;
    DualAxisChart* chart_ = nullptr;
};

}  // namespace functions::charting
