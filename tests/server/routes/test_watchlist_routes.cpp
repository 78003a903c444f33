// Changes to the account's own watchlists: lists created at the end, renamed and deleted with
// their items, securities added at the end and removed; refusals of bad input with a detail;
// no account reads or changes another's lists; everything survives a restart.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/watchlist_writes.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// Two accounts share one server: the demo account behind token_ and a second one behind
// other_token_. Tests leave lists behind, so later ones compare counts with a figure taken at
// their start or look for ids they created. survives_a_restart is declared last because Qt Test
// runs slots in order, and it restarts the server and renews only other_token_.
class TestWatchlistRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void create_add_remove_delete();
    void refusals_data();
    void refusals();
    void another_account_neither_reads_nor_changes();
    void survives_a_restart();

private:
    // Returns the raw reply without a check, for requests where the status is all that matters,
    // such as a 204 with no body. json builds on it for answers that must be read.
    ServerProcess::Reply call(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token);
    Json json(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, int expect);
    qint64 create(const QString& name, const QString& token);
    QList<qint64> item_ids(qint64 list, const QString& token);

    std::unique_ptr<ServerProcess> server_;
    QString token_;
    QString other_token_;
    // Kept as members because the restart test signs in again with the same email and password.
    const QString other_email_ = QStringLiteral("lists-second@tavrel.test");
    const QString other_password_ = QStringLiteral("a-second-long-password");
};

void TestWatchlistRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    // Ownership can only be tested with a second account, and the refusal cases also keep their
    // lists there, away from the demo account's.
    other_token_ = server_->new_account(other_email_, other_password_);
    QVERIFY(!other_token_.isEmpty());
}

void TestWatchlistRoutes::cleanupTestCase() { server_.reset(); }

ServerProcess::Reply TestWatchlistRoutes::call(const QByteArray& method, const QString& path, const QByteArray& body,
                                               const QString& token)
{
    return server_->call(method, path, body, token);
}

Json TestWatchlistRoutes::json(const QByteArray& method, const QString& path, const QByteArray& body,
                               const QString& token, int expect)
{
    const ServerProcess::Reply r = call(method, path, body, token);
    if (r.status != expect) qWarning() << method << path << r.status << r.body.left(200);
    // QCOMPARE returns without a value on failure, so it needs the lambda inside a function that
    // returns Json. The test is marked failed, but the parse below still runs.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

// Creates a list and returns its id, or 0 when the answer holds no integer id. Callers treat only
// an id above zero as success.
qint64 TestWatchlistRoutes::create(const QString& name, const QString& token)
{
    Json body = Json::object();
    // Building the body as JSON escapes quotes and backslashes in the name, which joining strings
    // would not.
    body["name"] = name.toStdString();
    const Json made = json("POST", QStringLiteral("/v1/watchlists"), QByteArray::fromStdString(body.dump()), token, 201);
    return made.contains("id") && made["id"].is_number_integer() ? made["id"].get<qint64>() : 0;
}

// Gives the security ids in the order the server lists them, so a comparison with a QList checks
// order, contents and duplicates at once.
QList<qint64> TestWatchlistRoutes::item_ids(qint64 list, const QString& token)
{
    QList<qint64> out;
    const Json w = json("GET", QStringLiteral("/v1/watchlists/%1").arg(list), {}, token, 200);
    // An answer without items gives an empty list, which then fails the caller's comparison
    // instead of throwing.
    if (w.contains("items"))
        for (const Json& i : w["items"]) out << i["security_id"].get<qint64>();
    return out;
}

void TestWatchlistRoutes::create_add_remove_delete()
{
    // The account may already have lists, so later counts are compared with this one and not with
    // a fixed number.
    const qsizetype before = json("GET", QStringLiteral("/v1/watchlists"), {}, token_, 200)["watchlists"].size();
    // The name is stored trimmed, and the new list comes last.
    const qint64 id = create(QStringLiteral("  Nordic banks  "), token_);
    QVERIFY(id > 0);
    // The lists are read again so that the trimmed name and the last place are checked as stored,
    // not just as echoed by the create call.
    const Json lists = json("GET", QStringLiteral("/v1/watchlists"), {}, token_, 200)["watchlists"];
    QCOMPARE(qsizetype(lists.size()), before + 1);
    QCOMPARE(lists.back()["id"].get<qint64>(), id);
    QCOMPARE(lists.back()["name"], "Nordic banks");

    // Securities come in the order they were added.
    for (qint64 s : {1002, 1014, 2001})
        json("POST", QStringLiteral("/v1/watchlists/%1/items").arg(id), QByteArray("{\"security_id\":") + QByteArray::number(s) + "}",
             token_, 201);
    // This order is the baseline for the removal and the second adding below.
    QCOMPARE(item_ids(id, token_), (QList<qint64>{1002, 1014, 2001}));
    const Json w = json("GET", QStringLiteral("/v1/watchlists/%1").arg(id), {}, token_, 200);
    QCOMPARE(w["items"][0]["ticker"], "DNB");
    QCOMPARE(w["items"][0]["exchange"], "OL");
    QVERIFY(w["items"][0]["name"].is_string() && w["items"][0]["currency"].is_string());

    QCOMPARE(call("DELETE", QStringLiteral("/v1/watchlists/%1/items/1014").arg(id), {}, token_).status, 204);
    // Removing the middle item closes the gap and keeps the order of the others.
    QCOMPARE(item_ids(id, token_), (QList<qint64>{1002, 2001}));
    // An item added after a removal still goes last.
    json("POST", QStringLiteral("/v1/watchlists/%1/items").arg(id), "{\"security_id\":1014}", token_, 201);
    // 1014 stood in the middle before its removal. Its last place here shows that the old position
    // is not brought back.
    QCOMPARE(item_ids(id, token_), (QList<qint64>{1002, 2001, 1014}));
    // Removing what is not on the list is a 404.
    QCOMPARE(call("DELETE", QStringLiteral("/v1/watchlists/%1/items/3001").arg(id), {}, token_).status, 404);

    // Rename keeps the id and the items; a name in another case of its own is allowed.
    QCOMPARE(json("PATCH", QStringLiteral("/v1/watchlists/%1").arg(id), R"({"name":"NORDIC BANKS"})", token_, 200)["name"],
             "NORDIC BANKS");
    QCOMPARE(item_ids(id, token_), (QList<qint64>{1002, 2001, 1014}));

    QCOMPARE(call("DELETE", QStringLiteral("/v1/watchlists/%1").arg(id), {}, token_).status, 204);
    QCOMPARE(call("GET", QStringLiteral("/v1/watchlists/%1").arg(id), {}, token_).status, 404);
    // Back to the count from the start, so the delete took away this list and no other.
    QCOMPARE(qsizetype(json("GET", QStringLiteral("/v1/watchlists"), {}, token_, 200)["watchlists"].size()), before);
    // Deleting a list a second time is a 404, not a quiet success.
    QCOMPARE(call("DELETE", QStringLiteral("/v1/watchlists/%1").arg(id), {}, token_).status, 404);
}

void TestWatchlistRoutes::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    // "{other}" stands for a second list of the same account. refusals fills in both, as the ids
    // are not known until the lists exist.
    QTest::addColumn<QString>("path");  // "{id}": a list of the caller's
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QString lists = QStringLiteral("/v1/watchlists");
    const QString items = QStringLiteral("/v1/watchlists/{id}/items");
    // The name cases come first, then the security ids, then the list id and the token. Each row
    // is meant to break one rule only, so that its status can be traced to that rule.
    QTest::newRow("no body") << QByteArray("POST") << lists << QByteArray() << 422;
    QTest::newRow("not an object") << QByteArray("POST") << lists << QByteArray("[1]") << 422;
    QTest::newRow("name not text") << QByteArray("POST") << lists << QByteArray(R"({"name": 5})") << 422;
    QTest::newRow("blank name") << QByteArray("POST") << lists << QByteArray(R"({"name": "   "})") << 422;
    QTest::newRow("control character") << QByteArray("POST") << lists << QByteArray(R"({"name": "a\u0007b"})") << 422;
    // One character over the limit, built from the server's own constant so that the row follows a
    // change of the limit.
    QTest::newRow("name too long") << QByteArray("POST") << lists
                                   << (QByteArray(R"({"name": ")") + QByteArray(user_lists::MAX_WATCHLIST_NAME + 1, 'x') + "\"}")
                                   << 422;
    // Names are compared without regard to case within an account: this one clashes with "Taken
    // name", which refusals creates.
    QTest::newRow("name taken, other case") << QByteArray("POST") << lists << QByteArray(R"({"name": "TAKEN name"})") << 422;
    // Aimed at the second list, because a list may take its own name in another case. Only a clash
    // with a different list is refused.
    QTest::newRow("rename to a taken name") << QByteArray("PATCH") << QStringLiteral("/v1/watchlists/{other}")
                                            << QByteArray(R"({"name": "taken NAME"})") << 422;
    QTest::newRow("security id as text") << QByteArray("POST") << items << QByteArray(R"({"security_id": "1001"})") << 422;
    QTest::newRow("security id fraction") << QByteArray("POST") << items << QByteArray(R"({"security_id": 1001.5})") << 422;
    // 1e999 is valid JSON syntax but too large for a double. It must end in a 422, not in a server
    // error.
    QTest::newRow("security id huge") << QByteArray("POST") << items << QByteArray(R"({"security_id": 1e999})") << 422;
    QTest::newRow("unknown security") << QByteArray("POST") << items << QByteArray(R"({"security_id": 777777})") << 422;
    // Relies on refusals having put 1001 on the list beforehand.
    QTest::newRow("already on the list") << QByteArray("POST") << items << QByteArray(R"({"security_id": 1001})") << 422;
    QTest::newRow("unknown list") << QByteArray("POST") << QStringLiteral("/v1/watchlists/999999/items")
                                  << QByteArray(R"({"security_id": 1001})") << 404;
    // %20 is an encoded space, so the id begins with a digit but is not all digits. A parser that
    // stopped at the first other character would read it as list 1.
    QTest::newRow("list id not digits") << QByteArray("DELETE") << QStringLiteral("/v1/watchlists/1%20OR%201=1")
                                        << QByteArray() << 404;
    // The body is valid, so the missing token alone explains the refusal. refusals sends no token
    // when a row expects 401.
    QTest::newRow("no token") << QByteArray("POST") << QStringLiteral("/v1/watchlists") << QByteArray(R"({"name": "x"})")
                              << 401;
}

void TestWatchlistRoutes::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Static because this function runs once for each row. Creating "Taken name" a second time
    // would itself be refused as a name already taken.
    static qint64 taken = 0, other = 0;
    // The lists are made by whichever row runs first, so one row can also be run alone. If create
    // fails and gives 0, the next row tries again.
    if (!taken) {
        taken = create(QStringLiteral("Taken name"), other_token_);
        other = create(QStringLiteral("Other name"), other_token_);
        json("POST", QStringLiteral("/v1/watchlists/%1/items").arg(taken), R"({"security_id": 1001})", other_token_, 201);
    }
    // Rows without a placeholder pass through unchanged.
    path.replace(QLatin1String("{id}"), QString::number(taken)).replace(QLatin1String("{other}"), QString::number(other));
    // The expected status decides whether the token is sent, so a new row that expects 401 tests a
    // missing token without another column.
    const QString token = status == 401 ? QString() : other_token_;
    const Json answer = json(method, path, body, token, status);
    QVERIFY2(answer.is_object() && answer.contains("detail") && answer["detail"].is_string(), answer.dump().c_str());
    // Nothing changed.
    QCOMPARE(item_ids(taken, other_token_), QList<qint64>{1001});
}

void TestWatchlistRoutes::another_account_neither_reads_nor_changes()
{
    const qint64 mine = create(QStringLiteral("Private"), token_);
    json("POST", QStringLiteral("/v1/watchlists/%1/items").arg(mine), R"({"security_id": 2002})", token_, 201);
    const QString path = QStringLiteral("/v1/watchlists/%1").arg(mine);

    // Every read and write of the other account answers 404, as for a list that does not exist.
    QCOMPARE(call("GET", path, {}, other_token_).status, 404);
    QCOMPARE(call("PATCH", path, R"({"name":"stolen"})", other_token_).status, 404);
    QCOMPARE(call("POST", path + QStringLiteral("/items"), R"({"security_id": 2003})", other_token_).status, 404);
    QCOMPARE(call("DELETE", path + QStringLiteral("/items/2002"), {}, other_token_).status, 404);
    QCOMPARE(call("DELETE", path, {}, other_token_).status, 404);
    for (const Json& w : json("GET", QStringLiteral("/v1/watchlists"), {}, other_token_, 200)["watchlists"])
        QVERIFY(w["id"].get<qint64>() != mine);

    // The owner's list is as it was.
    const Json w = json("GET", path, {}, token_, 200);
    QCOMPARE(w["name"], "Private");
    // Only 2002 is left, so the other account neither added 2003 nor removed 2002.
    QCOMPARE(item_ids(mine, token_), QList<qint64>{2002});
    // The other account may use the same name for a list of its own.
    QVERIFY(create(QStringLiteral("Private"), other_token_) > 0);
}

void TestWatchlistRoutes::survives_a_restart()
{
    const qint64 id = create(QStringLiteral("Kept"), other_token_);
    json("POST", QStringLiteral("/v1/watchlists/%1/items").arg(id), R"({"security_id": 3001})", other_token_, 201);
    QVERIFY(server_->start());  // the same data folder
    // The new login also shows that the account itself was kept, not only its lists.
    other_token_ = server_->login(other_email_, other_password_);
    QVERIFY(!other_token_.isEmpty());
    QCOMPARE(json("GET", QStringLiteral("/v1/watchlists/%1").arg(id), {}, other_token_, 200)["name"], "Kept");
    // The list is read by the id it had before the restart, so the id, the name and the item must
    // all have been stored.
    QCOMPARE(item_ids(id, other_token_), QList<qint64>{3001});
}

QTEST_GUILESS_MAIN(TestWatchlistRoutes)
#include "test_watchlist_routes.moc"
