#pragma once
// The route modules of the stand-in. Each area's routes file registers itself with one
// static registrar, so adding an area is adding one file under server/routes/:
//
//   namespace { const RouteRegistrar registrar("prices", register_prices_routes); }
//
// The server links its library whole, so no registrar is dropped by the linker.
#include <vector>

class ServerContext;

using RegisterRoutes = void (*)(ServerContext& ctx);

struct RouteModule {
    const char* area;
    RegisterRoutes register_routes;
};

// Every registered module, ordered by area name.
std::vector<RouteModule> route_modules();

struct RouteRegistrar {
    RouteRegistrar(const char* area, RegisterRoutes register_routes);
};
