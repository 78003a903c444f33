#pragma once
// The account's preference bag (GET/PUT /v1/prefs, stored whole per account) and its usage
// events (POST /v1/activity, dated by the server; GET /v1/activity/recent reads back the
// caller's own latest events).
//
// PUT /v1/prefs takes what the client syncs and nothing else: keys under "theme/", "chart/"
// or "wetr/" (a letter or digit first, at most 64 letters, digits, ".", "_", "/" and "-"),
// values that are text without NUL, numbers, true/false, null or flat lists of those. Any
// other key or value, or a body without `prefs`, is a 422 that leaves the stored bag as it is.

// Events accepted in one POST /v1/activity.
inline constexpr int MAX_ACTIVITY_EVENTS = 500;
// Default and largest `limit` of GET /v1/activity/recent.
inline constexpr int RECENT_ACTIVITY_DEFAULT = 100;
inline constexpr int RECENT_ACTIVITY_MAX = 1000;
