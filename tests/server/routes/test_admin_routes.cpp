// The operator's and the group administrators' paths: who may call which (every method), the
// group always the caller's own, the last operator kept, erasure checks, and usage counted
// per account and day while recording is on.
#include <QTest>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

#include "server/http_json.h"
#include "support/server_process.h"

namespace {

// A body that is not JSON gives a discarded value instead of an exception, so is_object() and
// contains() can be asked of it directly.
Json parse(const QByteArray& body) { return Json::parse(body.toStdString(), nullptr, false); }
QByteArray dump(const Json& j) { return QByteArray::fromStdString(j.dump()); }

// Set by sign_in_as() on accounts whose own password the tests do not know, and used for the
// account that is deactivated later.
const QString PASSWORD = QStringLiteral("matrix-password-1");

}  // namespace

// All slots share one server and run in the order declared, so the order is part of the test. The
// rights matrix runs while the ids it names are untouched, later tests build on the seats,
// invitations and groups left before them, and each test that switches something off switches it
// on again.
class TestAdminRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rights_matrix_data();
    void rights_matrix();
    void group_comes_from_the_session();
    void member_writes_refused_data();
    void member_writes_refused();
    void last_operator_is_kept();
    void erasure_checks();
    void deactivation_ends_access();
    void invitations_spend_seats();
    void usage_counted_per_day_while_recording();
    void groups_made_edited_and_closed();
    void group_fields_checked_data();
    void group_fields_checked();

private:
    // Knows the accounts listed at start-up only. Tests that create accounts later take the id
    // from the server's reply.
    qint64 id_of(const QString& email);
    QString sign_in_as(const QString& email);
    // The default body is a null Json, which as() turns into an empty request body and not into
    // the text "null".
    ServerProcess::Reply as(const QString& role, const QByteArray& method, const QString& path, const Json& body = {});

    std::unique_ptr<ServerProcess> server_;
    std::map<QString, QString> tokens_;  // role -> session token
    std::map<QString, qint64> ids_;      // e-mail -> account id
};

void TestAdminRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    // Must be set before the first as("operator", ...) call, which looks the token up here.
    tokens_["operator"] = server_->demo_token();
    QVERIFY(!tokens_["operator"].isEmpty());
    const ServerProcess::Reply users = as("operator", "GET", "/v1/admin/users");
    QCOMPARE(users.status, 200);
    // The parsed document is kept in a variable because the loop walks over a part of it; looping
    // over parse(...)["users"] directly could leave the loop with a destroyed temporary.
    const Json listed = parse(users.body);
    for (const Json& u : listed["users"])
        ids_[QString::fromStdString(u["email"].get<std::string>())] = u["id"].get<qint64>();
    // The demo group's other administrator, a plain member of it, the administrator of a
    // deactivated group, and an account that signed up later.
    tokens_["group admin"] = sign_in_as("ana.berg@tavrel.test");
    // sign_in_as() works only after ids_ has been filled, since it addresses the account by its
    // id.
    tokens_["member"] = sign_in_as("jonas.lie@tavrel.test");
    tokens_["admin of a closed group"] = sign_in_as("per.holm@tavrel.test");
    // Created after the list was read, so this address has no entry in ids_.
    tokens_["new account"] = server_->new_account(QStringLiteral("late@tavrel.test"));
    // A missing token would make a role look signed out and turn the expected 403 answers into
    // 401. The check stops everything here and names the role.
    for (const auto& [role, token] : tokens_) QVERIFY2(!token.isEmpty(), qPrintable(role));
}

void TestAdminRoutes::cleanupTestCase() { server_.reset(); }

// Looks before indexing, because operator[] on the map would insert an unknown address with id 0.
qint64 TestAdminRoutes::id_of(const QString& email) { return ids_.count(email) ? ids_[email] : -1; }

// Gets a session for an existing account by having the operator overwrite its password and then
// signing in the normal way. The old password is lost. Returns an empty string if either step
// fails.
QString TestAdminRoutes::sign_in_as(const QString& email)
{
    const auto set = as("operator", "PUT", QStringLiteral("/v1/admin/users/%1").arg(id_of(email)), Json{{"password", to_std(PASSWORD)}});
    if (set.status != 200) return {};
    return server_->login(email, PASSWORD);
}

// The role must be spelled exactly as in initTestCase: operator[] would silently add an unknown
// role with an empty token, and the call would go out without a session.
ServerProcess::Reply TestAdminRoutes::as(const QString& role, const QByteArray& method, const QString& path, const Json& body)
{
    return server_->call(method, path, body.is_null() ? QByteArray() : dump(body), tokens_[role]);
}

// Crosses 5 roles with 26 paths. Of the 130 pairs, 21 are allowed writes and are skipped, which
// leaves 109 rows: 11 reads for the operator, 20 rows for the group administrator and 26 for each
// of the other three.
void TestAdminRoutes::rights_matrix_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("allowed");

    struct Path {
        const char* method;
        const char* path;
        const char* body;
        bool group;  // a group administrator's path (else an operator's)
    };
    // Ids 3 (a member of the demo group) and 1 (the invitation) exist; the writes refused
    // here must change nothing, the allowed ones are reads.
    const Path paths[] = {
        {"GET", "/v1/admin/users", "", false},
        {"POST", "/v1/admin/users", R"({"email":"x@tavrel.test","password":"long-enough-1","is_admin":true})", false},
        {"PUT", "/v1/admin/users/3", R"({"is_admin":true})", false},
        {"POST", "/v1/admin/users/3/reset-email", "{}", false},
        {"DELETE", "/v1/admin/users/3/sessions", "", false},
        {"POST", "/v1/admin/users/3/erase", R"({"password":"x","confirm":"jonas.lie@tavrel.test"})", false},
        {"GET", "/v1/admin/erasures", "", false},
        {"PUT", "/v1/admin/settings", R"({"max_users":5})", false},
        {"GET", "/v1/admin/activity?days=7", "", false},
        {"GET", "/v1/admin/quota", "", false},
        {"GET", "/v1/admin/jobs", "", false},
        {"GET", "/v1/admin/freshness", "", false},
        {"GET", "/v1/admin/system", "", false},
        {"GET", "/v1/admin/notifications?days=7", "", false},
        {"GET", "/v1/admin/groups", "", false},
        {"POST", "/v1/admin/groups", R"({"name":"Taken over","seat_limit":5,"default_language":""})", false},
        {"PUT", "/v1/admin/groups/2", R"({"is_active":false})", false},
        {"PUT", "/v1/admin/groups/1", R"({"name":"Taken over","seat_limit":99,"default_language":""})", false},
        {"GET", "/v1/group", "", true},
        {"PUT", "/v1/group", R"({"name":"Taken over","default_language":""})", true},
        {"PUT", "/v1/group/members/3", R"({"group_role":"admin"})", true},
        {"DELETE", "/v1/group/members/3", "", true},
        {"POST", "/v1/group/members/3/reset-email", "", true},
        {"POST", "/v1/group/invites", R"({"email":"y@tavrel.test","as_admin":true})", true},
        {"DELETE", "/v1/group/invites/1", "", true},
        {"GET", "/v1/group/activity?days=30", "", true},
    };
    // These names are the keys of tokens_, so a new role needs an entry in initTestCase too.
    const char* roles[] = {"operator", "group admin", "member", "admin of a closed group", "new account"};
    for (const char* role : roles) {
        const QString r = QString::fromLatin1(role);
        for (const Path& p : paths) {
            // The operator passes on the group paths as well, while a group administrator never
            // passes on an operator's path. The administrator of a deactivated group counts as
            // having no right at all.
            const bool allowed = p.group ? (r == "operator" || r == "group admin") : r == "operator";
            // Allowed writes are left to the behaviour tests below: only reads run here.
            if (allowed && QByteArray(p.method) != "GET") continue;
            QTest::addRow("%s %s %s", role, p.method, p.path)
                << r << QByteArray(p.method) << QString::fromLatin1(p.path) << QByteArray(p.body) << allowed;
        }
    }
}

void TestAdminRoutes::rights_matrix()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, allowed);
    // Calls the server directly and not through as(), because the row holds the body as ready
    // bytes.
    const ServerProcess::Reply reply = server_->call(method, path, body, tokens_[role]);
    if (allowed) {
        QCOMPARE(reply.status, 200);
        return;
    }
    // All roles hold a valid session, so the refusal is 403 and not 401. The ids in the paths
    // exist and the bodies are well formed, so that nothing but the missing right should decide.
    QCOMPARE(reply.status, 403);
    const Json detail = parse(reply.body);
    // contains() has to come before operator[], which must not be given a missing key on a const
    // object.
    QVERIFY(detail.is_object() && detail.contains("detail") && detail["detail"].is_string());
}

void TestAdminRoutes::group_comes_from_the_session()
{
    // Ana administers the demo group; a member of another group is not hers to touch, and a
    // group named in the body changes nothing.
    const qint64 outsider = id_of("siri.vik@tavrel.test");
    // The answer is 404 and not 403: to this administrator a member of another group is the same
    // as one that does not exist.
    QCOMPARE(as("group admin", "PUT", QStringLiteral("/v1/group/members/%1").arg(outsider), Json{{"group_role", "admin"}}).status, 404);
    QCOMPARE(as("group admin", "DELETE", QStringLiteral("/v1/group/members/%1").arg(outsider)).status, 404);
    // The group_id in the query names another group and must be ignored; the reply is still about
    // the caller's own.
    const Json group = parse(as("group admin", "GET", "/v1/group?group_id=2").body);
    QCOMPARE(group["group"]["name"].get<std::string>(), std::string("Demo desk"));
    for (const Json& m : group["members"]) QVERIFY(m["id"].get<qint64>() != outsider);
    const Json usage = parse(as("group admin", "GET", "/v1/group/activity?days=30&group_id=2").body);
    QCOMPARE(usage["group"]["name"].get<std::string>(), std::string("Demo desk"));
    for (const Json& row : usage["users"]) {
        // Usage rows say how much an account did, not which symbols it looked at.
        QVERIFY(!row.contains("symbol"));
        QVERIFY(row["label"].get<std::string>() != "Siri Vik");
    }
    // An id that is not an integer never reaches the database.
    QCOMPARE(as("group admin", "DELETE", "/v1/group/members/3%20OR%201=1").status, 404);
}

// The caller in these rows does have the right to the path, so each refusal depends on the target:
// an operator of the same group, or the caller's own account.
void TestAdminRoutes::member_writes_refused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("demote an operator") << "demo@tavrel.test" << QByteArray("PUT") << QByteArray(R"({"group_role":"member"})");
    QTest::newRow("deactivate an operator") << "demo@tavrel.test" << QByteArray("PUT") << QByteArray(R"({"is_active":false})");
    QTest::newRow("remove an operator") << "demo@tavrel.test" << QByteArray("DELETE") << QByteArray();
    QTest::newRow("demote oneself") << "ana.berg@tavrel.test" << QByteArray("PUT") << QByteArray(R"({"group_role":"member"})");
    QTest::newRow("deactivate oneself") << "ana.berg@tavrel.test" << QByteArray("PUT") << QByteArray(R"({"is_active":false})");
    QTest::newRow("remove oneself") << "ana.berg@tavrel.test" << QByteArray("DELETE") << QByteArray();
}

void TestAdminRoutes::member_writes_refused()
{
    QFETCH(QString, email);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    // The rows hold an address, and the id is looked up here. For DELETE the body is empty.
    const auto reply = server_->call(method, QStringLiteral("/v1/group/members/%1").arg(id_of(email)), body, tokens_["group admin"]);
    // These targets are in the caller's group, so the answer is 403, unlike the 404 for an
    // outsider.
    QCOMPARE(reply.status, 403);
    QVERIFY(parse(reply.body).contains("detail"));
}

void TestAdminRoutes::last_operator_is_kept()
{
    // The demo account is the only operator at this point, so each attempt to take its right away
    // has to fail.
    const QString self = QStringLiteral("/v1/admin/users/%1").arg(id_of("demo@tavrel.test"));
    const auto refused = as("operator", "PUT", self, Json{{"is_admin", false}});
    QCOMPARE(refused.status, 409);
    QVERIFY(parse(refused.body)["detail"].get<std::string>().find("last operator") != std::string::npos);
    // Deactivating the last operator would leave the instance without one just as surely as
    // withdrawing the right, so it is refused in the same way.
    QCOMPARE(as("operator", "PUT", self, Json{{"is_active", false}}).status, 409);
    // With a second operator the right can be withdrawn from either, never from both.
    const QString mira = QStringLiteral("/v1/admin/users/%1").arg(id_of("mira.dahl@tavrel.test"));
    // Two operators exist after this call, so the next one may take the right away again. That
    // leaves one, and the third call is refused with 409.
    QCOMPARE(as("operator", "PUT", mira, Json{{"is_admin", true}}).status, 200);
    QCOMPARE(as("operator", "PUT", mira, Json{{"is_admin", false}}).status, 200);
    QCOMPARE(as("operator", "PUT", self, Json{{"is_admin", false}}).status, 409);
    const Json users = parse(as("operator", "GET", "/v1/admin/users").body);
    // The demo account is again the only operator, so the refused calls changed nothing and later
    // tests start from the same state.
    for (const Json& u : users["users"])
        QCOMPARE(u["is_admin"].get<bool>(), u["email"].get<std::string>() == "demo@tavrel.test");
}

void TestAdminRoutes::erasure_checks()
{
    const auto created = as("operator", "POST", "/v1/admin/users",
                            Json{{"email", "gone@tavrel.test"}, {"password", "long-enough-1"}, {"is_admin", false}});
    QCOMPARE(created.status, 201);
    // The id comes from the reply, since ids_ was filled before this account existed.
    const qint64 id = parse(created.body)["id"].get<qint64>();
    const QString path = QStringLiteral("/v1/admin/users/%1/erase").arg(id);
    // The target's own password is not the operator's.
    QCOMPARE(as("operator", "POST", path, Json{{"password", "long-enough-1"}, {"confirm", "gone@tavrel.test"}}).status, 403);
    // The password is now the operator's own, but the confirmation names another address, so 422
    // is about the confirmation alone.
    const Json right{{"password", to_std(server_->demo_password())}, {"confirm", "someone@tavrel.test"}};
    QCOMPARE(as("operator", "POST", path, right).status, 422);
    // Password and confirmation are both right here; the 409 is because the operator would erase
    // the instance's only operator, namely itself.
    QCOMPARE(as("operator", "POST", QStringLiteral("/v1/admin/users/%1/erase").arg(id_of("demo@tavrel.test")),
                Json{{"password", to_std(server_->demo_password())}, {"confirm", "demo@tavrel.test"}})
                 .status,
             409);
    const auto erased = as("operator", "POST", path,
                           Json{{"password", to_std(server_->demo_password())}, {"confirm", " GONE@tavrel.test "}});
    QCOMPARE(erased.status, 200);
    QCOMPARE(parse(erased.body)["user_id"].get<qint64>(), id);
    QVERIFY(parse(erased.body)["total"].get<int>() >= 1);
    // The first entry is the erasure just made, so the list has to keep the newest in front.
    const Json record = parse(as("operator", "GET", "/v1/admin/erasures").body)["erasures"][0];
    QCOMPARE(record["user_id"].get<qint64>(), id);
    // The record keeps the kind of requester and not the operator's address.
    QCOMPARE(record["requested_by"].get<std::string>(), std::string("operator"));
    QVERIFY(record.dump().find("gone@") == std::string::npos);  // names nobody
    QCOMPARE(server_->login(QStringLiteral("gone@tavrel.test"), QStringLiteral("long-enough-1")), QString());
}

void TestAdminRoutes::deactivation_ends_access()
{
    const QString email = QStringLiteral("paused@tavrel.test");
    const QString token = server_->new_account(email, PASSWORD);
    QVERIFY(!token.isEmpty());
    // The account is newer than ids_, so its id is taken from the end of the list. This needs the
    // server to list the newest account last, and no other account to be created in between.
    const qint64 id = parse(as("operator", "GET", "/v1/admin/users").body)["users"].back()["id"].get<qint64>();
    QCOMPARE(as("operator", "PUT", QStringLiteral("/v1/admin/users/%1").arg(id), Json{{"is_active", false}}).status, 200);
    // The token was issued before the deactivation and still stops working at once, not only at
    // the next sign-in.
    QCOMPARE(server_->call("GET", "/v1/prefs", {}, token).status, 401);
    QCOMPARE(server_->login(email, PASSWORD), QString());
    QCOMPARE(as("operator", "PUT", QStringLiteral("/v1/admin/users/%1").arg(id), Json{{"is_active", true}}).status, 200);
    // The password survives the pause; reactivating does not need a new one.
    QVERIFY(!server_->login(email, PASSWORD).isEmpty());
}

void TestAdminRoutes::invitations_spend_seats()
{
    // The demo group's allocation is 8: fill what is free, then the next is refused.
    const Json group = parse(as("group admin", "GET", "/v1/group").body);
    // Computed from the server's own figures, so it does not matter how many seats are taken
    // already. With 5 of 8 used, three invitations would go out, seat0 to seat2.
    const int free = group["seats"]["limit"].get<int>() - group["seats"]["used"].get<int>();
    // Without a free seat the loop would not run, and last would stay null for the checks below.
    QVERIFY(free > 0);
    Json last;
    for (int i = 0; i < free; ++i) {
        const auto r = as("group admin", "POST", "/v1/group/invites",
                          Json{{"email", to_std(QStringLiteral("seat%1@tavrel.test").arg(i))}, {"as_admin", false}});
        QCOMPARE(r.status, 200);
        // Each reply carries the group's full state, so the one kept last shows the seats and
        // invitations after the final invitation.
        last = parse(r.body);
    }
    // A pending invitation takes a seat as a member does, so the group is full although nobody has
    // accepted yet.
    QCOMPARE(last["seats"]["used"].get<int>(), last["seats"]["limit"].get<int>());
    // The invitation code goes to the invited address only and must not show in the
    // administrator's reply, not even as a field name.
    QVERIFY(last.dump().find("code") == std::string::npos);
    QCOMPARE(as("group admin", "POST", "/v1/group/invites", Json{{"email", "one.more@tavrel.test"}}).status, 409);
    // Revoking gives the seat back; the seat limit is not the group's to change.
    const qint64 invite = last["invites"].back()["id"].get<qint64>();
    const auto revoked = as("group admin", "DELETE", QStringLiteral("/v1/group/invites/%1").arg(invite));
    QCOMPARE(revoked.status, 200);
    // Exactly one seat comes back, counted from the full state held in last.
    QCOMPARE(parse(revoked.body)["seats"]["used"].get<int>(), last["seats"]["used"].get<int>() - 1);
    // The name is valid, so the 403 is for trying to set the seat limit at all. The next call
    // keeps to the permitted fields and gets 422 for a blank name.
    QCOMPARE(as("group admin", "PUT", "/v1/group", Json{{"name", "Demo desk"}, {"seat_limit", 100}}).status, 403);
    QCOMPARE(as("group admin", "PUT", "/v1/group", Json{{"name", "  "}, {"default_language", ""}}).status, 422);
}

void TestAdminRoutes::usage_counted_per_day_while_recording()
{
    // Returns -1 when the account is not in the list, which keeps "not listed" apart from "listed
    // with no use". Each call asks the server afresh.
    const auto opens_of = [&](const std::string& label) {
        const Json usage = parse(as("operator", "GET", "/v1/admin/activity?days=7").body);
        for (const Json& row : usage["users"])
            if (row["label"].get<std::string>() == label) return row["opens"].get<int>();
        return -1;
    };
    const Json before = parse(as("operator", "GET", "/v1/admin/activity?days=7").body);
    QCOMPARE(before["days"].get<int>(), 7);
    // Days without use are listed too, so seven days always give seven entries, with today as the
    // last.
    QCOMPARE(before["daily"].size(), std::size_t(7));
    // Today is taken from the server process and not from the test's own clock, so both sides
    // speak of the same date.
    QCOMPARE(before["daily"].back()["day"].get<std::string>(), to_std(server_->today().toString(Qt::ISODate)));
    const int start = opens_of("late@tavrel.test");
    QCOMPARE(start, 0);
    // The second event has no symbol and still counts, so one post raises the count from 0 to 2.
    const QByteArray events = R"({"events":[{"mnemonic":"GP","symbol":"AAPL:US"},{"mnemonic":"DES","symbol":null}]})";
    QCOMPARE(server_->call("POST", "/v1/activity", events, tokens_["new account"]).status, 200);
    QCOMPARE(opens_of("late@tavrel.test"), 2);
    // The symbol was sent a moment ago but must not come back in the usage report, which holds
    // counts only.
    QVERIFY(as("operator", "GET", "/v1/admin/activity?days=7").body.indexOf("AAPL") < 0);

    QCOMPARE(as("operator", "PUT", "/v1/admin/settings", Json{{"activity_enabled", false}}).status, 200);
    // With recording off the client still gets 200, but the events are dropped: the count stays at
    // 2 and does not become 4.
    QCOMPARE(server_->call("POST", "/v1/activity", events, tokens_["new account"]).status, 200);
    QCOMPARE(opens_of("late@tavrel.test"), 2);
    QCOMPARE(parse(as("operator", "GET", "/v1/admin/activity?days=7").body)["enabled"].get<bool>(), false);
    // Recording is a setting of the whole shared server, so it is put back before other tests run.
    QCOMPARE(as("operator", "PUT", "/v1/admin/settings", Json{{"activity_enabled", true}}).status, 200);
    // The number of days is not free: 7 is accepted above, 12 is refused.
    QCOMPARE(as("operator", "GET", "/v1/admin/activity?days=12").status, 422);
    QCOMPARE(as("operator", "PUT", "/v1/admin/settings", Json{{"max_users", 0}}).status, 422);
}

void TestAdminRoutes::groups_made_edited_and_closed()
{
    // Returns a copy, so the result stays usable after the parsed list is gone. An unknown name
    // gives a null Json.
    const auto find = [&](const std::string& name) {
        const Json listed = parse(as("operator", "GET", "/v1/admin/groups").body);
        for (const Json& g : listed["groups"])
            if (g["name"] == name) return g;
        return Json();
    };
    const auto made = as("operator", "POST", "/v1/admin/groups",
                         Json{{"name", "  Research desk "}, {"seat_limit", 5}, {"default_language", "nb"}});
    QCOMPARE(made.status, 201);
    // Sent as "  Research desk " and found without the blanks, so the name is stored trimmed.
    Json g = find("Research desk");
    QCOMPARE(g["seat_limit"].get<int>(), 5);
    // A new group starts with nobody in it. Members and pending invitations are reported
    // separately, next to the seats used.
    QCOMPARE(g["seats"], (Json{{"used", 0}, {"limit", 5}, {"members", 0}, {"pending", 0}}));
    QCOMPARE(g["admins"].get<int>(), 0);
    QCOMPARE(g["default_language"].get<std::string>(), std::string("nb"));
    QVERIFY(g["is_active"].get<bool>());
    QCOMPARE(g["created_at"].get<std::string>().substr(0, 10), to_std(server_->today().toString(Qt::ISODate)));
    // Names are unique without regard to case, so this differs from the stored name only in
    // spelling and is a conflict.
    QCOMPARE(as("operator", "POST", "/v1/admin/groups", Json{{"name", "research DESK"}, {"seat_limit", 5}}).status, 409);

    const QString path = QStringLiteral("/v1/admin/groups/%1").arg(g["id"].get<qint64>());
    // The name, the seat limit and the language change together. An empty language is a valid
    // value, and it replaces the "nb" set before.
    QCOMPARE(as("operator", "PUT", path, Json{{"name", "Research two"}, {"seat_limit", 12}, {"default_language", ""}}).status, 200);
    g = find("Research two");
    QCOMPARE(g["seat_limit"].get<int>(), 12);
    QCOMPARE(g["default_language"].get<std::string>(), std::string());
    // The uniqueness of names holds for edits as well as for new groups.
    QCOMPARE(as("operator", "PUT", path, Json{{"name", "Demo desk"}, {"seat_limit", 12}, {"default_language", ""}}).status, 409);

    // Closing the demo group drops its invitations and its administrator's paths; its
    // members keep their accounts. Reopening gives the paths back, without the invitations.
    const Json demo = find("Demo desk");
    QVERIFY(demo["admins"].get<int>() >= 1);
    // Makes sure there are invitations to lose; without any, the count of 0 after closing would
    // show nothing.
    QVERIFY(demo["seats"]["pending"].get<int>() >= 1);
    const QString demo_path = QStringLiteral("/v1/admin/groups/%1").arg(demo["id"].get<qint64>());
    // The standing is sent alone, because a body that mixes is_active with other fields is refused
    // with 422.
    QCOMPARE(as("operator", "PUT", demo_path, Json{{"is_active", false}}).status, 200);
    const Json closed = find("Demo desk");
    QVERIFY(!closed["is_active"].get<bool>());
    QCOMPARE(closed["seats"]["pending"].get<int>(), 0);
    // Only the invitations go; the number of members is the same as before closing.
    QCOMPARE(closed["seats"]["members"], demo["seats"]["members"]);
    // The administrator's session is the same as before, so the refusal follows from the state of
    // the group and is judged anew on each call.
    QCOMPARE(as("group admin", "GET", "/v1/group").status, 403);
    QCOMPARE(as("operator", "PUT", demo_path, Json{{"is_active", true}}).status, 200);
    const auto reopened = as("group admin", "GET", "/v1/group");
    QCOMPARE(reopened.status, 200);
    // Reopening does not bring the dropped invitations back, so their seats stay free until
    // somebody is invited again.
    QCOMPARE(parse(reopened.body)["invites"].size(), std::size_t(0));
}

void TestAdminRoutes::group_fields_checked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QString make = QStringLiteral("/v1/admin/groups");
    // The id is not known when the rows are made, so {old} stands in the path until the test fills
    // it in.
    const QString edit = QStringLiteral("/v1/admin/groups/{old}");  // the closed demo group
    QTest::newRow("blank name") << make << QByteArray(R"({"name":"   ","seat_limit":5,"default_language":""})") << 422;
    // This row and the next one sit just outside the limits: 0 and 100001 seats are both refused.
    QTest::newRow("no seats") << make << QByteArray(R"({"name":"A","seat_limit":0,"default_language":""})") << 422;
    QTest::newRow("too many seats") << make << QByteArray(R"({"name":"A","seat_limit":100001,"default_language":""})") << 422;
    QTest::newRow("seats as text") << make << QByteArray(R"({"name":"A","seat_limit":"5","default_language":""})") << 422;
    QTest::newRow("unknown language") << make << QByteArray(R"({"name":"A","seat_limit":5,"default_language":"xx"})") << 422;
    // In a raw string literal the backslash and n stay as they are, so JSON turns them into a real
    // line break inside the name.
    QTest::newRow("name over lines") << make << QByteArray(R"({"name":"A\nB","seat_limit":5,"default_language":""})") << 422;
    QTest::newRow("standing not a boolean") << edit << QByteArray(R"({"is_active":"no"})") << 422;
    // Both fields would be valid alone; only sending them together is refused.
    QTest::newRow("standing with other fields") << edit << QByteArray(R"({"is_active":false,"name":"B"})") << 422;
    QTest::newRow("no such group") << QStringLiteral("/v1/admin/groups/9999") << QByteArray(R"({"is_active":false})") << 404;
    // Text after a number must not be cut off and read as group 2, so the whole id is treated as
    // unknown.
    QTest::newRow("id not an integer") << QStringLiteral("/v1/admin/groups/2%20OR%201=1") << QByteArray(R"({"is_active":false})") << 404;
}

void TestAdminRoutes::group_fields_checked()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Decided by the end of the path: "/v1/admin/groups" creates with POST, while a path with an
    // id or {old} after it edits with PUT.
    const QByteArray method = path.endsWith(QLatin1String("groups")) ? "POST" : "PUT";
    // Serves twice: to find the id that replaces {old}, and as the state to compare with
    // afterwards.
    const Json before = parse(as("operator", "GET", "/v1/admin/groups").body);
    for (const Json& g : before["groups"])
        if (g["name"] == "Old desk") path.replace(QStringLiteral("{old}"), QString::number(g["id"].get<qint64>()));
    QCOMPARE(server_->call(method, path, body, tokens_["operator"]).status, status);
    // The whole list is compared, so a request that is refused but still changes part of a group
    // would be noticed.
    QCOMPARE(parse(as("operator", "GET", "/v1/admin/groups").body), before);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestAdminRoutes)
#include "test_admin_routes.moc"
