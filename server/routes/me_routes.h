#pragma once
// The signed-in account's own paths, always scoped to the caller's session (no account id is
// ever taken from the request):
//   GET    /v1/activity/me?days=30|90|366  own usage: days, streaks, functions and symbols
//   GET    /v1/me/privacy                  what is stored, per table, and the recording state
//   PUT    /v1/me/privacy                  {"activity_opt_out": bool}
//   GET    /v1/me/export                   the whole account as one document, no credential
//   DELETE /v1/me/activity                 the account's usage counts and opened symbols
//   POST   /v1/me/erase                    {"password", "confirm"}: the account and all it holds
//   GET    /v1/me/subscriptions            the mail the account gets, per kind
//   PUT    /v1/me/subscriptions            {"kind", "enabled"[, "frequency"]}
#include <QList>

// The windows GET /v1/activity/me accepts, in days.
inline const QList<int> OWN_USAGE_WINDOWS{30, 90, 366};
// Days a session lives; days failed sign-in attempts are kept.
inline constexpr int SESSION_DAYS = 30;
inline constexpr int LOGIN_ATTEMPT_DAYS = 90;
