#include "server/routes/prefs_routes.h"

#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stored_text.h"
#include "server/write_transaction.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <QSqlError>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

QString now_utc()
{
    return server_clock::now().toString(Qt::ISODate);
}

HttpResponse get_prefs(const ServerContext& ctx, const ServerContext::Call& call)
{
    QSqlQuery q(ctx.db());
    q.prepare(QStringLiteral("SELECT bag FROM prefs WHERE account_id = ?"));
    q.addBindValue(call.session->account_id);
    if (!q.exec())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read preferences"));
    Json bag = Json::object();
    if (q.next()) {
        // Stored by this server as an object; anything else reads as an empty bag.
        Json stored = Json::parse(q.value(0).toString().toStdString(), nullptr, false);
        if (stored.is_object()) bag = std::move(stored);
    }
    Json out = Json::object();
    out["prefs"] = std::move(bag);
    return json_response(out);
}

// A key of the bag as the client syncs it: under "theme/", "chart/" or "wetr/", starting
// with a letter or digit, at most 64 letters, digits, ".", "_", "/" and "-".
bool is_synced_key(const std::string& key)
{
    if (key.empty() || key.size() > 64) return false;
    const bool prefixed = key.rfind("theme/", 0) == 0 || key.rfind("chart/", 0) == 0 || key.rfind("wetr/", 0) == 0;
    if (!prefixed) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '/' || c == '-';
    });
}

bool is_scalar(const Json& value)
{
    // Text without control characters (NUL, ESC, line breaks): a setting is one line.
    if (value.is_string())
        return !stored_text::holds_control(QString::fromStdString(value.get<std::string>()), stored_text::Lines::One);
    // A number the bag's JSON text cannot hold back (NaN, infinity) is not kept.
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    return value.is_number() || value.is_boolean() || value.is_null();
}

// The values the client stores: text (without NUL), numbers, truth values and null, or a
// flat list of those.
bool is_synced_value(const Json& value)
{
    if (value.is_array()) return std::all_of(value.begin(), value.end(), is_scalar);
    return is_scalar(value);
}

qsizetype text_chars(const Json& value)
{
    return value.is_string() ? stored_text::char_count(QString::fromStdString(value.get<std::string>())) : 0;
}

// Why a synced value is too large to keep, or empty.
QString oversized(const std::string& key, const Json& value)
{
    const QString member = QStringLiteral("prefs.%1").arg(QString::fromStdString(key));
    if (value.is_array()) {
        if (value.size() > std::size_t(prefs::MAX_LIST_ITEMS))
            return QStringLiteral("%1 holds more than %2 items").arg(member).arg(prefs::MAX_LIST_ITEMS);
        for (const Json& item : value)
            if (text_chars(item) > prefs::MAX_TEXT_CHARS)
                return QStringLiteral("%1 holds a text longer than %2 characters").arg(member).arg(prefs::MAX_TEXT_CHARS);
        return QString();
    }
    if (text_chars(value) > prefs::MAX_TEXT_CHARS)
        return QStringLiteral("%1 is longer than %2 characters").arg(member).arg(prefs::MAX_TEXT_CHARS);
    return QString();
}

HttpResponse put_prefs(const ServerContext& ctx, const ServerContext::Call& call)
{
    const std::optional<Json> body = json_object_body(call.request);
    if (!body)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
    // A body without a bag is refused: it must never read as "clear every preference".
    const auto it = body->find("prefs");
    if (it == body->end())
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("prefs is required"));
    if (!it->is_object())
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("prefs must be an object"));
    if (it->size() > std::size_t(prefs::MAX_MEMBERS))
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("prefs holds more than %1 members").arg(prefs::MAX_MEMBERS));
    // Only what the client syncs is kept; the answer shows the bag as stored. An empty bag is
    // the client's whole bag when it holds no synced key: it empties the stored one.
    Json bag = Json::object();
    for (auto member = it->begin(); member != it->end(); ++member) {
        if (!is_synced_key(member.key()) || !is_synced_value(member.value())) continue;
        if (const QString why = oversized(member.key(), member.value()); !why.isEmpty())
            return error_response(HttpStatus::UnprocessableEntity, why);
        bag[member.key()] = member.value();
    }
    // A push whose members are all dropped would wipe the stored bag: refused, the bag stays.
    if (bag.empty() && !it->empty())
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("prefs holds no member that can be kept"));
    const QSqlDatabase db = ctx.db();
    WriteTransaction tx(db);
    if (!tx.open())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store preferences"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO prefs (account_id, bag, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT(account_id) DO UPDATE SET bag = excluded.bag, updated_at = excluded.updated_at"));
    q.addBindValue(call.session->account_id);
    q.addBindValue(QString::fromStdString(bag.dump()));
    q.addBindValue(now_utc());
    if (!q.exec() || !tx.commit())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store preferences"));
    Json out = Json::object();
    out["prefs"] = std::move(bag);
    return json_response(out);
}

struct Event {
    QString mnemonic;
    QString symbol;  // empty: none
};

// Whether the account's activity is to be trimmed now, `added` rows after the last trim
// (the first post of each account after a start trims).
bool due_for_trim(qint64 account_id, qsizetype added)
{
    static QMutex mutex;
    static QHash<qint64, qsizetype> since_trim;
    const QMutexLocker lock(&mutex);
    const auto it = since_trim.find(account_id);
    if (it == since_trim.end() || it.value() + added >= 1000) {
        since_trim.insert(account_id, 0);
        return true;
    }
    it.value() += added;
    return false;
}

HttpResponse post_activity(const ServerContext& ctx, const ServerContext::Call& call)
{
    const std::optional<Json> body = json_object_body(call.request);
    if (!body)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
    const auto events = body->find("events");
    if (events == body->end() || !events->is_array())
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("events must be a list"));
    if (events->size() > static_cast<std::size_t>(MAX_ACTIVITY_EVENTS))
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("at most %1 events per post").arg(MAX_ACTIVITY_EVENTS));

    std::vector<Event> rows;
    rows.reserve(events->size());
    QString why;
    for (const Json& item : *events) {
        if (!item.is_object())
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("each event must be an object"));
        const std::optional<QString> mnemonic = text_member(item, "mnemonic");
        if (!mnemonic || mnemonic->trimmed().isEmpty())
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("each event needs a mnemonic"));
        const auto checked_mnemonic =
            stored_text::checked(*mnemonic, "mnemonic", prefs::MAX_MNEMONIC_CHARS, stored_text::Lines::One, &why);
        if (!checked_mnemonic) return error_response(HttpStatus::UnprocessableEntity, why);
        Event row{checked_mnemonic->toUpper(), QString()};
        if (const auto s = item.find("symbol"); s != item.end() && !s->is_null()) {
            const std::optional<QString> symbol = text_member(item, "symbol");
            if (!symbol)
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("symbol must be text"));
            const auto checked_symbol =
                stored_text::checked(*symbol, "symbol", prefs::MAX_SYMBOL_CHARS, stored_text::Lines::One, &why);
            if (!checked_symbol) return error_response(HttpStatus::UnprocessableEntity, why);
            row.symbol = checked_symbol->toUpper();
        }
        rows.push_back(std::move(row));
    }

    QSqlDatabase db = ctx.db();
    // An account that asked not to be counted leaves no trace of what it opened.
    if (operator_store::opted_out(db, call.session->account_id)) {
        Json out = Json::object();
        out["recorded"] = 0;
        out["opted_out"] = true;
        return json_response(out);
    }
    const QString recorded_at = now_utc();
    // Prepared before the write's turn: the turn is held for the writes alone.
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO activity (account_id, mnemonic, symbol, recorded_at) VALUES (?, ?, ?, ?)"));
    WriteTransaction tx(db);
    if (!tx.open())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot record activity"));
    for (const Event& row : rows) {
        q.bindValue(0, call.session->account_id);
        q.bindValue(1, row.mnemonic);
        q.bindValue(2, row.symbol.isEmpty() ? QVariant() : QVariant(row.symbol));
        q.bindValue(3, recorded_at);
        if (!q.exec()) {
            tx.rollback();
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot record activity"));
        }
    }
    // Only the newest rows are kept: trimmed each time an account has posted another
    // thousand (the trim reads through the account's rows, too slow for every post).
    if (due_for_trim(call.session->account_id, qsizetype(rows.size()))) {
        QSqlQuery trim(db);
        trim.prepare(QStringLiteral("DELETE FROM activity WHERE account_id = ? AND id <= "
                                    "(SELECT id FROM activity WHERE account_id = ? ORDER BY id DESC LIMIT 1 OFFSET ?)"));
        trim.addBindValue(call.session->account_id);
        trim.addBindValue(call.session->account_id);
        trim.addBindValue(MAX_ACTIVITY_ROWS);
        if (!trim.exec()) {
            tx.rollback();
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot record activity"));
        }
    }
    if (!tx.commit()) {
        tx.rollback();
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot record activity"));
    }
    // Opens counted per function and UTC day for the usage views (none while switched off).
    QStringList opened;
    for (const Event& row : rows) opened.append(row.mnemonic);
    operator_store::count_usage(db, call.session->account_id, opened, server_clock::today());
    Json out = Json::object();
    out["recorded"] = rows.size();
    return json_response(out);
}

// The caller's latest events, oldest first.
HttpResponse recent_activity(const ServerContext& ctx, const ServerContext::Call& call)
{
    int limit = RECENT_ACTIVITY_DEFAULT;
    if (const std::optional<QString> text = query_param(call.request, QStringLiteral("limit"))) {
        bool ok = false;
        limit = text->trimmed().toInt(&ok);
        if (!ok || limit < 1 || limit > RECENT_ACTIVITY_MAX)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("limit must be 1 to %1").arg(RECENT_ACTIVITY_MAX));
    }
    QSqlQuery q(ctx.db());
    q.prepare(QStringLiteral(
        "SELECT mnemonic, symbol, recorded_at FROM "
        "(SELECT id, mnemonic, symbol, recorded_at FROM activity WHERE account_id = ? "
        " ORDER BY id DESC LIMIT ?) ORDER BY id ASC"));
    q.addBindValue(call.session->account_id);
    q.addBindValue(limit);
    if (!q.exec())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read activity"));
    Json events = Json::array();
    while (q.next()) {
        Json e = Json::object();
        e["mnemonic"] = to_std(q.value(0).toString());
        if (!q.value(1).isNull()) e["symbol"] = to_std(q.value(1).toString());
        e["recorded_at"] = to_std(q.value(2).toString());
        events.push_back(std::move(e));
    }
    Json out = Json::object();
    out["events"] = std::move(events);
    return json_response(out);
}

}  // namespace

namespace {

void register_prefs_routes(ServerContext& ctx)
{
    ServerContext* c = &ctx;
    ctx.route(M::Get, QStringLiteral("/v1/prefs"), A::Bearer,
              [c](const ServerContext::Call& call) { return get_prefs(*c, call); });
    ctx.route(M::Put, QStringLiteral("/v1/prefs"), A::Bearer,
              [c](const ServerContext::Call& call) { return put_prefs(*c, call); });
    ctx.route(M::Post, QStringLiteral("/v1/activity"), A::Bearer,
              [c](const ServerContext::Call& call) { return post_activity(*c, call); });
    ctx.route(M::Get, QStringLiteral("/v1/activity/recent"), A::Bearer,
              [c](const ServerContext::Call& call) { return recent_activity(*c, call); });
}

const RouteRegistrar registrar("prefs", register_prefs_routes);

}  // namespace
