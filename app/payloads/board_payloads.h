#pragma once
// Readers of the stored end-of-day return boards beside the world index returns
// (price_payloads.h): the trailing closes of the index board (GET /v1/indices/board/closes),
// currencies against a base (GET /v1/fx/returns) and the commodity board over one window
// (GET /v1/commodities/returns). Returns and changes are in percent units; every number goes
// through to_float and must be finite, so null or unreadable text is missing, never 0; a
// closes list keeps only its readable numbers, in order.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "payloads/payload_reading.h"
#include "core/json.h"

// The window keys of the boards ("ytd_cur" exists for indices only).
const QStringList& BOARD_WINDOWS();  // "1d", "1w", "1m", "ytd"

// One index of the closes board.
struct IndexCloses {
    QString code;
    std::vector<double> closes;  // oldest first
};

// GET /v1/indices/board/closes (?days=).
struct IndexClosesBoard {
    QList<IndexCloses> indices;

    // The closes of an index code; nullptr when the board lacks it (the join to IndexReturns).
    const IndexCloses* find(const QString& code) const;
};

// One currency against the base.
struct FxRow {
    QString currency;
    std::optional<double> spot;  // one unit of `currency` in the base currency
    NumberMap change_pct;        // window key to change in percent; positive: `currency` strengthened
    std::vector<double> closes;  // only when asked for with closes_days; oldest first

    std::optional<double> change(const QString& window) const { return change_pct.value(window); }
};

// GET /v1/fx/returns (?base= &closes_days=).
struct FxReturns {
    QString base;
    QString date;  // the ECB reference day; empty when absent
    QList<FxRow> currencies;  // the server's order

    const FxRow* find(const QString& currency) const;
};

// One commodity over the answer's window.
struct CommodityRow {
    QString code;
    QString name;
    QString currency;
    QString group;
    QString unit;
    std::optional<double> last;
    std::optional<double> change_pct;
    QString date;
    std::optional<qint64> security_id;
    std::vector<double> closes;  // only when asked for with closes_days
    bool has_closes = false;     // the answer carried a closes list for this row
};

// GET /v1/commodities/returns (?window= &closes_days=).
struct CommodityReturns {
    QString start;
    QString end;
    qint64 with_data = 0;  // absent counts read 0
    qint64 entries = 0;
    QList<CommodityRow> returns;  // the server's rank order

    const CommodityRow* find(const QString& code) const;
};

// A commodity across several windows of the board, joined by code.
struct CommodityWindows {
    CommodityRow row;      // the row of the first answer that lists the code (its closes: see below)
    NumberMap change_pct;  // window key to change in percent
};

// Joins answers of several windows (window key, answer) by code: one entry per code, in the
// order of first appearance across the answers as given; `row.closes` comes from whichever
// answer carries a closes list for the code.
QList<CommodityWindows> join_commodity_windows(const QList<std::pair<QString, CommodityReturns>>& answers);

IndexClosesBoard read_index_closes(const Json& answer);
FxReturns read_fx_returns(const Json& answer);
CommodityReturns read_commodity_returns(const Json& answer);
