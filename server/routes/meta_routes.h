#pragma once
// GET /health (no token) and GET /v1/meta.
#include <nlohmann/json_fwd.hpp>

// The ServerMeta object served on GET /v1/meta.
nlohmann::ordered_json server_meta_json();
