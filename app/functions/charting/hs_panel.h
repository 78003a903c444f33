#pragma once
// The panel's security divided by, or minus, a second security on the days both traded (HS,
// "EQNR:OL HS AKRBP:OL"). Ratio is the default; a spread between two currencies is drawn with
// a warning. Both legs load their whole adjusted history; the range buttons only move the
// visible window, so older history stays reachable by zooming out.
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QComboBox;
class QLabel;

namespace functions::charting {

// One loaded leg: its symbol as shown, its trading currency and its (day, close) points.
struct HsLeg {
    QString symbol;
    QString currency;
    std::vector<std::pair<QString, double>> points;
};

// One row of the plotted series: the shared day and the ratio or spread on it.
struct HsRow {
    QString date;
    double value = 0;
};

// The shared days of two legs in a's order, as ratio (b's close above 0) or spread rows.
std::vector<HsRow> hs_rows(const HsLeg& a, const HsLeg& b, bool ratio);

class HsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "HS";
    static inline const QString RATIO = QStringLiteral("ratio");
    static inline const QString SPREAD = QStringLiteral("spread");

    explicit HsPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // The checked mode button's text, "ratio" when none is checked.
    QString selected_mode() const;
    QString selected_adjustment() const;
    QString range_label() const { return range_label_; }
    const std::optional<HsLeg>& leg_a() const { return a_; }
    const std::optional<HsLeg>& leg_b() const { return b_; }
    // The plotted series: its name and the rows of the range window; none before a drawing.
    const std::optional<std::pair<QString, std::vector<HsRow>>>& plotted() const { return plotted_; }

    // Stores a leg's end-of-day answer and draws once both legs are in: the loader's arrival
    // step (open to tests). `first` is the panel's own security.
    void on_leg(bool first, const QString& symbol, const QString& currency, const Json& answer);

private:
    void request_leg(bool first, const QString& symbol, qint64 id, const QString& currency);
    void redraw();

    SymbolResolver resolver_;
    std::optional<HsLeg> a_;
    std::optional<HsLeg> b_;
    std::optional<std::pair<QString, std::vector<HsRow>>> plotted_;
    QString range_label_ = QStringLiteral("1Y");

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* mode_group_ = nullptr;
    QList<ElidedButton*> mode_buttons_;
    QComboBox* adj_box_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    MultiLineChart* chart_ = nullptr;
};

}  // namespace functions::charting
