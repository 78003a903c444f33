/*
 * Answers GET requests about one listed stock, and one for the commodity board, by checking the
 * path's id and handing the security to the module that builds the JSON. A static object at the
 * end registers the function that binds the paths. Stock paths without query parameters go through
 * one wrapper that does the id check and the 404s; the fundamentals path repeats those steps
 * itself because it must also check its parameters.
 */
#include "server/routes/company_routes.h"

#include "server/analyst_data.h"
#include "server/commodity_board.h"
#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <functional>
#include <optional>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using Read = std::function<std::optional<Json>(const Security&, const ServerContext::Call&)>;

// The highest limit the fundamentals path accepts, and the one used when the request gives none.
constexpr int MAX_LIMIT = 1000;

// Called inside the handlers, so the day is read anew for each request and not fixed at
// registration.
QDate today() { return server_clock::now().date(); }

// The stock named by the path's id; none for a malformed id, an unknown one, an index or a
// commodity.
const Security* stock_of(const QString& text)
{
    // Twelve digits stay far below the 64-bit maximum, so the conversion below cannot overflow.
    // The digit test also turns away signs, spaces and decimal points.
    if (text.isEmpty() || text.size() > 12) return nullptr;
    for (QChar c : text)
        if (!c.isDigit()) return nullptr;
    const Security* s = find_security(text.toLongLong());
    return s && s->asset_class == AssetClass::Stock ? s : nullptr;
}

// Looks the id up again without the stock test to choose the wording: an index, a commodity or a
// stock whose read came back empty gets the first text, an unknown or unparsable id the second.
HttpResponse no_company(const QString& id_text)
{
    bool ok = false;
    // A longer id is not converted, so ok stays false and the answer is the unknown-security one.
    const Security* s = id_text.size() <= 12 ? find_security(id_text.toLongLong(&ok)) : nullptr;
    if (ok && s) return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
}

// A stock read: the id checked, then the read; a read with no answer is a 404.
ServerContext::Handler stock_read(Read read)
{
    // The read is captured by value because the handler runs after stock_read has returned.
    return [read](const ServerContext::Call& call) {
        const QString id = call.args.value(0);
        const Security* s = stock_of(id);
        if (!s) return no_company(id);
        const std::optional<Json> body = read(*s, call);
        if (!body) return no_company(id);
        return json_response(*body);
    };
}

HttpResponse fundamentals_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_of(id);
    // The id is settled before the parameters, so an unknown id with a bad period gets 404, not
    // 422.
    if (!s) return no_company(id);
    const QString period = query_param(call.request, QStringLiteral("period")).value_or(QStringLiteral("annual"));
    if (period != QLatin1String("annual") && period != QLatin1String("quarterly") && period != QLatin1String("ttm"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("period must be annual, quarterly or ttm"));
    // An absent or empty value skips the key check and is passed on as an empty string.
    const QString concept_key = query_param(call.request, QStringLiteral("concepts")).value_or(QString());
    if (!concept_key.isEmpty() && company_reports::concept_index(concept_key) < 0)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("concepts must be one statement concept key"));
    int limit = MAX_LIMIT;
    if (const auto text = query_param(call.request, QStringLiteral("limit"))) {
        bool ok = false;
        // Text that is empty, fractional or too large for an int leaves ok false, so an empty
        // limit, 2.5 and 0 all get 422, while 1 and 1000 pass.
        limit = text->toInt(&ok);
        if (!ok || limit < 1 || limit > MAX_LIMIT)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("limit must be a whole number from 1 to 1000"));
    }
    const std::optional<Json> body = company_reports::fundamentals_json(*s, period, concept_key, limit, today());
    if (!body) return no_company(id);
    return json_response(*body);
}

void register_company_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/commodities"), A::Bearer,
              [](const ServerContext::Call&) { return json_response(commodity_board::board_json(today())); });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/profile"), A::Bearer,
              stock_read([](const Security& s, const ServerContext::Call&) { return company_profiles::profile_json(s); }));
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/fundamentals"), A::Bearer,
              [](const ServerContext::Call& c) { return fundamentals_route(c); });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/earnings"), A::Bearer,
              stock_read([](const Security& s, const ServerContext::Call&) { return company_reports::earnings_json(s, today()); }));
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/estimates/history"), A::Bearer,
              stock_read([](const Security& s, const ServerContext::Call&) {
                  return analyst_data::estimates_history_json(s, today());
              }));
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/estimates"), A::Bearer,
              stock_read([](const Security& s, const ServerContext::Call&) { return analyst_data::estimates_json(s, today()); }));
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/ratings"), A::Bearer,
              stock_read([](const Security& s, const ServerContext::Call&) { return analyst_data::ratings_json(s, today()); }));
}

// Constructed during static initialization, which is how the routes get known without a call from
// elsewhere in these sources.
const RouteRegistrar registrar("company", register_company_routes);

}  // namespace
