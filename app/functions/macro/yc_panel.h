#pragma once
// YC: one sovereign yield curve as the server stores it. The newest stored curve on a
// log-tenor axis (with an optional dashed curve of an earlier date), the 3M, 2Y and 10Y
// tenor histories, a table of every stored tenor with its changes in basis points, a rail of
// every configured country's 2Y, 10Y and 2s10s, an eight-cell ribbon, a status line and a
// footnote. Every figure is a stored end-of-day value; the panel computes only differences,
// averages and words from them.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/next_turn.h"
#include "payloads/curve_payloads.h"
#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QSplitter;
class QTableView;

namespace functions::macro {

// One compare choice: its label and its span back from the snapshot's day (0: none).
struct CompareChoice {
    QString label;
    int days = 0;
};
const QList<CompareChoice>& YC_COMPARES();

// The ribbon's spreads (name, short months, long months), in order.
struct CurveSpreadDef {
    QString name;
    int short_months = 0;
    int long_months = 0;
};
const QList<CurveSpreadDef>& YC_SPREADS();

inline constexpr int YC_HISTORY_DAYS = 400;
inline constexpr int YC_PEER_DAYS = 400;
inline constexpr int YC_PEER_SHORT = 24;
inline constexpr int YC_PEER_LONG = 120;
inline constexpr double YC_SLOPE_DEADBAND_BP = 0.5;
// The tenors drawn on the history chart.
inline const std::vector<int> YC_HISTORY_LEGS = {3, 24, 120};

// One row of the tenor table for tenor `months` at snapshot level `level` on the snapshot's
// day `day`: only a tenor whose history's newest row is that day gets changes and past levels.
BoardRow yc_tenor_row(int months, double level, const QString& day, const curves::DatedRates* rows);
// The slope word and its colour from the 2Y and 10Y histories (each measured from its own
// newest row over 31 days).
std::pair<QString, QString> yc_slope_word(const curves::DatedRates* two_year, const curves::DatedRates* ten_year);
// The eight ribbon cells from the snapshot's rates, the breakeven and the two histories.
StatItems yc_ribbon_items(const QMap<int, double>& rates, std::optional<double> breakeven,
                          const curves::DatedRates* two_year, const curves::DatedRates* ten_year);
// One peer rail row from one entry of the spreads answer.
BoardRow yc_peer_row(const CurveSpreadCountry& entry);
// The macro key of a country's 10-year breakeven.
QString yc_breakeven_key(const QString& country);

class YcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "YC";
    static const QString FOOTNOTE;

    explicit YcPanel(ApiClient& api, QWidget* parent = nullptr);
    ~YcPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

private:
    QString country() const;
    int compare_days() const;
    void on_snapshot(const Json& answer);
    void on_compare(const Json& answer);
    void on_history(const Json& answer);
    void on_peers(const Json& answer);
    void on_breakeven(const Json& answer);
    void fail(const QString& part, const ApiError& error);
    void draw_history();
    void render();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QComboBox* compare_box_ = nullptr;
    QSplitter* splitter_ = nullptr;
    MultiLineChart* curve_chart_ = nullptr;
    MultiLineChart* history_chart_ = nullptr;
    BoardModel* tenor_model_ = nullptr;
    BoardModel* peer_model_ = nullptr;
    QTableView* tenor_view_ = nullptr;
    QTableView* peer_view_ = nullptr;

    // A typed argument that is no curve country: shown as the error, nothing requested.
    std::optional<QString> refused_;
    // The country the current load asked for.
    QString requested_;

    std::optional<CurveSnapshot> snapshot_;
    CurveHistory history_;
    QList<CurveSpreadCountry> peers_;
    std::optional<double> breakeven_;
    std::optional<QString> compare_date_;
    std::optional<QString> compare_note_;
    QStringList errors_;
    std::vector<int> snapshot_tenors_;
    std::vector<std::pair<double, QString>> curve_ticks_;
    // Answers that land in one pass of the event loop draw the table, ribbon and status once.
    NextTurn render_turn_{this, [this] { render(); }};
};

}  // namespace functions::macro
