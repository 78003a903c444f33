#include "support/client/detached_panel.h"

#include <nlohmann/json.hpp>

#include "core/api_client.h"

bool start_with_short_timeouts(PanelFixture& fx)
{
    if (!fx.start()) return false;
    fx.api().set_timeouts_for_testing(3.0, 1.0);
    return true;
}

bool stall_once(PanelFixture& fx, const QString& path, int ms)
{
    // A stall of 1500 ms outlasts the 1 s read time-out set above, so such a request fails.
    const nlohmann::ordered_json body{{"prefix", path.toStdString()}, {"kind", "stall"}, {"stall_ms", ms}, {"count", 1}};
    return fx.server().call("POST", QStringLiteral("/test/faults"), QByteArray::fromStdString(body.dump())).status == 201;
}
