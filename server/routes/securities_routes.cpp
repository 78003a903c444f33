/*
 * Passes the q and exchange query parameters to search_securities with a cap of MAX_RESULTS and
 * returns a summary of each hit under "results".
 */
#include "server/routes/securities_routes.h"

#include "server/security_master.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

namespace {

constexpr int MAX_RESULTS = 20;
constexpr qsizetype MAX_QUERY_CHARS = 200;

HttpResponse search(const ServerContext::Call& call)
{
    const QString q = query_param(call.request, QStringLiteral("q")).value_or(QString());
    const QString exchange = query_param(call.request, QStringLiteral("exchange")).value_or(QString());
    Json results = Json::array();
    // An overlong q skips the search and still answers with an empty results array, so the caller
    // sees no match and not an error. A missing q becomes empty text and is searched.
    if (q.size() <= MAX_QUERY_CHARS) {
        for (const Security* s : search_securities(q, exchange, MAX_RESULTS))
            results.push_back(security_summary_json(*s));
    }
    Json out = Json::object();
    out["results"] = std::move(results);
    return json_response(out);
}

}  // namespace

namespace {

void register_securities_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities"),
              ServerContext::Access::Bearer, [](const ServerContext::Call& c) { return search(c); });
}

const RouteRegistrar registrar("securities", register_securities_routes);

}  // namespace
