#pragma once
// COT: how futures traders are positioned, from the weekly Commitments of Traders archive.
// The server sends contract counts as published; every derived figure (net, weekly change,
// share of open interest, the three-year COT index) is computed here. The board bands the
// featured markets by group; under it a chart of every trader category's net for the selected
// market; beside it the selected market's trader breakdown for the newest week, the week's
// biggest swings and the markets at an extreme of their three-year range.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "analytics/positioning.h"
#include "core/json.h"
#include "functions/fx/cot_rows.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class MultiLineChart;
class QLabel;
class QTableView;
class SectionBox;
class StatRibbon;
struct ApiError;

namespace functions::fx {

class CotPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "COT";
    static constexpr int FETCH_DAYS = positioning::INDEX_DAYS + 365;
    static constexpr int MIN_CHART_HEIGHT = 280;
    static constexpr int MOVERS = 6;
    static constexpr double EXTREME_HIGH = 80.0;
    static constexpr double EXTREME_LOW = 20.0;

    explicit CotPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    const QList<CotMarket>& markets() const { return markets_; }
    std::optional<QDate> report_date() const { return report_date_; }
    // The selected market: the one whose key is selected, else the first; none without markets.
    const CotMarket* selected() const;
    const QStringList& plotted() const { return plotted_; }
    // Whether the latest answer and every history answer of the load have arrived or failed.
    bool settled() const;

    // The answers of one load; public so that a test can hand them over.
    void _latest_ok(const Json& payload);
    void _series_ok(const QString& key, const Json& payload);
    void _part_failed(const QString& part, const ApiError& error);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    using Points = std::vector<positioning::Point>;
    using Entries = QList<std::pair<const CotMarket*, BoardRow>>;

    void fetch_history(const CotMarket& market);
    Points net_points(const CotMarket& market, const QString& prefix) const;
    BoardRow board_row(const CotMarket& market) const;
    void render();
    void render_legs();
    void fill_ribbon(const Entries& entries);
    void plot();
    QString chart_caption(const CotMarket& market) const;
    std::optional<QString> requested() const;
    void select_market(int row);
    void add_error(const QString& message);

    QList<CotMarket> markets_;
    QHash<QString, QHash<QString, Points>> history_;
    std::optional<QDate> report_date_;
    QStringList errors_;
    QStringList failed_;
    bool latest_arrived_ = false;
    std::optional<QString> selected_;
    QStringList plotted_;
    bool chart_current_ = false;  // the chart was drawn in the current load

    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    SectionBox* chart_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QLabel* note_ = nullptr;
    BoardModel* legs_ = nullptr;
    SectionBox* legs_box_ = nullptr;
    BoardModel* movers_ = nullptr;
    BoardModel* extremes_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace functions::fx
