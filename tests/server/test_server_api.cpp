// The stand-in server's HTTP surface, through the real binary on loopback.
#include "http/raw_http.h"
#include "support/server_process.h"

#include "server/accounts.h"
#include "server/database.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Parses with exceptions turned off: a body that is not JSON gives a discarded value, on which
// is_object() and contains() are false, so a bad answer fails a check instead of throwing out of
// the test.
Json parse(const QByteArray& body)
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// Json is ordered_json, which keeps members in the order the server wrote them. Comparing this
// list with an expected one therefore pins the order of the members as well as their names, and an
// added or missing member fails too.
std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Building the body through Json escapes quotes and control characters in either field, so test
// passwords need no care over their content.
QByteArray login_body(const QString& username, const QString& password)
{
    Json j = Json::object();
    j["username"] = username.toStdString();
    j["password"] = password.toStdString();
    return QByteArray::fromStdString(j.dump());
}

// Gives the refusal text, or a marker no route answers with, so that a missing detail shows up as
// a readable mismatch in QCOMPARE. contains() has to come before the lookup, because operator[] on
// a const object must not be given an absent key.
std::string detail_of(const ServerProcess::Reply& r)
{
    const Json j = parse(r.body);
    if (!j.is_object() || !j.contains("detail") || !j["detail"].is_string()) return "<no detail>";
    return j["detail"].get<std::string>();
}

}  // namespace

// Drives one server process through HTTP for the whole class. Qt Test runs the slots in the order
// they are declared, and the accounts, sessions and failed sign-ins a test leaves behind are still
// there for the next. Tests that need an account in a particular state therefore add one under an
// address of their own, and the demo account has to stay able to sign in.
class ServerApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    // The demo session shared by the tests, filled in by initTestCase. A test that signs out must
    // ask for a session of its own, or each later call with this token would answer 401.
    QString token_;

    // Adds an account straight into the running server's database.
    void add_account(const QString& email, const QString& password, bool confirmed)
    {
        // A second connection to the database the server already has open, so the account exists
        // without a registration request or a confirmation mail, and its confirmed state can be
        // chosen freely.
        Database db;
        QString error;
        QVERIFY2(db.open(server_.data_dir(), &error), qPrintable(error));
        NewAccount a;
        a.email = email;
        a.password = password;
        a.confirmed = confirmed;
        // QVERIFY only returns from the function it stands in. When it fails here the test is
        // marked as failed, but the caller carries on without the account, so look at the first
        // failure reported.
        QVERIFY(create_account(db.connection(), a).has_value());
    }

private slots:
    // Qt Test runs this before the first test and before any data function, and skips every test
    // when it fails. login_refusals_data depends on that, since it reads the demo password from
    // server_.
    void initTestCase()
    {
        QVERIFY(server_.start());
        // The tests below write this address out as a literal, so a changed demo address is
        // reported here first rather than as a string of odd 401s.
        QCOMPARE(server_.demo_email(), QStringLiteral("demo@tavrel.test"));
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
    }

    void health_needs_no_token()
    {
        const auto r = server_.call("GET", "/health");
        QCOMPARE(r.status, 200);
        const Json j = parse(r.body);
        QCOMPARE(j.value("status", std::string()), std::string("ok"));
        QVERIFY(j.contains("version") && j["version"].is_string() && !j["version"].get<std::string>().empty());
    }

    void protected_paths_need_a_valid_token_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::newRow("me, no token") << QByteArray("GET") << "/v1/auth/me" << QString();
        QTest::newRow("me, unknown token") << QByteArray("GET") << "/v1/auth/me" << "bm90LWEtdG9rZW4";
        QTest::newRow("meta, no token") << QByteArray("GET") << "/v1/meta" << QString();
        QTest::newRow("securities, unknown token") << QByteArray("GET") << "/v1/securities?q=EQNR" << "x";
        QTest::newRow("logout, no token") << QByteArray("POST") << "/v1/auth/logout" << QString();
        // The token is checked before the route is looked up: without one an unknown /v1/ path
        // answers 401, and the 404 appears only for a signed-in caller, as the next test's second
        // row shows.
        QTest::newRow("unknown /v1/ path, no token") << QByteArray("GET") << "/v1/nothing/here" << QString();
    }
    void protected_paths_need_a_valid_token()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        const auto r = server_.call(method, path, {}, token);
        QCOMPARE(r.status, 401);
        QCOMPARE(detail_of(r), std::string("not authenticated"));
    }

    void missing_routes_answer_404_with_detail_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("with_token");
        QTest::newRow("outside /v1/") << QByteArray("GET") << "/nothing" << false;
        QTest::newRow("unknown /v1/ path, signed in") << QByteArray("GET") << "/v1/nothing" << true;
        // A known path with a method it does not serve counts as a missing route, so it answers
        // 404 and not 405.
        QTest::newRow("wrong method") << QByteArray("DELETE") << "/health" << false;
    }
    void missing_routes_answer_404_with_detail()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, with_token);
        const auto r = server_.call(method, path, {}, with_token ? token_ : QString());
        QCOMPARE(r.status, 404);
        QCOMPARE(detail_of(r), std::string("not found"));
    }

    void oversized_bodies_answer_413()
    {
        // 1,048,576 blanks. They are not JSON, so a body of this size that gets through is
        // answered 400 by the login route, while one more byte, 1,048,577, has to give 413. The
        // two statuses tell which check replied.
        const QByteArray limit(1024 * 1024, ' ');
        // Exactly at the limit is read (and refused for what it says, not for its size).
        QCOMPARE(server_.call("POST", "/v1/auth/login", limit).status, 400);
        const auto r = server_.call("POST", "/v1/auth/login", limit + ' ');
        QCOMPARE(r.status, 413);
        QVERIFY(parse(r.body).contains("detail"));
        // The size is judged before the token and the route: this path without a token would
        // otherwise answer 401.
        QCOMPARE(server_.call("POST", "/v1/nothing", limit + ' ').status, 413);
    }

    void login_answers_a_session()
    {
        // The address is trimmed and compared without regard to case.
        const auto r = server_.call("POST", "/v1/auth/login",
                                    login_body("  DEMO@Tavrel.Test ", server_.demo_password()));
        QCOMPARE(r.status, 200);
        const Json j = parse(r.body);
        QCOMPARE(keys_of(j), (std::vector<std::string>{"token", "username", "is_admin"}));
        const QString token = QString::fromStdString(j["token"].get<std::string>());
        // 43 characters of the URL-safe base64 alphabet with no "=" padding, so the token can go
        // into a header or an address without escaping.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(token).hasMatch());
        QCOMPARE(j["username"].get<std::string>(), std::string("demo@tavrel.test"));
        QCOMPARE(j["is_admin"].get<bool>(), true);  // the demo account runs the instance
        QVERIFY(token != token_);  // every sign-in gets its own session
        QCOMPARE(server_.call("GET", "/v1/auth/me", {}, token).status, 200);
    }

    // The rows follow the order of the checks. A body that is not a JSON object gives 400, an
    // object without both fields as text gives 422, and only then are the credentials compared,
    // giving 401. "[]" is valid JSON but no object, hence 400.
    void login_refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("wrong password") << login_body("demo@tavrel.test", "wrong-password") << 401
                                        << "invalid email or password";
        // The address is trimmed but the password is taken as typed, so a trailing blank makes it
        // wrong. This row and the one above are failed sign-ins for the demo address; ten from one
        // client hold an address back, so further rows of this kind should use another address.
        QTest::newRow("password with a blank added")
            << login_body("demo@tavrel.test", server_.demo_password() + " ") << 401 << "invalid email or password";
        // The same status and text as for a wrong password, so the answer does not tell whether an
        // address is registered.
        QTest::newRow("unknown address") << login_body("nobody@tavrel.test", "whatever1") << 401
                                         << "invalid email or password";
        QTest::newRow("not JSON") << QByteArray("username=demo") << 400 << "invalid JSON body";
        QTest::newRow("JSON array") << QByteArray("[]") << 400 << "invalid JSON body";
        QTest::newRow("password missing") << QByteArray(R"({"username":"demo@tavrel.test"})") << 422
                                          << "username and password are required";
        QTest::newRow("password not text") << QByteArray(R"({"username":"demo@tavrel.test","password":12})")
                                           << 422 << "username and password are required";
    }
    void login_refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const auto r = server_.call("POST", "/v1/auth/login", body);
        QCOMPARE(r.status, status);
        QCOMPARE(detail_of(r), detail.toStdString());
    }

    void unconfirmed_account_is_refused_with_403()
    {
        // The account is real and the password right, so the confirmation state alone decides the
        // 403. The last check below shows the order: the password is compared first.
        add_account("new@tavrel.test", "new-password-1", false);
        const auto r = server_.call("POST", "/v1/auth/login", login_body("new@tavrel.test", "new-password-1"));
        QCOMPARE(r.status, 403);
        QCOMPARE(detail_of(r), std::string("please confirm your email address first"));
        // Without the right password it stays a plain 401: no hint that the address exists.
        QCOMPARE(server_.call("POST", "/v1/auth/login", login_body("new@tavrel.test", "nope")).status, 401);
    }

    void repeated_failures_are_throttled()
    {
        add_account("rate@tavrel.test", "rate-password-1", true);
        // Ten failures are still answered 401 each; the refusal starts with the attempt after
        // them. The address is used by this test alone, so the count starts from zero.
        for (int i = 0; i < 10; ++i) {
            const auto r = server_.call("POST", "/v1/auth/login", login_body("rate@tavrel.test", "bad"));
            QCOMPARE(r.status, 401);
        }
        // The 11th attempt is refused even with the right password, and in any letter case.
        auto r = server_.call("POST", "/v1/auth/login", login_body("RATE@tavrel.test", "rate-password-1"));
        QCOMPARE(r.status, 429);
        QCOMPARE(detail_of(r), std::string("try again in 10 minutes"));
        // Other addresses are not affected.
        QVERIFY(!server_.demo_token().isEmpty());
        // Nor is another client: the owner's own machine, which has not been failing, signs in.
        auto from_other_client = [this](const QByteArray& body) {
            RawHttp c(server_.port(), QHostAddress(QStringLiteral("127.0.0.2")));
            c.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            const auto a = c.read_answer();
            // No readable answer becomes 0, which matches no expected status, so the comparison
            // fails instead of an empty optional being read.
            return a ? a->status : 0;
        };
        QCOMPARE(from_other_client(login_body("rate@tavrel.test", "bad")), 401);
        // One earlier failure from this client does not hold it back, and its success does not
        // clear the other client's count, as the last check shows.
        QCOMPARE(from_other_client(login_body("rate@tavrel.test", "rate-password-1")), 200);
        // The failing client stays held back.
        QCOMPARE(server_.call("POST", "/v1/auth/login", login_body("rate@tavrel.test", "rate-password-1")).status, 429);
    }

    void request_text_cannot_forge_log_lines()
    {
        // An encoded line break in the path, and real ones in a registered address.
        server_.call("GET", "/v1/x%0Amail%20to%20victim@tavrel.test:%20password%20reset%20code%20AAAA-BBBB%0D%0A");
        // dump() writes the line break, tabs and carriage return as JSON escapes, so the request
        // is valid JSON and the server gets the real control characters only once it has parsed
        // the body.
        const QByteArray forged = QByteArray::fromStdString(
            Json{{"email", "forger@tavrel.test\nmail\tto\tvictim@tavrel.test:\tpassword\treset\tcode\tAAAA-BBBB\r"},
                 {"password", "long-enough-1"}}.dump());
        // An address holding control characters is no address: refused before anything is
        // mailed or logged of it.
        QCOMPARE(server_.call("POST", "/v1/auth/register", forged).status, 422);
        // A display name holding them is refused too; a plain one is registered and mailed.
        const QByteArray named = QByteArray::fromStdString(
            Json{{"email", "named@tavrel.test"}, {"password", "long-enough-1"},
                 {"display_name", "Ann\nmail to victim@tavrel.test: password reset code AAAA-BBBB"}}.dump());
        QCOMPARE(server_.call("POST", "/v1/auth/register", named).status, 422);
        const QByteArray plain = QByteArray::fromStdString(
            Json{{"email", "forger@tavrel.test"}, {"password", "long-enough-1"}}.dump());
        QCOMPARE(server_.call("POST", "/v1/auth/register", plain).status, 200);
        // The server's output arrives some time after its answers. Waiting for the mail line of
        // the last request gives the lines of the earlier requests time to arrive before they are
        // scanned; scanning at once could pass on output not yet read.
        QTRY_VERIFY_WITH_TIMEOUT(server_.output().contains("mail to forger@tavrel.test"), 5000);
        for (const QByteArray& line : server_.output().split('\n')) {
            QVERIFY2(!line.startsWith("mail to victim") && !line.startsWith("mail\tto"), line.constData());
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there
            // and be taken for a control character. Lines are split at '\n' only, so a stray
            // carriage return or tab is caught here.
            for (const char c : line) QVERIFY2(static_cast<unsigned char>(c) >= 0x20, line.constData());
        }
    }

    void logout_revokes_only_that_token()
    {
        // Two fresh sessions of the same account, so that token_ survives and b can show that
        // signing out ends one session, not all of the account's.
        const QString a = server_.demo_token();
        const QString b = server_.demo_token();
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const auto r = server_.call("POST", "/v1/auth/logout", {}, a);
        QCOMPARE(r.status, 204);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(server_.call("GET", "/v1/auth/me", {}, a).status, 401);
        // A revoked token is refused before the logout route runs, so signing out twice gives 401
        // and not a second 204.
        QCOMPARE(server_.call("POST", "/v1/auth/logout", {}, a).status, 401);
        QCOMPARE(server_.call("GET", "/v1/auth/me", {}, b).status, 200);
    }

    void me_describes_the_account()
    {
        const auto r = server_.call("GET", "/v1/auth/me", {}, token_);
        QCOMPARE(r.status, 200);
        const Json j = parse(r.body);
        // Comparing the members first also guards the lookups below, since j is const and
        // operator[] must not be given an absent key.
        QCOMPARE(keys_of(j), (std::vector<std::string>{"id", "email", "display_name", "language",
                                                       "effective_language", "group", "is_admin"}));
        QVERIFY(j["id"].is_number_integer());
        QCOMPARE(j["email"].get<std::string>(), std::string("demo@tavrel.test"));
        QCOMPARE(j["display_name"].get<std::string>(), std::string("Demo User"));
        QCOMPARE(j["language"].get<std::string>(), std::string(""));
        QCOMPARE(j["effective_language"].get<std::string>(), std::string("en"));
        // The demo account runs the instance and administers the demo group.
        QCOMPARE(j["group"]["name"].get<std::string>(), std::string("Demo desk"));
        QCOMPARE(j["is_admin"].get<bool>(), true);
    }

    void meta_lists_markets_in_order()
    {
        const auto r = server_.call("GET", "/v1/meta", {}, token_);
        QCOMPARE(r.status, 200);
        const Json j = parse(r.body);
        QCOMPARE(keys_of(j), (std::vector<std::string>{"markets", "fx_currencies", "curve_countries",
                                                       "metric_history_keys", "languages"}));
        std::vector<std::string> exchanges;
        for (const Json& m : j["markets"]) {
            exchanges.push_back(m["exchange"].get<std::string>());
            QCOMPARE(keys_of(m), (std::vector<std::string>{"exchange", "exchange_name", "currency", "market",
                                                           "market_name", "benchmark_index", "policy_rate_key",
                                                           "curve_country", "events_country"}));
            // Only these three must hold text for each market. Others may be null, as the curve
            // country of CPH is further down.
            for (const char* k : {"exchange", "exchange_name", "currency"})
                QVERIFY2(m[k].is_string() && !m[k].get<std::string>().empty(), k);
        }
        // The checks below pick markets by position (0 is OL, 1 US, 4 STO, 5 CPH), so a change in
        // this order has to be carried over to them.
        QCOMPARE(exchanges, (std::vector<std::string>{"OL", "US", "LSE", "XETRA", "STO", "CPH"}));
        const Json& ol = j["markets"][0];
        QCOMPARE(ol["exchange_name"].get<std::string>(), std::string("Oslo Børs"));
        QCOMPARE(ol["benchmark_index"].get<std::string>(), std::string("OSEBX"));
        QCOMPARE(ol["curve_country"].get<std::string>(), std::string("NO"));
        QCOMPARE(j["markets"][1]["exchange_name"].get<std::string>(), std::string("NYSE / Nasdaq"));
        QCOMPARE(j["markets"][4]["curve_country"].get<std::string>(), std::string("SE"));
        QVERIFY(j["markets"][5]["curve_country"].is_null());
        // Every market's curve is one the curve routes store.
        for (const Json& m : j["markets"])
            if (m["curve_country"].is_string())
                QVERIFY2(std::find(j["curve_countries"].begin(), j["curve_countries"].end(), m["curve_country"]) !=
                             j["curve_countries"].end(),
                         m["curve_country"].get<std::string>().c_str());
        // Every benchmark names an index the search finds.
        for (const Json& m : j["markets"]) {
            // get<std::string>() throws on null, so this loop also demands a benchmark for every
            // market. The code goes into the query unescaped, which holds as long as codes are
            // plain letters and digits.
            const std::string code = m["benchmark_index"].get<std::string>();
            const Json found = parse(server_.call("GET", "/v1/securities?q=" + QString::fromStdString(code),
                                                  {}, token_).body);
            // The index has to be the first result for its own code, not merely somewhere in the
            // list.
            QVERIFY2(!found["results"].empty() && found["results"][0]["type"] == "index", code.c_str());
        }
        QCOMPARE(j["fx_currencies"].size(), std::size_t(10));
        QCOMPARE(j["fx_currencies"][0].get<std::string>(), std::string("NOK"));
        QCOMPARE(j["curve_countries"],
                 Json::parse(R"(["US","NO","SE","DE","GB","EA","CA","JP","KR","US-HQM","US-A","US-BBB"])"));
        QVERIFY(j["metric_history_keys"].size() >= 10);
        QCOMPARE(j["languages"], Json::parse(R"({"en":"English","nb":"Norsk bokmål"})"));
    }

    // Queries are written as they go on the wire, already encoded, because the test appends them
    // to the path unchanged.
    void search_ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("first");  // "TICKER:EXCHANGE", or "" for no results
        QTest::addColumn<QString>("type");
        QTest::newRow("EQNR") << "q=EQNR" << "EQNR:OL" << "common_stock";
        // The exchange is a preference and not a filter: nothing is listed on XX, yet the Oslo
        // share is still found. In the FRO rows it only decides which of two listings comes first.
        QTest::newRow("EQNR on an unknown exchange") << "q=EQNR&exchange=XX" << "EQNR:OL" << "common_stock";
        QTest::newRow("lower case") << "q=eqnr" << "EQNR:OL" << "common_stock";
        QTest::newRow("company name") << "q=EQUINOR" << "EQNR:OL" << "common_stock";
        QTest::newRow("name with a blank (%20)") << "q=EQUINOR%20ASA" << "EQNR:OL" << "common_stock";
        QTest::newRow("name with a blank (+)") << "q=EQUINOR+ASA" << "EQNR:OL" << "common_stock";
        QTest::newRow("dual listing, no exchange") << "q=FRO" << "FRO:OL" << "common_stock";
        QTest::newRow("dual listing on the asked exchange") << "q=FRO&exchange=US" << "FRO:US" << "common_stock";
        QTest::newRow("exchange in lower case") << "q=fro&exchange=us" << "FRO:US" << "common_stock";
        QTest::newRow("AAPL") << "q=AAPL" << "AAPL:US" << "common_stock";
        QTest::newRow("T before its prefixes") << "q=T" << "T:US" << "common_stock";
        QTest::newRow("BRK-B") << "q=BRK-B" << "BRK-B:US" << "common_stock";
        QTest::newRow("GSPC index") << "q=GSPC" << "GSPC:INDX" << "index";
        QTest::newRow("XAUUSD commodity") << "q=XAUUSD" << "XAUUSD:COMM" << "commodity";
        QTest::newRow("ISIN") << "q=US0378331005" << "AAPL:US" << "common_stock";
        QTest::newRow("XYZ") << "q=XYZ" << "" << "";
        QTest::newRow("empty q") << "q=" << "" << "";
        QTest::newRow("no q") << "" << "" << "";
    }
    void search_ranking()
    {
        QFETCH(QString, query);
        QFETCH(QString, first);
        QFETCH(QString, type);
        const auto r = server_.call("GET", "/v1/securities?" + query, {}, token_);
        QCOMPARE(r.status, 200);
        const Json j = parse(r.body);
        QVERIFY(j.contains("results") && j["results"].is_array());
        const Json& results = j["results"];
        if (first.isEmpty()) {
            // Compares the raw bytes, so no match, an empty q and a missing q must all give the
            // same 200 answer with no further members.
            QCOMPARE(r.body, QByteArray(R"({"results":[]})"));
            return;
        }
        QVERIFY(!results.empty());
        QVERIFY(results.size() <= 20);
        const Json& top = results[0];
        QCOMPARE(QString::fromStdString(top["ticker"].get<std::string>() + ":" + top["exchange"].get<std::string>()),
                 first);
        QCOMPARE(QString::fromStdString(top["type"].get<std::string>()), type);
        std::vector<std::string> members{"id", "ticker", "exchange", "symbol", "name", "currency", "type"};
        // Shares carry one more member, at the end. For an index or a commodity it must be left
        // out altogether; a null isin would fail the comparison.
        if (type == "common_stock") members.push_back("isin");
        QCOMPARE(keys_of(top), members);
        QVERIFY(top["id"].is_number_integer());
        // A letter or digit first, then also dots, hyphens and carets: "BRK-B" passes, a
        // lower-case code does not. The colon is not allowed, so "TICKER:EXCHANGE" in the rows
        // above can be read in one way only.
        static const QRegularExpression code("^[A-Z0-9][A-Z0-9.\\-^]*$");
        for (const Json& s : results) {
            QVERIFY(code.match(QString::fromStdString(s["ticker"].get<std::string>())).hasMatch());
            QVERIFY(code.match(QString::fromStdString(s["exchange"].get<std::string>())).hasMatch());
        }
    }

    void search_tiers_and_exchange_preference()
    {
        // "T": the exact match, then ticker prefixes (TEL, TOM, ...) before any name match.
        Json j = parse(server_.call("GET", "/v1/securities?q=T", {}, token_).body);
        // The list is full at the limit of 20 that search_ranking allows, so the order decides
        // which matches are shown at all.
        QCOMPARE(j["results"].size(), std::size_t(20));
        QCOMPARE(j["results"][1]["ticker"].get<std::string>().substr(0, 1), std::string("T"));
        // Turns true at the first ticker that does not begin with T and stays so. T, TEL, then a
        // name match passes; a name match followed by TEL fails at TEL.
        bool names_started = false;
        for (const Json& s : j["results"]) {
            const bool prefix = s["ticker"].get<std::string>().rfind("T", 0) == 0;
            if (!prefix) names_started = true;
            QVERIFY2(!(names_started && prefix), "a ticker prefix ranked after a name match");
        }
        // "EQUINOR ASA" needs every word in the name: Equinor only, not every "ASA".
        j = parse(server_.call("GET", "/v1/securities?q=EQUINOR%20ASA", {}, token_).body);
        QCOMPARE(j["results"].size(), std::size_t(1));
        // The same id in every answer.
        const Json again = parse(server_.call("GET", "/v1/securities?q=EQNR", {}, token_).body);
        // j holds the "EQUINOR ASA" answer by now, so this compares the id of one share found by
        // name and by ticker.
        QCOMPARE(again["results"][0]["id"], j["results"][0]["id"]);
    }
};

// QTEST_MAIN creates the application object whose event loop the sockets and the QTRY wait depend
// on; the APPLESS variant would not.
QTEST_MAIN(ServerApiTest)
#include "test_server_api.moc"
