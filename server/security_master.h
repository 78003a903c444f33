#pragma once
// The stand-in's security master: a fixed table of listings, indices and commodities with
// stable integer ids, and the symbol search over it.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <vector>

using Json = nlohmann::ordered_json;

enum class AssetClass { Stock, Index, Commodity };

struct Security {
    qint64 id = 0;
    QString ticker;    // ^[A-Z0-9][A-Z0-9.\-^]*$
    QString exchange;  // same pattern
    QString symbol;    // display form: "EQNR.OL", "AAPL", "^GSPC"
    QString name;
    QString currency;
    AssetClass asset_class = AssetClass::Stock;
    QString isin;      // stocks only; empty otherwise
    double level = 0;  // long-run price level the generated market data moves around
    QString calendar;  // exchange whose trading days and hours the series follows: its own
                       // for a listing, the home market for an index, "COMM" for commodities
    QDate listed;      // first day of trading (an index's first published value)
};

// "common_stock", "index" or "commodity".
QString security_type_text(AssetClass asset_class);

// Every security, in table order (ids never change once given).
const std::vector<Security>& all_securities();

// The security with that id, or nullptr.
const Security* find_security(qint64 id);

// Search ranking: exact ticker (or symbol) matches, those on `exchange` first; then ticker
// prefixes, shorter tickers first; then exact ISIN matches; then securities whose name holds
// every blank-separated word of `query` (case-insensitive). At most `limit` results.
std::vector<const Security*> search_securities(const QString& query, const QString& exchange,
                                               int limit = 20);

// The SecuritySummary object: id, ticker, exchange, symbol, name, currency, type, isin
// (isin only for stocks), in that order.
Json security_summary_json(const Security& security);

// The yearly dividend yield of a security (0 to 4.5 % for stocks, none for indices and
// commodities), fixed per id: the total-return bars reinvest it and the metrics report it.
double dividend_yield(const Security& security);
