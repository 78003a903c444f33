// The account's research notes: written, listed by scope and search, edited, deleted and
// counted; refusals of bad input with a detail; search text that is data, never SQL; no
// account reads, changes or deletes another's note; notes that outlive a restart.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/routes/notes_routes.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// The arguments are Json rather than strings so that the refusal rows can send a number as a title
// or an array as a body. All three keys are written each time; nullptr becomes JSON null, meaning
// no attachment.
QByteArray note(const Json& title, const Json& body, const Json& security_id)
{
    Json n = Json::object();
    n["title"] = title;
    n["body"] = body;
    n["security_id"] = security_id;
    return QByteArray::fromStdString(n.dump());
}

}  // namespace

// The tests share one server and the demo account's token_. Those that check exact totals open an
// account of their own through new_account(), because the demo account has starter notes and
// collects notes from other tests. Calls to the server go through json(), which checks the status;
// the preview test calls its function directly.
class TestNotesRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { server_.reset(); }

    void write_list_edit_delete();
    void scope_search_and_counts();
    void refusals_data();
    void refusals();
    void another_account_neither_reads_changes_nor_deletes();
    void notes_survive_a_restart();
    void preview_is_the_first_line();

private:
    Json json(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, int expect);
    QString new_account(const QString& email);

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestNotesRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

// Each caller passes a different address, so each gets an account with no notes in it. Callers
// check that the returned token is not empty before using it.
QString TestNotesRoutes::new_account(const QString& email)
{
    return server_->new_account(email, QStringLiteral("a-long-notes-password"));
}

// Sends one request, records a failure if the status is not the expected one, and returns the
// parsed body. An empty token makes the call signed out.
Json TestNotesRoutes::json(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token,
                           int expect)
{
    const ServerProcess::Reply r = server_->call(method, path, body, token);
    if (r.status != expect) qWarning() << method << path << r.status << r.body.left(300);
    // QCOMPARE returns without a value when it fails, which would not compile in a function
    // returning Json, so it sits in a void lambda. The failure is recorded, but this function and
    // its caller carry on.
    [&] { QCOMPARE(r.status, expect); }();
    // A 204 has no body and gives a null Json; broken JSON gives a discarded value instead of an
    // exception.
    return r.body.isEmpty() ? Json() : Json::parse(r.body.toStdString(), nullptr, false);
}

void TestNotesRoutes::write_list_edit_delete()
{
    const QString token = new_account(QStringLiteral("notes-crud@tavrel.test"));
    QVERIFY(!token.isEmpty());
    const Json empty = json("GET", "/v1/notes", {}, token, 200);
    QCOMPARE(empty["notes"].size(), std::size_t(0));
    QCOMPARE(empty["total"].get<int>(), 0);

    // The title is sent with spaces around it and comes back trimmed, while the body keeps its
    // final newline, so only the title is tidied.
    const Json made = json("POST", "/v1/notes", note("  Equinor gas  ", "# Gas\nbody ✓\n", 1001), token, 201);
    QCOMPARE(made["title"].get<std::string>(), std::string("Equinor gas"));
    QCOMPARE(made["body"].get<std::string>(), std::string("# Gas\nbody ✓\n"));
    QCOMPARE(made["security"]["id"].get<int>(), 1001);
    QCOMPARE(made["security"]["symbol"].get<std::string>(), std::string("EQNR.OL"));
    QCOMPARE(made["preview"].get<std::string>(), std::string("# Gas"));
    // Five for the heading, one newline, six for the second line and one newline make 13. The
    // check mark takes three bytes in UTF-8, so a byte count would be 15.
    QCOMPARE(made["chars"].get<int>(), 13);  // characters, not bytes
    QVERIFY(QDateTime::fromString(QString::fromStdString(made["updated_at"].get<std::string>()), Qt::ISODate).isValid());
    const qint64 id = made["id"].get<qint64>();

    // A whole replacement: the attachment goes when the update sends null.
    const Json edited = json("PUT", QStringLiteral("/v1/notes/%1").arg(id), note("Theme now", "", nullptr), token, 200);
    QCOMPARE(edited["id"].get<qint64>(), id);
    QVERIFY(edited["security"].is_null());
    // An empty body is accepted, unlike an empty title, and gives an empty preview.
    QCOMPARE(edited["preview"].get<std::string>(), std::string());
    QCOMPARE(edited["chars"].get<int>(), 0);
    // One note in the list shows that the update replaced the row and did not add a second.
    const Json listed = json("GET", "/v1/notes", {}, token, 200);
    QCOMPARE(listed["notes"].size(), std::size_t(1));
    QCOMPARE(listed["notes"][0]["title"].get<std::string>(), std::string("Theme now"));

    json("DELETE", QStringLiteral("/v1/notes/%1").arg(id), {}, token, 204);
    // Deleting again is answered with 404, and the PUT after it shows that an update does not
    // bring a deleted note back.
    json("DELETE", QStringLiteral("/v1/notes/%1").arg(id), {}, token, 404);
    json("PUT", QStringLiteral("/v1/notes/%1").arg(id), note("Gone", "", nullptr), token, 404);
    QCOMPARE(json("GET", "/v1/notes", {}, token, 200)["total"].get<int>(), 0);
}

void TestNotesRoutes::scope_search_and_counts()
{
    const QString token = new_account(QStringLiteral("notes-scope@tavrel.test"));
    QVERIFY(!token.isEmpty());
    // The four notes are chosen for the searches below: "margin" is in two of them with different
    // case, a percent sign and an underscore are in one each, and the last is attached to no
    // security.
    json("POST", "/v1/notes", note("EQNR one", "margin 100% of plan", 1001), token, 201);
    json("POST", "/v1/notes", note("EQNR two", "under_score here", 1001), token, 201);
    json("POST", "/v1/notes", note("Apple", "services", 2001), token, 201);
    json("POST", "/v1/notes", note("Rates theme", "Margin of banks", nullptr), token, 201);

    const Json eqnr = json("GET", "/v1/notes?security_id=1001", {}, token, 200);
    // matched counts what the filter let through; total stays the account's whole number of notes.
    QCOMPARE(eqnr["matched"].get<int>(), 2);
    QCOMPARE(eqnr["total"].get<int>(), 4);
    // Newest edit first.
    QCOMPARE(eqnr["notes"][0]["title"].get<std::string>(), std::string("EQNR two"));

    // The search runs over title and body, ignoring case; its pattern characters are text.
    QCOMPARE(json("GET", "/v1/notes?q=margin", {}, token, 200)["matched"].get<int>(), 2);
    // The two filters combine: the other note with "margin" has no security and drops out.
    QCOMPARE(json("GET", "/v1/notes?q=margin&security_id=1001", {}, token, 200)["matched"].get<int>(), 1);
    // %25 decodes to a percent sign. As a LIKE wildcard it would match all four notes; as text it
    // is only in "margin 100% of plan".
    QCOMPARE(json("GET", "/v1/notes?q=%25", {}, token, 200)["matched"].get<int>(), 1);
    // An unescaped underscore stands for any one character in LIKE and would also match all four.
    QCOMPARE(json("GET", "/v1/notes?q=_", {}, token, 200)["matched"].get<int>(), 1);
    // Decodes to ' OR 1=1 --, which no note contains, so nothing matches when it is searched for
    // as plain text.
    QCOMPARE(json("GET", "/v1/notes?q=%27%20OR%201%3D1%20--", {}, token, 200)["matched"].get<int>(), 0);
    // A cut list still says how many matched.
    const Json cut = json("GET", "/v1/notes?limit=1", {}, token, 200);
    QCOMPARE(cut["notes"].size(), std::size_t(1));
    QCOMPARE(cut["matched"].get<int>(), 4);

    const Json counts = json("GET", "/v1/notes/counts", {}, token, 200);
    QCOMPARE(counts["total"].get<int>(), 4);
    // The parts add up to the total: two notes on 1001, one on 2001 and one unattached make four.
    // Notes without a security get no entry in the counts list.
    QCOMPARE(counts["unattached"].get<int>(), 1);
    QCOMPARE(counts["counts"].size(), std::size_t(2));
    QCOMPARE(counts["counts"][0]["security_id"].get<int>(), 1001);
    QCOMPARE(counts["counts"][0]["notes"].get<int>(), 2);
    QCOMPARE(counts["counts"][1]["notes"].get<int>(), 1);
}

// Each row is one request that must be answered with 422. The detail column holds a piece of the
// message, not all of it, so wording around it can change.
void TestNotesRoutes::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    const QByteArray post = "POST";
    // This local has the same name as the notes namespace. notes::MAX_TITLE_CHARS below still
    // works, because the lookup of a name before :: ignores variables.
    const QString notes = QStringLiteral("/v1/notes");
    // Three spaces are trimmed to nothing, so this counts as having no title.
    QTest::newRow("blank title") << post << notes << note("   ", "x", nullptr) << "a note needs a title";
    QTest::newRow("title not text") << post << notes << note(12, "x", nullptr) << "title must be text";
    // One character over the limit, built from the server's own constant so the row follows if the
    // limit changes. The long body row does the same.
    QTest::newRow("long title") << post << notes << note(std::string(notes::MAX_TITLE_CHARS + 1, 'a'), "x", nullptr)
                                << "title is longer";
    QTest::newRow("control in title") << post << notes << note("a\x01b", "x", nullptr) << "control character";
    QTest::newRow("body not text") << post << notes << note("t", Json::array({1}), nullptr) << "body must be text";
    QTest::newRow("long body") << post << notes << note("t", std::string(notes::MAX_BODY_CHARS + 1, 'b'), nullptr)
                               << "body is longer";
    QTest::newRow("unknown security") << post << notes << note("t", "x", 424242) << "known security";
    QTest::newRow("security as text") << post << notes << note("t", "x", "1001") << "known security";
    // A fraction must be refused, not cut down to 1001, which is a known security.
    QTest::newRow("security fraction") << post << notes << note("t", "x", 1001.5) << "known security";
    // Valid JSON of the wrong shape: it parses, so the refusal has to come from the check for an
    // object.
    QTest::newRow("not an object") << post << notes << QByteArray("[1]") << "JSON object";
    QTest::newRow("limit zero") << QByteArray("GET") << QStringLiteral("/v1/notes?limit=0") << QByteArray() << "limit";
    QTest::newRow("limit huge") << QByteArray("GET") << QStringLiteral("/v1/notes?limit=501") << QByteArray() << "limit";
    QTest::newRow("security word") << QByteArray("GET") << QStringLiteral("/v1/notes?security_id=x") << QByteArray()
                                   << "security_id";
    QTest::newRow("long search") << QByteArray("GET") << QStringLiteral("/v1/notes?q=") + QString(201, QLatin1Char('q'))
                                 << QByteArray() << "search is longer";
}

void TestNotesRoutes::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    // The demo token is valid, so a 422 here is about the input and not about the sign-in.
    const Json answer = json(method, path, body, token_, 422);
    // A missing detail reads as an empty string, which contains none of the expected texts, so the
    // row fails and prints the whole answer.
    QVERIFY2(QString::fromStdString(answer.value("detail", std::string())).contains(detail), answer.dump().c_str());
}

void TestNotesRoutes::another_account_neither_reads_changes_nor_deletes()
{
    const QString other = new_account(QStringLiteral("notes-second@tavrel.test"));
    QVERIFY(!other.isEmpty());
    // The note belongs to the demo account; the calls that follow use the second account's token
    // on its id.
    const qint64 id = json("POST", "/v1/notes", note("Mine", "private text", 1001), token_, 201)["id"].get<qint64>();
    const QString path = QStringLiteral("/v1/notes/%1").arg(id);
    const Json seen = json("GET", "/v1/notes?q=private", {}, other, 200);
    QCOMPARE(seen["notes"].size(), std::size_t(0));
    QCOMPARE(seen["total"].get<int>(), 0);
    QCOMPARE(json("GET", "/v1/notes/counts", {}, other, 200)["total"].get<int>(), 0);
    // The answer is 404, the same as for a note that does not exist, so the second account cannot
    // tell that the id is in use.
    json("PUT", path, note("Taken", "", nullptr), other, 404);
    json("DELETE", path, {}, other, 404);
    // The first account's note is untouched.
    const Json mine = json("GET", "/v1/notes?q=private", {}, token_, 200);
    QCOMPARE(mine["notes"].size(), std::size_t(1));
    QCOMPARE(mine["notes"][0]["title"].get<std::string>(), std::string("Mine"));
    QCOMPARE(mine["notes"][0]["security"]["id"].get<int>(), 1001);
    json("GET", "/v1/notes", {}, QString(), 401);
    // The owner can still delete it, which also takes the note out of the shared demo account
    // again.
    json("DELETE", path, {}, token_, 204);
}

void TestNotesRoutes::notes_survive_a_restart()
{
    const qint64 id = json("POST", "/v1/notes", note("Durable", "kept on disk", nullptr), token_, 201)["id"].get<qint64>();
    // Counted before the restart because the demo account already holds notes; the test compares
    // the two totals and does not assume a number.
    const int total = json("GET", "/v1/notes", {}, token_, 200)["total"].get<int>();
    QVERIFY(server_->restart());
    // A new token is fetched from the restarted server, and token_ is replaced so that later tests
    // use it too.
    token_ = server_->demo_token();
    const Json after = json("GET", "/v1/notes?q=Durable", {}, token_, 200);
    QCOMPARE(after["notes"].size(), std::size_t(1));
    QCOMPARE(after["notes"][0]["id"].get<qint64>(), id);
    QCOMPARE(after["notes"][0]["body"].get<std::string>(), std::string("kept on disk"));
    // The demo account's starters are not made a second time.
    QCOMPARE(after["total"].get<int>(), total);
}

void TestNotesRoutes::preview_is_the_first_line()
{
    // Lines that are empty or only spaces are passed over and the chosen line is trimmed, but its
    // heading marks stay.
    QCOMPARE(notes::preview_of(QStringLiteral("\n  \n  ## Head  \nrest")), QStringLiteral("## Head"));
    QCOMPARE(notes::preview_of(QString()), QString());
    // This letter is one QChar but two bytes in UTF-8, so the size check below shows that the cut
    // is made by characters.
    const QString long_line(300, QChar(0x00e6));
    const QString cut = notes::preview_of(long_line);
    // The ellipsis counts towards the limit: PREVIEW_CHARS - 1 letters are kept and it takes the
    // last place.
    QCOMPARE(cut.size(), qsizetype(notes::PREVIEW_CHARS));
    QVERIFY(cut.endsWith(QStringLiteral("…")));
}

QTEST_MAIN(TestNotesRoutes)
#include "test_notes_routes.moc"
