#pragma once
// The wire value type. Served member order matters to several screens, so objects keep it.
// Include <nlohmann/json.hpp> only in the sources that read or write payloads: it is costly.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
