#pragma once
// A group administrator's paths, each scoped to the group the signed-in account administers
// (taken from the session, never from the request) and refused with 403 when it administers
// no active group:
//   GET /v1/group, PUT /v1/group (name, default_language)
//   PUT /v1/group/members/{id} (group_role or is_active), DELETE /v1/group/members/{id}
//   POST /v1/group/members/{id}/reset-email
//   POST /v1/group/invites (email, as_admin), DELETE /v1/group/invites/{id}
//   GET /v1/group/activity?days=7|30|90|366
// Every write answers the whole group as GET /v1/group does. Member writes are refused on
// instance operators and on the caller's own account; a member of another group is not found.
// An invitation needs a free seat and room under the instance's user cap; its code is mailed
// (the server's log) and kept only as a digest.

#include <nlohmann/json_fwd.hpp>

// The languages a group may open in, code -> display name.
const nlohmann::ordered_json& group_languages();
