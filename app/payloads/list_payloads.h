#pragma once
// Readers of the user's own lists and a security's neighbourhood: the configured index list
// (GET /v1/indices), the watchlists (GET /v1/watchlists, /v1/watchlists/{id}), the portfolios
// (GET /v1/portfolios) and one portfolio's open holdings (GET /v1/portfolios/{id}/positions),
// and a security's peer group (GET /v1/securities/{id}/peers).
//
// A missing list reads as empty and a missing object as empty; ids go through the checked
// integer reader; every other number through to_float, finite only, so a value served as
// decimal text reads like a JSON number and null or unreadable text stays missing (never 0).
// Lists keep the server's order.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/payload_reading.h"
#include "core/json.h"

// One entry of the configured index list.
struct IndexBoardEntry {
    QString code;  // "GSPC": the index is "GSPC:INDX" in command text
    QString name;
    qint64 security_id = 0;
};

// GET /v1/indices. Entries without a readable security_id are left out: no reader offers them.
struct IndexBoard {
    QList<IndexBoardEntry> indices;  // the board's configured order

    const IndexBoardEntry* find(const QString& code) const;
};

// One of the user's watchlists.
struct WatchlistEntry {
    qint64 id = 0;
    QString name;
};

// GET /v1/watchlists. Entries without a readable id are left out (they cannot be opened).
struct WatchlistsPayload {
    QList<WatchlistEntry> watchlists;
};

// One security of a watchlist.
struct WatchlistItem {
    std::optional<qint64> security_id;
    QString ticker;
    QString exchange;
    QString name;      // empty when absent
    QString currency;  // empty when absent
};

// GET /v1/watchlists/{id}.
struct WatchlistPayload {
    QList<WatchlistItem> items;  // the list's own order
};

// One of the user's portfolios.
struct PortfolioEntry {
    qint64 id = 0;
    QString name;
    QString base_currency;
    std::optional<qint64> benchmark_id;  // the benchmark index's security id; none without one
    qint64 trade_count = 0;              // missing reads 0
};

// GET /v1/portfolios. The first entry is "the portfolio" of the correlation panel. Entries
// without a readable id are left out.
struct PortfoliosPayload {
    QList<PortfolioEntry> portfolios;
};

// One open holding. Amounts are in the portfolio's base currency unless said otherwise;
// the percentages are fractions.
struct PositionRow {
    std::optional<qint64> id;
    std::optional<qint64> security_id;  // the same value as id
    QString symbol;                     // "EQNR.OL", as news articles tag it
    QString ticker;
    QString exchange;
    QString name;
    std::optional<double> quantity;
    std::optional<double> last_close;  // in the security's own currency
    std::optional<double> day_change_pct;
    std::optional<double> value;
    std::optional<double> cost_basis;
    std::optional<double> weight;
    std::optional<double> unrealized_pnl;
    std::optional<double> unrealized_pnl_pct;
    std::optional<double> dividends_received;
    std::optional<double> fx_rate;  // base currency per unit of the security's currency
};

struct PortfolioTotals {
    std::optional<double> value;
    std::optional<double> day_change_pct;
    std::optional<double> unrealized_pnl;
    std::optional<double> realized_pnl;
    std::optional<double> dividends_received;
};

struct PricingCoverage {
    std::optional<qint64> positions;
    std::optional<qint64> priced;
};

// GET /v1/portfolios/{id}/positions.
struct PositionsPayload {
    QString name;
    QString base_currency;
    QString asof;  // empty when absent (shown as "—")
    QList<PositionRow> positions;  // largest value first, as served
    PortfolioTotals totals;
    PricingCoverage coverage;
};

// The subject of a peer set.
struct PeerSubject {
    QString ticker;
    QString exchange;
    QString name;
    NumberMap values;  // metric name to value
    QString industry;
    QString sector;
};

// One peer security.
struct Peer {
    std::optional<qint64> id;
    QString ticker;
    QString exchange;
    QString name;
    NumberMap values;
};

// GET /v1/securities/{id}/peers.
struct PeerSet {
    QStringList metrics;  // the metric names carried, in column order
    PeerSubject security;
    QList<Peer> peers;    // ranked by market capitalisation, as served
    QString scope = QStringLiteral("industry");  // "industry" or "sector"; missing reads "industry"

    // The classification the peers share: the subject's sector for the scope "sector", else
    // its industry.
    QString scope_label() const;
};

// Whether a metric name marks a fraction (it holds "margin", "roic", "cagr", "yield", "rate",
// "return_", "momentum", "pct_", "_vs_sma" or "volatility"); other ratio metrics are multiples.
bool is_fraction_metric(const QString& name);

IndexBoard read_index_board(const Json& answer);
WatchlistsPayload read_watchlists(const Json& answer);
WatchlistPayload read_watchlist(const Json& answer);
PortfoliosPayload read_portfolios(const Json& answer);
PositionsPayload read_positions(const Json& answer);
PeerSet read_peers(const Json& answer);
