#pragma once
// The operator's paths, every method refused with 403 to anyone who is not an active instance
// operator:
//   GET  /v1/admin/users, POST /v1/admin/users, PUT /v1/admin/users/{id}
//   POST /v1/admin/users/{id}/reset-email, DELETE /v1/admin/users/{id}/sessions
//   POST /v1/admin/users/{id}/erase, GET /v1/admin/erasures
//   PUT  /v1/admin/settings (max_users or activity_enabled)
//   GET  /v1/admin/activity?days=7|30|90|366 (every account: counts and functions, no symbol)
//   GET  /v1/admin/groups, POST /v1/admin/groups (name, seat_limit, default_language)
//   PUT  /v1/admin/groups/{id} (the same three fields, or is_active alone; deactivating drops
//        the group's invitations, and its administrators lose their paths with it)
//
// The last active operator keeps the right: withdrawing it is refused (409), as is an
// operator deactivating or erasing their own account. An erasure needs the operator's own
// password and the target's login id typed back. A reset is mailed (the server's log) at most
// once a minute per account.
#include <QStringList>

// The windows GET .../activity accepts, in days.
inline const QList<int> USAGE_WINDOWS{7, 30, 90, 366};
// The shortest gap between two mailed resets to one account, in seconds.
inline constexpr int RESET_MAIL_GAP_S = 60;
