#pragma once
// The world equity index board (WEI): every configured index banded by region, with its
// served level and returns, statistics of its trailing 30 stored closes and a sparkline; a
// stat ribbon; a rail of movers, region summary, currencies against USD and the close dates;
// and a footnote. Three requests at once, each rendered as it lands.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "payloads/board_payloads.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QButtonGroup;
class QGridLayout;
class QScrollArea;
class QLabel;
class QTableView;
class QTimer;

namespace functions::markets {

inline constexpr int WEI_REFRESH_MS = 600000;
inline constexpr int WEI_SPARK_DAYS = 30;
inline constexpr int WEI_MIN_VOL_CLOSES = 9;
inline constexpr int WEI_MOVERS = 5;
inline constexpr int WEI_BOARD_MAX_WIDTH = 1160;

// Statistics of one index's trailing closes (oldest first).
struct WeiCloseStats {
    std::optional<double> chg;  // last close minus the one before
    std::optional<double> vol;  // annualised realised volatility, a fraction
    std::optional<double> hi;
    std::optional<double> lo;
    std::optional<double> rng;  // level within hi-lo, percent; may leave 0..100
    std::vector<double> spark;
};

// The statistics from the closes and the served level (`last`, else the newest close).
WeiCloseStats wei_close_stats(const std::vector<double>& closes, std::optional<double> last);

// Advancing, declining and unchanged counts over entries with a 1-day return.
struct WeiBreadth {
    int advancing = 0;
    int declining = 0;
    int unchanged = 0;
    int total() const { return advancing + declining + unchanged; }
};
WeiBreadth wei_breadth(const QList<IndexEntry>& entries);

// The entries grouped by region ("—" for none), bands in order of first appearance.
QList<std::pair<QString, QList<IndexEntry>>> wei_regions(const QList<IndexEntry>& entries);

// "{code}:INDX GP" for an entry with a security id and a code that reads as a symbol.
QString wei_command(const IndexEntry& entry);

// The main board: a band per region, then its rows (closes joined by code when given).
BoardEntries wei_board_rows(const IndexReturns& returns, const IndexClosesBoard* closes);
// The leaders (highest 1-day return first) or the laggards (lowest first), at most five.
BoardEntries wei_movers(const QList<IndexEntry>& entries, bool leaders);
BoardEntries wei_region_summary(const QList<IndexEntry>& entries);
// One row per close date, newest first, the undated group last; lags against `asof`.
BoardEntries wei_last_close(const IndexReturns& returns);
BoardEntries wei_currency_rows(const FxReturns& fx);
StatItems wei_ribbon(const IndexReturns& returns, const FxReturns* fx);

class WeiPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WEI";
    static const QStringList& MODES();  // "ALL", "RETURNS", "VOL"
    static const QString FOOTNOTE;

    explicit WeiPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }

    // Shows the columns of a mode; no request.
    void set_mode(const QString& mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The rail's five blocks in three rows (paired) or in one column.
    void arrange_rail(bool paired);
    void fit_rail();
    // What an answer changes: the returns feed every table and the ribbon, the closes the
    // board's 30-day columns, the currencies their table and the ribbon. Each refill measures
    // its table's columns again, so an answer refills only what it feeds.
    enum Part { RETURNS = 1, CLOSES = 2, FX = 4, ALL_PARTS = 7 };
    void render(int parts, bool forced = false);
    void fail(const QString& part, const QString& text);

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* mode_group_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* leaders_model_ = nullptr;
    BoardModel* laggards_model_ = nullptr;
    BoardModel* regions_model_ = nullptr;
    BoardModel* fx_model_ = nullptr;
    BoardModel* close_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    QLabel* fx_note_ = nullptr;
    QTimer* timer_ = nullptr;
    QString mode_;
    QList<QWidget*> rail_boxes_;
    QList<QTableView*> side_views_;
    QScrollArea* rail_area_ = nullptr;
    QGridLayout* rail_grid_ = nullptr;
    std::optional<bool> rail_paired_;

    std::optional<IndexReturns> returns_;
    std::optional<IndexClosesBoard> closes_;
    std::optional<FxReturns> fx_;
    QStringList errors_;
};

}  // namespace functions::markets
