#pragma once
// The price chart of one security, serving GP and CNDL (daily bars) and GIP and VWAP
// (intraday bars) through its mode. Daily mode loads the whole stored history once per
// adjustment and the range buttons only move the visible window over it; intraday mode asks
// for that many trading sessions on every range button. Beside the chart stands the rail of
// figures (ChartRail).
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analytics/price_facts.h"
#include "analytics/ranges.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/price_chart.h"

class AccountSettings;
class ElidedButton;
class ElidedLabel;
class QAction;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QShowEvent;
class RailScroll;

namespace functions::charting {
class ChartRail;
class ChartPanel : public Panel {
    Q_OBJECT
public:
    static inline const QString EOD = QStringLiteral("eod");
    static inline const QString INTRADAY = QStringLiteral("intraday");
    // Intraday range buttons and their session counts.
    static const QList<std::pair<QString, int>>& INTRADAY_RANGES();

    // The functions the class serves and what each of them fixes.
    struct Options {
        QString mnemonic;
        QString mode = EOD;                 // EOD or INTRADAY
        std::optional<QString> chart_type;  // a render mode that wins over the remembered one
        bool vwap = false;                  // the session VWAP drawn from the start
    };
    // GP, GIP, CNDL and VWAP.
    static const std::vector<Options>& FUNCTIONS();

    explicit ChartPanel(ApiClient& api, const Options& options, AccountSettings* settings = nullptr,
                        QWidget* parent = nullptr);
    // With the shared settings store, as the function table builds it.
    ChartPanel(ApiClient& api, const Options& options, QWidget* parent);
    // `mnemonic` defaults to GP in daily mode and GIP in intraday mode; `chart_type` (one of
    // RENDER_MODES) wins over the remembered type; `settings` defaults to the shared store.
    explicit ChartPanel(ApiClient& api, const QString& mode = EOD, std::optional<QString> mnemonic = std::nullopt,
                        std::optional<QString> chart_type = std::nullopt, bool vwap = false,
                        AccountSettings* settings = nullptr, QWidget* parent = nullptr);
    ~ChartPanel() override;

    void refresh() override;
    std::optional<QString> export_content() const override;
    QLabel* status_label() const override;

    bool intraday() const { return intraday_; }
    // The span of the checked range button, else of the last chosen range label.
    RangeSpan selected_range() const;
    int selected_sessions() const;
    QString selected_range_label() const;
    QString selected_adjustment() const;
    StudyConfig studies_config() const;
    QString chart_type() const;
    static QString type_key(const QString& mnemonic);

    // The figure rail, built on first use.
    ChartRail* rail() const;
    // The status text the panel would write now.
    QString status_text() const;

private:
    QAction* study_action(const QString& text) const;
    void build_toolbar(QHBoxLayout* toolbar);
    void on_range_clicked(const QString& label);
    void apply_range();
    void on_view_range_changed();
    void on_type_chosen(const QString& type);
    void on_anchor_toggled(bool checked);
    void on_bar_clicked(int index);
    void on_eod(EodPayload p);
    void on_intraday(const Json& answer);
    void on_bar_error(const ApiError& error);
    void load_bars(Candles candles);
    void refill_rail();
    void write_status();
    AccountSettings& settings() const;
    // Builds the rail into its area unless it is there.
    void ensure_rail() const;

protected:
    void showEvent(QShowEvent* event) override;

private:

    bool intraday_;
    bool vwap_default_;
    mutable std::unique_ptr<AccountSettings> own_settings_;
    AccountSettings* settings_ = nullptr;

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    QComboBox* type_box_ = nullptr;
    QComboBox* adj_box_ = nullptr;
    QPushButton* studies_button_ = nullptr;
    QMenu* studies_menu_ = nullptr;
    QList<QAction*> study_actions_;
    ElidedButton* anchor_button_ = nullptr;
    PriceChart* chart_ = nullptr;
    RailScroll* rail_area_ = nullptr;
    mutable ChartRail* rail_ = nullptr;

    Candles candles_;
    std::vector<Bar> bars_;
    // Metadata of the last answer with bars.
    QString currency_;
    QString adjusted_;
    QString interval_;
    QString requested_interval_;
    QString sessions_;
    QString note_;
    bool loaded_ = false;  // the last bar answer had bars

    std::optional<MetricsSnapshot> metrics_;
    std::optional<IndexReturns> index_returns_;
    std::optional<std::pair<int, int>> applied_;
    std::optional<int> anchor_;
    bool armed_ = false;
    QString last_range_;
};

}  // namespace functions::charting
