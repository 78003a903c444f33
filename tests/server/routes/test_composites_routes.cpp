// The account's own composites: definitions created, listed, edited and deleted; the series
// evaluated from stored closes (a basket rebased to 100 at its first full day, a ratio and a
// spread of two legs in the base currency); refusals of bad definitions with a detail; no
// account reads, changes or deletes another's composite.
#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Builds a request body that varies in code, kind and legs and keeps the other fields fixed. The
// default has two legs, which suits a ratio as well as a basket, so a test can break one field and
// leave the rest as it was.
QByteArray definition(const char* code, const char* kind = "basket", const Json& legs = Json::array({
                                                                          {{"security_id", 1001}, {"weight", "1"}},
                                                                          {{"security_id", 2011}, {"weight", "0.5"}},
                                                                      }))
{
    Json d = Json::object();
    d["code"] = code;
    d["name"] = "Test composite";
    d["kind"] = kind;
    d["base_currency"] = "USD";
    d["adjusted"] = "split";
    d["legs"] = legs;
    return QByteArray::fromStdString(d.dump());
}

}  // namespace

// One server process and two accounts serve all slots, so what one slot stores the next one sees.
// Qt Test runs the slots in declared order. The starters slot checks every composite the demo
// account holds, and the last slot expects the second account to hold none, so a new slot that
// stores composites must clean up or come after them.
class TestCompositesRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this after the last slot, also when initTestCase failed; reset() on an empty
    // pointer does nothing.
    void cleanupTestCase() { server_.reset(); }

    void demo_starters_and_their_series();
    void create_edit_delete();
    void refusals_data();
    void refusals();
    void another_account_neither_reads_changes_nor_deletes();

private:
    // Sends one request, checks the status against expect and returns the parsed body, so most
    // calls in the slots are checks in themselves, even where the result is dropped.
    Json json(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, int expect);

    std::unique_ptr<ServerProcess> server_;
    QString token_;
    QString other_token_;
};

// A QVERIFY that fails here makes Qt Test skip every test slot, so the slots can rely on a running
// server and two tokens that are not empty.
void TestCompositesRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    other_token_ = server_->new_account(QStringLiteral("cix-second@tavrel.test"));
    QVERIFY(!other_token_.isEmpty());
}

Json TestCompositesRoutes::json(const QByteArray& method, const QString& path, const QByteArray& body,
                                const QString& token, int expect)
{
    const ServerProcess::Reply r = server_->call(method, path, body, token);
    // The comparison below reports only the two status numbers, so the request and the start of
    // the body are logged first.
    if (r.status != expect) qWarning() << method << path << r.status << r.body.left(300);
    // QCOMPARE returns without a value when it fails, which does not compile in a function
    // returning Json; the lambda takes that return. The failure is still recorded, but this
    // function and its caller run on.
    [&] { QCOMPARE(r.status, expect); }();
    // An empty body, as after a 204, becomes a null Json. The false turns parse exceptions off, so
    // malformed text gives a discarded value instead of a throw.
    return r.body.isEmpty() ? Json() : Json::parse(r.body.toStdString(), nullptr, false);
}

void TestCompositesRoutes::demo_starters_and_their_series()
{
    const Json list = json("GET", "/v1/cix", {}, token_, 200);
    QVERIFY(list["cix"].size() >= 3);
    QCOMPARE(list["cix"][0]["code"].get<std::string>(), std::string("OIL_MAJORS"));
    QCOMPARE(list["cix"][0]["legs"][0]["symbol"].get<std::string>(), std::string("EQNR.OL"));
    // A second read makes no second set of starters.
    QCOMPARE(json("GET", "/v1/cix", {}, token_, 200)["cix"].size(), list["cix"].size());

    for (const Json& d : list["cix"]) {
        // The id is read as qint64 to pick the matching QString::arg overload for the path.
        const Json s = json("GET", QStringLiteral("/v1/cix/%1/series").arg(d["id"].get<qint64>()), {}, token_, 200);
        QCOMPARE(s["dates"].size(), s["values"].size());
        QVERIFY(s["dates"].size() > 1000);
        QCOMPARE(s["coverage"]["legs_with_data"].get<int>(), int(d["legs"].size()));
        // ISO dates sort as text in calendar order, so the loop below can compare strings without
        // parsing them.
        const std::string first = s["coverage"]["first_full_day"].get<std::string>();
        // Values are null before the first full day and numbers (or decimal text) from it on.
        std::size_t i = 0;
        while (s["dates"][i].get<std::string>() < first) QVERIFY(s["values"][i++].is_null());
        // Here i is the first row dated on or after the first full day, and the basket check below
        // uses the same row.
        QVERIFY(!s["values"][i].is_null());
        // Holds the newest value once the loop ends; the range checks by kind read it.
        double last = 0;
        for (std::size_t j = i; j < s["values"].size(); ++j) {
            const Json& v = s["values"][j];
            QVERIFY(v.is_number() || v.is_string());
            // Both forms are accepted for a value, a JSON number or decimal text, and both end up
            // as a double.
            last = v.is_number() ? v.get<double>() : std::stod(v.get<std::string>());
            QVERIFY(std::isfinite(last));
        }
        if (d["kind"] == "basket") {
            // The rebasing point must be a JSON number, since get<double>() throws on text.
            QCOMPARE(s["values"][i].get<double>(), 100.0);
            // A wide band that catches a wrong scale or a lost leg weight without pinning the
            // stored prices.
            QVERIFY(last > 5 && last < 2000);
        }
        // A quotient of two prices stays above zero. A spread may take either sign, so it gets no
        // such check.
        if (d["kind"] == "ratio") QVERIFY(last > 0);
        QCOMPARE(s["method"]["currency"], d["base_currency"]);
    }
}

void TestCompositesRoutes::create_edit_delete()
{
    // Follows one composite from creation to removal; the id from the 201 answer addresses each
    // later step.
    const qint64 id = json("POST", "/v1/cix", definition("PAIR_ONE"), token_, 201)["id"].get<qint64>();
    const QString path = QStringLiteral("/v1/cix/%1").arg(id);
    // The same code twice is refused; an edit keeps its own code.
    QVERIFY(json("POST", "/v1/cix", definition("PAIR_ONE"), token_, 422)["detail"].get<std::string>().find("PAIR_ONE") !=
            std::string::npos);
    // Twenty-five legs, each with a seven-decimal weight, test both a long definition and the
    // precision of a stored weight.
    Json legs = Json::array();
    for (qint64 sid : {1001, 1002, 1003, 1008, 2001, 2002, 2011, 2021, 3001, 3002, 1004, 1005, 1006, 1007, 1009,
                       1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019})
        legs.push_back({{"security_id", sid}, {"weight", "0.1234567"}});
    // The body carries the code the composite already has, so the duplicate check must leave out
    // the row being edited.
    json("PUT", path, definition("PAIR_ONE", "basket", legs), token_, 200);
    const Json list = json("GET", "/v1/cix", {}, token_, 200);
    // Points into list, so list has to stay a named local for as long as found is used.
    const Json* found = nullptr;
    for (const Json& d : list["cix"])
        if (d["id"] == id) found = &d;
    // Stops the slot before a null pointer is dereferenced below.
    QVERIFY(found);
    QCOMPARE((*found)["legs"].size(), std::size_t(25));
    // The weight comes back as it was stored, as text or as the same number.
    QCOMPARE((*found)["legs"][0]["weight"].get<std::string>(), std::string("0.1234567"));
    // Both legs were sent with the same text, yet the first is read back as a string and the
    // second as a number, so both served forms are pinned.
    QCOMPARE((*found)["legs"][1]["weight"].get<double>(), 0.1234567);
    json("DELETE", path, {}, token_, 204);
    // Deleting is not repeatable: the second try finds no such id and gets 404, as does the series
    // of the removed composite.
    json("DELETE", path, {}, token_, 404);
    json("GET", path + "/series", {}, token_, 404);
}

// Each row holds a full request body and a fragment of the expected detail. Apart from the broken
// JSON, a row spoils one thing in an otherwise valid definition, so the fragment shows which check
// refused it.
void TestCompositesRoutes::refusals_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    const Json one_leg = Json::array({{{"security_id", 1001}, {"weight", "1"}}});
    const Json three = Json::array({{{"security_id", 1001}, {"weight", "1"}},
                                    {{"security_id", 1002}, {"weight", "1"}},
                                    {{"security_id", 1003}, {"weight", "1"}}});
    // The first leg stays valid and the second takes the weight or security under test, so the leg
    // count passes and the refusal must come from that leg.
    auto legs_with = [](const Json& weight, qint64 security = 1002) {
        return Json::array({{{"security_id", 1001}, {"weight", "1"}}, {{"security_id", security}, {"weight", weight}}});
    };
    QTest::newRow("lower-case code") << definition("oil") << "code must be";
    QTest::newRow("code with a quote") << definition("A'; DROP") << "code must be";
    QTest::newRow("one leg") << definition("ONE", "basket", one_leg) << "at least 2 legs";
    // Three legs are enough for a basket; only the kind makes them too many.
    QTest::newRow("ratio of three") << definition("THREE", "ratio", three) << "exactly 2 legs";
    QTest::newRow("unknown kind") << definition("K", "index") << "kind must be";
    QTest::newRow("unknown security") << definition("U", "basket", legs_with("1", 99999999)) << "known security";
    QTest::newRow("zero weight") << definition("Z", "basket", legs_with("0")) << "must not be 0";
    QTest::newRow("weight as words") << definition("W", "basket", legs_with("one")) << "decimal number";
    // The exponent form is refused for its notation, with the same detail as words, and not as out
    // of range.
    QTest::newRow("weight in exponent form") << definition("E", "basket", legs_with("1e999")) << "decimal number";
    // Plain decimal text, so it passes the notation check and meets the range check.
    QTest::newRow("weight too large") << definition("L", "basket", legs_with("10000000")) << "out of range";
    QTest::newRow("not JSON") << QByteArray("{\"code\":") << "JSON object";
    // The valid body is parsed back because definition() has no parameter for the currency or the
    // name.
    Json d = Json::parse(definition("CUR").toStdString());
    d["base_currency"] = "XXX";
    QTest::newRow("unknown currency") << QByteArray::fromStdString(d.dump()) << "base_currency";
    // Parsed afresh, so the bad currency of the row before does not carry over.
    d = Json::parse(definition("NAME").toStdString());
    d["name"] = "   ";
    QTest::newRow("blank name") << QByteArray::fromStdString(d.dump()) << "name";
}

void TestCompositesRoutes::refusals()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    const Json answer = json("POST", "/v1/cix", body, token_, 422);
    // A missing detail falls back to empty text, which contains no fragment and fails the check;
    // the whole answer is then printed.
    QVERIFY2(QString::fromStdString(answer.value("detail", std::string())).contains(detail),
             answer.dump().c_str());
}

void TestCompositesRoutes::another_account_neither_reads_changes_nor_deletes()
{
    const qint64 id = json("POST", "/v1/cix", definition("MINE"), token_, 201)["id"].get<qint64>();
    const QString path = QStringLiteral("/v1/cix/%1").arg(id);
    // The second account starts with none and never sees the first one's.
    QCOMPARE(json("GET", "/v1/cix", {}, other_token_, 200)["cix"].size(), std::size_t(0));
    // A foreign id gets the same 404 as a deleted one, so the answer does not tell whether the id
    // exists.
    json("GET", path + "/series", {}, other_token_, 404);
    // The body carries another code, so an edit that went through by mistake would show in the
    // check of the code below.
    json("PUT", path, definition("TAKEN"), other_token_, 404);
    json("DELETE", path, {}, other_token_, 404);
    // Its own composite may use the same code.
    json("POST", "/v1/cix", definition("MINE"), other_token_, 201);
    // The first account's definition is untouched.
    const Json mine = json("GET", "/v1/cix", {}, token_, 200);
    // Stays false when the id is gone as well as when its code changed, so one flag covers both
    // the DELETE and the PUT above.
    bool kept = false;
    for (const Json& d : mine["cix"])
        if (d["id"].get<qint64>() == id) kept = d["code"].get<std::string>() == "MINE";
    QVERIFY2(kept, mine.dump().c_str());
    json("GET", "/v1/cix", {}, QString(), 401);
}

QTEST_MAIN(TestCompositesRoutes)
#include "test_composites_routes.moc"
