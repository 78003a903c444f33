/*
 * Serves a list of regional datasets and single datasets by key, optionally narrowed by start date
 * and region. The handlers only validate the request and supply today's date; regional_data builds
 * the JSON.
 */
#include "server/routes/regional_routes.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "server/http_json.h"
#include "server/regional_data.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

namespace {

HttpResponse list_route(const ServerContext::Call&) { return json_response(regional_data::datasets(server_clock::today())); }

// The key is checked first, so an unknown dataset is a 404 even when its filters are malformed.
// Filters left out are passed on as empty optionals.
HttpResponse dataset_route(const ServerContext::Call& call)
{
    const QString key = call.args.value(0);
    if (!regional_data::known(key)) return error_response(HttpStatus::NotFound, QStringLiteral("unknown regional dataset"));

    std::optional<QDate> since;
    if (const auto s = query_param(call.request, QStringLiteral("since"))) {
        const QDate d = QDate::fromString(*s, Qt::ISODate);
        // The length test holds the input to the full YYYY-MM-DD form, and isValid rejects
        // impossible days such as 2023-02-30.
        if (s->size() != 10 || !d.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("since is not an ISO date"));
        since = d;
    }
    std::optional<QString> region;
    if (const auto r = query_param(call.request, QStringLiteral("region"))) {
        // "0", a two-digit county or a four-digit municipality.
        static const QRegularExpression code(QStringLiteral("^(0|\\d{2}|\\d{4})$"));
        // Only the shape is checked: "03" and "0301" pass, "301" does not.
        if (!code.match(*r).hasMatch()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("region is not a region code"));
        region = *r;
    }
    return json_response(regional_data::dataset(key, server_clock::today(), since, region));
}

void register_regional_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/regional"), bearer, list_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/regional/<arg>"), bearer, dataset_route);
}

// Registers both routes through static construction.
const RouteRegistrar registrar("regional", register_regional_routes);

}  // namespace
