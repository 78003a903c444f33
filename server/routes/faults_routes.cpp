/*
 * Faults are listed, added and cleared over HTTP in the FaultSwitch held by the server context,
 * which is the state these handlers share. The endpoints need no token and exist just when test
 * routes are on.
 */
#include "server/routes/faults_routes.h"

#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

namespace {

using Call = ServerContext::Call;

HttpResponse add_fault(ServerContext& ctx, const Call& call)
{
    const std::optional<Json> body = json_object_body(call.request);
    if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
    QString error;
    // Fills `error` when the object does not describe a fault, and that text becomes the 422
    // answer.
    std::optional<Fault> fault = FaultSwitch::parse(*body, &error);
    if (!fault) return error_response(HttpStatus::UnprocessableEntity, error);
    // The id comes from add, so it is stored back before the answer is written; otherwise the
    // client would not learn it.
    fault->id = ctx.faults().add(*fault);
    return json_response(FaultSwitch::to_json(*fault), HttpStatus::Created);
}

HttpResponse list_faults(ServerContext& ctx)
{
    Json list = Json::array();
    for (const Fault& f : ctx.faults().list()) list.push_back(FaultSwitch::to_json(f));
    Json out = Json::object();
    out["faults"] = std::move(list);
    return json_response(out);
}

void register_faults_routes(ServerContext& ctx)
{
    if (!ctx.options().test_routes) return;
    using A = ServerContext::Access;
    // The handlers keep this pointer, so the context has to outlive its routes.
    ServerContext* c = &ctx;
    ctx.route(HttpMethod::Post, QStringLiteral("/test/faults"), A::Public,
              [c](const Call& call) { return add_fault(*c, call); });
    ctx.route(HttpMethod::Get, QStringLiteral("/test/faults"), A::Public,
              [c](const Call&) { return list_faults(*c); });
    ctx.route(HttpMethod::Delete, QStringLiteral("/test/faults"), A::Public, [c](const Call&) {
        // Clears the whole list; there is no removal by id.
        c->faults().clear();
        return no_content();
    });
}

const RouteRegistrar registrar("faults", register_faults_routes);

}  // namespace
