// The fault switch of the test routes: any path, by pattern or prefix and by method, answers
// 500, stalls, sends truncated JSON or members of the wrong type, until switched off.
#include "server/http/raw_http.h"
#include "support/server_process.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Parses without exceptions, so that a cut body gives a discarded value the tests can ask about.
Json parse(const QByteArray& body) { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }

// Whether every string, number and boolean of `real` has another type at the same place in
// `changed`, objects and lists keeping their shape.
bool all_leaves_retyped(const Json& real, const Json& changed)
{
    // Equal sizes, together with each real key being found in the other object, mean that the two
    // have the same keys.
    if (real.is_object()) {
        if (!changed.is_object() || changed.size() != real.size()) return false;
        for (auto it = real.begin(); it != real.end(); ++it)
            if (!changed.contains(it.key()) || !all_leaves_retyped(it.value(), changed.at(it.key()))) return false;
        return true;
    }
    if (real.is_array()) {
        if (!changed.is_array() || changed.size() != real.size()) return false;
        for (std::size_t i = 0; i < real.size(); ++i)
            if (!all_leaves_retyped(real[i], changed[i])) return false;
        return true;
    }
    // A null has no type to swap, so it has to stay null.
    if (real.is_null()) return changed.is_null();
    // The library keeps integers, unsigned integers and floats as separate types. Comparing types
    // alone would accept 5 turned into 5.0, so a number must become something other than a number.
    if (real.is_number()) return !changed.is_number();
    return changed.type() != real.type();
}

}  // namespace

// The tests share one server started with the test routes, and so one list of faults. Each test
// adds the faults it needs and may leave them in place, since cleanup() removes them before the
// next.
class TestFaultsRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> server_;
    QString token_;

    ServerProcess::Reply get(const QString& path) const { return server_->call("GET", path, {}, token_); }
    // Sends no token, as the switch asks for none. Only the status comes back: 201 when the fault
    // is taken.
    int add(const QByteArray& fault) const { return server_->call("POST", "/test/faults", fault).status; }
    // One header line with its line end; the raw requests below add the empty line that closes the
    // head.
    QByteArray auth() const { return "Authorization: Bearer " + token_.toLatin1() + "\r\n"; }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>(QStringList{"--test-routes"});
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }
    // QtTest runs this after each test and each data row. It expects 204 even when the test has
    // already emptied the list, so deleting nothing must succeed too.
    void cleanup() { QCOMPARE(server_->call("DELETE", "/test/faults").status, 204); }

    void server_error_by_prefix_and_method()
    {
        // The method is given in lower case on purpose: the answer must name it as GET, and the
        // fault must still match.
        const auto r = server_->call("POST", "/test/faults", R"({"prefix":"/v1/securities/","kind":"500","method":"get"})");
        QCOMPARE(r.status, 201);
        const Json added = parse(r.body);
        QVERIFY(added["id"].is_number_integer());
        QCOMPARE(added["method"], Json("GET"));

        const auto faulted = get("/v1/securities/2001/eod");
        QCOMPARE(faulted.status, 500);
        QCOMPARE(parse(faulted.body), Json::parse(R"({"detail":"injected fault"})"));
        QCOMPARE(get("/v1/securities/2001/intraday").status, 500);
        // Outside the prefix, or another method: untouched.
        QCOMPARE(get("/v1/securities?q=EQNR").status, 200);
        QCOMPARE(get("/v1/meta").status, 200);
        // 404 is the route's plain answer to a POST; a 500 would mean the fault ignored its
        // method.
        QCOMPARE(server_->call("POST", "/v1/securities/2001/eod", {}, token_).status, 404);

        QCOMPARE(parse(server_->call("GET", "/test/faults").body)["faults"].size(), std::size_t(1));
        QCOMPARE(server_->call("DELETE", "/test/faults").status, 204);
        QCOMPARE(get("/v1/securities/2001/eod").status, 200);
        QCOMPARE(parse(server_->call("GET", "/test/faults").body)["faults"].size(), std::size_t(0));
    }

    void pattern_matches_whole_segments()
    {
        // The placeholder stands for one segment of any value, while the last segment must match,
        // which is why eod is still served.
        QCOMPARE(add(R"({"path":"/v1/securities/<arg>/intraday","kind":"500"})"), 201);
        QCOMPARE(get("/v1/securities/2001/intraday").status, 500);
        QCOMPARE(get("/v1/securities/1001/intraday").status, 500);
        QCOMPARE(get("/v1/securities/2001/eod").status, 200);
        // Paths no route serves fault too.
        QCOMPARE(add(R"({"path":"/v1/nowhere","kind":"500"})"), 201);
        QCOMPARE(get("/v1/nowhere").status, 500);
    }

    void counted_faults_switch_themselves_off()
    {
        // Each faulted answer uses up one of the count, so the third request gets the real page
        // without a DELETE.
        QCOMPARE(add(R"({"path":"/v1/meta","kind":"500","count":2})"), 201);
        QCOMPARE(get("/v1/meta").status, 500);
        QCOMPARE(get("/v1/meta").status, 500);
        QCOMPARE(get("/v1/meta").status, 200);
    }

    void truncated_json()
    {
        // Read before the fault is added, to know the full body. The cut keeps the first half,
        // rounded down: 101 bytes would leave 50.
        const auto real = get("/v1/meta");
        QCOMPARE(add(R"({"path":"/v1/meta","kind":"truncate"})"), 201);
        const auto cut = get("/v1/meta");
        QCOMPARE(cut.status, 200);
        QCOMPARE(cut.body, real.body.left(real.body.size() / 2));
        QVERIFY(parse(cut.body).is_discarded());
    }

    void members_of_the_wrong_type_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("meta") << "/v1/meta";
        // The fault's prefix is matched against a path that carries a query as well.
        QTest::newRow("bars") << "/v1/securities/2001/eod?from=2024-01-01";
        QTest::newRow("identity") << "/v1/auth/me";
    }
    void members_of_the_wrong_type()
    {
        QFETCH(QString, path);
        // The real body has to be fetched first; once the fault is on, the same path gives only
        // the changed one.
        const Json real = parse(get(path).body);
        QVERIFY(real.is_object());
        QCOMPARE(add(R"({"prefix":"/v1/","kind":"wrong_types"})"), 201);
        const auto r = get(path);
        QCOMPARE(r.status, 200);
        const Json changed = parse(r.body);
        QVERIFY(all_leaves_retyped(real, changed));
    }

    void stall_answers_late_without_holding_others()
    {
        QCOMPARE(add(R"({"path":"/v1/meta","kind":"stall","stall_ms":3000})"), 201);
        // Raw sockets let the test send a request and go on without waiting for its answer, which
        // server_->call would wait for.
        RawHttp stalled(server_->port());
        stalled.send("GET /v1/meta HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() + "\r\n");
        RawHttp other(server_->port());
        other.send("GET /v1/securities/2001/eod HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() + "\r\n");
        // The limit is shorter than the 3000 ms stall, so an answer in time shows that this
        // request did not queue behind the stalled one.
        const auto quick = other.read_answer(2500);
        QVERIFY(quick);
        QCOMPARE(quick->status, 200);
        // Looks both at what the reader has already taken in and at what still waits in the
        // socket, since bytes in either would be an early answer.
        QVERIFY(stalled.unread().isEmpty() && stalled.socket().bytesAvailable() == 0);
        const auto late = stalled.read_answer(10000);
        QVERIFY(late);
        QCOMPARE(late->status, 200);
        // A stall delays the real answer and does not replace it, so the usual members are there.
        QVERIFY(parse(late->body).contains("markets"));
    }

    void stall_without_a_time_never_answers()
    {
        QCOMPARE(add(R"({"path":"/v1/meta","kind":"stall"})"), 201);
        RawHttp stalled(server_->port());
        stalled.send("GET /v1/meta HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() + "\r\n");
        // Requests sent after it are answered, on other connections; the stalled one never is.
        for (int i = 0; i < 3; ++i) QCOMPARE(get("/v1/securities?q=EQNR").status, 200);
        // Removing the fault helps new requests only: the one already stalled stays connected and
        // silent, as the next checks show.
        QCOMPARE(server_->call("DELETE", "/test/faults").status, 204);
        QCOMPARE(get("/v1/meta").status, 200);
        QVERIFY(stalled.socket().state() == QAbstractSocket::ConnectedState);
        QVERIFY(stalled.unread().isEmpty() && stalled.socket().bytesAvailable() == 0);
        // The client giving up frees the server of it.
        stalled.socket().abort();
        QCOMPARE(server_->call("GET", "/health").status, 200);
    }

    void the_switch_itself_is_never_faulted()
    {
        // This prefix covers each path on the server. If the switch were covered too, no request
        // could turn the fault off again.
        QCOMPARE(add(R"({"prefix":"/","kind":"500"})"), 201);
        QCOMPARE(server_->call("GET", "/health").status, 500);
        QCOMPARE(server_->call("GET", "/test/faults").status, 200);
        QCOMPARE(server_->call("DELETE", "/test/faults").status, 204);
        QCOMPARE(server_->call("GET", "/health").status, 200);
    }

    void malformed_faults_are_refused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("no kind") << QByteArray(R"({"path":"/v1/meta"})");
        QTest::newRow("unknown kind") << QByteArray(R"({"path":"/v1/meta","kind":"explode"})");
        QTest::newRow("neither path nor prefix") << QByteArray(R"({"kind":"500"})");
        QTest::newRow("both path and prefix") << QByteArray(R"({"path":"/a","prefix":"/a","kind":"500"})");
        QTest::newRow("path not a path") << QByteArray(R"({"path":"v1/meta","kind":"500"})");
        // An empty prefix would match everything, so it is refused like any other that does not
        // begin with a slash.
        QTest::newRow("prefix not a path") << QByteArray(R"({"prefix":"","kind":"500"})");
        QTest::newRow("negative stall") << QByteArray(R"({"path":"/a","kind":"stall","stall_ms":-1})");
        // A fault that applies zero times could never act, so it counts as a mistake and not as
        // "no limit".
        QTest::newRow("count of zero") << QByteArray(R"({"path":"/a","kind":"500","count":0})");
        QTest::newRow("method not text") << QByteArray(R"({"path":"/a","kind":"500","method":1})");
    }
    void malformed_faults_are_refused()
    {
        QFETCH(QByteArray, body);
        const auto r = server_->call("POST", "/test/faults", body);
        QCOMPARE(r.status, 422);
        QVERIFY(parse(r.body).contains("detail"));
        // A refused fault must leave nothing behind. The count of zero relies on cleanup() having
        // emptied the list after the previous row.
        QCOMPARE(parse(server_->call("GET", "/test/faults").body)["faults"].size(), std::size_t(0));
    }

    void no_switch_without_test_routes()
    {
        // A second process, started without the option, runs beside the shared one, so the shared
        // server's routes do not affect it.
        ServerProcess plain;
        QVERIFY(plain.start());
        QCOMPARE(plain.call("POST", "/test/faults", R"({"prefix":"/","kind":"500"})").status, 404);
        // Had the refused fault been stored all the same, its prefix would make this answer 500.
        QCOMPARE(plain.call("GET", "/health").status, 200);
    }
};

QTEST_MAIN(TestFaultsRoutes)
#include "test_faults_routes.moc"
