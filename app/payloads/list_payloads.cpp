/*
 * Reads the list answers: index boards, watchlists, portfolios, positions and peers. Each reader
 * walks one array and builds its rows in served order. Index, watchlist and portfolio entries
 * without a readable id are dropped, while watchlist items, positions and peers are kept and carry
 * the id as a missing value. Text fields fall back to empty text, and most numbers stay optional
 * so that a gap is not mistaken for zero.
 */
#include "payloads/list_payloads.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

using payload_reading::number_map;

}  // namespace

// Returns the first entry with this code, or nullptr. The pointer leads into indices, so it must
// not be kept once that list changes or is destroyed.
const IndexBoardEntry* IndexBoard::find(const QString& code) const
{
    for (const IndexBoardEntry& e : indices)
        if (e.code == code) return &e;
    return nullptr;
}

QString PeerSet::scope_label() const
{
    // Any scope other than "sector", empty text included, gives the industry.
    return scope == QLatin1String("sector") ? security.sector : security.industry;
}

bool is_fraction_metric(const QString& name)
{
    // Marks are matched as case-sensitive substrings, so "net_margin" counts through "margin". The
    // underscores matter: "return_1y" matches "return_", but "total_return" does not.
    static const QStringList marks = {QStringLiteral("margin"),  QStringLiteral("roic"),     QStringLiteral("cagr"),
                                      QStringLiteral("yield"),   QStringLiteral("rate"),     QStringLiteral("return_"),
                                      QStringLiteral("momentum"), QStringLiteral("pct_"),    QStringLiteral("_vs_sma"),
                                      QStringLiteral("volatility")};
    for (const QString& m : marks)
        if (name.contains(m)) return true;
    return false;
}

IndexBoard read_index_board(const Json& answer)
{
    IndexBoard out;
    for (const Json& row : wire::list(answer, "indices")) {
        const auto id = wire::integer(row, "security_id");
        // The entry holds a plain id with no way to say it is missing, so a row without one cannot
        // be represented.
        if (!id) continue;
        out.indices.push_back({wire::text_or_number(row, "code").value_or(QString()),
                               wire::text_or_number(row, "name").value_or(QString()), *id});
    }
    return out;
}

WatchlistsPayload read_watchlists(const Json& answer)
{
    WatchlistsPayload out;
    for (const Json& row : wire::list(answer, "watchlists")) {
        const auto id = wire::integer(row, "id");
        if (!id) continue;
        out.watchlists.push_back({*id, wire::text_or_number(row, "name").value_or(QString())});
    }
    return out;
}

WatchlistPayload read_watchlist(const Json& answer)
{
    WatchlistPayload out;
    for (const Json& row : wire::list(answer, "items")) {
        if (!row.is_object()) continue;
        // The fields are filled by position, so this order must follow the struct's. Four of them
        // are neighbouring texts, and a swap would compile unnoticed.
        out.items.push_back({wire::integer(row, "security_id"), wire::text_or_number(row, "ticker").value_or(QString()),
                             wire::text_or_number(row, "exchange").value_or(QString()),
                             wire::text_or_number(row, "name").value_or(QString()),
                             wire::text_or_number(row, "currency").value_or(QString())});
    }
    return out;
}

PortfoliosPayload read_portfolios(const Json& answer)
{
    PortfoliosPayload out;
    for (const Json& row : wire::list(answer, "portfolios")) {
        const auto id = wire::integer(row, "id");
        if (!id) continue;
        PortfolioEntry p;
        p.id = *id;
        p.name = wire::text_or_number(row, "name").value_or(QString());
        p.base_currency = wire::text_or_number(row, "base_currency").value_or(QString());
        // Without a benchmark object, benchmark_id keeps its default.
        if (const Json* b = wire::object(row, "benchmark")) p.benchmark_id = wire::integer(*b, "id");
        // An unreadable count becomes 0 here, so it cannot be told apart from a portfolio without
        // trades.
        p.trade_count = wire::integer(row, "trade_count").value_or(0);
        out.portfolios.push_back(std::move(p));
    }
    return out;
}

PositionsPayload read_positions(const Json& answer)
{
    PositionsPayload out;
    out.name = wire::text_or_number(answer, "name").value_or(QString());
    out.base_currency = wire::text_or_number(answer, "base_currency").value_or(QString());
    out.asof = wire::text_or_number(answer, "asof").value_or(QString());
    for (const Json& row : wire::list(answer, "positions")) {
        // Only rows that are no objects are dropped. A position with an unreadable price or value
        // keeps its row with that figure missing, so the list can hold more rows than can be
        // summed.
        if (!row.is_object()) continue;
        PositionRow r;
        r.id = wire::integer(row, "id");
        r.security_id = wire::integer(row, "security_id");
        r.symbol = wire::text_or_number(row, "symbol").value_or(QString());
        r.ticker = wire::text_or_number(row, "ticker").value_or(QString());
        r.exchange = wire::text_or_number(row, "exchange").value_or(QString());
        r.name = wire::text_or_number(row, "name").value_or(QString());
        r.quantity = wire::number(row, "quantity");
        r.last_close = wire::number(row, "last_close");
        r.day_change_pct = wire::number(row, "day_change_pct");
        r.value = wire::number(row, "value");
        r.cost_basis = wire::number(row, "cost_basis");
        r.weight = wire::number(row, "weight");
        r.unrealized_pnl = wire::number(row, "unrealized_pnl");
        r.unrealized_pnl_pct = wire::number(row, "unrealized_pnl_pct");
        r.dividends_received = wire::number(row, "dividends_received");
        r.fx_rate = wire::number(row, "fx_rate");
        out.positions.push_back(std::move(r));
    }
    // Stands in for an absent totals or coverage object, so the reads below need no second path.
    // It is static, so both references bind to an existing object and nothing is copied.
    static const Json EMPTY = Json::object();
    const Json* t = wire::object(answer, "totals");
    const Json& totals = t ? *t : EMPTY;
    // Filled by position with five values of the same type: value, day change, unrealized,
    // realized, dividends. Reordering either side would mix up the figures without an error.
    out.totals = {wire::number(totals, "value"), wire::number(totals, "day_change_pct"),
                  wire::number(totals, "unrealized_pnl"), wire::number(totals, "realized_pnl"),
                  wire::number(totals, "dividends_received")};
    const Json* c = wire::object(answer, "coverage");
    const Json& coverage = c ? *c : EMPTY;
    out.coverage = {wire::integer(coverage, "positions"), wire::integer(coverage, "priced")};
    return out;
}

PeerSet read_peers(const Json& answer)
{
    PeerSet out;
    out.metrics = payload_reading::texts(answer, "metrics");
    // When the security is absent its fields keep their defaults, and the peers are still read.
    if (const Json* s = wire::object(answer, "security")) {
        out.security.ticker = wire::text_or_number(*s, "ticker").value_or(QString());
        out.security.exchange = wire::text_or_number(*s, "exchange").value_or(QString());
        out.security.name = wire::text_or_number(*s, "name").value_or(QString());
        out.security.values = number_map(*s, "values");
        out.security.industry = wire::text_or_number(*s, "industry").value_or(QString());
        out.security.sector = wire::text_or_number(*s, "sector").value_or(QString());
    }
    for (const Json& row : wire::list(answer, "peers")) {
        if (!row.is_object()) continue;
        // The peer's id comes from "id", not from "security_id" as in the watchlist and position
        // rows.
        out.peers.push_back({wire::integer(row, "id"), wire::text_or_number(row, "ticker").value_or(QString()),
                             wire::text_or_number(row, "exchange").value_or(QString()),
                             wire::text_or_number(row, "name").value_or(QString()), number_map(row, "values")});
    }
    // Absent or empty scope text leaves the default of PeerSet in place, and scope_label() then
    // chooses by that default.
    if (const auto scope = wire::text(answer, "scope"); scope && !scope->isEmpty()) out.scope = *scope;
    return out;
}
