/*
 * Answers delayed quotes for a list of security ids and the open state of the exchanges, both as
 * JSON. The route handlers parse the query and read the clock once, then pass that single instant
 * to the builders, so every row of an answer is judged at the same moment. The builders skip what
 * they cannot price, while the handler rejects malformed input as a whole.
 */
#include "server/routes/quotes_routes.h"

#include "server/exchange_calendar.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QTimeZone>

#include <cmath>

namespace quotes {
namespace {

// Halves round away from zero, so -0.125 at two decimals becomes -0.13.
double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

}  // namespace

// Rows follow the first appearance of each id. Repeats, unknown ids and securities without a quote
// are dropped silently, so callers must match rows by id, not by position.
Json quotes_json(const QList<qint64>& ids, const QDateTime& now)
{
    Json rows = Json::array();
    QSet<qint64> seen;
    for (qint64 id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        const Security* s = find_security(id);
        if (!s) continue;
        const std::optional<Quote> q = price_series::latest_quote(id, now);
        if (!q) continue;
        const bool live = exchange_calendar::is_open(s->calendar, now);
        // Stale: the quote's session is older than the exchange's last session that has opened
        // (before today's open the last close is the current price, not a stale one).
        const QDate last_day = market_data::last_opened_session(id, now);
        // Small prices keep more digits: 9.87654 is sent as 9.8765 and 12.3456 as 12.35. The
        // magnitude is tested, so a negative price follows the same rule.
        const int decimals = std::abs(q->price) < 10 ? 4 : 2;
        Json r = Json::object();
        r["id"] = id;
        r["price"] = round_to(q->price, decimals);
        r["change_pct"] = round_to(q->change_pct, 4);
        r["volume"] = q->volume;
        // Mode depends only on whether the exchange is open, and stale only on the session dates,
        // so the two are independent.
        r["mode"] = live ? "delayed" : "eod";
        r["stale"] = q->date < last_day;
        r["as_of"] = q->as_of.toUTC().toString(Qt::ISODate).toStdString();
        rows.push_back(std::move(r));
    }
    Json out = Json::object();
    out["quotes"] = std::move(rows);
    return out;
}

Json market_status_json(const QDateTime& now)
{
    Json rows = Json::array();
    for (const exchange_calendar::Exchange& e : exchange_calendar::exchanges()) {
        Json r = Json::object();
        r["exchange"] = e.code.toStdString();
        r["name"] = e.name.toStdString();
        r["is_open"] = exchange_calendar::is_open(e.code, now);
        rows.push_back(std::move(r));
    }
    Json out = Json::object();
    out["asof"] = now.toUTC().toString(Qt::ISODate).toStdString();
    out["markets"] = std::move(rows);
    return out;
}

}  // namespace quotes

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

void register_quotes_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/quotes"), A::Bearer, [](const ServerContext::Call& c) {
        const QString text = query_param(c.request, QStringLiteral("ids")).value_or(QString());
        // An absent parameter and an empty one get the same answer.
        if (text.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("ids is required"));
        const QStringList parts = text.split(QLatin1Char(','));
        // Counted before duplicates are removed, so repeated ids use up the limit too.
        if (parts.size() > quotes::MAX_IDS)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("at most %1 ids").arg(quotes::MAX_IDS));
        QList<qint64> ids;
        for (const QString& p : parts) {
            // Twelve digits fit easily in a qint64, so the conversion below cannot overflow.
            // Signs, spaces and empty parts fail, which makes "1,,2" an error for the whole
            // request.
            bool digits = !p.isEmpty() && p.size() <= 12;
            for (QChar ch : p) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
            if (!digits)
                return error_response(HttpStatus::UnprocessableEntity,
                                      QStringLiteral("ids must be security ids joined by commas"));
            ids.push_back(p.toLongLong());
        }
        return json_response(quotes::quotes_json(ids, server_clock::now()));
    });
    ctx.route(M::Get, QStringLiteral("/v1/markets/status"), A::Bearer, [](const ServerContext::Call&) {
        return json_response(quotes::market_status_json(server_clock::now()));
    });
}

// Static construction passes both routes' registration function to the registry.
const RouteRegistrar registrar("quotes", register_quotes_routes);

}  // namespace
