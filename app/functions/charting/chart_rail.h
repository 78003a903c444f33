#pragma once
// The column of figures beside the price chart: the Session, Range, Returns and Technicals
// blocks and the twelve newest bars. Every figure describes the whole loaded history, never
// the visible window, so panning changes none of them; the panel refills the rail when data
// arrives. In intraday mode Range and Returns are hidden (a run of sessions cannot answer
// calendar questions).
#include <QWidget>

#include "analytics/price_facts.h"
#include "payloads/price_payloads.h"
#include "core/json.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class BoardModel;
class QTableView;
class SectionBox;

namespace functions::charting {
namespace chart_rail {

inline constexpr int SESSION_ROWS = 8;
inline constexpr int RANGE_ROWS = 8;
inline constexpr int RETURNS_ROWS = 9;
inline constexpr int TECHNICAL_ROWS = 8;
inline constexpr int RECENT_BARS = 12;
inline constexpr int MAX_INDEX_ROWS = 2;

// The block entries, from the bars (oldest first) and what has arrived; a null pointer is
// an input that has not arrived or failed.
KvEntries session_entries(const Candles& bars);
KvEntries range_entries(const Candles& bars, const MetricsSnapshot* metrics);
KvEntries returns_entries(const Candles& bars, const MetricsSnapshot* metrics, const IndexReturns* indices,
                          const Json* meta, const QString& exchange);
KvEntries technical_entries(const Candles& bars);
// The recent-bars rows, newest first: date, open, high, low, close, chg (percent against
// the bar before it in the whole series; none for the oldest bar), volume.
BoardEntries recent_rows(const Candles& bars);
ColumnSpecs recent_columns(bool intraday);

}  // namespace chart_rail

class ChartRail : public QWidget {
    Q_OBJECT
public:
    explicit ChartRail(bool intraday, QWidget* parent = nullptr);

    // Refills the four blocks (Range and Returns in daily mode only).
    void refill_blocks(const Candles& bars, const MetricsSnapshot* metrics, const IndexReturns* indices,
                       const Json* meta, const QString& exchange);
    // Refills the recent-bars table.
    void refill_table(const Candles& bars);

    bool intraday() const { return intraday_; }
    SectionBox* session_box() const { return session_box_; }
    SectionBox* range_box() const { return range_box_; }
    SectionBox* returns_box() const { return returns_box_; }
    SectionBox* technicals_box() const { return technicals_box_; }
    const KvPairs& session_labels() const { return session_; }
    const KvPairs& range_labels() const { return range_; }
    const KvPairs& returns_labels() const { return returns_; }
    const KvPairs& technical_labels() const { return technicals_; }
    BoardModel* table_model() const { return model_; }
    QTableView* table_view() const { return view_; }

    // The visible (key, value) texts of a block, in order (tests and exports).
    static QList<QPair<QString, QString>> shown(const KvPairs& labels);

private:
    bool intraday_;
    SectionBox* session_box_ = nullptr;
    SectionBox* range_box_ = nullptr;
    SectionBox* returns_box_ = nullptr;
    SectionBox* technicals_box_ = nullptr;
    KvPairs session_;
    KvPairs range_;
    KvPairs returns_;
    KvPairs technicals_;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    // The bar-only entries of the last refill and the bars they were computed from.
    bool computed_ = false;
    Candles computed_bars_;
    KvEntries session_entries_;
    KvEntries technical_entries_;
};

}  // namespace functions::charting
