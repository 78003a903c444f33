#pragma once
// The account's preference bag (GET/PUT /v1/prefs, stored whole per account) and its usage
// events (POST /v1/activity, dated by the server; GET /v1/activity/recent reads back the
// caller's own latest events).
class ServerContext;

// Events accepted in one POST /v1/activity.
inline constexpr int MAX_ACTIVITY_EVENTS = 500;
// Default and largest `limit` of GET /v1/activity/recent.
inline constexpr int RECENT_ACTIVITY_DEFAULT = 100;
inline constexpr int RECENT_ACTIVITY_MAX = 1000;

void register_prefs_routes(ServerContext& ctx);
