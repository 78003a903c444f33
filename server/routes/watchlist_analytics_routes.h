#pragma once
// The end-of-day board of one of the caller's watchlists, computed at each read:
//   GET /v1/watchlists/{id}/analytics?hours=1..720 (24)
// One row per security in the list's own order (at most MAX_ROWS): the last split-adjusted
// close and its day, returns over 1D (from the previous stored bar), 1W, 1M, 3M, 6M, 12M and
// YTD (from the last close on or before the calendar anchor; blank when nothing closed within
// ANCHOR_SLACK_DAYS of it), the distance from the 52-week high and low and the place in that
// range (blank for a listing younger than a year), 30-day realised volatility, the next
// earnings report, and the news articles tagged with the security over the last `hours` with
// their mean polarity over the scored ones. Another account's list answers 404.
namespace watchlist_analytics {

inline constexpr int MAX_ROWS = 200;
inline constexpr int ANCHOR_SLACK_DAYS = 10;

}  // namespace watchlist_analytics
