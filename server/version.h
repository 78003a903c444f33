#pragma once
// The version this server reports on GET /health.
inline constexpr char SERVER_VERSION[] = "1.4.0";
