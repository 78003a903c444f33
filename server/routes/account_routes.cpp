/*
 * Handles sign-up, address confirmation, password reset and change, and invitations, using
 * one-time codes that go out as log lines. Handlers that take a code ask the throttle first, then
 * the code store, and only then change the account. Codes are held in memory by purpose and
 * address, as digests, in one store that the handlers share. Confirming, resetting, accepting an
 * invitation and changing a password end in a new session, while sign-up, resend and
 * forgotten-password requests share one fixed answer for known and unknown addresses.
 */
#include "server/routes/account_routes.h"

#include "server/accounts.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stored_text.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <memory>

namespace {

// The array also holds the terminating zero, so its size is 25 and the number of usable letters is
// sizeof - 1 = 24.
constexpr char CODE_ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // 24 capitals, no I or O
constexpr int CODE_LENGTH = 8;

// The caller must pass the code through normalize_account_code first: a dash or a small letter
// left in would give a different digest and the code would never match.
QByteArray code_digest(const QString& normalised)
{
    return QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256);
}

// Code expiry and both uses of the throttle take their time from here, so they move together when
// the server clock does.
qint64 now_ms() { return server_clock::now_ms(); }

// UTC with a trailing Z and whole seconds; 0 gives 1970-01-01T00:00:00Z.
QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate); }

// Passwords are counted in characters (code points), not UTF-16 units.
bool password_long_enough(const QString& password)
{
    return password.toUcs4().size() >= MIN_PASSWORD_CHARS;
}

// A shape test only: something must stand on each side of the first @. "a@b" passes with the @ at
// 1 in a length of 3, while "@b" fails the first bound and "a@" the second. The length limit
// counts UTF-16 units.
bool looks_like_email(const QString& email)
{
    const QString e = email.trimmed();
    const qsizetype at = e.indexOf(u'@');
    return at > 0 && at < e.size() - 1 && !e.contains(u' ') && e.size() <= 254 &&
           !stored_text::holds_control(e, stored_text::Lines::One);
}

// The body of every answer that does not issue a session: the same whatever the address.
HttpResponse accepted_answer()
{
    Json out = Json::object();
    out["status"] = "ok";
    return json_response(out);
}

HttpResponse bad_body() { return error_response(HttpStatus::BadRequest, QStringLiteral("invalid JSON body")); }

HttpResponse short_password()
{
    return error_response(HttpStatus::UnprocessableEntity,
                          QStringLiteral("password must be at least %1 characters").arg(MIN_PASSWORD_CHARS));
}

HttpResponse bad_email()
{
    return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("enter a valid email address"));
}

HttpResponse bad_code()
{
    return error_response(HttpStatus::BadRequest, QStringLiteral("invalid or expired code"));
}

// The last step of every flow that signs the user in. It reads only the id, email and admin flag
// of the account, so a record loaded before its password or confirmation changed still serves.
// Where old sessions are revoked, this must come afterwards or the new one would be revoked with
// them.
HttpResponse session_answer(const QSqlDatabase& db, const Account& account)
{
    const QString token = create_session(db, account.id);
    if (token.isEmpty())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot start a session"));
    Json out = Json::object();
    out["token"] = to_std(token);
    out["username"] = to_std(account.email);
    out["is_admin"] = account.is_admin;
    return json_response(out);
}

// The "mail" of the stand-in: one log line per message.
void mail(const QString& email, const QString& text)
{
    server_log(QStringLiteral("mail to %1: %2").arg(email, text));
}

// A display name as stored: trimmed, empty for null or blanks; none (with the refusal's
// detail) when too long or holding a control character.
std::optional<QString> display_name_of(const Json& body, QString* detail)
{
    return stored_text::checked(text_member(body, "display_name").value_or(QString()), "display_name",
                                MAX_DISPLAY_NAME_CHARS, stored_text::Lines::One, detail);
}

// One instance serves all account routes, so a code issued by one handler can be checked by
// another. It keeps a reference to the context, which must outlive it.
class AccountRoutes {
public:
    explicit AccountRoutes(ServerContext& ctx) : ctx_(ctx) {}

    // Wrong codes are throttled as failed sign-ins are (per client and address, per client,
    // per address), in a throttle of their own so a code guess never counts as a password one.
    std::optional<HttpResponse> code_tries_held(const ServerContext::Call& call, const QString& email)
    {
        const int minutes =
            ctx_.code_throttle().blocked_minutes(call.request.peer.toString(), email, now_ms());
        // Zero minutes means no block. The handlers call this before looking at the code, so a
        // blocked client learns nothing about it and uses up none of its attempts.
        if (minutes <= 0) return std::nullopt;
        return error_response(HttpStatus::TooManyRequests, QStringLiteral("try again in %1 minutes").arg(minutes));
    }
    HttpResponse code_failed(const ServerContext::Call& call, const QString& email)
    {
        // An unknown address is recorded and answered just like a wrong code, so the two cannot be
        // told apart by the reply.
        ctx_.code_throttle().record_failure(call.request.peer.toString(), email, now_ms());
        return bad_code();
    }
    void code_passed(const ServerContext::Call& call, const QString& email)
    {
        ctx_.code_throttle().clear(call.request.peer.toString(), email, now_ms());
    }

    // Creates an unconfirmed account and mails a code; no session starts until verify accepts that
    // code. All field checks come before the database is read, so their refusals do not depend on
    // whether the address is taken.
    HttpResponse register_(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const QString password = text_member(*body, "password").value_or(QString());
        if (!looks_like_email(email)) return bad_email();
        if (!password_long_enough(password)) return short_password();
        QString why;
        const std::optional<QString> display_name = display_name_of(*body, &why);
        if (!display_name) return error_response(HttpStatus::UnprocessableEntity, why);

        const QSqlDatabase db = ctx_.db();
        if (const std::optional<Account> existing = find_account_by_email(db, email)) {
            // Same answer and about the same time as a new account; the existing password
            // is never touched from here. An unconfirmed address gets a fresh code.
            hash_password(password);
            if (!existing->confirmed)
                send_verification(email);
            else
                mail(email, QStringLiteral("someone tried to create an account for this address, which already has one"));
            return accepted_answer();
        }
        // The account starts unconfirmed and gets its first code only once it is stored, since
        // verify refuses a code whose address has no account.
        NewAccount account;
        account.email = email;
        account.display_name = *display_name;
        account.password = password;
        account.confirmed = false;
        if (!create_account(db, account))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot create the account"));
        send_verification(email);
        return accepted_answer();
    }

    // Exchanges a verification code for a confirmed address and a session. The code is used up by
    // the check, so if confirming then fails the user has to ask for another one.
    HttpResponse verify(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const QString code = text_member(*body, "code").value_or(QString());
        const QSqlDatabase db = ctx_.db();
        if (const auto held = code_tries_held(call, email)) return *held;
        const std::optional<Account> account = find_account_by_email(db, email);
        // The account test comes first, so for an unknown address the code store is not consulted
        // at all.
        if (!account || !codes_.check(AccountCodes::Purpose::Verify, email, code, now_ms(), true))
            return code_failed(call, email);
        code_passed(call, email);
        if (!account->confirmed && !set_account_confirmed(db, account->id))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot confirm the address"));
        return session_answer(db, *account);
    }

    // Mails a new code only to an account that is still unconfirmed. Unknown and already confirmed
    // addresses get the same answer and no mail.
    HttpResponse resend(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        if (!looks_like_email(email)) return bad_email();
        const std::optional<Account> account = find_account_by_email(ctx_.db(), email);
        if (account && !account->confirmed) send_verification(email);
        return accepted_answer();
    }

    // Unlike resend, this also mails unconfirmed accounts, because a completed reset confirms the
    // address too.
    HttpResponse forgot(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        if (!looks_like_email(email)) return bad_email();
        if (find_account_by_email(ctx_.db(), email)) {
            const QString code = codes_.issue(AccountCodes::Purpose::Reset, email, now_ms());
            mail(email, QStringLiteral("password reset code %1").arg(code));
        }
        return accepted_answer();
    }

    // Sets a new password on the strength of a mailed code instead of the old password. The order
    // matters: password, then revocation, then the new session.
    HttpResponse reset(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const QString code = text_member(*body, "code").value_or(QString());
        const QString password = text_member(*body, "password").value_or(QString());
        // Checked before the code, so a password that is too short does not use up the code and
        // the user can try again with the same one.
        if (!password_long_enough(password)) return short_password();
        const QSqlDatabase db = ctx_.db();
        if (const auto held = code_tries_held(call, email)) return *held;
        const std::optional<Account> account = find_account_by_email(db, email);
        if (!account || !codes_.check(AccountCodes::Purpose::Reset, email, code, now_ms(), true))
            return code_failed(call, email);
        code_passed(call, email);
        if (!set_account_password(db, account->id, password))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot set the password"));
        // The mailed code proves the address as well; and whoever held the old password is
        // signed out everywhere.
        set_account_confirmed(db, account->id);
        // The stored sessions go first, then the context is told, and only afterwards does
        // session_answer create the one session that survives.
        revoke_account_sessions(db, account->id);
        ctx_.sessions_revoked();
        // Failures counted against the address before the reset would otherwise still hold back
        // its owner, in either throttle.
        ctx_.login_throttle().clear_email(email);
        ctx_.code_throttle().clear_email(email);
        return session_answer(db, *account);
    }

    // Creates an account from an invitation, confirmed from the start because the code was mailed
    // to that address, and places it in the group stored with the code.
    HttpResponse accept_invite(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const QString code = text_member(*body, "code").value_or(QString());
        const QString password = text_member(*body, "password").value_or(QString());
        if (!password_long_enough(password)) return short_password();
        QString why;
        const std::optional<QString> display_name = display_name_of(*body, &why);
        if (!display_name) return error_response(HttpStatus::UnprocessableEntity, why);
        const QSqlDatabase db = ctx_.db();
        if (const auto held = code_tries_held(call, email)) return *held;
        // The code is not consumed here: if the address turns out to be taken or the account
        // cannot be created, the invitation stays valid for another try until it expires.
        const std::optional<AccountCodes::Grant> grant =
            codes_.check(AccountCodes::Purpose::Invite, email, code, now_ms(), false);
        if (!grant) return code_failed(call, email);
        code_passed(call, email);
        // Only a holder of a valid code gets this far, so saying so tells nobody else anything.
        if (find_account_by_email(db, email))
            return error_response(HttpStatus::Conflict,
                                  QStringLiteral("this address already has an account: sign in instead"));
        NewAccount account;
        account.email = email;
        account.display_name = *display_name;
        account.password = password;
        account.confirmed = true;
        account.group_id = grant->group_id;
        const std::optional<qint64> id = create_account(db, account);
        // Read back by id because session_answer needs a full record; a failed insert and a failed
        // read end in the same error.
        const std::optional<Account> created = id ? find_account_by_id(db, *id) : std::nullopt;
        if (!created)
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot create the account"));
        // Only now is the invitation spent, after the account is known to exist.
        codes_.discard(AccountCodes::Purpose::Invite, email);
        return session_answer(db, *created);
    }

    // Needs a route with Bearer access, since call.session is read without a test. The current
    // password is asked for even though the caller is signed in, so a session alone is not enough
    // to replace it.
    HttpResponse change_password(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        const QString current = text_member(*body, "current_password").value_or(QString());
        const QString next = text_member(*body, "new_password").value_or(QString());
        if (!password_long_enough(next)) return short_password();
        const QSqlDatabase db = ctx_.db();
        // A session can refer to an account that is no longer found; that case is answered as not
        // signed in.
        const std::optional<Account> account = find_account_by_id(db, call.session->account_id);
        if (!account) return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));
        // Never 401 here: that would read as "signed out" to the terminal.
        if (!verify_password(current, account->password))
            return error_response(HttpStatus::BadRequest, QStringLiteral("the current password is not correct"));
        if (!set_account_password(db, account->id, next))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot set the password"));
        // Every session of the account ends, this one included; the answer carries the new one.
        revoke_account_sessions(db, account->id);
        ctx_.sessions_revoked();
        return session_answer(db, *account);
    }

    // {"email", "group"}: mails an invitation into the named group (created when missing).
    HttpResponse invite(const Json& body)
    {
        const QString email = normalize_email(text_member(body, "email").value_or(QString()));
        const QString group = text_member(body, "group").value_or(QString()).trimmed();
        if (!looks_like_email(email)) return bad_email();
        if (group.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("name a group"));
        const std::optional<qint64> group_id = find_or_create_group(ctx_.db(), group);
        if (!group_id) return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot create the group"));
        // Read once, so that expires_at in the answer is exactly the expiry that issue stores with
        // the code.
        const qint64 now = now_ms();
        // The group travels inside the stored grant, not in the mail, so the invited person cannot
        // choose another one when accepting.
        const QString code = codes_.issue(AccountCodes::Purpose::Invite, email, now, {group_id});
        mail(email, QStringLiteral("invitation code %1 to join %2").arg(code, group));
        Json out = Json::object();
        out["email"] = to_std(email);
        out["group"] = to_std(group);
        out["expires_at"] = to_std(iso(now + ACCOUNT_CODE_LIFETIME_MS));
        return json_response(out, HttpStatus::Created);
    }

    HttpResponse admin_invite(const ServerContext::Call& call)
    {
        // The admin flag is read from the database on each call, not from the session, so a
        // withdrawn right takes effect with the next request. It is tested before the body, so
        // others get 403 whatever they send.
        const std::optional<Account> account = find_account_by_id(ctx_.db(), call.session->account_id);
        if (!account || !account->is_admin)
            return error_response(HttpStatus::Forbidden, QStringLiteral("administrators only"));
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        return invite(*body);
    }

    // Asks for no session or admin flag; it is reachable only when the test routes are switched on
    // at registration.
    HttpResponse test_invite(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return bad_body();
        return invite(*body);
    }

private:
    void send_verification(const QString& email)
    {
        // A new code takes the place of the one issued earlier for this purpose and address, so
        // only the latest mail works.
        const QString code = codes_.issue(AccountCodes::Purpose::Verify, email, now_ms());
        mail(email, QStringLiteral("verification code %1").arg(code));
    }

    ServerContext& ctx_;
    // Held in memory only: a restart voids all outstanding codes, and users then need a new mail.
    AccountCodes codes_;
};

}  // namespace

// Draws each letter independently from the system generator, 24^8 or about 110 billion codes in
// all. The dash is for reading only: ABCDEFGH is returned as ABCD-EFGH and loses the dash again in
// normalize_account_code.
QString new_account_code()
{
    QString raw;
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < CODE_LENGTH; ++i)
        raw += QLatin1Char(CODE_ALPHABET[rng->bounded(static_cast<int>(sizeof CODE_ALPHABET - 1))]);
    return raw.left(4) + u'-' + raw.mid(4);
}

// Lets users type a code loosely: "abcd efgh" and "ABCD-EFGH" both become ABCDEFGH. Other
// characters are kept, so a mistyped one makes the code fail instead of vanishing.
QString normalize_account_code(const QString& typed)
{
    QString out;
    for (const QChar c : typed) {
        if (c.isSpace() || c == u'-') continue;
        out += c.toUpper();
    }
    return out;
}

// The purpose is part of the key, so a reset code cannot be used as a verification code, and one
// address can have a code of each purpose at once. Normalising the address here makes issue, check
// and discard meet on the same entry.
QString AccountCodes::key(Purpose purpose, const QString& email)
{
    return QString::number(static_cast<int>(purpose)) + u':' + normalize_email(email);
}

QString AccountCodes::issue(Purpose purpose, const QString& email, qint64 now, const Grant& grant)
{
    // The code is made before the lock is taken, and the plain text leaves only through the return
    // value; the entry keeps its digest, expiry and grant.
    const QString code = new_account_code();
    QMutexLocker lock(&mutex_);
    entries_.insert(key(purpose, email),
                    Entry{code_digest(normalize_account_code(code)), now + ACCOUNT_CODE_LIFETIME_MS, grant});
    return code;
}

// Returns the grant stored with a matching code, or nothing for a missing, expired or wrong one,
// without saying which. With consume false the entry stays, and the caller ends it later with
// discard.
std::optional<AccountCodes::Grant> AccountCodes::check(Purpose purpose, const QString& email,
                                                       const QString& typed, qint64 now, bool consume)
{
    const QString normalised = normalize_account_code(typed);
    // Held to the end, so finding, counting and erasing are one step: of two requests with the
    // same code and consume set, only one succeeds.
    QMutexLocker lock(&mutex_);
    const auto it = entries_.find(key(purpose, email));
    if (it == entries_.end()) return std::nullopt;
    // The expiry instant itself already counts as expired. Old entries are removed here, when
    // someone next tries them.
    if (now >= it->expires_ms) {
        entries_.erase(it);
        return std::nullopt;
    }
    // A code of the wrong length counts as a failed attempt too. The digests are compared in
    // constant time, so the duration does not show how much of them agrees.
    if (normalised.size() != CODE_LENGTH || !constant_time_equal(it->digest, code_digest(normalised))) {
        // A few guesses per code, then it is gone: guessing one needs a new mail each time.
        if (++it->failed_attempts >= MAX_CODE_ATTEMPTS) entries_.erase(it);
        return std::nullopt;
    }
    // Copied before the erase, which would leave the iterator pointing at nothing.
    const Grant grant = it->grant;
    if (consume) entries_.erase(it);
    return grant;
}

void AccountCodes::discard(Purpose purpose, const QString& email)
{
    QMutexLocker lock(&mutex_);
    entries_.remove(key(purpose, email));
}

namespace {

// Each handler captures the shared pointer by value, which keeps the routes object and its codes
// alive after this function returns.
void register_account_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    using C = ServerContext::Call;
    // The routes share one set of outstanding codes for the life of the server.
    auto routes = std::make_shared<AccountRoutes>(ctx);
    ctx.route(M::Post, QStringLiteral("/v1/auth/register"), A::Public,
              [routes](const C& c) { return routes->register_(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/verify"), A::Public,
              [routes](const C& c) { return routes->verify(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/resend-verification"), A::Public,
              [routes](const C& c) { return routes->resend(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/forgot"), A::Public,
              [routes](const C& c) { return routes->forgot(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/reset"), A::Public,
              [routes](const C& c) { return routes->reset(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/accept-invite"), A::Public,
              [routes](const C& c) { return routes->accept_invite(c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/change-password"), A::Bearer,
              [routes](const C& c) { return routes->change_password(c); });
    ctx.route(M::Post, QStringLiteral("/v1/admin/invites"), A::Bearer,
              [routes](const C& c) { return routes->admin_invite(c); });
    // This route hands out invitations without signing in, so it exists only when the server is
    // started with the test routes option.
    if (ctx.options().test_routes)
        ctx.route(M::Post, QStringLiteral("/test/invites"), A::Public,
                  [routes](const C& c) { return routes->test_invite(c); });
}

// Constructed during static initialisation, which only records the function; the routes themselves
// are added when the server calls it with a context.
const RouteRegistrar registrar("account", register_account_routes);

}  // namespace
