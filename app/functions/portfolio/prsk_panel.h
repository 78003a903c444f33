#pragma once
// PRSK: what one portfolio can lose and where its volatility comes from. The risk budget per
// position (weight, own volatility, beta to the book, contribution to the book's volatility
// and its share), empirical VaR and CVaR per confidence level with the days each tail rests
// on, the underwater curve with its peak, trough and recovery, and tracking against the
// benchmark. The server computes every figure over the window the range buttons choose; the
// panel formats, colours and lays them out.
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "functions/portfolio/portfolio_analytics_frame.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class ElidedButton;
class MultiLineChart;
class QButtonGroup;

namespace functions::portfolio {

// A tail under this many days is thin; a position under this many daily returns is short.
inline constexpr int PRSK_THIN_TAIL = 10;
inline constexpr int PRSK_SHORT_OBS = 20;

// The `from` day of a range label counted back from `today` ("1Y" 366 days, "3Y" 1096, "5Y"
// 1827); none for "MAX" or an unknown label.
std::optional<QDate> prsk_range_start(const QString& label, QDate today);

// The risk budget's rows from an answer (none without positions), each with its beta tooltip
// and, where the listing is known and reads back as a symbol, its "TICKER:EXCH DES" command.
BoardEntries prsk_board_rows(const Json& answer);
// The rail pairs: the tail levels, the drawdown and the benchmark block.
KvEntries prsk_tail_pairs(const Json& answer);
KvEntries prsk_drawdown_pairs(const Json& answer);
KvEntries prsk_tracking_pairs(const Json& answer);
// The status line of an answer.
QString prsk_status(const Json& answer);
// The note under the chart (empty when nothing is drawn is the caller's rule).
QString prsk_chart_note(const Json& answer);

class PrskPanel : public PortfolioAnalyticsPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PRSK";
    static const QString FOOTNOTE;
    static const QStringList& RANGES();

    explicit PrskPanel(ApiClient& api, QWidget* parent = nullptr);

    QAbstractItemModel* main_model() const override { return model_; }

    // A click on a range button by its label (the checked one included).
    void click_range(const QString& label);
    const QString& range() const { return range_; }
    std::optional<QString> range_start() const;

protected:
    QString analysis_path(qint64 id) const override;
    QueryParams analysis_query() const override;
    std::optional<QString> malformed(const Json& answer) const override;
    void clear_member() override;
    void render() override;

private:
    ElidedButton* range_button(const QString& label) const;
    void plot();

    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    QString range_ = QStringLiteral("3Y");
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    KvPairs tail_;
    KvPairs drawdown_;
    KvPairs tracking_;
};

}  // namespace functions::portfolio
