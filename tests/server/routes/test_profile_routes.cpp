// The profile save of the stand-in: PUT /v1/auth/me stores the display name and language,
// answers the same object as GET /v1/auth/me with the effective language worked out, and
// rejects an unknown language or a malformed body without changing anything.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/http_json.h"
#include "support/server_process.h"

namespace {

// A body that is not JSON becomes a discarded value instead of an exception, so a bad answer shows
// up in the checks of the calling slot.
Json parse(const QByteArray& body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

}  // namespace

class TestProfileRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void bearer_required();
    void stores_and_answers_like_get_data();
    void stores_and_answers_like_get();
    void rejected_bodies_change_nothing_data();
    void rejected_bodies_change_nothing();

private:
    Json me() const;
    ServerProcess::Reply put(const QByteArray& body) const
    {
        return server_->call("PUT", QStringLiteral("/v1/auth/me"), body, token_);
    }

    // One process serves the whole run, so a profile stored by one row or slot is still in place
    // for the next.
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestProfileRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestProfileRoutes::cleanupTestCase()
{
    server_.reset();
}

// A read that fails gives a null value, which dumps as the text null and so cannot equal the dump
// of an answer object.
Json TestProfileRoutes::me() const
{
    const ServerProcess::Reply reply = server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token_);
    if (reply.status != 200) return Json();
    return parse(reply.body);
}

void TestProfileRoutes::bearer_required()
{
    // The body has the shape that a signed-in save accepts, so the bearer is the only ground left
    // for the 401.
    const QByteArray body = R"({"display_name": "x", "language": "nb"})";
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/auth/me"), body).status, 401);
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/auth/me"), body, QStringLiteral("not-a-token")).status, 401);
}

void TestProfileRoutes::stores_and_answers_like_get_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("effective");
    // Rows run in order: the partial bodies build on what the row before stored.
    QTest::newRow("name and nb") << QByteArray(R"({"display_name": "  Kari Nordmann ", "language": "nb"})")
                                 << "Kari Nordmann" << "nb" << "nb";
    // The language is left out, so the nb expected here is the one stored by the row before. Run
    // alone on a fresh process, this row would start from a different profile.
    QTest::newRow("only the name") << QByteArray(R"({"display_name": "Kari"})") << "Kari" << "nb" << "nb";
    QTest::newRow("back to english") << QByteArray(R"({"display_name": "Kari", "language": "en"})") << "Kari"
                                     << "en" << "en";
    // Here the stored language and the effective one differ: the first is answered as it was sent,
    // the second is worked out by the server.
    QTest::newRow("follow the server") << QByteArray(R"({"display_name": "", "language": ""})") << ""
                                       << "" << "en";
}

void TestProfileRoutes::stores_and_answers_like_get()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QFETCH(QString, language);
    QFETCH(QString, effective);

    const ServerProcess::Reply reply = put(body);
    QCOMPARE(reply.status, 200);
    const Json answer = parse(reply.body);
    // value() throws on anything that is not an object, so this check has to come before the
    // members are read.
    QVERIFY(answer.is_object());
    QCOMPARE(QString::fromStdString(answer.value("display_name", std::string())), name);
    QCOMPARE(QString::fromStdString(answer.value("language", std::string())), language);
    QCOMPARE(QString::fromStdString(answer.value("effective_language", std::string())), effective);
    // The same object, member for member and in the same order, as the identity read.
    QCOMPARE(QString::fromStdString(me().dump()), QString::fromStdString(answer.dump()));
}

void TestProfileRoutes::rejected_bodies_change_nothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    // The name in this body is acceptable by itself. A save that stored members one at a time,
    // before checking the language, would leave Other behind and fail the final comparison.
    QTest::newRow("unknown language") << QByteArray(R"({"display_name": "Other", "language": "xx"})")
                                      << "unknown language";
    QTest::newRow("language in another case")
        << QByteArray(R"({"display_name": "Other", "language": "NB"})") << "unknown language";
    QTest::newRow("language not text") << QByteArray(R"({"display_name": "Other", "language": 5})")
                                       << "language must be text";
    // The mirror case: the language is valid and differs from the en stored beforehand, so a
    // partial save would show here too.
    QTest::newRow("name not text") << QByteArray(R"({"display_name": null, "language": "nb"})")
                                   << "display_name must be text";
    QTest::newRow("not an object") << QByteArray(R"(["nb"])") << "a JSON object is required";
    QTest::newRow("not json") << QByteArray("language=nb") << "a JSON object is required";
}

void TestProfileRoutes::rejected_bodies_change_nothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);

    // Each row first stores the same known profile, so these rows do not depend on their order,
    // unlike those of stores_and_answers_like_get.
    QCOMPARE(put(R"({"display_name": "Before", "language": "en"})").status, 200);
    const QString before = QString::fromStdString(me().dump());

    const ServerProcess::Reply reply = put(body);
    QCOMPARE(reply.status, 422);
    QCOMPARE(QString::fromStdString(parse(reply.body).value("detail", std::string())), detail);
    // Comparing the whole dump catches a change in any member of the profile, not just in the two
    // that the body names.
    QCOMPARE(QString::fromStdString(me().dump()), before);
}

QTEST_MAIN(TestProfileRoutes)
#include "test_profile_routes.moc"
