#pragma once
// POST /v1/auth/login, POST /v1/auth/logout, GET /v1/auth/me.
class ServerContext;

void register_auth_routes(ServerContext& ctx);
