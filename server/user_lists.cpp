/*
 * Stores the demo account's starter lists and turns an account's stored rows into JSON payloads.
 * Seeding runs in one write transaction guarded by a marker row, so it takes effect as a whole or
 * not at all. The single-list reads first check that the list belongs to the account, and only
 * then query its contents by list id alone. positions_json does the real computing: it replays the
 * trade ledger into average-cost holdings, prices them from daily bars and exchange rates, then
 * sorts them and derives weights and totals. Missing prices or rates travel as empty optionals or
 * NaN and end up as JSON null.
 */
#include "server/user_lists.h"
#include "server/write_transaction.h"

#include "server/accounts.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/security_master.h"
#include "server/server_clock.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>

namespace user_lists {
namespace {

// ---------------------------------------------------------------------------------------------
// The demo account's starter lists.

struct SeedWatchlist {
    const char* name;
    std::vector<qint64> securities;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The order here becomes the stored position of both the lists and their items.
const std::vector<SeedWatchlist>& seed_watchlists()
{
    static const std::vector<SeedWatchlist> lists = {
        {"Oslo core", {1001, 1002, 1003, 1004, 1006, 1007, 1008, 1010}},
        {"US megacaps", {2001, 2002, 2003, 2004, 2005, 2006}},
        {"Energy", {1001, 1008, 1021, 3001, 3002, 2011, 2021, 9503}},
    };
    return lists;
}

struct SeedTrade {
    qint64 security_id;
    const char* date;  // the trade fills at the first close on or after it
    double quantity;   // negative: a sale
};

struct SeedPortfolio {
    const char* name;
    const char* base_currency;
    std::optional<qint64> benchmark_id;
    std::vector<SeedTrade> trades;
};

// Trades need not be in date order, since positions_json reads the ledger sorted by date. What
// matters is that a sale comes later than the purchase it draws on: for 1004, 600 bought in 2021
// and 250 sold in 2023 leave 350. The last entry has neither benchmark nor trades, which gives an
// account with an empty portfolio.
const std::vector<SeedPortfolio>& seed_portfolios()
{
    static const std::vector<SeedPortfolio> list = {
        {"Norway income", "NOK", 9004,
         {{1001, "2021-03-01", 400},  {1002, "2021-03-01", 500}, {1004, "2021-06-14", 600},
          {1006, "2022-01-10", 300},  {1001, "2023-02-06", 200}, {1004, "2023-09-18", -250},
          {1007, "2023-11-06", 150},  {2001, "2022-05-02", 40},  {4001, "2024-02-12", 30},
          {1002, "2024-08-05", -150}}},
        {"US growth", "USD", 9001,
         {{2001, "2020-01-06", 60}, {2002, "2020-01-06", 30}, {2006, "2022-10-10", 120},
          {2006, "2024-07-15", -40}, {2004, "2023-03-13", 50}}},
        {"Watch money", "EUR", std::nullopt, {}},
    };
    return list;
}

QString now_text() { return server_clock::now().toString(Qt::ISODate); }

// The split-adjusted close a trade on `date` fills at: the first close on or after it.
std::optional<std::pair<QDate, double>> fill_price(qint64 security_id, QDate date, QDate today)
{
    // Returns from the first pass of the loop, so it relies on the bars coming oldest first. The
    // search reaches 14 days past `date`; with no bar in that span there is no fill. The price is
    // rounded to two decimals, so a close of 123.456 fills at 123.46.
    for (const DailyBar& b : price_series::daily_bars(security_id, date, date.addDays(14), today))
        return std::make_pair(b.date, std::round(b.close * 100.0) / 100.0);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Positions.

double round_to(double v, int decimals)
{
    // Scales, rounds to the nearest whole number and scales back. For 1234.5678 at 2 decimals that
    // is 123456.78, then 123457, then 1234.57. Halves round away from zero.
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// The one way figures enter the payload: a missing or non-finite value becomes null, so NaN from a
// missing exchange rate never shows up as a number. As text the decimals are padded, so 12.5 at 2
// decimals gives "12.50", while the numeric form gives 12.5.
Json number_json(std::optional<double> v, int decimals, bool as_text = false)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = round_to(*v, decimals);
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    return Json(r);
}

struct Trade {
    qint64 security_id = 0;
    QDate date;
    double quantity = 0;
    double price = 0;
    double fee = 0;
};

// One security's ledger walked by average cost, amounts in the base currency.
struct Holding {
    // The open quantity does not go below zero, because the ledger walk caps each sale at what is
    // held.
    double quantity = 0;
    // Turns NaN once a purchase has no exchange rate, and stays NaN through later trades. Readers
    // test it with isfinite before use.
    double cost = 0;       // cost of the open quantity
    double realized = 0;
    double dividends = 0;
    // Date of the security's first counted trade. It sets where price loading and the dividend
    // calendar start.
    QDate first;
};

// Units of the base currency per unit of the security's currency on `date`; 1 for the same
// currency, none without reference rates.
std::optional<double> fx_on(const Security& s, const QString& base, QDate date)
{
    // The shortcut keeps same-currency holdings valued even when no reference rates are stored.
    if (s.currency == base) return 1.0;
    return fx_rates::rate(s.currency, base, date);
}

// The close of the last bar on or before `date`.
std::optional<double> close_on_or_before(const std::vector<DailyBar>& bars, QDate date)
{
    // Needs bars in ascending date order, since it stops at the first later one. With bars on
    // Friday the 13th and Monday the 16th, a date of the 15th takes Friday's close. The result is
    // empty when the first bar is already later.
    std::optional<double> out;
    for (const DailyBar& b : bars) {
        if (b.date > date) break;
        out = b.close;
    }
    return out;
}

// Quarterly dividends (a quarter of the yearly yield on the close, paid on the 15th of March,
// June, September and December) on the quantity held then, in the base currency.
double dividends_between(const Security& s, const std::vector<Trade>& trades, const std::vector<DailyBar>& bars,
                         const QString& base, QDate from, QDate today)
{
    // A quarter's payment is quantity times close times yield / 4 times rate: 400 shares at 100
    // with a yearly yield of 0.04 and a rate of 1 pay 400 * 100 * 0.01 = 400. A payment whose
    // close or rate is missing adds nothing to the sum and does not spoil it.
    const double yield = dividend_yield(s);
    if (yield <= 0 || !from.isValid()) return 0;
    double total = 0;
    for (int year = from.year(); year <= today.year(); ++year) {
        for (int month : {3, 6, 9, 12}) {
            const QDate pay(year, month, 15);
            // Payments on the first trade's own day are left out, as are those after `today`. The
            // loop covers whole calendar years, so this check trims both ends.
            if (pay <= from || pay > today) continue;
            // The quantity is summed afresh from the ledger for each payment day, because the
            // final holding says nothing about earlier dates. Only trades before that day count:
            // shares bought on the 15th earn nothing that day, and shares sold on it still do.
            double held = 0;
            for (const Trade& t : trades)
                if (t.security_id == s.id && t.date < pay) held += t.quantity;
            if (held <= 0) continue;
            const auto close = close_on_or_before(bars, pay);
            const auto fx = fx_on(s, base, pay);
            if (close && fx) total += held * *close * yield / 4.0 * *fx;
        }
    }
    return total;
}

}  // namespace

bool seed_demo_lists(const QSqlDatabase& db, qint64 account_id)
{
    const std::optional<Account> account = find_account_by_id(db, account_id);
    // Having nothing to seed counts as success, so a caller can run this for whichever account is
    // reading and treat false as a database failure.
    if (!account || account->email != DEMO_EMAIL) return true;
    {
        // Made before, as on every request after the first: no write, no turn to wait for.
        QSqlQuery seen(db);
        seen.prepare(QStringLiteral("SELECT 1 FROM list_seeds WHERE account_id = ?"));
        seen.addBindValue(account_id);
        if (!seen.exec()) return false;
        if (seen.next()) return true;
    }
    // Copies of a QSqlDatabase share one connection, so this non-const handle and the transaction
    // still act on the caller's connection.
    QSqlDatabase conn = db;
    WriteTransaction tx(conn);
    if (!tx.open()) return false;
    // Statement failures after the transaction opens go through here, so the marker row is undone
    // together with any lists already inserted, and a later call can try again.
    auto fail = [&] {
        tx.rollback();
        return false;
    };
    QSqlQuery mark(conn);
    // Repeats the check inside the transaction, because two first reads can both get past the
    // SELECT above. OR IGNORE turns a clash with an existing marker into zero affected rows, so
    // the second caller leaves without making a second set.
    mark.prepare(QStringLiteral("INSERT OR IGNORE INTO list_seeds (account_id, seeded_at) VALUES (?, ?)"));
    mark.addBindValue(account_id);
    mark.addBindValue(now_text());
    if (!mark.exec()) return fail();
    if (mark.numRowsAffected() != 1) return true;  // made before: nothing to do (rolled back)
    const QDate today = server_clock::now().date();
    int position = 0;
    for (const SeedWatchlist& w : seed_watchlists()) {
        QSqlQuery q(conn);
        q.prepare(QStringLiteral("INSERT INTO watchlists (account_id, name, position, created_at) VALUES (?, ?, ?, ?)"));
        q.addBindValue(account_id);
        q.addBindValue(QString::fromUtf8(w.name));
        q.addBindValue(position++);
        q.addBindValue(now_text());
        if (!q.exec()) return fail();
        // Must be read from the query that inserted the list, before the item inserts below
        // produce ids of their own.
        const qint64 list_id = q.lastInsertId().toLongLong();
        int item = 0;
        for (qint64 security_id : w.securities) {
            QSqlQuery i(conn);
            i.prepare(QStringLiteral("INSERT INTO watchlist_items (watchlist_id, security_id, position) VALUES (?, ?, ?)"));
            i.addBindValue(list_id);
            i.addBindValue(security_id);
            i.addBindValue(item++);
            if (!i.exec()) return fail();
        }
    }
    // Portfolios are ordered apart from watchlists, so their positions start again at 0.
    position = 0;
    for (const SeedPortfolio& p : seed_portfolios()) {
        QSqlQuery q(conn);
        q.prepare(QStringLiteral("INSERT INTO portfolios (account_id, name, base_currency, benchmark_id, position, "
                                 "created_at) VALUES (?, ?, ?, ?, ?, ?)"));
        q.addBindValue(account_id);
        q.addBindValue(QString::fromUtf8(p.name));
        q.addBindValue(QString::fromLatin1(p.base_currency));
        // An empty typed QVariant binds SQL NULL. portfolios_json depends on that to tell a
        // portfolio without a benchmark from one with an id.
        q.addBindValue(p.benchmark_id ? QVariant(*p.benchmark_id) : QVariant(QMetaType::fromType<qint64>()));
        q.addBindValue(position++);
        q.addBindValue(now_text());
        if (!q.exec()) return fail();
        const qint64 portfolio_id = q.lastInsertId().toLongLong();
        for (const SeedTrade& t : p.trades) {
            const auto fill = fill_price(t.security_id, QDate::fromString(QString::fromLatin1(t.date), Qt::ISODate), today);
            // A trade without a close near its date is dropped and the rest of the portfolio is
            // still made. A stored trade carries the date of the bar that filled it, not the date
            // in the seed table, so a Saturday in the table could be stored as the following
            // Monday.
            if (!fill) continue;
            QSqlQuery i(conn);
            i.prepare(QStringLiteral(
                "INSERT INTO trades (portfolio_id, security_id, trade_date, quantity, price, fee) VALUES (?, ?, ?, ?, ?, 0)"));
            i.addBindValue(portfolio_id);
            i.addBindValue(t.security_id);
            i.addBindValue(fill->first.toString(Qt::ISODate));
            i.addBindValue(t.quantity);
            i.addBindValue(fill->second);
            if (!i.exec()) return fail();
        }
    }
    // Marker and lists become visible together here, and a failed commit is reported like any
    // other database failure.
    return tx.commit();
}

// The count is taken from the stored rows, so it includes securities that find_security no longer
// knows and that watchlist_json leaves out. Ties in position are settled by id, which keeps the
// order steady between reads. An account without lists gets an empty array, not a miss.
std::optional<Json> watchlists_json(const QSqlDatabase& db, qint64 account_id, Miss* miss)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT w.id, w.name, (SELECT COUNT(*) FROM watchlist_items i WHERE i.watchlist_id = w.id) "
                             "FROM watchlists w WHERE w.account_id = ? ORDER BY w.position, w.id"));
    q.addBindValue(account_id);
    if (!q.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    Json list = Json::array();
    while (q.next()) {
        Json w = Json::object();
        w["id"] = q.value(0).toLongLong();
        w["name"] = q.value(1).toString().toStdString();
        w["count"] = q.value(2).toInt();
        list.push_back(std::move(w));
    }
    Json out = Json::object();
    out["watchlists"] = std::move(list);
    return out;
}

std::optional<Json> watchlist_json(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, Miss* miss)
{
    // This query is the access check. The item query below filters by watchlist id alone, so it
    // must not run before this one has found a row for the account. Someone else's list and one
    // that does not exist both give NotFound.
    QSqlQuery owner(db);
    owner.prepare(QStringLiteral("SELECT name FROM watchlists WHERE id = ? AND account_id = ?"));
    owner.addBindValue(watchlist_id);
    owner.addBindValue(account_id);
    if (!owner.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    if (!owner.next()) {
        if (miss) *miss = Miss::NotFound;
        return std::nullopt;
    }
    const QString name = owner.value(0).toString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT security_id FROM watchlist_items WHERE watchlist_id = ? ORDER BY position, security_id"));
    q.addBindValue(watchlist_id);
    if (!q.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    Json items = Json::array();
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const Security* s = find_security(id);
        if (!s) continue;  // a listing the master no longer carries
        Json i = Json::object();
        i["security_id"] = s->id;
        i["ticker"] = s->ticker.toStdString();
        i["exchange"] = s->exchange.toStdString();
        i["name"] = s->name.toStdString();
        i["currency"] = s->currency.toStdString();
        i["symbol"] = s->symbol.toStdString();
        items.push_back(std::move(i));
    }
    Json out = Json::object();
    out["id"] = watchlist_id;
    out["name"] = name.toStdString();
    out["items"] = std::move(items);
    return out;
}

std::optional<Json> portfolios_json(const QSqlDatabase& db, qint64 account_id, Miss* miss)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT p.id, p.name, p.base_currency, p.benchmark_id, "
                             "(SELECT COUNT(*) FROM trades t WHERE t.portfolio_id = p.id) "
                             "FROM portfolios p WHERE p.account_id = ? ORDER BY p.position, p.id"));
    q.addBindValue(account_id);
    if (!q.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    Json list = Json::array();
    while (q.next()) {
        Json p = Json::object();
        p["id"] = q.value(0).toLongLong();
        p["name"] = q.value(1).toString().toStdString();
        p["base_currency"] = q.value(2).toString().toStdString();
        // The null test comes first because toLongLong would turn NULL into 0 and look up that id.
        // An id the master does not know is treated the same way as no benchmark: the field
        // becomes null.
        const Security* benchmark = q.value(3).isNull() ? nullptr : find_security(q.value(3).toLongLong());
        if (benchmark) {
            Json b = Json::object();
            b["id"] = benchmark->id;
            b["ticker"] = benchmark->ticker.toStdString();
            b["code"] = benchmark->ticker.toStdString();
            b["name"] = benchmark->name.toStdString();
            p["benchmark"] = std::move(b);
        } else {
            p["benchmark"] = nullptr;
        }
        p["trade_count"] = q.value(4).toInt();
        list.push_back(std::move(p));
    }
    Json out = Json::object();
    out["portfolios"] = std::move(list);
    return out;
}

std::optional<Json> positions_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                   Miss* miss)
{
    // As in watchlist_json, ownership is settled first, since the ledger query uses only the
    // portfolio id. The base currency read here is the one that amounts are converted into further
    // down.
    QSqlQuery owner(db);
    owner.prepare(QStringLiteral("SELECT name, base_currency FROM portfolios WHERE id = ? AND account_id = ?"));
    owner.addBindValue(portfolio_id);
    owner.addBindValue(account_id);
    if (!owner.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    if (!owner.next()) {
        if (miss) *miss = Miss::NotFound;
        return std::nullopt;
    }
    const QString name = owner.value(0).toString();
    const QString base = owner.value(1).toString();

    QSqlQuery q(db);
    // Average cost depends on the order of trades, so they are replayed by date, with the id
    // deciding between trades of one day.
    q.prepare(QStringLiteral("SELECT security_id, trade_date, quantity, price, fee FROM trades "
                             "WHERE portfolio_id = ? ORDER BY trade_date, id"));
    q.addBindValue(portfolio_id);
    if (!q.exec()) {
        if (miss) *miss = Miss::Failed;
        return std::nullopt;
    }
    std::vector<Trade> trades;
    while (q.next()) {
        Trade t;
        t.security_id = q.value(0).toLongLong();
        t.date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        t.quantity = q.value(2).toDouble();
        t.price = q.value(3).toDouble();
        t.fee = q.value(4).toDouble();
        // Trades dated after `today` are left out, so the holdings are those of that day and not
        // of the whole ledger. Rows with an unreadable date or a non-finite quantity or price are
        // skipped before they can reach the sums.
        if (t.date.isValid() && t.date <= today && std::isfinite(t.quantity) && std::isfinite(t.price)) trades.push_back(t);
    }

    // Average cost, security by security, in the order the ledger first names them.
    std::vector<qint64> order;
    // The map finds a holding by id, while `order` remembers first appearance, which the map's
    // sorted keys would lose. An id enters `order` only after find_security has found it, which is
    // why the second loop can dereference that lookup without a check.
    std::map<qint64, Holding> holdings;
    for (const Trade& t : trades) {
        const Security* s = find_security(t.security_id);
        if (!s) continue;
        auto [it, added] = holdings.try_emplace(t.security_id);
        if (added) order.push_back(t.security_id);
        Holding& h = it->second;
        if (!h.first.isValid()) h.first = t.date;
        // A missing rate becomes NaN and not 1 or 0, so the cost shows as unknown later instead of
        // as a plausible wrong amount. The quantity is still tracked.
        const double fx = fx_on(*s, base, t.date).value_or(std::nan(""));
        if (t.quantity > 0) {
            // The fee is part of the cost and is added without conversion. Buying 100 at 10 with a
            // rate of 1 and a fee of 5 gives a cost of 1005, or 10.05 a share.
            h.cost += t.quantity * t.price * fx + t.fee;
            h.quantity += t.quantity;
        } else if (t.quantity < 0 && h.quantity > 0) {
            // A sale is capped at the quantity held, and one with nothing held is ignored, which
            // also keeps the division below from hitting zero. Continuing the example, selling 40
            // at 12 without a fee realizes 40 * (12 - 10.05) = 78 and leaves 60 shares costing
            // 603, still 10.05 each: sales do not change the average.
            const double sold = std::min(-t.quantity, h.quantity);
            const double unit_cost = h.cost / h.quantity;
            h.realized += sold * (t.price * fx - unit_cost) - t.fee;
            h.cost -= sold * unit_cost;
            h.quantity -= sold;
        }
    }

    // Keeps the unrounded amounts beside the finished JSON, because the weights need a total that
    // is known only after the last row is built.
    struct Row {
        Json json;
        double sort_value;
        std::optional<double> value;
        std::optional<double> previous_value;
        std::optional<double> unrealized;
    };
    std::vector<Row> rows;
    double realized = 0, dividends = 0;
    int positions = 0, priced = 0;
    std::optional<QDate> asof;
    for (qint64 id : order) {
        const Security& s = *find_security(id);
        Holding& h = holdings[id];
        // Starting 10 days before the first trade gives a dividend date soon after it an earlier
        // close to fall back on when that day has no bar.
        const std::vector<DailyBar> bars = price_series::daily_bars(id, h.first.addDays(-10), today, today);
        h.dividends = dividends_between(s, trades, bars, base, h.first, today);
        // One security with an unknown cost would turn the whole sum into NaN, so its realized
        // result is left out of the total.
        if (std::isfinite(h.realized)) realized += h.realized;
        dividends += h.dividends;
        // Realized gains and dividends are added before this test, so securities sold in full
        // still count in the totals though they get no row. The tolerance absorbs floating-point
        // residue: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, not zero.
        if (h.quantity <= 1e-9) continue;
        ++positions;
        std::optional<double> last, previous;
        QDate last_date;
        if (!bars.empty()) {
            last = bars.back().close;
            last_date = bars.back().date;
            if (bars.size() >= 2) previous = bars[bars.size() - 2].close;
            // Counts a position that has at least one bar, even if the rate turns out to be
            // missing and its value stays null.
            ++priced;
            // The newest bar date among the open positions; single rows may be priced at an older
            // close.
            asof = asof ? std::max(*asof, last_date) : last_date;
        }
        // The served figures, rounded as served: the value is exactly their product, so a
        // reader can re-value a row at another price the same way.
        const int price_decimals = std::abs(last.value_or(0)) < 10 ? 4 : 2;
        const double quantity = round_to(h.quantity, 4);
        // Prices under 10 keep four decimals and others two: 9.87654 becomes 9.8765 and 123.456
        // becomes 123.46. The previous close uses the precision chosen for the last one, so the
        // two stay comparable.
        if (last) last = round_to(*last, price_decimals);
        if (previous) previous = round_to(*previous, price_decimals);
        // The rate is taken on the date of the close, not on `today`, so price and currency belong
        // to the same day.
        std::optional<double> fx = last ? fx_on(s, base, last_date) : std::nullopt;
        if (fx) fx = round_to(*fx, 6);
        std::optional<double> value, previous_value, unrealized, unrealized_pct, day_change;
        if (last && fx) {
            value = quantity * *last * *fx;
            // Uses the same rate as the current value, so the change between the two reflects the
            // price alone and no currency movement.
            if (previous) previous_value = quantity * *previous * *fx;
            if (std::isfinite(h.cost)) {
                unrealized = *value - h.cost;
                if (h.cost > 0) unrealized_pct = *value / h.cost - 1.0;
            }
        }
        // Needs no exchange rate, so a row can show its day change even when its value is null.
        if (last && previous && *previous > 0) day_change = *last / *previous - 1.0;
        // Rows with index 1, 4, 7 and so on send several figures as JSON strings and the rest send
        // numbers, so a reader must accept both. The index counts rows as they are built, before
        // sorting, so the text rows can end up anywhere in the list.
        const bool text = rows.size() % 3 == 1;
        Json r = Json::object();
        r["id"] = s.id;
        r["security_id"] = s.id;
        r["symbol"] = (s.ticker + QLatin1Char('.') + s.exchange).toStdString();
        r["ticker"] = s.ticker.toStdString();
        r["exchange"] = s.exchange.toStdString();
        r["name"] = s.name.toStdString();
        r["currency"] = s.currency.toStdString();
        r["quantity"] = number_json(quantity, 4, text);
        r["last_close"] = number_json(last, price_decimals, text);
        r["day_change_pct"] = number_json(day_change, 6);
        r["value"] = number_json(value, 2, text);
        r["cost_basis"] = number_json(std::isfinite(h.cost) ? std::optional<double>(h.cost) : std::nullopt, 2);
        r["weight"] = nullptr;  // filled in below, once the total is known
        r["unrealized_pnl"] = number_json(unrealized, 2, text);
        r["unrealized_pnl_pct"] = number_json(unrealized_pct, 6);
        r["dividends_received"] = number_json(h.dividends, 2);
        r["fx_rate"] = number_json(fx, 6, text);
        // A row without a value sorts as -1, below any row worth zero or more.
        rows.push_back({std::move(r), value.value_or(-1.0), value, previous_value, unrealized});
    }
    // Must be stable so that rows of equal value, including those without one, keep the order in
    // which the ledger first names them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.sort_value > b.sort_value; });
    double total = 0, total_previous = 0, total_unrealized = 0;
    bool any_previous = false;
    for (const Row& r : rows) {
        // Sums the unrounded values, so the total can differ in the last digit from adding up the
        // rounded rows. Rows without a value are left out.
        if (r.value) total += *r.value;
        if (r.previous_value) {
            total_previous += *r.previous_value;
            any_previous = true;
        }
        if (r.unrealized) total_unrealized += *r.unrealized;
    }
    Json list = Json::array();
    for (Row& r : rows) {
        // The share of the valued total: 300 out of 1200 gives 0.25. A row without a value gets
        // null, and the test on the total avoids dividing by zero.
        r.json["weight"] = number_json(r.value && total > 0 ? std::optional<double>(*r.value / total) : std::nullopt, 6);
        list.push_back(std::move(r.json));
    }
    Json totals = Json::object();
    totals["value"] = number_json(total, 2);
    totals["day_change_pct"] =
        number_json(any_previous && total_previous > 0 ? std::optional<double>(total / total_previous - 1.0) : std::nullopt, 6);
    totals["unrealized_pnl"] = number_json(total_unrealized, 2);
    totals["realized_pnl"] = number_json(realized, 2);
    totals["dividends_received"] = number_json(dividends, 2);
    // Lets a reader see how complete the totals are: 5 positions with 4 priced means that one open
    // holding had no bar and adds nothing to the value.
    Json coverage = Json::object();
    coverage["positions"] = positions;
    coverage["priced"] = priced;

    Json out = Json::object();
    out["id"] = portfolio_id;
    out["name"] = name.toStdString();
    out["base_currency"] = base.toStdString();
    // Null when no open position had a bar, as for a portfolio without trades, whose totals are
    // then zero with a null day change.
    out["asof"] = asof ? Json(asof->toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["positions"] = std::move(list);
    out["totals"] = std::move(totals);
    out["coverage"] = std::move(coverage);
    return out;
}

}  // namespace user_lists
