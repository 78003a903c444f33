/*
 * Serves the weather paths: places, search, forecast, nowcast, radar and history. Each handler
 * cleans and checks its query values, passes them with the server clock's time where the data
 * depends on it to weather_data, and wraps the result. Bad input answers 422 before any data is
 * looked up, and a lookup that finds nothing answers 404. Answers are JSON except for the radar
 * frame, which is a PNG image. The handlers keep no state between calls.
 */
#include "server/routes/weather_routes.h"

#include <QDate>

#include <nlohmann/json.hpp>

#include <variant>

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/weather_data.h"

namespace {

constexpr int MAX_QUERY = 120;

// Gives the refusal to send, or none when the value may pass; exactly 120 characters still pass.
// Callers return the refusal at once.
std::optional<HttpResponse> too_long(const QString& name, const QString& value)
{
    if (value.size() <= MAX_QUERY) return std::nullopt;
    return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("%1 is longer than %2 characters").arg(name).arg(MAX_QUERY));
}

HttpResponse locations_route(const ServerContext::Call& call)
{
    // Only the exact text "true" asks for the archive; "TRUE", "1" or no value at all count as
    // false.
    const bool archive = query_param(call.request, QStringLiteral("archive")).value_or(QString()) == QLatin1String("true");
    return json_response(weather_data::locations(archive, server_clock::now()));
}

HttpResponse search_route(const ServerContext::Call& call)
{
    // Trims the ends and folds inner runs of white space, so "  New   York " becomes "New York".
    // The checks below see this form: blanks alone count as empty, and padding does not count
    // towards the length.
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

// The place of a per-place path: required, not too long.
std::variant<QString, HttpResponse> place_of(const ServerContext::Call& call)
{
    const QString location = query_param(call.request, QStringLiteral("location")).value_or(QString()).simplified();
    if (location.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("location is required"));
    if (const auto refused = too_long(QStringLiteral("location"), location)) return *refused;
    return location;
}

HttpResponse not_found(const QString& location)
{
    return error_response(HttpStatus::NotFound, QStringLiteral("no place found for %1").arg(location));
}

HttpResponse nowcast_route(const ServerContext::Call& call)
{
    const auto place = place_of(call);
    if (const auto* refused = std::get_if<HttpResponse>(&place)) return *refused;
    // Refers into place, which therefore has to live as long as location is used.
    const QString& location = std::get<QString>(place);
    const std::optional<Json> answer = weather_data::nowcast(location, server_clock::now());
    return answer ? json_response(*answer) : not_found(location);
}

HttpResponse radar_route(const ServerContext::Call& call)
{
    const auto place = place_of(call);
    if (const auto* refused = std::get_if<HttpResponse>(&place)) return *refused;
    const QString& location = std::get<QString>(place);
    // Used when the query names no number of frames.
    int frames = 12;
    if (const auto text = query_param(call.request, QStringLiteral("frames"))) {
        bool ok = false;
        frames = text->toInt(&ok);
        // Text that is not a whole number leaves ok false, so "abc" and "2.5" are refused along
        // with 0 and values above the maximum.
        if (!ok || frames < 1 || frames > weather_data::RADAR_MAX_FRAMES)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("frames must be a whole number from 1 to %1").arg(weather_data::RADAR_MAX_FRAMES));
    }
    const std::optional<Json> answer = weather_data::radar(location, frames, server_clock::now());
    return answer ? json_response(*answer) : not_found(location);
}

HttpResponse radar_frame_route(const ServerContext::Call& call)
{
    // Unlike the other place paths, both values are passed on exactly as received and neither is
    // required: a missing one becomes empty text, and the lookup decides whether a frame matches.
    const QString key = query_param(call.request, QStringLiteral("location")).value_or(QString());
    const QString ts = query_param(call.request, QStringLiteral("ts")).value_or(QString());
    if (key.size() > MAX_QUERY || ts.size() > MAX_QUERY)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("query value too long"));
    const std::optional<QByteArray> png = weather_data::radar_frame(key, ts, server_clock::now());
    if (!png) return error_response(HttpStatus::NotFound, QStringLiteral("no radar frame for that place and time"));
    // The image bytes go out as they are under their own content type, not through json_response.
    return HttpResponse(QByteArrayLiteral("image/png"), *png);
}

HttpResponse history_route(const ServerContext::Call& call)
{
    const auto place = place_of(call);
    if (const auto* refused = std::get_if<HttpResponse>(&place)) return *refused;
    const QString& location = std::get<QString>(place);
    // Without a start the history is asked for from this day on.
    QDate start(1900, 1, 1);
    if (const auto text = query_param(call.request, QStringLiteral("start"))) {
        start = QDate::fromString(*text, Qt::ISODate);
        // A day that does not exist, such as 2023-02-30, is refused as well as text in another
        // format.
        if (!start.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("start must be an ISO date"));
    }
    const std::optional<Json> answer = weather_data::history(location, start, server_clock::now());
    // History has its own wording for a miss, since it answers only for configured locations.
    if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("%1 is not a configured location").arg(location));
    return json_response(*answer);
}

// The handlers are plain functions that take all they need from the call, so nothing here holds on
// to ctx after registration.
void register_weather_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/locations"), bearer, locations_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/search"), bearer, search_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/forecast"), bearer, forecast_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/nowcast"), bearer, nowcast_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/radar"), bearer, radar_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/radar/frame"), bearer, radar_frame_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/weather/history"), bearer, history_route);
}

const RouteRegistrar registrar("weather", register_weather_routes);

}  // namespace
