#pragma once
// What the operator console and the group administrators work on, beside the accounts
// themselves: each account's standing (login name, active or not, its role in its group),
// each group's seat allocation and standing, the pending group invitations (the code kept
// only as a digest), the dated record of erased accounts, the instance settings (user cap,
// usage recording) and the usage counts per account, function and UTC day.
//
// The tables are made on first use; an account or a group without a row of its own stands
// at the defaults (active, a member; an active group of DEFAULT_SEAT_LIMIT seats).
// Every statement binds its values.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

inline constexpr int DEFAULT_SEAT_LIMIT = 10;
inline constexpr int DEFAULT_MAX_USERS = 250;
inline constexpr int MAX_USERS_CEILING = 100000;
inline constexpr int INVITE_DAYS = 14;

namespace operator_store {

using Json = nlohmann::ordered_json;

// Makes the tables when missing; false when the database refused.
bool ensure_tables(const QSqlDatabase& db);

struct Standing {
    QString username;            // "" when none
    bool is_active = true;
    QString group_role = QStringLiteral("member");  // "admin" or "member"
};
Standing standing(const QSqlDatabase& db, qint64 account_id);
bool set_username(const QSqlDatabase& db, qint64 account_id, const QString& username);
bool set_active(const QSqlDatabase& db, qint64 account_id, bool active);
// Puts the account in a group with a role, or out of every group (group_id none).
bool set_group(const QSqlDatabase& db, qint64 account_id, std::optional<qint64> group_id, const QString& role);
bool set_operator(const QSqlDatabase& db, qint64 account_id, bool is_admin);

struct GroupInfo {
    qint64 id = 0;
    QString name;
    QString language;
    int seat_limit = DEFAULT_SEAT_LIMIT;
    bool is_active = true;
};
std::vector<GroupInfo> groups(const QSqlDatabase& db);
std::optional<GroupInfo> group(const QSqlDatabase& db, qint64 group_id);
bool set_group_standing(const QSqlDatabase& db, qint64 group_id, int seat_limit, bool active);
bool set_group_settings(const QSqlDatabase& db, qint64 group_id, const QString& name, const QString& language);

// Active members and pending invitations of a group.
struct Seats {
    int members = 0;   // active members
    int pending = 0;   // pending, unexpired invitations
    int used() const { return members + pending; }
};
Seats group_seats(const QSqlDatabase& db, qint64 group_id);
// Active accounts of the whole instance.
int active_accounts(const QSqlDatabase& db);
// Active accounts holding the operator right.
int active_operators(const QSqlDatabase& db);

// The group the account administers: its own group, when it holds the "admin" role there,
// its account is active and the group is active; none otherwise.
std::optional<qint64> administered_group(const QSqlDatabase& db, qint64 account_id);

struct Invite {
    qint64 id = 0;
    qint64 group_id = 0;
    QString email;
    bool as_admin = false;
    QString invited_by;
    QString created_at;
    QString expires_at;
};
std::vector<Invite> pending_invites(const QSqlDatabase& db, qint64 group_id);
// Stores an invitation (a second one to the same address in the group voids the first) and
// answers its code for the mail; only the code's digest is kept.
QString add_invite(const QSqlDatabase& db, const Invite& invite);
bool drop_invite(const QSqlDatabase& db, qint64 group_id, qint64 invite_id);

// Drops every invitation of a group (a deactivated group keeps none).
bool drop_group_invites(const QSqlDatabase& db, qint64 group_id);
// Active accounts holding the "admin" role in the group.
int group_admins(const QSqlDatabase& db, qint64 group_id);
// When the group was made (ISO, UTC); "" when unknown.
QString group_created_at(const QSqlDatabase& db, qint64 group_id);
// Makes an active group; none when the name is taken or the database refused.
std::optional<qint64> create_group(const QSqlDatabase& db, const QString& name, const QString& language, int seat_limit);

// Instance settings.
int max_users(const QSqlDatabase& db);
bool set_max_users(const QSqlDatabase& db, int cap);
bool activity_enabled(const QSqlDatabase& db);
bool set_activity_enabled(const QSqlDatabase& db, bool enabled);

// The account's own objection to being counted (off by default).
bool opted_out(const QSqlDatabase& db, qint64 account_id);
bool set_opted_out(const QSqlDatabase& db, qint64 account_id, bool opted_out);

// Counts one open of each mnemonic for the account on the UTC day; nothing while recording
// is switched off or the account has opted out.
void count_usage(const QSqlDatabase& db, qint64 account_id, const QStringList& mnemonics, const QDate& day);

// Erases an account and everything it holds, keeping a dated record naming nobody; the rows
// deleted, or none when it failed.
std::optional<int> erase_account(const QSqlDatabase& db, qint64 account_id, const QString& requested_by,
                                 std::optional<qint64> erased_by);
Json erasures(const QSqlDatabase& db);

// The usage answer over the `days` UTC days up to `today`: every account of the instance, or
// the members of one group. Counts and functions only, never a symbol.
Json usage(const QSqlDatabase& db, int days, const QDate& today, std::optional<qint64> group_id);

// The last contact of an account (its newest session), null when none; its live sessions.
QString last_seen(const QSqlDatabase& db, qint64 account_id);
int session_count(const QSqlDatabase& db, qint64 account_id);

// The demo account becomes an operator and the administrator of a demo group with a few
// members, one pending invitation, a deactivated second group and a few weeks of usage.
// Repeating it changes nothing that is already there.
bool seed_demo(const QSqlDatabase& db, qint64 demo_account_id, const QDate& today);

}  // namespace operator_store
