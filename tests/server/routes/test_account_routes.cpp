/*
 * Tests the account paths at two levels: AccountCodes is called directly with a clock passed in by
 * hand, and the HTTP paths are called on one running server process. A typical HTTP test posts
 * JSON, reads the mailed code out of the server's log, posts the code back and uses the returned
 * session token on a further call. The server lives from initTestCase to cleanupTestCase, so
 * accounts made by one test are still there for the next. The tests that create accounts therefore
 * use different addresses.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <memory>

#include "server/routes/account_routes.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// The account paths against the real stand-in; mailed codes are read from its log.
class TestAccountRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void codes_expire_normalise_and_replace();
    // Qt Test pairs a slot with the slot of the same name ending in _data, and runs the test once
    // for each row that one adds. Renaming one without the other breaks the pair.
    void codes_die_after_five_wrong_tries_data();
    void codes_die_after_five_wrong_tries();
    void wrong_reset_codes_spend_the_code();
    void register_verify_signs_in_once();
    void register_answers_alike_for_taken_addresses();
    void forgot_and_reset();
    void short_passwords_refused_data();
    void short_passwords_refused();
    void invitation_joins_the_group();
    void change_password_rotates_sessions();
    void admin_invites_need_an_admin();

private:
    // Leaving the token out passes an empty string on to the server call, which is how the tests
    // act as somebody who is not signed in.
    ServerProcess::Reply post(const QString& path, const Json& body, const QString& token = {});
    std::unique_ptr<ServerProcess> server_;
};

void TestAccountRoutes::initTestCase()
{
    // QVERIFY returns from this slot on failure, and Qt Test then runs none of the test slots, so
    // they can use server_ without a null check.
    server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")});
    QVERIFY(server_->start());
}

void TestAccountRoutes::cleanupTestCase() { server_.reset(); }

// The body goes through dump(), which throws on text that is not valid UTF-8. Strings that start
// as QString are therefore converted with toStdString(), which gives UTF-8.
ServerProcess::Reply TestAccountRoutes::post(const QString& path, const Json& body, const QString& token)
{
    return server_->call("POST", path, QByteArray::fromStdString(body.dump()), token);
}

// With exceptions turned off, a body that is not JSON gives a discarded value. contains() is false
// on it, so a check such as contains("detail") fails as an ordinary test failure.
static Json parse(const QByteArray& body) { return Json::parse(body.toStdString(), nullptr, false); }

// Gives an empty string when the body is not a JSON object, or when the token is missing or not a
// string, so callers need only test isEmpty().
static QString token_of(const ServerProcess::Reply& r)
{
    const Json j = parse(r.body);
    // The order matters: operator[] on a const object must not be given a missing key, so
    // contains() has to come before the type check.
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string()) return {};
    return QString::fromStdString(j["token"].get<std::string>());
}

// Needs no server. Time is an argument to issue() and check(), so the expiry can be tested to the
// millisecond without waiting.
void TestAccountRoutes::codes_expire_normalise_and_replace()
{
    using P = AccountCodes::Purpose;
    AccountCodes codes;
    const qint64 t0 = 1'000'000;
    const QString first = codes.issue(P::Verify, QStringLiteral("A@x.test"), t0);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{4}-[A-Z]{4}$")).match(first).hasMatch());
    // A newer code voids the older one.
    const QString code = codes.issue(P::Verify, QStringLiteral("a@x.test"), t0);
    // Two issued codes may happen to be equal, and then the old text is rightly accepted, hence
    // the condition. The refused check counts as one wrong try against the new code, which leaves
    // it below the limit for the checks that follow.
    if (code != first) QVERIFY(!codes.check(P::Verify, QStringLiteral("a@x.test"), first, t0, false));
    // Typed in lower case, without the hyphen, with blanks: still the code. Other purposes differ.
    const QString typed = QStringLiteral(" ") + code.toLower().remove(u'-') + QStringLiteral(" ");
    // A code such as ABCD-EFGH is typed here as " abcdefgh ", and the address has a blank and
    // capitals of its own. The same code passes again further down, so a successful check with
    // false as the last argument does not use it up.
    QVERIFY(codes.check(P::Verify, QStringLiteral(" A@X.test"), typed, t0, false));
    QVERIFY(!codes.check(P::Reset, QStringLiteral("a@x.test"), code, t0, false));
    QVERIFY(!codes.check(P::Verify, QStringLiteral("a@x.test"), QString(), t0, false));
    // Good for one hour, then gone.
    QVERIFY(codes.check(P::Verify, QStringLiteral("a@x.test"), code, t0 + ACCOUNT_CODE_LIFETIME_MS - 1, false));
    // The end of the lifetime is exclusive: one millisecond earlier the code passed, at exactly t0
    // plus the lifetime it is refused.
    QVERIFY(!codes.check(P::Verify, QStringLiteral("a@x.test"), code, t0 + ACCOUNT_CODE_LIFETIME_MS, false));
    // The clock is back at t0, when the code was still good, yet it stays refused: the expired
    // check before this one has dropped it. The order of these two lines is what shows that.
    QVERIFY(!codes.check(P::Verify, QStringLiteral("a@x.test"), code, t0, false));
}

void TestAccountRoutes::codes_die_after_five_wrong_tries_data()
{
    QTest::addColumn<int>("purpose");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<bool>("still_good");
    // Three purposes with two rows each give six runs. The purpose travels as an int and is cast
    // back in the test.
    for (auto [p, name] : {std::pair{AccountCodes::Purpose::Verify, "verify"}, std::pair{AccountCodes::Purpose::Reset, "reset"},
                           std::pair{AccountCodes::Purpose::Invite, "invite"}}) {
        // One try below the limit the right code must still pass; the next row, at the limit, must
        // find it dead.
        QTest::addRow("%s, four wrong", name) << int(p) << MAX_CODE_ATTEMPTS - 1 << true;
        QTest::addRow("%s, five wrong", name) << int(p) << MAX_CODE_ATTEMPTS << false;
    }
}

void TestAccountRoutes::codes_die_after_five_wrong_tries()
{
    QFETCH(int, purpose);
    QFETCH(int, wrong);
    QFETCH(bool, still_good);
    const auto p = static_cast<AccountCodes::Purpose>(purpose);
    // The row names say four and five in words, so this fails if the limit changes and the names
    // no longer fit.
    QCOMPARE(MAX_CODE_ATTEMPTS, 5);
    AccountCodes codes;
    const qint64 t0 = 1'000'000;
    const QString code = codes.issue(p, QStringLiteral("a@x.test"), t0);
    // With four wrong tries the guesses are AAAA-AAAA, ZZZZ, AAAA-AAAA, ZZZZ. Repeating a guess
    // counts again, and the well-formed guess switches to BBBB-BBBB should the real code be
    // AAAA-AAAA.
    for (int i = 0; i < wrong; ++i) {
        // Wrong codes, and text that cannot be a code, count alike.
        const QString guess = i % 2 ? QStringLiteral("ZZZZ") : (code == "AAAA-AAAA" ? "BBBB-BBBB" : "AAAA-AAAA");
        QVERIFY(!codes.check(p, QStringLiteral("a@x.test"), guess, t0, false));
    }
    // After four wrong tries the code has a value here, after five it has none.
    QCOMPARE(codes.check(p, QStringLiteral("a@x.test"), code, t0, false).has_value(), still_good);
    // A fresh code starts with a clean count.
    const QString fresh = codes.issue(p, QStringLiteral("a@x.test"), t0);
    // Issuing again must work in both kinds of row, also after the old code has died from too many
    // tries.
    QVERIFY(codes.check(p, QStringLiteral("a@x.test"), fresh, t0, false));
}

void TestAccountRoutes::wrong_reset_codes_spend_the_code()
{
    const QString email = QStringLiteral("guessed@example.test");
    // The account has to exist first, since a reset code is mailed only to a known address. It is
    // never confirmed here, and the reset mail is sent all the same.
    QCOMPARE(post(QStringLiteral("/v1/auth/register"), {{"email", email.toStdString()}, {"password", "old-password"}}).status, 200);
    QCOMPARE(post(QStringLiteral("/v1/auth/forgot"), {{"email", email.toStdString()}}).status, 200);
    // The registration has already mailed a verification code to this address, so the second
    // argument is needed to pick the right mail.
    const QString code = server_->mailed_code(email, QStringLiteral("password reset"));
    QVERIFY(!code.isEmpty());
    // Keeps the guess wrong even if the issued code happens to be AAAA-AAAA.
    const std::string wrong = code == QLatin1String("AAAA-AAAA") ? "BBBB-BBBB" : "AAAA-AAAA";
    for (int i = 0; i < MAX_CODE_ATTEMPTS; ++i)
        QCOMPARE(post(QStringLiteral("/v1/auth/reset"),
                      {{"email", email.toStdString()}, {"code", wrong}, {"password", "new-password"}}).status, 400);
    // The right code comes too late: it died with the fifth wrong one.
    const auto r = post(QStringLiteral("/v1/auth/reset"),
                        {{"email", email.toStdString()}, {"code", code.toStdString()}, {"password", "new-password"}});
    // The answer to the right code is now the same 400 as for a wrong one. The password is long
    // enough, so the refusal comes from the code and not from the length check, which answers 422.
    QCOMPARE(r.status, 400);
    QVERIFY(server_->login(email, QStringLiteral("new-password")).isEmpty());
}

void TestAccountRoutes::register_verify_signs_in_once()
{
    const QString email = QStringLiteral("new.user@example.test");
    const QString password = QStringLiteral("correct horse");
    // Registered with blanks and capitals, while every later step uses the plain lower-case
    // address. Those steps succeed only if the server trims and lowers it. A null display name is
    // accepted.
    auto r = post(QStringLiteral("/v1/auth/register"),
                  {{"email", "  New.User@example.test "}, {"password", password.toStdString()}, {"display_name", nullptr}});
    QCOMPARE(r.status, 200);

    // Unconfirmed: the sign-in is refused with a detail that mentions confirming.
    r = post(QStringLiteral("/v1/auth/login"), {{"username", email.toStdString()}, {"password", password.toStdString()}});
    // The password is right, so this is 403 for an account that is not confirmed yet.
    QCOMPARE(r.status, 403);
    QVERIFY(QString::fromUtf8(r.body).contains(QStringLiteral("confirm"), Qt::CaseInsensitive));

    const QString code = server_->mailed_code(email, QStringLiteral("verification"));
    QVERIFY(!code.isEmpty());
    QVERIFY(!server_->output().contains(password.toUtf8()));  // the log holds codes, never passwords

    // A well-formed but wrong code costs one try and leaves the mailed code usable, as the next
    // call shows.
    r = post(QStringLiteral("/v1/auth/verify"), {{"email", email.toStdString()}, {"code", "ZZZZ-ZZZZ"}});
    QCOMPARE(r.status, 400);
    QVERIFY(parse(r.body).contains("detail"));

    r = post(QStringLiteral("/v1/auth/verify"), {{"email", email.toStdString()}, {"code", code.toStdString()}});
    QCOMPARE(r.status, 200);
    // A successful verification already carries a session, so the user need not sign in
    // separately. The username in it is the normalised address.
    const Json session = parse(r.body);
    QCOMPARE(QString::fromStdString(session["username"].get<std::string>()), email);
    QCOMPARE(session["is_admin"].get<bool>(), false);
    const QString token = token_of(r);
    QVERIFY(!token.isEmpty());
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token).status, 200);

    // Single use; and the address now signs in.
    r = post(QStringLiteral("/v1/auth/verify"), {{"email", email.toStdString()}, {"code", code.toStdString()}});
    // The code was spent by the first success, so the repeat is refused although the account is
    // confirmed.
    QCOMPARE(r.status, 400);
    QVERIFY(!server_->login(email, password).isEmpty());
}

// The answer must not tell whether an address already has an account. Anything in the reply that
// depends on the address, even an echo of it, would break the comparison.
void TestAccountRoutes::register_answers_alike_for_taken_addresses()
{
    const auto fresh = post(QStringLiteral("/v1/auth/register"),
                            {{"email", "someone@example.test"}, {"password", "12345678"}, {"display_name", "S"}});
    const auto taken = post(QStringLiteral("/v1/auth/register"),
                            {{"email", server_->demo_email().toStdString()}, {"password", "12345678"}, {"display_name", "X"}});
    QCOMPARE(taken.status, fresh.status);
    // The bodies are compared byte for byte, not only by status.
    QCOMPARE(taken.body, fresh.body);
    // The taken account keeps its password.
    QVERIFY(!server_->demo_token().isEmpty());
    QVERIFY(server_->login(server_->demo_email(), QStringLiteral("12345678")).isEmpty());

    // The password has exactly the eight characters required, so the 422 can come only from the
    // address.
    const auto bad = post(QStringLiteral("/v1/auth/register"), {{"email", "no-at-sign"}, {"password", "12345678"}});
    QCOMPARE(bad.status, 422);
}

void TestAccountRoutes::forgot_and_reset()
{
    const QString email = QStringLiteral("reset.me@example.test");
    QCOMPARE(post(QStringLiteral("/v1/auth/register"), {{"email", email.toStdString()}, {"password", "old-password"}}).status, 200);
    QVERIFY(!server_->mailed_code(email, QStringLiteral("verification")).isEmpty());

    // An address without an account gets the same status and body as a known one; only the log
    // shows that no mail went to it.
    const auto unknown = post(QStringLiteral("/v1/auth/forgot"), {{"email", "nobody@example.test"}});
    const auto known = post(QStringLiteral("/v1/auth/forgot"), {{"email", email.toStdString()}});
    QCOMPARE(known.status, unknown.status);
    QCOMPARE(known.body, unknown.body);
    QVERIFY(!QString::fromUtf8(server_->output()).contains(QStringLiteral("mail to nobody@example.test")));
    const QString code = server_->mailed_code(email, QStringLiteral("password reset"));
    QVERIFY(!code.isEmpty());

    // An empty code is refused with a detail.
    auto r = post(QStringLiteral("/v1/auth/reset"), {{"email", email.toStdString()}, {"code", ""}, {"password", "new-password"}});
    // Any 4xx will do, so the server may treat the empty code as malformed or as simply wrong.
    QVERIFY(r.status >= 400 && r.status < 500);
    QVERIFY(parse(r.body).contains("detail"));

    r = post(QStringLiteral("/v1/auth/reset"),
             {{"email", email.toStdString()}, {"code", code.toStdString()}, {"password", "new-password"}});
    QCOMPARE(r.status, 200);
    QVERIFY(!token_of(r).isEmpty());
    // The reset confirms the address (the code came by mail) and replaces the password.
    QVERIFY(server_->login(email, QStringLiteral("old-password")).isEmpty());
    QVERIFY(!server_->login(email, QStringLiteral("new-password")).isEmpty());
    // The third password is valid in itself, so the 400 shows that the first reset spent the code.
    r = post(QStringLiteral("/v1/auth/reset"),
             {{"email", email.toStdString()}, {"code", code.toStdString()}, {"password", "third-password"}});
    QCOMPARE(r.status, 400);
}

// Each password has seven characters, one too few. The codes and the current password in these
// rows are wrong as well, which would give 400, so a 422 also shows that the length is checked
// first.
void TestAccountRoutes::short_passwords_refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("bearer");
    QTest::newRow("register") << "/v1/auth/register" << R"({"email":"p@example.test","password":"1234567"})" << false;
    QTest::newRow("reset") << "/v1/auth/reset" << R"({"email":"p@example.test","code":"AAAA-AAAA","password":"1234567"})" << false;
    QTest::newRow("accept-invite") << "/v1/auth/accept-invite"
                                   << R"({"email":"p@example.test","code":"AAAA-AAAA","password":"1234567"})" << false;
    QTest::newRow("change-password") << "/v1/auth/change-password"
                                     << R"({"current_password":"x","new_password":"1234567"})" << true;
    // Seven characters of two UTF-16 units each are still seven characters.
    QTest::newRow("code points") << "/v1/auth/register"
                                 << QStringLiteral(R"({"email":"p@example.test","password":"%1"})").arg(QString(7, u'x').replace(u'x', QStringLiteral("\U0001F511")))
                                 << false;
}

void TestAccountRoutes::short_passwords_refused()
{
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, bearer);
    // Changing a password needs a session, and without one the answer would be 401 before the
    // length counts. The demo account's password is not changed, because the request is refused.
    const auto r = server_->call("POST", path, body.toUtf8(), bearer ? server_->demo_token() : QString());
    QCOMPARE(r.status, 422);
    QVERIFY(QString::fromUtf8(r.body).contains(QStringLiteral("at least 8 characters")));
}

void TestAccountRoutes::invitation_joins_the_group()
{
    const QString email = QStringLiteral("invited@example.test");
    QCOMPARE(post(QStringLiteral("/test/invites"), {{"email", email.toStdString()}, {"group", "Fjord Capital"}}).status, 201);
    const QString code = server_->mailed_code(email, QStringLiteral("invitation"));
    QVERIFY(!code.isEmpty());

    // The code belongs to its address.
    auto r = post(QStringLiteral("/v1/auth/accept-invite"),
                  {{"email", "other@example.test"}, {"code", code.toStdString()}, {"password", "join-password"}});
    // The wrong address does not use up the code: the rightful address succeeds with it in the
    // next call.
    QCOMPARE(r.status, 400);

    r = post(QStringLiteral("/v1/auth/accept-invite"),
             {{"email", email.toStdString()}, {"code", code.toStdString()}, {"password", "join-password"}, {"display_name", "Ida"}});
    QCOMPARE(r.status, 200);
    const QString token = token_of(r);
    QVERIFY(!token.isEmpty());
    // Asks the server again with the new token, so group and display name are read from the stored
    // account and not from the reply to the acceptance.
    const auto me = server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token);
    QCOMPARE(me.status, 200);
    const Json who = parse(me.body);
    QCOMPARE(who["group"]["name"].get<std::string>(), std::string("Fjord Capital"));
    QCOMPARE(who["display_name"].get<std::string>(), std::string("Ida"));
    // Created confirmed; the code is spent.
    QVERIFY(!server_->login(email, QStringLiteral("join-password")).isEmpty());
    r = post(QStringLiteral("/v1/auth/accept-invite"),
             {{"email", email.toStdString()}, {"code", code.toStdString()}, {"password", "join-password"}});
    QCOMPARE(r.status, 400);
}

void TestAccountRoutes::change_password_rotates_sessions()
{
    const QString email = QStringLiteral("changer@example.test");
    // An accepted invitation gives a confirmed account at once, which saves the separate
    // verification step.
    QCOMPARE(post(QStringLiteral("/test/invites"), {{"email", email.toStdString()}, {"group", "G"}}).status, 201);
    auto r = post(QStringLiteral("/v1/auth/accept-invite"),
                  {{"email", email.toStdString()},
                   {"code", server_->mailed_code(email, QStringLiteral("invitation")).toStdString()},
                   {"password", "first-password"}});
    QCOMPARE(r.status, 200);
    const QString first = token_of(r);
    // A second sign-in gives the account two sessions, needed to show that a change made in one
    // also ends the other.
    const QString other_device = server_->login(email, QStringLiteral("first-password"));
    QVERIFY(!other_device.isEmpty());

    // A wrong current password is a 400 with a detail, never a 401 (that would read as signed out).
    r = post(QStringLiteral("/v1/auth/change-password"),
             {{"current_password", "wrong-password"}, {"new_password", "second-password"}}, first);
    QCOMPARE(r.status, 400);
    QVERIFY(parse(r.body).contains("detail"));

    r = post(QStringLiteral("/v1/auth/change-password"),
             {{"current_password", "first-password"}, {"new_password", "second-password"}}, first);
    // The same token was refused with 400 just before and still works here, so a mistyped password
    // does not end the session.
    QCOMPARE(r.status, 200);
    const QString fresh = token_of(r);
    QVERIFY(!fresh.isEmpty());
    QVERIFY(fresh != first);
    // The session that made the change ends too. The caller has to go on with the token from the
    // reply, or its next call gets 401.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, first).status, 401);
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, other_device).status, 401);
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, fresh).status, 200);
    QVERIFY(!server_->login(email, QStringLiteral("second-password")).isEmpty());

    // Without a token: 401.
    QCOMPARE(post(QStringLiteral("/v1/auth/change-password"), {{"current_password", "a"}, {"new_password", "bbbbbbbb"}}).status, 401);
}

// The same body is sent both times, so only the caller differs: 401 without a session, 403 with a
// session that lacks the right.
void TestAccountRoutes::admin_invites_need_an_admin()
{
    const Json body = {{"email", "x@example.test"}, {"group", "G"}};
    QCOMPARE(post(QStringLiteral("/v1/admin/invites"), body).status, 401);
    // The demo account runs the instance; an account that signed up is no operator.
    const QString plain = server_->new_account(QStringLiteral("not-an-operator@example.test"));
    QVERIFY(!plain.isEmpty());
    QCOMPARE(post(QStringLiteral("/v1/admin/invites"), body, plain).status, 403);
}

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is defined in
// this .cpp and not in a header.
QTEST_MAIN(TestAccountRoutes)
#include "test_account_routes.moc"
