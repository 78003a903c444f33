/*
 * Keeps each account's composites, weighted combinations of securities, in SQLite tables and works
 * out their daily values on request. A POST or PUT body is checked first and becomes a Definition;
 * then the tables are ensured, the demo account is seeded if needed, and the write runs in one
 * transaction. Reads load definitions with their legs in order, and the series path hands one to
 * series_json, which lines up the legs' closes by date. Lookups in the cix table filter by account
 * id, so another account's composite looks like one that does not exist.
 */
#include "server/routes/composites_routes.h"

#include "server/accounts.h"
#include "server/database.h"
#include "server/fx_rates.h"
#include "server/priced_history.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/write_transaction.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using composites::Definition;
using composites::Leg;

constexpr int MAX_LEGS = 50;
constexpr int MAX_COMPOSITES = 200;
constexpr int MAX_NAME = 80;
// Applies to the size of a weight in either direction: -1000000 passes, 1000001 does not. The text
// pattern alone would let nine whole digits through.
constexpr double MAX_WEIGHT = 1e6;

// IF NOT EXISTS makes the statements repeatable, but it also means that a column changed here does
// not alter a table already created. The unique pair lets two accounts use the same code, but not
// one account twice. Weights are TEXT so that the decimal is kept as written. A cix_seeds row
// marks an account that has had its starters, and it stays when those are deleted.
const char* const SCHEMA[] = {
    R"(CREATE TABLE IF NOT EXISTS cix (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         code TEXT NOT NULL,
         name TEXT NOT NULL,
         kind TEXT NOT NULL,
         base_currency TEXT NOT NULL,
         adjusted TEXT NOT NULL,
         created_at TEXT NOT NULL,
         UNIQUE (account_id, code)
       ))",
    R"(CREATE TABLE IF NOT EXISTS cix_legs (
         cix_id INTEGER NOT NULL REFERENCES cix(id) ON DELETE CASCADE,
         position INTEGER NOT NULL,
         security_id INTEGER NOT NULL,
         weight TEXT NOT NULL,
         PRIMARY KEY (cix_id, position)
       ))",
    R"(CREATE TABLE IF NOT EXISTS cix_seeds (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         seeded_at TEXT NOT NULL
       ))",
};

QString now_text() { return server_clock::now().toString(Qt::ISODate); }

// A weight as decimal text: a sign, digits and at most nine decimals; none otherwise.
std::optional<QString> weight_text(const Json& value)
{
    // Needs at least one digit, with up to nine on each side of the point: 12, -0.5, 3. and .25
    // match, while a lone point, 1e3 and empty text do not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d{1,9}(\\.\\d{0,9})?|\\.\\d{1,9})$"));
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (!pattern.match(text).hasMatch()) return std::nullopt;
        return text;
    }
    // JSON numbers become text through dump(), so 2 is stored as 2 and 0.5 as 0.5. The zero and
    // size tests come later, in read_definition.
    if (value.is_number() && !value.is_number_float()) return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // dump() writes a non-finite number as null, which would be no weight to store.
        if (!std::isfinite(v)) return std::nullopt;
        return QString::fromStdString(value.dump());
    }
    return std::nullopt;
}

// Reads and checks a definition body; the refusal's detail otherwise.
std::optional<Definition> read_definition(const Json& body, QString* detail)
{
    static const QRegularExpression code_pattern(QStringLiteral("^[A-Z0-9_]{1,16}$"));
    // Sets the detail and gives the empty result in one step, so the first failed check is the one
    // reported.
    auto refuse = [&](const QString& why) -> std::optional<Definition> {
        *detail = why;
        return std::nullopt;
    };
    Definition d;
    const auto code = text_member(body, "code");
    // Upper case only, so two codes cannot differ just by case; code_taken compares them exactly.
    if (!code || !code_pattern.match(*code).hasMatch())
        return refuse(QStringLiteral("code must be 1-16 of A-Z, 0-9 and _"));
    d.code = *code;
    const auto name = text_member(body, "name");
    if (!name || name->trimmed().isEmpty()) return refuse(QStringLiteral("name must be text"));
    // Trimmed before the length test, so surrounding spaces neither count towards the 80
    // characters nor get stored.
    d.name = name->trimmed();
    if (d.name.size() > MAX_NAME) return refuse(QStringLiteral("name is longer than %1 characters").arg(MAX_NAME));
    // Trimming has removed tabs and line breaks at the ends; this refuses those inside the name.
    for (QChar c : d.name)
        if (c.category() == QChar::Other_Control) return refuse(QStringLiteral("name holds a control character"));
    const auto kind = text_member(body, "kind");
    if (!kind || (*kind != QLatin1String("basket") && *kind != QLatin1String("spread") && *kind != QLatin1String("ratio")))
        return refuse(QStringLiteral("kind must be basket, spread or ratio"));
    d.kind = *kind;
    const auto currency = text_member(body, "base_currency");
    if (!currency || !fx_rates::is_currency(*currency))
        return refuse(QStringLiteral("base_currency must be one of %1").arg(fx_rates::currencies().join(QStringLiteral(", "))));
    d.base_currency = *currency;
    const auto adjusted = text_member(body, "adjusted");
    if (!adjusted || (*adjusted != QLatin1String("total") && *adjusted != QLatin1String("split")))
        return refuse(QStringLiteral("adjusted must be total or split"));
    d.adjusted = *adjusted;
    const auto legs = body.find("legs");
    if (legs == body.end() || !legs->is_array()) return refuse(QStringLiteral("legs must be a list"));
    if (legs->size() < 2) return refuse(QStringLiteral("a composite needs at least 2 legs"));
    if (legs->size() > std::size_t(MAX_LEGS)) return refuse(QStringLiteral("a composite takes at most %1 legs").arg(MAX_LEGS));
    // series_json reads legs[0] and legs[1] directly for a ratio and relies on this count. A
    // basket may have from 2 to 50 legs.
    if (d.kind != QLatin1String("basket") && legs->size() != 2)
        return refuse(QStringLiteral("a %1 takes exactly 2 legs").arg(d.kind));
    int n = 0;
    for (const Json& leg : *legs) {
        ++n;
        if (!leg.is_object()) return refuse(QStringLiteral("leg %1 must be an object").arg(n));
        const auto id = leg.find("security_id");
        // The type test must come before get<qint64>(), which throws on text: an id sent as a
        // string is refused here with a 422.
        if (id == leg.end() || !id->is_number_integer() || !find_security(id->get<qint64>()))
            return refuse(QStringLiteral("leg %1: security_id must be a known security").arg(n));
        const auto w = leg.find("weight");
        const std::optional<QString> text = w == leg.end() ? std::nullopt : weight_text(*w);
        bool ok = false;
        const double value = text ? text->toDouble(&ok) : 0.0;
        if (!text || !ok || !std::isfinite(value))
            return refuse(QStringLiteral("leg %1: weight must be a decimal number").arg(n));
        // Nonzero weights keep the divisors in series_json above 0: the gross weight of a basket,
        // and the second leg's weight in a ratio.
        if (value == 0) return refuse(QStringLiteral("leg %1: weight must not be 0").arg(n));
        if (std::abs(value) > MAX_WEIGHT) return refuse(QStringLiteral("leg %1: weight is out of range").arg(n));
        // The double served only for the checks; the text is what goes to storage.
        d.legs.push_back({id->get<qint64>(), *text});
    }
    return d;
}

// A leg whose security is not found keeps its id and weight and gets an empty symbol and name, so
// one such leg does not fail the whole answer.
Json definition_json(const Definition& d)
{
    Json legs = Json::array();
    int i = 0;
    for (const Leg& leg : d.legs) {
        const Security* s = find_security(leg.security_id);
        Json j = Json::object();
        j["security_id"] = leg.security_id;
        j["symbol"] = s ? to_std(s->symbol) : std::string();
        j["name"] = s ? to_std(s->name) : std::string();
        // The weight comes as stored text for some legs and as a number for others.
        if (i++ % 2 == 0) {
            // Positions count from 0, so weights 1 and 0.5 go out as the text 1 and the number
            // 0.5. A client must accept both forms. In the other branch, text that does not parse
            // is sent as it stands.
            j["weight"] = to_std(leg.weight);
        } else {
            bool ok = false;
            const double v = leg.weight.toDouble(&ok);
            j["weight"] = ok ? Json(v) : Json(to_std(leg.weight));
        }
        legs.push_back(std::move(j));
    }
    Json j = Json::object();
    j["id"] = d.id;
    j["code"] = to_std(d.code);
    j["name"] = to_std(d.name);
    j["kind"] = to_std(d.kind);
    j["base_currency"] = to_std(d.base_currency);
    j["adjusted"] = to_std(d.adjusted);
    j["legs"] = std::move(legs);
    return j;
}

// The caller's definitions (one of them when `only` is given), in the order they were made.
std::optional<std::vector<Definition>> load(const QSqlDatabase& db, qint64 account_id, std::optional<qint64> only = {})
{
    QSqlQuery q(db);
    // The account stays in the condition even when an id is given, so an id of another account
    // yields an empty list. The two statements take different numbers of values, and the binds
    // below must follow the same choice.
    q.prepare(only ? QStringLiteral("SELECT id, code, name, kind, base_currency, adjusted FROM cix "
                                    "WHERE account_id = ? AND id = ?")
                   : QStringLiteral("SELECT id, code, name, kind, base_currency, adjusted FROM cix "
                                    "WHERE account_id = ? ORDER BY id"));
    q.addBindValue(account_id);
    if (only) q.addBindValue(*only);
    // A failed query gives no value, while no matching row gives an empty list. The series route
    // turns the first into a 500 and the second into a 404.
    if (!q.exec()) return std::nullopt;
    std::vector<Definition> out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), {}});
    // One leg query per definition, run after the outer rows are copied. The position order
    // matters for a ratio, where the first leg is divided by the second.
    for (Definition& d : out) {
        QSqlQuery l(db);
        l.prepare(QStringLiteral("SELECT security_id, weight FROM cix_legs WHERE cix_id = ? ORDER BY position"));
        l.addBindValue(d.id);
        if (!l.exec()) return std::nullopt;
        while (l.next()) d.legs.push_back({l.value(0).toLongLong(), l.value(1).toString()});
    }
    return out;
}

// Replaces the whole leg list: the old rows go, and the new ones are numbered from 0 in list
// order. It must run inside the caller's transaction, because a failed insert halfway would
// otherwise leave the composite with only some of its legs. For a new composite the delete simply
// finds nothing.
bool write_legs(QSqlDatabase& db, qint64 cix_id, const std::vector<Leg>& legs)
{
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM cix_legs WHERE cix_id = ?"));
    del.addBindValue(cix_id);
    if (!del.exec()) return false;
    int position = 0;
    for (const Leg& leg : legs) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO cix_legs (cix_id, position, security_id, weight) VALUES (?, ?, ?, ?)"));
        q.addBindValue(cix_id);
        q.addBindValue(position++);
        q.addBindValue(leg.security_id);
        q.addBindValue(leg.weight);
        if (!q.exec()) return false;
    }
    return true;
}

// Whether another of the caller's composites (not `except`) has the code.
std::optional<bool> code_taken(const QSqlDatabase& db, qint64 account_id, const QString& code, qint64 except)
{
    // COUNT yields a row even when nothing matches, so a missing row is a failure and is kept
    // apart from a free code. POST passes 0 as the exception, which no generated id equals; PUT
    // passes its own id so that a composite can keep its code.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM cix WHERE account_id = ? AND code = ? AND id <> ?"));
    q.addBindValue(account_id);
    q.addBindValue(code);
    q.addBindValue(except);
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toLongLong() > 0;
}

// The cix row goes in first because the legs need its generated id. If the legs then fail, that
// row is already written, so the caller must roll back; the function opens and undoes nothing
// itself. The id in the Definition is ignored.
std::optional<qint64> insert(QSqlDatabase& db, qint64 account_id, const Definition& d)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO cix (account_id, code, name, kind, base_currency, adjusted, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(account_id);
    q.addBindValue(d.code);
    q.addBindValue(d.name);
    q.addBindValue(d.kind);
    q.addBindValue(d.base_currency);
    q.addBindValue(d.adjusted);
    q.addBindValue(now_text());
    if (!q.exec()) return std::nullopt;
    const qint64 id = q.lastInsertId().toLongLong();
    if (!write_legs(db, id, d.legs)) return std::nullopt;
    return id;
}

// A starter as literals. It does not pass through read_definition, so each entry must keep those
// rules by itself, such as exactly two legs for a spread or ratio.
struct SeedComposite {
    const char* code;
    const char* name;
    const char* kind;
    const char* currency;
    const char* adjusted;
    std::vector<Leg> legs;
};

// The demo account's starter composites, made on its first read (once).
bool seed_demo(QSqlDatabase db, qint64 account_id)
{
    const std::optional<Account> account = find_account_by_id(db, account_id);
    // True means that the request may go on, not that starters were made: other accounts and a
    // demo account seeded earlier return it too. False is kept for database failures.
    if (!account || account->email != DEMO_EMAIL) return true;
    {
        // This look spares a write transaction on each later request. The block destroys the query
        // before the transaction opens, so its SELECT is no longer active by then.
        QSqlQuery seen(db);
        seen.prepare(QStringLiteral("SELECT 1 FROM cix_seeds WHERE account_id = ?"));
        seen.addBindValue(account_id);
        if (!seen.exec()) return false;
        if (seen.next()) return true;
    }
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    QSqlQuery mark(db);
    // Claims the seeding. Two requests may both find no row above, but the primary key lets only
    // one insert it; the other changes 0 rows and leaves without adding duplicates. The mark and
    // the starters share the transaction, so a failure keeps neither and a later request tries
    // again.
    mark.prepare(QStringLiteral("INSERT OR IGNORE INTO cix_seeds (account_id, seeded_at) VALUES (?, ?)"));
    mark.addBindValue(account_id);
    mark.addBindValue(now_text());
    if (!mark.exec()) {
        tx.rollback();
        return false;
    }
    if (mark.numRowsAffected() != 1) {
        tx.rollback();
        return true;
    }
    // The basket's weights add up to 5.25, which series_json divides by: a 5.25% rise in one leg
    // of weight 1, with the others flat, lifts the basket by 1%.
    const SeedComposite seeds[] = {
        {"OIL_MAJORS", "Oil majors", "basket", "USD", "total",
         {{1001, QStringLiteral("1")}, {1008, QStringLiteral("0.5")}, {2011, QStringLiteral("1")},
          {2021, QStringLiteral("1")}, {3001, QStringLiteral("1")}, {3002, QStringLiteral("0.75")}}},
        {"EQNR_AKRBP", "Equinor over Aker BP", "ratio", "NOK", "split",
         {{1001, QStringLiteral("1")}, {1008, QStringLiteral("1")}}},
        {"XOM_CVX", "Exxon less Chevron", "spread", "USD", "split",
         {{2011, QStringLiteral("1")}, {2021, QStringLiteral("-1")}}},
    };
    for (const SeedComposite& s : seeds) {
        // The 0 is only a placeholder, as the database assigns the id.
        const Definition d{0, QString::fromLatin1(s.code), QString::fromLatin1(s.name), QString::fromLatin1(s.kind),
                           QString::fromLatin1(s.currency), QString::fromLatin1(s.adjusted), s.legs};
        if (!insert(db, account_id, d)) {
            tx.rollback();
            return false;
        }
    }
    return tx.commit();
}

// The shared answer to a database failure, for writes as well as reads.
HttpResponse failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the composites")); }
// Also given for an id that does not parse or belongs to another account, so the reply does not
// tell these cases apart.
HttpResponse no_composite() { return error_response(HttpStatus::NotFound, QStringLiteral("no such composite")); }

// The caller's account once the tables are there and the demo's starters made; none on a
// database failure.
std::optional<qint64> caller(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QSqlDatabase db = ctx.db();
    // The tables must exist before seeding, which reads and writes them. Handlers call this before
    // their own queries for the same reason.
    if (!ensure_tables(db, SCHEMA) || !seed_demo(db, c.session->account_id)) return std::nullopt;
    return c.session->account_id;
}

// Fills in the refusal whenever it returns none and leaves it alone otherwise. The handlers run it
// before caller(), so a bad body is answered without touching the database.
std::optional<Definition> checked_body(const ServerContext::Call& c, HttpResponse* refusal)
{
    const std::optional<Json> body = json_object_body(c.request);
    if (!body) {
        *refusal = error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        return std::nullopt;
    }
    QString detail;
    std::optional<Definition> d = read_definition(*body, &detail);
    if (!d) *refusal = error_response(HttpStatus::UnprocessableEntity, detail);
    return d;
}

void register_composites_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/cix"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const auto all = load(ctx.db(), *account);
        if (!all) return failed();
        // An account without composites gets an empty list, not a 404.
        Json list = Json::array();
        for (const Definition& d : *all) list.push_back(definition_json(d));
        Json out = Json::object();
        out["cix"] = std::move(list);
        return json_response(out);
    });
    ctx.route(M::Post, QStringLiteral("/v1/cix"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        // Only a starting value; checked_body overwrites it on each path that returns no
        // definition.
        HttpResponse refusal = failed();
        const std::optional<Definition> d = checked_body(c, &refusal);
        if (!d) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        QSqlDatabase db = ctx.db();
        // The duplicate check, the count and the insert belong to one transaction. The table's
        // unique pair stands behind the first check: a duplicate that reached the insert would
        // fail there and answer 500 instead of 422.
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        // Rolls back and passes the given response through, so an early exit is a single
        // expression.
        auto undo = [&](HttpResponse r) {
            tx.rollback();
            return r;
        };
        const auto taken = code_taken(db, *account, d->code, 0);
        if (!taken) return undo(failed());
        if (*taken) return undo(error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a composite with code %1 exists").arg(d->code)));
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM cix WHERE account_id = ?"));
        count.addBindValue(*account);
        if (!count.exec() || !count.next()) return undo(failed());
        // Counted before the insert: with 199 rows the new one is accepted as the 200th, with 200
        // it is refused.
        if (count.value(0).toLongLong() >= MAX_COMPOSITES)
            return undo(error_response(HttpStatus::UnprocessableEntity, QStringLiteral("at most %1 composites per account").arg(MAX_COMPOSITES)));
        const auto id = insert(db, *account, *d);
        // The commit is tried only when the insert gave an id, and a failure of either ends in the
        // rollback.
        if (!id || !tx.commit()) return undo(failed());
        Json out = Json::object();
        out["id"] = *id;
        return json_response(out, HttpStatus::Created);
    });
    ctx.route(M::Put, QStringLiteral("/v1/cix/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        // The id is parsed before the body is checked, so a malformed id gets 404 even when the
        // body is bad too.
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_composite();
        HttpResponse refusal = failed();
        const std::optional<Definition> d = checked_body(c, &refusal);
        if (!d) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        auto undo = [&](HttpResponse r) {
            tx.rollback();
            return r;
        };
        const auto taken = code_taken(db, *account, d->code, *id);
        if (!taken) return undo(failed());
        if (*taken) return undo(error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a composite with code %1 exists").arg(d->code)));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE cix SET code = ?, name = ?, kind = ?, base_currency = ?, adjusted = ? "
                                 "WHERE id = ? AND account_id = ?"));
        q.addBindValue(d->code);
        q.addBindValue(d->name);
        q.addBindValue(d->kind);
        q.addBindValue(d->base_currency);
        q.addBindValue(d->adjusted);
        q.addBindValue(*id);
        q.addBindValue(*account);
        if (!q.exec()) return undo(failed());
        // This is the ownership check: a missing id or one of another account changes 0 rows. It
        // must stay ahead of write_legs, which goes by composite id alone and would replace
        // another account's legs. SQLite counts matched rows, so saving unchanged values still
        // gives 1.
        if (q.numRowsAffected() != 1) return undo(no_composite());
        if (!write_legs(db, *id, d->legs) || !tx.commit()) return undo(failed());
        Json out = Json::object();
        out["id"] = *id;
        return json_response(out);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/cix/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_composite();
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        QSqlQuery q(db);
        // Only the cix row is named; the legs' table declares a cascade for its rows. The
        // cix_seeds mark is untouched, so a deleted starter is not made again.
        q.prepare(QStringLiteral("DELETE FROM cix WHERE id = ? AND account_id = ?"));
        q.addBindValue(*id);
        q.addBindValue(*account);
        if (!q.exec()) return failed();
        if (q.numRowsAffected() != 1) return no_composite();
        return tx.commit() ? no_content() : failed();
    });
    ctx.route(M::Get, QStringLiteral("/v1/cix/<arg>/series"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_composite();
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const auto found = load(ctx.db(), *account, *id);
        if (!found) return failed();
        if (found->empty()) return no_composite();
        // The series is computed for each request and not stored, so an edited definition changes
        // its whole past as well.
        return json_response(composites::series_json(found->front(), server_clock::now().date()));
    });
}

// Runs at static initialization and hands over the function above, which is not called directly
// here.
const RouteRegistrar registrar("composites", register_composites_routes);

}  // namespace

namespace composites {

// Walks the dates on which at least one leg has a close and gives one value per date, carrying a
// leg's last close over dates it lacks. Values are null until each leg has had a close, and
// throughout if a leg has no closes at all.
Json series_json(const Definition& d, QDate today)
{
    const bool total = d.adjusted == QLatin1String("total");
    // One leg's state during the walk. The index only moves forward, so each close is visited
    // once, however many dates there are.
    struct Priced {
        std::vector<priced_history::Close> closes;
        double weight = 0;
        std::size_t at = 0;             // the next close not yet passed
        std::optional<double> carried;  // the newest close on or before the day
        std::optional<double> previous; // the carried close of the day before
    };
    std::vector<Priced> legs;
    std::vector<QDate> days;
    int with_data = 0;
    for (const Leg& leg : d.legs) {
        Priced p;
        // The closes are requested in the composite's base currency, since legs quoted in
        // different currencies could not be added or divided as they are.
        p.closes = priced_history::closes(leg.security_id, total, d.base_currency, QDate(2000, 1, 1), today);
        p.weight = leg.weight.toDouble();
        if (!p.closes.empty()) ++with_data;
        for (const priced_history::Close& close : p.closes) days.push_back(close.date);
        legs.push_back(std::move(p));
    }
    // std::unique drops only neighbouring repeats, so the sort must come first. Closes on the 2nd
    // and 3rd for one leg and on the 3rd and 4th for another give three days.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());

    double gross = 0;
    // Absolute weights, so opposite signs do not cancel: 1 and -1 give 2, where a plain sum would
    // give 0.
    for (const Priced& p : legs) gross += std::abs(p.weight);
    // With one leg missing its closes the dates are still listed, and the coverage counts show why
    // the values are null.
    const bool evaluable = with_data == int(legs.size()) && gross > 0;
    Json dates = Json::array();
    Json values = Json::array();
    std::optional<QDate> first_full;
    // The basket's starting level. It is multiplied at full precision from day to day; rounding
    // touches only the values sent out.
    double level = 100.0;
    int n = 0;
    for (const QDate& day : days) {
        bool full = true;
        for (Priced& p : legs) {
            // Must be saved before the loop below moves carried on. On a day without a close for
            // the leg the two stay equal, so its return is 0. The loop relies on the closes being
            // in date order.
            p.previous = p.carried;
            while (p.at < p.closes.size() && p.closes[p.at].date <= day) p.carried = p.closes[p.at++].value;
            if (!p.carried) full = false;
        }
        dates.push_back(day.toString(Qt::ISODate).toStdString());
        std::optional<double> value;
        if (evaluable && full) {
            if (d.kind == QLatin1String("basket")) {
                // The first full day has no return yet and gives exactly 100.
                if (first_full) {
                    // Each day's leg returns are weighted afresh, as in a basket rebalanced daily.
                    // With weights 1 and 0.5 the gross is 1.5; if the first leg rises 3% and the
                    // second is flat, r is 0.03 and the level goes from 100 to 102. A leg whose
                    // previous close is not above 0 adds nothing.
                    double r = 0;
                    for (const Priced& p : legs)
                        if (p.previous && *p.previous > 0) r += p.weight * (*p.carried / *p.previous - 1.0);
                    level *= 1.0 + r / gross;
                }
                value = level;
            } else if (d.kind == QLatin1String("spread")) {
                // Weights keep their signs here: 1 and -1 with closes of 110 and 150 give -40.
                double v = 0;
                for (const Priced& p : legs) v += p.weight * *p.carried;
                value = v;
            } else {
                // A ratio ignores the signs of its weights: 1 and -1 with closes of 300 and 250
                // give 1.2. A denominator of 0 or less leaves the day without a value.
                const double below = std::abs(legs[1].weight) * *legs[1].carried;
                if (below > 0) value = std::abs(legs[0].weight) * *legs[0].carried / below;
            }
            // Set after the value is worked out, because the basket branch must still find it
            // empty on the first full day. It is set even when a ratio gave no value.
            if (!first_full) first_full = day;
        }
        if (value && std::isfinite(*value)) {
            // Rounds to four decimals, so 1.23456 becomes 1.2346. The counter below advances only
            // on days with a value, making the 11th and 22nd of those text, with trailing zeros as
            // in 1.2000.
            const double rounded = std::round(*value * 1e4) / 1e4;
            // Every so often a value comes as decimal text, as the feed mixes them.
            values.push_back(++n % 11 == 0 ? Json(QString::number(rounded, 'f', 4).toStdString()) : Json(rounded));
        } else {
            // A null holds the place, because dates and values are matched by index and must stay
            // equally long.
            values.push_back(nullptr);
        }
    }
    Json out = Json::object();
    out["cix"] = definition_json(d);
    out["dates"] = std::move(dates);
    out["values"] = std::move(values);
    Json method = Json::object();
    method["currency"] = to_std(d.base_currency);
    method["basis"] = total ? "total-return" : "split-adjusted";
    out["method"] = std::move(method);
    Json coverage = Json::object();
    coverage["legs"] = int(legs.size());
    coverage["legs_with_data"] = with_data;
    // The key is left out when no day had a close for each leg, or when a leg had no data.
    if (first_full) coverage["first_full_day"] = first_full->toString(Qt::ISODate).toStdString();
    out["coverage"] = std::move(coverage);
    return out;
}

}  // namespace composites
