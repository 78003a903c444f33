#pragma once
// The account's preference bag (GET/PUT /v1/prefs, stored whole per account) and its usage
// events (POST /v1/activity, dated by the server; GET /v1/activity/recent reads back the
// caller's own latest events).
//
// PUT /v1/prefs stores what the client syncs and nothing else: members whose key is under
// "theme/", "chart/" or "wetr/" (a letter or digit first, at most 64 letters, digits, ".",
// "_", "/" and "-") and whose value is text without NUL, a number, true/false, null or a flat
// list of those. Other members are dropped; the answer is the bag as stored. A body without
// `prefs` is a 422 that leaves the stored bag as it is.

// Events accepted in one POST /v1/activity.
inline constexpr int MAX_ACTIVITY_EVENTS = 500;
// Default and largest `limit` of GET /v1/activity/recent.
inline constexpr int RECENT_ACTIVITY_DEFAULT = 100;
inline constexpr int RECENT_ACTIVITY_MAX = 1000;
