/*
 * Collects the route modules that static registrars add and hands them out as a copy sorted by
 * area.
 */
#include "server/route_registry.h"

#include <algorithm>
#include <cstring>

namespace {

// Filled during static initialisation, before main(); read-only afterwards.
std::vector<RouteModule>& modules()
{
    // Built on first use, so a registrar in another source file may run before this file's own
    // statics.
    static std::vector<RouteModule> all;
    return all;
}

}  // namespace

RouteRegistrar::RouteRegistrar(const char* area, RegisterRoutes register_routes)
{
    modules().push_back(RouteModule{area, register_routes});
}

std::vector<RouteModule> route_modules()
{
    std::vector<RouteModule> out = modules();
    std::stable_sort(out.begin(), out.end(),
                     [](const RouteModule& a, const RouteModule& b) { return std::strcmp(a.area, b.area) < 0; });
    return out;
}
