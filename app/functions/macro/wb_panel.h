#pragma once
// WB: every curve country the server configures on one board: the 3M, 2Y, 5Y, 10Y and 30Y
// yields, the 2s10s spread with its 1-day, 1-week and 1-month changes and a sparkline, a
// spread-history chart with range buttons, a curve-stats block, a rail of 10-year spreads
// against the US, a ribbon, a status line and a footnote. Legs the server interpolated are
// starred; the panel only subtracts, averages and ranks.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "payloads/curve_payloads.h"
#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QScrollArea;
class QSplitter;
class QTableView;

namespace functions::macro {

// A range button and its days.
struct WbRange {
    QString label;
    int days = 0;
};
const QList<WbRange>& WB_RANGES();

// One spreads call: its tenor pair and the leg keys it fills (empty: leg not used).
struct WbCall {
    int short_months = 0;
    int long_months = 0;
    QString short_key;
    QString long_key;
    // "2y / 10y", "3m / 5y", "30y": the call's name in error texts.
    QString label() const;
};
const QList<WbCall>& WB_CALLS();

inline constexpr int WB_FETCH_DAYS = 1827;
inline constexpr int WB_SPARK_DAYS = 30;
inline constexpr int WB_HISTORY_DAYS = 31;
inline const QString WB_US = QStringLiteral("US");
// The leg keys of the board, in column order.
const QStringList& WB_LEG_KEYS();

using WbPair = std::pair<int, int>;
// The answers that arrived, by call.
using WbLegs = QMap<WbPair, QList<CurveSpreadCountry>>;

// The leg `key` of `country`: from the call that names the key; none when that answer has
// not arrived, lacks the country, or its leg is null or has no rate.
std::optional<curves::CurveLeg> wb_leg_of(const WbLegs& legs, const QString& country, const QString& key);
// One board row from a primary entry.
BoardRow wb_board_row(const WbLegs& legs, const CurveSpreadCountry& entry);
// The six "Curve stats" entries from the board rows and the 10-year histories (in arrival order).
KvEntries wb_stats(const BoardEntries& board, const QList<std::pair<QString, curves::DatedRates>>& histories);
// The rail rows: every primary entry with a country other than the US.
BoardEntries wb_rail_rows(const WbLegs& legs, const QList<CurveSpreadCountry>& primary,
                          const QMap<QString, curves::DatedRates>& histories);
// The nine ribbon cells.
StatItems wb_ribbon_items(const WbLegs& legs, const BoardEntries& board);

class WbPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WB";
    static const QString FOOTNOTE;

    explicit WbPanel(ApiClient& api, QWidget* parent = nullptr);
    ~WbPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_legs(const WbCall& call, const Json& answer);
    void on_history(const QString& country, const Json& answer);
    void request_histories();
    void render_chart();
    void apply_window();
    void render_side();
    void fit_board_height();
    void render();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* rail_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    QTableView* rail_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QScrollArea* board_scroll_ = nullptr;
    bool splitter_moved_ = false;
    SectionBox* rail_block_ = nullptr;
    KvPairs stats_;

    WbLegs legs_;
    QMap<QString, curves::DatedRates> histories_;
    QList<std::pair<QString, curves::DatedRates>> history_order_;
    BoardEntries board_;
    QStringList errors_;
    std::optional<std::pair<double, double>> extent_;
};

}  // namespace functions::macro
