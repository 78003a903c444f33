#pragma once
// The account errands off the sign-in screen and the signed-in password change:
//   POST /v1/auth/register, /v1/auth/verify, /v1/auth/resend-verification,
//   POST /v1/auth/forgot, /v1/auth/reset, /v1/auth/accept-invite   (token-less)
//   POST /v1/auth/change-password                                  (bearer)
//   POST /v1/admin/invites                                         (bearer, is_admin)
//   POST /test/invites                                             (only with --test-routes)
//
// The stand-in sends no mail: every message that would be mailed (verification, reset and
// invitation codes) is written to the server's log as "mail to ADDRESS: ...".
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// How long a mailed code stays good.
inline constexpr qint64 ACCOUNT_CODE_LIFETIME_MS = 60LL * 60 * 1000;
// Wrong codes typed against one mailed code before it expires.
inline constexpr int MAX_CODE_ATTEMPTS = 5;
// The shortest password accepted, in characters.
inline constexpr int MIN_PASSWORD_CHARS = 8;

// A code as users see it: eight capitals in two groups ("ABCD-EFGH"), from an alphabet
// without I and O, which read like 1 and 0.
QString new_account_code();
// What a typed code is compared as: blanks and hyphens dropped, upper case.
QString normalize_account_code(const QString& typed);

// The mailed codes still outstanding, each kept only as the digest of its normalised form.
// One code per (purpose, address): a new one voids the previous. A code works once, and
// dies after MAX_CODE_ATTEMPTS wrong tries.
class AccountCodes {
public:
    enum class Purpose { Verify, Reset, Invite };

    struct Grant {
        std::optional<qint64> group_id;  // invitations: the group joined
    };

    // Stores a fresh code for the address and answers it (formatted) for the mail.
    QString issue(Purpose purpose, const QString& email, qint64 now_ms, const Grant& grant = {});
    // The grant behind a live, matching code, or none; `consume` spends it on a match.
    std::optional<Grant> check(Purpose purpose, const QString& email, const QString& typed,
                               qint64 now_ms, bool consume);
    void discard(Purpose purpose, const QString& email);

private:
    struct Entry {
        QByteArray digest;
        qint64 expires_ms = 0;
        Grant grant;
        int failed_attempts = 0;
    };
    static QString key(Purpose purpose, const QString& email);

    QMutex mutex_;
    QHash<QString, Entry> entries_;
};
