#pragma once
// The account's preference bag (GET/PUT /v1/prefs, stored whole per account) and its usage
// events (POST /v1/activity, dated by the server; GET /v1/activity/recent reads back the
// caller's own latest events).
//
// PUT /v1/prefs stores what the client syncs and nothing else: members whose key is under
// "theme/", "chart/" or "wetr/" (a letter or digit first, at most 64 letters, digits, ".",
// "_", "/" and "-") and whose value is text without control characters, a finite number,
// true/false, null or a flat list of those. Other members are dropped; the answer is the bag
// as stored. A body without `prefs`, with a `prefs` that is not an object (null included), or
// with members none of which can be kept, is a 422 that leaves the stored bag as it is; so is
// a kept member whose value is over the limits below (the detail names it). An empty object
// empties the bag.

// Events accepted in one POST /v1/activity.
inline constexpr int MAX_ACTIVITY_EVENTS = 500;
// Default and largest `limit` of GET /v1/activity/recent.
inline constexpr int RECENT_ACTIVITY_DEFAULT = 100;
inline constexpr int RECENT_ACTIVITY_MAX = 1000;

// Activity rows kept per account: the oldest go once there are more.
inline constexpr int MAX_ACTIVITY_ROWS = 20000;

namespace prefs {
// Members of one pushed bag, items of a list value, characters of a text value.
inline constexpr int MAX_MEMBERS = 512;
inline constexpr int MAX_LIST_ITEMS = 256;
inline constexpr int MAX_TEXT_CHARS = 4096;
// Characters of an activity event's mnemonic and symbol.
inline constexpr int MAX_MNEMONIC_CHARS = 16;
inline constexpr int MAX_SYMBOL_CHARS = 64;
}  // namespace prefs
