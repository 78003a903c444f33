#pragma once
// Accounts, groups and sessions in the server database. Every statement binds its values.
#include "server/credentials.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// Characters of a display name; live sessions one account keeps (a new sign-in past it ends
// the oldest).
inline constexpr int MAX_DISPLAY_NAME_CHARS = 100;
inline constexpr int MAX_SESSIONS = 100;

struct Account {
    qint64 id = 0;
    QString email;          // stored lower-case
    QString display_name;
    PasswordHash password;
    bool confirmed = false;
    QString language;       // "" when following the group or the server
    std::optional<qint64> group_id;
    bool is_admin = false;
    QString created_at;     // ISO 8601 UTC
};

struct Group {
    qint64 id = 0;
    QString name;
    QString language;
};

struct NewAccount {
    QString email;
    QString display_name;
    QString password;
    bool confirmed = false;
    QString language;
    std::optional<qint64> group_id;
    bool is_admin = false;
};

struct Session {
    qint64 id = 0;
    qint64 account_id = 0;
};

inline const QString DEMO_EMAIL = QStringLiteral("demo@tavrel.test");
inline const QString DEMO_DISPLAY_NAME = QStringLiteral("Demo User");

// The form addresses are stored and compared in: trimmed, lower case.
QString normalize_email(const QString& email);

std::optional<Account> find_account_by_email(const QSqlDatabase& db, const QString& email);
std::optional<Account> find_account_by_id(const QSqlDatabase& db, qint64 id);
std::optional<Group> find_group(const QSqlDatabase& db, qint64 id);

// Creates an account (password hashed here); its id, or none when the address is taken or
// the insert fails.
std::optional<qint64> create_account(const QSqlDatabase& db, const NewAccount& account);
bool set_account_password(const QSqlDatabase& db, qint64 account_id, const QString& password);
// Marks the address as confirmed; false when no such account.
bool set_account_confirmed(const QSqlDatabase& db, qint64 account_id);

// The group of that exact name, created (with no language) when missing; none on failure.
std::optional<qint64> find_or_create_group(const QSqlDatabase& db, const QString& name);

// Creates the demo account when missing and gives it a new random password, which it
// answers (empty on failure).
QString reset_demo_account(const QSqlDatabase& db);

// Issues a session for the account and answers its token (empty on failure).
QString create_session(const QSqlDatabase& db, qint64 account_id);
// The live session behind a token, or none.
std::optional<Session> find_session(const QSqlDatabase& db, const QString& token);
// Revokes the session behind a token; false when there was none.
bool revoke_session(const QSqlDatabase& db, const QString& token);
// Revokes every session of an account except `keep_session_id` (0 keeps none).
int revoke_account_sessions(const QSqlDatabase& db, qint64 account_id, qint64 keep_session_id = 0);
