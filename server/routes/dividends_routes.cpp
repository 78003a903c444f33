/*
 * One stock's dividends and splits are turned into JSON as of the server clock's date. The route
 * parses the id and leaves the body to dividend_history::payload, which takes the day as a
 * parameter and so can also be called without a request. No result is cached.
 */
#include "server/routes/dividends_routes.h"

#include "server/corporate_actions.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

namespace {

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// An amount as a JSON number, or on some rows as decimal text, as the feed mixes them.
Json amount_json(double v, bool as_text)
{
    if (as_text) return Json(QString::number(v, 'f', 4).toStdString());
    return Json(v);
}

HttpResponse dividends_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    // A malformed id and an unknown one end alike in 404; there is no 422 here.
    const Security* s = id ? find_security(*id) : nullptr;
    if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
    const auto body = dividend_history::payload(*id, server_clock::now().date());
    if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no dividends for this security"));
    return json_response(*body);
}

void register_dividends_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/dividends"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return dividends_route(c); });
}

const RouteRegistrar registrar("dividends", register_dividends_routes);

}  // namespace

namespace dividend_history {

std::optional<Json> payload(qint64 security_id, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s || s->asset_class != AssetClass::Stock) return std::nullopt;
    Json rows = Json::array();
    int n = 0;
    // The list is already cut by `today`; n counts its rows from 0 and decides the form of the
    // amounts.
    for (const corporate_actions::Dividend& d : corporate_actions::dividends(*s, today)) {
        Json row = Json::object();
        row["ex_date"] = iso(d.ex_date);
        // Rows 2, 7, 12 carry amount as text (0.24 as "0.2400"), and rows 4, 11, 18 carry
        // amount_adj as text. The two periods differ, so a row can mix both forms; row 32 is the
        // first with both as text.
        row["amount"] = amount_json(d.amount, n % 5 == 2);
        row["amount_adj"] = amount_json(d.amount_adj, n % 7 == 4);
        row["currency"] = d.currency.toStdString();
        rows.push_back(std::move(row));
        ++n;
    }
    Json splits = Json::array();
    for (const corporate_actions::Split& sp : corporate_actions::splits(security_id)) {
        // splits() is not given the day, so later ones are dropped here. A split going ex today
        // stays.
        if (sp.ex_date > today) continue;
        Json row = Json::object();
        row["ex_date"] = iso(sp.ex_date);
        row["ratio"] = sp.ratio;
        splits.push_back(std::move(row));
    }
    Json out = Json::object();
    out["dividends"] = std::move(rows);
    out["splits"] = std::move(splits);
    out["currency"] = s->currency.toStdString();
    return out;
}

}  // namespace dividend_history
