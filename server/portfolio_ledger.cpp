/*
 * Keeps portfolios and their trades in SQL tables, and lets a trade write through only when the
 * ledger it would leave covers every sell. Request bodies pass first through the two readers,
 * which turn JSON into field structs or a reason for refusal; the writers rely on those structs
 * being checked already. Portfolio and trade writes alike run inside a write transaction and
 * report trouble through an optional Failure. Adding, editing and deleting a trade share one
 * routine that builds the future ledger in memory and replays it before it touches a row. Sales
 * are stored as negative quantities and become a side plus a positive amount when read back.
 */
#include "server/portfolio_ledger.h"

#include "server/database.h"
#include "server/fx_rates.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/stored_text.h"
#include "server/write_transaction.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace portfolio_ledger {
namespace {

// A trade cut down to what the coverage check needs, so price and fees are left out. A trade not
// yet inserted carries id 0.
struct Row {
    qint64 id = 0;
    qint64 security_id = 0;
    QDate date;
    double quantity = 0;  // negative: a sale
};

// The result is false in every case, so a bool method can return the call directly, while methods
// returning an optional use the comma form `return fail(...), std::nullopt`. A null `failure` is
// accepted and the reason is dropped.
bool fail(Failure* failure, Miss miss, const QString& detail = {})
{
    if (failure) *failure = {miss, detail};
    return false;
}

// "." decimal text of at most six decimals, no sign or exponent.
std::optional<double> decimal_text(const Json& body, const char* key, QString* detail, bool required)
{
    const auto it = body.find(key);
    // A missing key and an explicit null are treated alike. For an optional amount both give 0, so
    // a trade body without fees is read as having fees of 0.
    if (it == body.end() || it->is_null()) {
        if (!required) return 0.0;
        *detail = QStringLiteral("%1 is required").arg(QLatin1String(key));
        return std::nullopt;
    }
    // "12.5" and "0.000001" match; "-1", "1e3", ".5" and "1." do not. The sign is excluded because
    // the direction of a trade comes from its side.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,12}(\\.\\d{1,6})?$"));
    // A JSON number is not converted: 12.5 without quotes is refused just as malformed text is.
    const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
    if (!it->is_string() || !pattern.match(text).hasMatch()) {
        *detail = QStringLiteral("%1 must be decimal text with at most six decimals").arg(QLatin1String(key));
        return std::nullopt;
    }
    return text.toDouble();
}

// A portfolio that does not exist and one that belongs to another account give the same NotFound.
// The writers call this after opening their transaction, so the check and the change that depends
// on it belong together.
bool owns(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, Failure* failure)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM portfolios WHERE id = ? AND account_id = ?"));
    q.addBindValue(portfolio_id);
    q.addBindValue(account_id);
    if (!q.exec()) return fail(failure, Miss::Failed);
    if (!q.next()) return fail(failure, Miss::NotFound, QStringLiteral("no such portfolio"));
    return true;
}

// Can be run repeatedly, since an existing table is left alone. Both the ledger read and the trade
// write call it first because their statements name trade_terms. The primary key allows at most
// one terms row per trade.
bool ensure_terms(const QSqlDatabase& db)
{
    static const char* const schema[] = {"CREATE TABLE IF NOT EXISTS trade_terms ("
                                         "trade_id INTEGER PRIMARY KEY REFERENCES trades(id) ON DELETE CASCADE, "
                                         "currency TEXT NOT NULL, note TEXT NULL)"};
    return ensure_tables(db, schema);
}

// None means the query failed; an empty vector is a valid ledger without trades. Callers must keep
// the two apart.
std::optional<std::vector<Row>> ledger_rows(const QSqlDatabase& db, qint64 portfolio_id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, security_id, trade_date, quantity FROM trades WHERE portfolio_id = ? "
                             "ORDER BY trade_date, id"));
    q.addBindValue(portfolio_id);
    if (!q.exec()) return std::nullopt;
    std::vector<Row> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(),
                        QDate::fromString(q.value(2).toString(), Qt::ISODate), q.value(3).toDouble()});
    return rows;
}

// Twelve significant digits hide binary residue in messages: 0.1 + 0.2 is shown as 0.3.
QString quantity_text(double q) { return QString::number(q, 'g', 12); }

// The first sell the ledger cannot cover, described; none when every sell is covered. Buys
// on a day count before that day's sells.
std::optional<QString> uncovered_sell(std::vector<Row> rows)
{
    // Sorting is needed even though ledger_rows returns rows by date, because write_trade appends
    // the new or edited trade at the end. If a sell of 10 was entered before a buy of 10 on the
    // same day, the buy still sorts first, the balance goes 10 then 0, and the sell is covered.
    // The vector is a copy, so the caller's order is untouched.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.date != b.date) return a.date < b.date;
        return (a.quantity > 0) > (b.quantity > 0);
    });
    // Running balance per security; a security seen for the first time starts at 0.
    std::map<qint64, double> held;
    for (const Row& r : rows) {
        double& h = held[r.security_id];
        // The slack absorbs binary rounding: a buy of 0.3 followed by sells of 0.1 and 0.2 ends
        // slightly below zero, yet is covered. It is a thousandth of the smallest quantity the
        // reader accepts, so selling 10.000001 out of 10 is still refused.
        if (r.quantity < 0 && h + r.quantity < -1e-9) {
            // The id stands in for the ticker when the security is not found. The balance is
            // clamped at 0 in the message because the slack can leave it a hair below.
            const Security* s = find_security(r.security_id);
            return QStringLiteral("the sell of %1 %2 on %3 exceeds the %4 held then")
                .arg(quantity_text(-r.quantity), s ? s->ticker : QString::number(r.security_id),
                     r.date.toString(Qt::ISODate), quantity_text(std::max(0.0, h)));
        }
        h += r.quantity;
    }
    return std::nullopt;
}

}  // namespace

// Checks run in a fixed order and stop at the first fault, so `detail` describes one problem at a
// time. It is written without a null check and must point to a string.
std::optional<PortfolioFields> read_portfolio_body(const Json& body, QString* detail)
{
    PortfolioFields f;
    const auto name = body.find("name");
    if (name == body.end() || !name->is_string()) {
        *detail = QStringLiteral("name must be text");
        return std::nullopt;
    }
    const auto checked = stored_text::checked(QString::fromStdString(name->get<std::string>()), "name",
                                              MAX_NAME_CHARS, stored_text::Lines::One, detail);
    if (!checked) return std::nullopt;
    f.name = *checked;
    // The helper is given only the upper limit, so the lower bound of one character is enforced
    // here.
    if (f.name.isEmpty()) {
        *detail = QStringLiteral("name must be 1 to %1 characters").arg(MAX_NAME_CHARS);
        return std::nullopt;
    }
    const auto base = body.find("base_currency");
    f.base_currency = base != body.end() && base->is_string() ? QString::fromStdString(base->get<std::string>()) : QString();
    if (!fx_rates::is_currency(f.base_currency)) {
        *detail = QStringLiteral("base_currency must be one of %1").arg(fx_rates::currencies().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto bench = body.find("benchmark_security_id");
    // Absent and null both leave the benchmark unset. As update_portfolio writes all its fields,
    // an update body without this key removes a benchmark stored earlier.
    if (bench != body.end() && !bench->is_null()) {
        // A non-integer id, an unknown id and the id of a security that is not an index all end in
        // the same refusal.
        const Security* s = bench->is_number_integer() ? find_security(bench->get<qint64>()) : nullptr;
        if (!s || s->asset_class != AssetClass::Index) {
            *detail = QStringLiteral("benchmark_security_id must be the id of an index, or null");
            return std::nullopt;
        }
        f.benchmark_id = s->id;
    }
    return f;
}

// Without `with_security` the body's security is not looked at and `security_id` stays 0;
// write_trade then takes the security from the stored trade. `today` comes from the caller and is
// the latest date allowed.
std::optional<TradeFields> read_trade_body(const Json& body, bool with_security, QDate today, QString* detail)
{
    TradeFields f;
    if (with_security) {
        const auto id = body.find("security_id");
        const Security* s = id != body.end() && id->is_number_integer() ? find_security(id->get<qint64>()) : nullptr;
        if (!s) {
            *detail = QStringLiteral("security_id must be the id of a known security");
            return std::nullopt;
        }
        f.security_id = s->id;
    }
    const auto side = body.find("side");
    const QString side_text = side != body.end() && side->is_string() ? QString::fromStdString(side->get<std::string>()) : QString();
    if (side_text != QLatin1String("buy") && side_text != QLatin1String("sell")) {
        *detail = QStringLiteral("side must be \"buy\" or \"sell\"");
        return std::nullopt;
    }
    f.buy = side_text == QLatin1String("buy");
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const auto date = body.find("trade_date");
    const QString date_text = date != body.end() && date->is_string() ? QString::fromStdString(date->get<std::string>()) : QString();
    // The pattern settles the shape and the parse settles the calendar: "2024-2-3" fails the
    // first, "2024-02-30" the second. Both leave an invalid date for the next test.
    f.date = iso.match(date_text).hasMatch() ? QDate::fromString(date_text, Qt::ISODate) : QDate();
    if (!f.date.isValid() || f.date.year() < 1970) {
        *detail = QStringLiteral("trade_date must be a date as yyyy-MM-dd");
        return std::nullopt;
    }
    if (f.date > today) {
        *detail = QStringLiteral("trade_date must not be in the future");
        return std::nullopt;
    }
    const auto quantity = decimal_text(body, "quantity", detail, true);
    if (!quantity) return std::nullopt;
    // The pattern lets "0" and "0.000000" through, so zero is refused here; otherwise a trade
    // could be neither a buy nor a sell by its sign. Price and fees have no such floor and may be
    // 0.
    if (*quantity < 0.000001) {
        *detail = QStringLiteral("quantity must be at least 0.000001");
        return std::nullopt;
    }
    const auto price = decimal_text(body, "price", detail, true);
    if (!price) return std::nullopt;
    const auto fees = decimal_text(body, "fees", detail, false);
    if (!fees) return std::nullopt;
    f.quantity = *quantity;
    f.price = *price;
    f.fees = *fees;
    const auto currency = body.find("currency");
    f.currency = currency != body.end() && currency->is_string() ? QString::fromStdString(currency->get<std::string>()) : QString();
    if (!fx_rates::is_currency(f.currency)) {
        *detail = QStringLiteral("currency must be one of %1").arg(fx_rates::currencies().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto note = body.find("note");
    if (note != body.end() && !note->is_null()) {
        if (!note->is_string()) {
            *detail = QStringLiteral("note must be text or null");
            return std::nullopt;
        }
        const auto text = stored_text::checked(QString::fromStdString(note->get<std::string>()), "note",
                                               MAX_NOTE_CHARS, stored_text::Lines::One, detail);
        if (!text) return std::nullopt;
        // An empty note is left unset, so it is stored as NULL and read back as null, the same as
        // no note.
        if (!text->isEmpty()) f.note = *text;
    }
    return f;
}

std::optional<Json> ledger_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, Failure* failure)
{
    // The table must exist before the join below names it, so even this read may create it.
    if (!ensure_terms(db)) return fail(failure, Miss::Failed), std::nullopt;
    QSqlQuery owner(db);
    // One query both proves ownership and fetches the currency and benchmark, so no separate call
    // to owns is needed.
    owner.prepare(QStringLiteral("SELECT base_currency, benchmark_id FROM portfolios WHERE id = ? AND account_id = ?"));
    owner.addBindValue(portfolio_id);
    owner.addBindValue(account_id);
    if (!owner.exec()) return fail(failure, Miss::Failed), std::nullopt;
    if (!owner.next()) return fail(failure, Miss::NotFound, QStringLiteral("no such portfolio")), std::nullopt;
    const QString base = owner.value(0).toString();
    const Security* bench = owner.value(1).isNull() ? nullptr : find_security(owner.value(1).toLongLong());
    QSqlQuery q(db);
    // The left join keeps trades that have no terms row; their currency and note arrive as NULL
    // and are filled in below.
    q.prepare(QStringLiteral("SELECT t.id, t.security_id, t.trade_date, t.quantity, t.price, t.fee, m.currency, m.note "
                             "FROM trades t LEFT JOIN trade_terms m ON m.trade_id = t.id "
                             "WHERE t.portfolio_id = ? ORDER BY t.trade_date, t.id"));
    q.addBindValue(portfolio_id);
    if (!q.exec()) return fail(failure, Miss::Failed), std::nullopt;
    Json trades = Json::array();
    while (q.next()) {
        // A trade whose security is not found is still listed, with empty ticker, exchange and
        // name, so the output has one entry for each row.
        const Security* s = find_security(q.value(1).toLongLong());
        const double quantity = q.value(3).toDouble();
        Json t = Json::object();
        t["trade_id"] = q.value(0).toLongLong();
        t["security_id"] = q.value(1).toLongLong();
        t["ticker"] = s ? s->ticker.toStdString() : std::string();
        t["exchange"] = s ? s->exchange.toStdString() : std::string();
        t["name"] = s ? s->name.toStdString() : std::string();
        // The stored sign becomes the side: -5 is reported as "sell" with quantity 5.
        t["side"] = quantity < 0 ? "sell" : "buy";
        t["trade_date"] = q.value(2).toString().toStdString();
        t["quantity"] = std::abs(quantity);
        t["price"] = q.value(4).toDouble();
        // The stored currency wins, then the security's own, then the portfolio's base. A trade
        // without terms in a USD security inside a EUR portfolio is therefore shown in USD.
        t["currency"] = (q.value(6).isNull() ? (s ? s->currency : base) : q.value(6).toString()).toStdString();
        t["fees"] = q.value(5).toDouble();
        t["note"] = q.value(7).isNull() ? Json(nullptr) : Json(q.value(7).toString().toStdString());
        trades.push_back(std::move(t));
    }
    Json out = Json::object();
    out["trades"] = std::move(trades);
    out["base_currency"] = base.toStdString();
    // The key is present either way; it is null when no benchmark is set or when its id is not
    // found.
    if (bench) {
        Json b = Json::object();
        b["id"] = bench->id;
        b["ticker"] = bench->ticker.toStdString();
        out["benchmark"] = std::move(b);
    } else {
        out["benchmark"] = nullptr;
    }
    return out;
}

std::optional<Json> create_portfolio(const QSqlDatabase& db, qint64 account_id, const PortfolioFields& f,
                                     Failure* failure)
{
    // Opened before the count, so that the count, the choice of position and the insert share one
    // transaction.
    WriteTransaction tx(db);
    if (!tx.open()) return fail(failure, Miss::Failed), std::nullopt;
    {
        // The inner scope destroys the count statement before the insert and the commit run.
        QSqlQuery held(db);
        held.prepare(QStringLiteral("SELECT COUNT(*) FROM portfolios WHERE account_id = ?"));
        held.addBindValue(account_id);
        if (!held.exec() || !held.next()) return fail(failure, Miss::Failed), std::nullopt;
        // With 99 portfolios one more is accepted; with 100 the request is Invalid, which callers
        // can tell from a database failure.
        if (held.value(0).toLongLong() >= MAX_PORTFOLIOS)
            return fail(failure, Miss::Invalid, QStringLiteral("at most %1 portfolios per account").arg(MAX_PORTFOLIOS)),
                   std::nullopt;
    }
    QSqlQuery q(db);
    // The new portfolio goes after the account's last one: the first gets position 0, and
    // positions 0, 1 and 4 lead to 5, so inner gaps are not filled. The subquery is why the
    // account id is bound twice, and the binds must follow the order of the placeholders.
    q.prepare(QStringLiteral("INSERT INTO portfolios (account_id, name, base_currency, benchmark_id, position, created_at) "
                             "VALUES (?, ?, ?, ?, (SELECT COALESCE(MAX(position), -1) + 1 FROM portfolios WHERE account_id = ?), ?)"));
    q.addBindValue(account_id);
    q.addBindValue(f.name);
    q.addBindValue(f.base_currency);
    // A QVariant that has a type but no value binds as SQL NULL.
    q.addBindValue(f.benchmark_id ? QVariant(*f.benchmark_id) : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(account_id);
    q.addBindValue(server_clock::now().toString(Qt::ISODate));
    if (!q.exec()) return fail(failure, Miss::Failed), std::nullopt;
    const qint64 id = q.lastInsertId().toLongLong();
    if (!tx.commit()) return fail(failure, Miss::Failed), std::nullopt;
    Json out = Json::object();
    out["id"] = id;
    return out;
}

// Replaces name, base currency and benchmark together, so the caller must pass the complete set,
// not just what changed. Position and creation time stay as they were.
bool update_portfolio(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, const PortfolioFields& f,
                      Failure* failure)
{
    WriteTransaction tx(db);
    if (!tx.open()) return fail(failure, Miss::Failed);
    if (!owns(db, account_id, portfolio_id, failure)) return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE portfolios SET name = ?, base_currency = ?, benchmark_id = ? WHERE id = ? AND account_id = ?"));
    q.addBindValue(f.name);
    q.addBindValue(f.base_currency);
    q.addBindValue(f.benchmark_id ? QVariant(*f.benchmark_id) : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(portfolio_id);
    q.addBindValue(account_id);
    if (!q.exec() || !tx.commit()) return fail(failure, Miss::Failed);
    return true;
}

// The ownership check has to come first, because a DELETE that matches no row still executes
// successfully; without it, a wrong id would be reported as deleted.
bool delete_portfolio(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, Failure* failure)
{
    WriteTransaction tx(db);
    if (!tx.open()) return fail(failure, Miss::Failed);
    if (!owns(db, account_id, portfolio_id, failure)) return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM portfolios WHERE id = ? AND account_id = ?"));
    q.addBindValue(portfolio_id);
    q.addBindValue(account_id);
    if (!q.exec() || !tx.commit()) return fail(failure, Miss::Failed);
    return true;
}

namespace {

// Writes a trade's row and terms in one transaction once the ledger as it would stand is
// checked; `trade_id` none for a new trade, `fields` none for a deletion.
std::optional<qint64> write_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id,
                                  std::optional<qint64> trade_id, const std::optional<TradeFields>& fields,
                                  Failure* failure)
{
    if (!ensure_terms(db)) return fail(failure, Miss::Failed), std::nullopt;
    // Copies of a QSqlDatabase refer to the same connection, so the statements run on `conn` fall
    // inside this transaction.
    QSqlDatabase conn = db;
    WriteTransaction tx(conn);
    if (!tx.open()) return fail(failure, Miss::Failed), std::nullopt;
    // Rolls back before recording the reason. Once the ownership check has passed, each refusal or
    // error below leaves through here.
    auto abort = [&](Miss miss, const QString& detail = {}) -> std::optional<qint64> {
        tx.rollback();
        fail(failure, miss, detail);
        return std::nullopt;
    };
    if (!owns(conn, account_id, portfolio_id, failure)) return std::nullopt;
    // The whole ledger is loaded, not just the trades near the changed date, because a balance can
    // only be known by replaying from the first trade.
    auto rows = ledger_rows(conn, portfolio_id);
    if (!rows) return abort(Miss::Failed);
    // The limit applies to new trades only, so a ledger that is already full can still be edited
    // or reduced.
    if (!trade_id && fields && rows->size() >= std::size_t(MAX_TRADES))
        return abort(Miss::Invalid, QStringLiteral("a portfolio holds at most %1 trades").arg(MAX_TRADES));
    qint64 security_id = fields ? fields->security_id : 0;
    if (trade_id) {
        // Only this portfolio's rows are searched, so the id of a trade in another portfolio is
        // NotFound as well.
        const auto it = std::find_if(rows->begin(), rows->end(), [&](const Row& r) { return r.id == *trade_id; });
        if (it == rows->end()) return abort(Miss::NotFound, QStringLiteral("no such trade"));
        // The stored security replaces whatever `fields` carries, so an edit cannot move a trade
        // to another security.
        security_id = it->security_id;
        // An edit is treated as a removal followed by an addition, a deletion as the removal
        // alone. Leaving the old row in would count the trade twice in the check.
        rows->erase(it);
    }
    // With a buy of 10 on 1 March and a sell of 8 on 5 March, cutting the buy to 6 leaves 6 - 8 =
    // -2 and is refused; so is moving the buy to 6 March, when the sell would find 0 held.
    if (fields) rows->push_back({trade_id.value_or(0), security_id, fields->date,
                                 fields->buy ? fields->quantity : -fields->quantity});
    if (const auto why = uncovered_sell(*rows)) return abort(Miss::Invalid, *why);

    QSqlQuery q(conn);
    // A call without `fields` must bring a `trade_id`, as delete_trade does, since the id is
    // dereferenced here.
    if (!fields) {
        q.prepare(QStringLiteral("DELETE FROM trades WHERE id = ? AND portfolio_id = ?"));
        q.addBindValue(*trade_id);
        q.addBindValue(portfolio_id);
        if (!q.exec()) return abort(Miss::Failed);
        if (!tx.commit()) return abort(Miss::Failed);
        return *trade_id;
    }
    const double signed_quantity = fields->buy ? fields->quantity : -fields->quantity;
    if (trade_id) {
        q.prepare(QStringLiteral("UPDATE trades SET trade_date = ?, quantity = ?, price = ?, fee = ? WHERE id = ? AND portfolio_id = ?"));
        q.addBindValue(fields->date.toString(Qt::ISODate));
        q.addBindValue(signed_quantity);
        q.addBindValue(fields->price);
        q.addBindValue(fields->fees);
        q.addBindValue(*trade_id);
        q.addBindValue(portfolio_id);
    } else {
        q.prepare(QStringLiteral("INSERT INTO trades (portfolio_id, security_id, trade_date, quantity, price, fee) VALUES (?, ?, ?, ?, ?, ?)"));
        q.addBindValue(portfolio_id);
        q.addBindValue(security_id);
        q.addBindValue(fields->date.toString(Qt::ISODate));
        q.addBindValue(signed_quantity);
        q.addBindValue(fields->price);
        q.addBindValue(fields->fees);
    }
    if (!q.exec()) return abort(Miss::Failed);
    // An edit keeps its id. For a new trade the id comes from the insert just run, and the terms
    // row below needs it as its key.
    const qint64 id = trade_id ? *trade_id : q.lastInsertId().toLongLong();
    QSqlQuery terms(conn);
    // REPLACE serves new trades, edits, and trades that had no terms row yet. The whole row is
    // rewritten, so an edit without a note clears the old one.
    terms.prepare(QStringLiteral("INSERT OR REPLACE INTO trade_terms (trade_id, currency, note) VALUES (?, ?, ?)"));
    terms.addBindValue(id);
    terms.addBindValue(fields->currency);
    terms.addBindValue(fields->note ? QVariant(*fields->note) : QVariant(QMetaType::fromType<QString>()));
    if (!terms.exec()) return abort(Miss::Failed);
    // Trade and terms become permanent together; a failure in either leaves neither changed.
    if (!tx.commit()) return abort(Miss::Failed);
    return id;
}

}  // namespace

std::optional<Json> add_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, const TradeFields& fields,
                              Failure* failure)
{
    // Passing no trade id selects the insert path and makes the limit on the number of trades
    // apply.
    const auto id = write_trade(db, account_id, portfolio_id, std::nullopt, fields, failure);
    if (!id) return std::nullopt;
    Json out = Json::object();
    out["trade_id"] = *id;
    return out;
}

bool update_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, qint64 trade_id,
                  const TradeFields& fields, Failure* failure)
{
    return write_trade(db, account_id, portfolio_id, trade_id, fields, failure).has_value();
}

bool delete_trade(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, qint64 trade_id, Failure* failure)
{
    // Passing no fields selects deletion. It can be refused as Invalid, for example when a later
    // sell relies on the buy being removed.
    return write_trade(db, account_id, portfolio_id, trade_id, std::nullopt, failure).has_value();
}

}  // namespace portfolio_ledger
