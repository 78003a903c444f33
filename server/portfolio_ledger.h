#pragma once
// Each account's portfolios and their trade ledgers as the owner edits them: the ledger read,
// the portfolio writes, and the trade writes, each checked against the whole ledger so that no
// sell ever exceeds what is held on its date (an oversell, an edit that moves a sell before
// the buys it needs, or a deletion that leaves a sell uncovered is refused with a detail that
// names the sell). Only the caller's rows are read or written; every statement binds its
// values. A trade's currency and note are kept beside the ledger in trade_terms.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace portfolio_ledger {

enum class Miss { NotFound, Invalid, Failed };

// What one account may hold: portfolios, and trades in one ledger.
inline constexpr int MAX_PORTFOLIOS = 100;
inline constexpr int MAX_TRADES = 5000;
inline constexpr int MAX_NAME_CHARS = 80;
inline constexpr int MAX_NOTE_CHARS = 200;

struct Failure {
    Miss miss = Miss::Failed;
    QString detail;
};

struct PortfolioFields {
    QString name;
    QString base_currency;
    std::optional<qint64> benchmark_id;
};

struct TradeFields {
    qint64 security_id = 0;  // ignored by an update
    bool buy = true;
    QDate date;
    double quantity = 0;  // above zero
    double price = 0;
    double fees = 0;
    QString currency;
    std::optional<QString> note;
};

// Reads a portfolio body ({name, base_currency, benchmark_security_id}); none with the
// reason in `detail`.
std::optional<PortfolioFields> read_portfolio_body(const Json& body, QString* detail);
// Reads a trade body; `with_security` for a new trade. Quantity, price and fees are "."
// decimal text with at most six decimals.
std::optional<TradeFields> read_trade_body(const Json& body, bool with_security, QDate today, QString* detail);

// The TradeLedger of one of the account's portfolios.
std::optional<Json> ledger_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, Failure* failure);
// {id} of the new portfolio.
std::optional<Json> create_portfolio(const QSqlDatabase& db, qint64 account_id, const PortfolioFields& fields,
                                     Failure* failure);
bool update_portfolio(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, const PortfolioFields& fields,
                      Failure* failure);
bool delete_portfolio(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, Failure* failure);
// {trade_id} of the new trade.
std::optional<Json> add_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, const TradeFields& fields,
                              Failure* failure);
bool update_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, qint64 trade_id,
                  const TradeFields& fields, Failure* failure);
bool delete_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, qint64 trade_id, Failure* failure);

}  // namespace portfolio_ledger
