#include "server/routes/weather_routes.h"

#include <nlohmann/json.hpp>

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/weather_data.h"

namespace {

constexpr int MAX_QUERY = 120;

std::optional<HttpResponse> too_long(const QString& name, const QString& value)
{
    if (value.size() <= MAX_QUERY) return std::nullopt;
    return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("%1 is longer than %2 characters").arg(name).arg(MAX_QUERY));
}

HttpResponse locations_route(const ServerContext::Call& call)
{
    const bool archive = query_param(call.request, QStringLiteral("archive")).value_or(QString()) == QLatin1String("true");
    return json_response(weather_data::locations(archive, server_clock::now()));
}

HttpResponse search_route(const ServerContext::Call& call)
{
    const QString q = query_param(call.request, QStringLiteral("q")).value_or(QString()).simplified();
    if (q.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is required"));
    if (const auto refused = too_long(QStringLiteral("q"), q)) return *refused;
    return json_response(weather_data::search(q));
}

HttpResponse forecast_route(const ServerContext::Call& call)
{
    const QString location = query_param(call.request, QStringLiteral("location")).value_or(QString()).simplified();
    if (location.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("location is required"));
    if (const auto refused = too_long(QStringLiteral("location"), location)) return *refused;
    const std::optional<Json> answer = weather_data::forecast(location, server_clock::now());
    if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no place found for %1").arg(location));
    return json_response(*answer);
}

void register_weather_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/locations"), bearer, locations_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/search"), bearer, search_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/forecast"), bearer, forecast_route);
}

const RouteRegistrar registrar("weather", register_weather_routes);

}  // namespace
