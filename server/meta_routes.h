#pragma once
// GET /health (no token) and GET /v1/meta.
#include <nlohmann/json_fwd.hpp>

class ServerContext;

// The ServerMeta object served on GET /v1/meta.
nlohmann::ordered_json server_meta_json();

void register_meta_routes(ServerContext& ctx);
