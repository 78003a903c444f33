// The preference bag and usage routes of the stand-in: bearer checks, the bag stored whole
// per account, body validation, and activity stored per account in posting order.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/http_json.h"
#include "support/server_process.h"

namespace {

// Text that is not JSON gives a discarded value instead of a throw, so a bad answer shows up as a
// failed comparison.
Json parse(const QByteArray& body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

QByteArray dump(const Json& j)
{
    return QByteArray::fromStdString(j.dump());
}

}  // namespace

// The slots share one server and what earlier ones stored, so their order counts. bag_stored_whole
// expects a bag nobody has written to, bad_bodies needs the one left by bag_per_account, and
// activity_stored_in_order expects the second account to have no events yet. Moving a slot, or
// running one alone, can break these assumptions.
class TestPrefsRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void bearer_required_data();
    void bearer_required();
    void bag_stored_whole();
    void bag_per_account();
    void bad_bodies_data();
    void bad_bodies();
    void only_synced_members_are_stored_data();
    void only_synced_members_are_stored();
    void activity_stored_in_order();
    void activity_limits();

private:
    std::unique_ptr<ServerProcess> server_;
    QString token_;
    // The second account shows that bags and activity are kept apart; its single posted event is
    // counted exactly, so other tests should not post as it.
    QString other_token_;
};

void TestPrefsRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());

    // A second account, signed up as a user would.
    other_token_ = server_->new_account(QStringLiteral("other@tavrel.test"));
    QVERIFY(!other_token_.isEmpty());
}

void TestPrefsRoutes::cleanupTestCase()
{
    server_.reset();
}

void TestPrefsRoutes::bearer_required_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // The bodies in these rows are well formed, so the 401 can come only from the bearer token.
    QTest::newRow("get prefs") << QByteArray("GET") << "/v1/prefs" << QByteArray();
    QTest::newRow("put prefs") << QByteArray("PUT") << "/v1/prefs" << QByteArray(R"({"prefs":{}})");
    QTest::newRow("post activity") << QByteArray("POST") << "/v1/activity"
                                   << QByteArray(R"({"events":[{"mnemonic":"DES"}]})");
    QTest::newRow("recent activity") << QByteArray("GET") << "/v1/activity/recent" << QByteArray();
}

void TestPrefsRoutes::bearer_required()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QCOMPARE(server_->call(method, path, body).status, 401);
    // A token that the server does not know is treated like none at all.
    QCOMPARE(server_->call(method, path, body, QStringLiteral("not-a-token")).status, 401);
}

void TestPrefsRoutes::bag_stored_whole()
{
    ServerProcess::Reply r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    QCOMPARE(r.status, 200);
    // An account that has stored nothing reads an empty bag, not a 404.
    QCOMPARE(parse(r.body), Json::parse(R"({"prefs":{}})"));

    // The values cover text, null, false and a list of mixed plain values, and one key has a dot,
    // an underscore, a hyphen, a digit and a second slash. All of these must be kept, in contrast
    // to the members dropped in only_synced_members_are_stored.
    const Json first = Json::parse(
        R"({"prefs":{"theme/mode":"light","theme/font_size":"10","chart/GP/type":"candle",
            "wetr/location":null,"theme/list":[1,"a",true,null,2.5],"chart/x.y_z-1/w":false}})");
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), dump(first), token_).status, 200);
    r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    QCOMPARE(r.status, 200);
    // Same members in the same order, values untouched.
    QCOMPARE(QByteArray::fromStdString(parse(r.body).dump()), dump(first));

    // A key of 64 characters is the longest synced.
    const QByteArray longest = R"({"prefs":{"chart/)" + QByteArray(58, 'k') + R"(":1}})";
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), longest, token_).status, 200);

    // A second PUT replaces the bag; nothing of the first survives.
    const Json second = Json::parse(R"({"prefs":{"theme/mode":"dark"}})");
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), dump(second), token_).status, 200);
    r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    QCOMPARE(parse(r.body), second);

    // A null bag is refused and changes nothing; an empty one empties the bag.
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), R"({"prefs":null})", token_).status, 422);
    r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    QCOMPARE(parse(r.body), second);
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), R"({"prefs":{}})", token_).status, 200);
    r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    QCOMPARE(parse(r.body), Json::parse(R"({"prefs":{}})"));
}

void TestPrefsRoutes::bag_per_account()
{
    // Both bags are written before either is read. With one bag shared by the accounts, the second
    // PUT would have replaced the first and the demo account would read BERGEN.
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), R"({"prefs":{"theme/mode":"light"}})",
                           token_).status, 200);
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), R"({"prefs":{"wetr/location":"BERGEN"}})",
                           other_token_).status, 200);
    QCOMPARE(parse(server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_).body),
             Json::parse(R"({"prefs":{"theme/mode":"light"}})"));
    QCOMPARE(parse(server_->call("GET", QStringLiteral("/v1/prefs"), {}, other_token_).body),
             Json::parse(R"({"prefs":{"wetr/location":"BERGEN"}})"));
}

void TestPrefsRoutes::bad_bodies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Text that cannot be parsed at all answers 422, the same as JSON of the wrong shape.
    QTest::newRow("prefs not json") << QByteArray("PUT") << "/v1/prefs" << QByteArray("{nope");
    QTest::newRow("prefs a list") << QByteArray("PUT") << "/v1/prefs" << QByteArray(R"({"prefs":[1]})");
    QTest::newRow("prefs text") << QByteArray("PUT") << "/v1/prefs" << QByteArray(R"({"prefs":"x"})");
    // A body without a bag must not read as an empty one.
    QTest::newRow("no prefs") << QByteArray("PUT") << "/v1/prefs" << QByteArray("{}");
    QTest::newRow("prefs misspelt") << QByteArray("PUT") << "/v1/prefs" << QByteArray(R"({"pref":{}})");
    QTest::newRow("events missing") << QByteArray("POST") << "/v1/activity" << QByteArray("{}");
    QTest::newRow("events object") << QByteArray("POST") << "/v1/activity" << QByteArray(R"({"events":{}})");
    QTest::newRow("event not object") << QByteArray("POST") << "/v1/activity"
                                      << QByteArray(R"({"events":["DES"]})");
    // The first event is valid and the second is not, so storing events one by one up to the bad
    // one would raise the count in bad_bodies.
    QTest::newRow("blank mnemonic") << QByteArray("POST") << "/v1/activity"
                                    << QByteArray(R"({"events":[{"mnemonic":"DES"},{"mnemonic":"  "}]})");
    // A symbol must be text when it has a value; null is accepted, as activity_stored_in_order
    // shows.
    QTest::newRow("symbol a number") << QByteArray("POST") << "/v1/activity"
                                     << QByteArray(R"({"events":[{"mnemonic":"DES","symbol":5}]})");
}

void TestPrefsRoutes::bad_bodies()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    // The bag and the number of events are both noted before the request, whichever route the row
    // aims at, so a body refused by one route cannot quietly change the other.
    const Json before = parse(server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_).body);
    QVERIFY(!before.at("prefs").empty());  // so that a wipe would show
    // 1000 is the highest limit the route takes. The comparison works while the account holds
    // fewer events than that, since beyond it the count would stay at 1000 whatever was added.
    const int events_before = static_cast<int>(
        parse(server_->call("GET", QStringLiteral("/v1/activity/recent?limit=1000"), {}, token_).body)
            .at("events").size());
    const ServerProcess::Reply r = server_->call(method, path, body, token_);
    QCOMPARE(r.status, 422);
    QVERIFY(parse(r.body).contains("detail"));
    // Nothing of a rejected body is stored (a batch is taken whole or not at all).
    QCOMPARE(parse(server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_).body), before);
    QCOMPARE(static_cast<int>(
                 parse(server_->call("GET", QStringLiteral("/v1/activity/recent?limit=1000"), {}, token_).body)
                     .at("events").size()),
             events_before);
}

// Each row is a fragment of the form "key":value that gets joined into a bag. Unlike the bodies in
// bad_bodies, these do not cause a refusal: the member is dropped and the rest of the bag is
// stored.
void TestPrefsRoutes::only_synced_members_are_stored_data()
{
    QTest::addColumn<QByteArray>("member");
    // Keys the client does not sync.
    QTest::newRow("local-only key") << QByteArray(R"("layout/geometry":"x")");
    QTest::newRow("path-like key") << QByteArray(R"("../../etc":"x")");
    // The key begins with a synced prefix, so this fails if the prefix is the only part examined.
    QTest::newRow("prefix then dots") << QByteArray(R"("theme/../../etc/passwd ":"x")");
    QTest::newRow("key with a blank") << QByteArray(R"("theme/a b":"x")");
    QTest::newRow("key with NUL") << QByteArray(R"("theme/a\u0000":"x")");
    // Prefixes are matched with their case, so THEME/ is not theme/.
    QTest::newRow("prefix in capitals") << QByteArray(R"("THEME/mode":"x")");
    // 6 characters of prefix and 59 letters make 65, one more than the longest key synced.
    QTest::newRow("key of 65 characters") << QByteArray(R"("theme/)" + QByteArray(59, 'k') + R"(":"x")");
    QTest::newRow("key of 5000 characters") << QByteArray(R"("theme/)" + QByteArray(4994, 'k') + R"(":"x")");
    // Values of types the client does not store.
    QTest::newRow("nested object") << QByteArray(R"("theme/accent":{"a":1})");
    QTest::newRow("NUL in a value") << QByteArray(R"("theme/accent":"da\u0000rk")");
    QTest::newRow("ESC in a value") << QByteArray(R"("theme/accent":"\u001b[2Jdark")");
    // One bad item costs the whole member: the stored bag holds no chart/ranges at all, not a list
    // cut down to "1M".
    QTest::newRow("line feed in a listed text") << QByteArray(R"("chart/ranges":["1M","1\nY"])");
    QTest::newRow("object in a list") << QByteArray(R"("theme/list":[1,{"a":1}])");
    // A list may hold plain values but not another list, even when the inner one holds just a
    // number.
    QTest::newRow("list in a list") << QByteArray(R"("theme/list":[[1]])");
}

void TestPrefsRoutes::only_synced_members_are_stored()
{
    QFETCH(QByteArray, member);
    const ServerProcess::Reply r =
        server_->call("PUT", QStringLiteral("/v1/prefs"), R"({"prefs":{"theme/mode":"dark",)" + member + "}}", token_);
    QCOMPARE(r.status, 200);
    const Json stored = Json::parse(R"({"prefs":{"theme/mode":"dark"}})");
    // The answer is the bag as stored, and so is the next read.
    QCOMPARE(parse(r.body), stored);
    QCOMPARE(parse(server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_).body), stored);
}

void TestPrefsRoutes::activity_stored_in_order()
{
    const QByteArray batch =
        R"({"events":[{"mnemonic":"DES","symbol":"EQNR.OL"},{"mnemonic":"HOME"},{"mnemonic":" gp ","symbol":null}]})";
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/activity"), batch, token_).status, 200);
    // Posted after the batch, so WEI would be among the three newest events below if accounts were
    // mixed.
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/activity"),
                           R"({"events":[{"mnemonic":"WEI"}]})", other_token_).status, 200);

    const Json mine = parse(server_->call("GET", QStringLiteral("/v1/activity/recent?limit=3"), {}, token_).body);
    const Json& events = mine.at("events");
    QCOMPARE(events.size(), std::size_t(3));
    QCOMPARE(events[0].at("mnemonic").get<std::string>(), std::string("DES"));
    QCOMPARE(events[0].at("symbol").get<std::string>(), std::string("EQNR.OL"));
    QCOMPARE(events[1].at("mnemonic").get<std::string>(), std::string("HOME"));
    // An event without a symbol leaves the member out instead of sending null.
    QVERIFY(!events[1].contains("symbol"));
    QCOMPARE(events[2].at("mnemonic").get<std::string>(), std::string("GP"));
    QVERIFY(!events[2].contains("symbol"));
    // Dated by the server, today in UTC.
    const QString stamp = QString::fromStdString(events[0].at("recorded_at").get<std::string>());
    QVERIFY2(stamp.startsWith(server_->today().toString(Qt::ISODate)),
             qPrintable(stamp));

    const Json theirs = parse(server_->call("GET", QStringLiteral("/v1/activity/recent"), {}, other_token_).body);
    // No limit is given here, and the answer still holds the one event this account has posted.
    QCOMPARE(theirs.at("events").size(), std::size_t(1));
    QCOMPARE(theirs.at("events")[0].at("mnemonic").get<std::string>(), std::string("WEI"));
}

void TestPrefsRoutes::activity_limits()
{
    Json full = Json::object();
    full["events"] = Json::array();
    // The double braces make an object with one member, not a list of two texts. The numbered
    // names N0 to N499 let the last one show where the batch ended.
    for (int i = 0; i < 500; ++i) full["events"].push_back(Json{{"mnemonic", "N" + std::to_string(i)}});
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/activity"), dump(full), token_).status, 200);
    full["events"].push_back(Json{{"mnemonic", "OVER"}});
    // 500 events fill a batch, and the 501st makes the server refuse all of them, not trim the
    // surplus.
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/activity"), dump(full), token_).status, 422);

    const Json last = parse(server_->call("GET", QStringLiteral("/v1/activity/recent?limit=2"), {}, token_).body);
    QCOMPARE(last.at("events").size(), std::size_t(2));
    // limit=2 picks the newest two and gives them oldest first, so N499 is at index 1. OVER in its
    // place would mean that the refused batch had been stored.
    QCOMPARE(last.at("events")[1].at("mnemonic").get<std::string>(), std::string("N499"));
    // A limit out of range is refused, not moved to the nearest allowed value: 0 and 1001 lie just
    // outside 1 to 1000, and x is no number.
    for (const char* bad : {"0", "1001", "x"})
        QCOMPARE(server_->call("GET", QStringLiteral("/v1/activity/recent?limit=%1").arg(QLatin1String(bad)),
                               {}, token_).status, 422);
}

QTEST_MAIN(TestPrefsRoutes)
#include "test_prefs_routes.moc"
