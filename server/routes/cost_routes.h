#pragma once
// The operator's view of the outside data providers' call ledger, refused with 403 to anyone
// who is not an active instance operator:
//   GET /v1/admin/costs?days=7|30|90|365[&provider=NAME]
// Families, symbols, daily and hourly burn, today's pace against the day's budget and the
// nightly end-of-day sweep, all folded here; the answer is fixed for a given clock.
#include <QList>

inline const QList<int> COST_WINDOWS{7, 30, 90, 365};
// Units the providers allow per budget day (the budget resets at 00:00 UTC).
inline constexpr int DAILY_UNIT_BUDGET = 100000;
