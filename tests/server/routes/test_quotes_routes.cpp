// Quotes for a list of ids and the exchanges' open state.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/exchange_calendar.h"
#include "server/routes/quotes_routes.h"
#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

class TestQuotesRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void quotes_for_known_ids_only();
    void market_status_follows_the_calendars();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestQuotesRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestQuotesRoutes::cleanupTestCase() { server_.reset(); }

Json TestQuotesRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE contains a bare return, which only compiles in a void function, so the lambda gives
    // it one. After a mismatch the test is marked failed, but the body is still parsed and
    // returned.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestQuotesRoutes::quotes_for_known_ids_only()
{
    // An unknown id has no row; a repeated id one.
    const Json q = get_json(QStringLiteral("/v1/quotes?ids=1001,2001,9001,9501,777777,1001"));
    // Six ids are sent; 777777 is unknown and 1001 comes twice, which leaves 6 - 1 - 1 = 4 rows.
    QCOMPARE(q["quotes"].size(), std::size_t(4));
    for (const Json& row : q["quotes"]) {
        QVERIFY(row["id"].is_number_integer());
        QVERIFY(to_float(row["price"]).value_or(0) > 0);
        QVERIFY(to_float(row["change_pct"]).has_value());
        QVERIFY(row["stale"].is_boolean());
        QVERIFY(row["mode"] == "delayed" || row["mode"] == "eod");
        // An end-of-day quote is the newest stored close.
        if (row["mode"] == "eod") {
            // Ten days back on the server's own date reaches past weekends and ordinary holidays,
            // so the answer has a bar, and its last one is the newest close.
            const Json eod = get_json(QStringLiteral("/v1/securities/%1/eod?from=%2")
                                          .arg(row["id"].get<qint64>())
                                          .arg(server_->today().addDays(-10).toString(Qt::ISODate)));
            QVERIFY(std::abs(*to_float(eod["bars"].back()["close"]) - *to_float(row["price"])) < 0.01);
        }
    }
    // A whole watchlist's ids are served in one request.
    QStringList ids;
    // The list holds exactly MAX_IDS entries but cycles through 1001 to 1026, so a request at the
    // limit is accepted and collapses to 26 rows.
    for (int i = 0; i < quotes::MAX_IDS; ++i) ids << QString::number(1001 + i % 26);
    QVERIFY(get_json(QStringLiteral("/v1/quotes?ids=") + ids.join(QLatin1Char(',')))["quotes"].size() == 26);
}

void TestQuotesRoutes::market_status_follows_the_calendars()
{
    const Json s = get_json(QStringLiteral("/v1/markets/status"));
    // Read after the reply, so the server worked out its answer at or shortly before this moment;
    // the five-second look back below covers that gap.
    const QDateTime now = server_->now();
    QStringList codes;
    for (const Json& m : s["markets"]) {
        const QString code = QString::fromStdString(m["exchange"].get<std::string>());
        codes << code;
        QVERIFY(m["is_open"].is_boolean());
        // Unless the request crossed an open or a close, the state is the calendar's.
        if (exchange_calendar::is_open(code, now) == exchange_calendar::is_open(code, now.addSecs(-5)))
            QCOMPARE(m["is_open"].get<bool>(), exchange_calendar::is_open(code, now));
    }
    // Only the presence of these four is required; further exchanges may be listed, and the loop
    // has checked those as well.
    for (const char* code : {"US", "OL", "LSE", "XETRA"}) QVERIFY2(codes.contains(QLatin1String(code)), code);
}

void TestQuotesRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no ids") << "/v1/quotes";
    QTest::newRow("empty ids") << "/v1/quotes?ids=";
    QTest::newRow("blank in the list") << "/v1/quotes?ids=1001,%202001";
    QTest::newRow("text") << "/v1/quotes?ids=1001,abc";
    QTest::newRow("empty element") << "/v1/quotes?ids=1001,,2001";
    QTest::newRow("negative") << "/v1/quotes?ids=-5";
    // One id followed by MAX_IDS more makes MAX_IDS + 1 entries. They are all the same id, so the
    // limit has to count entries as sent, before repeats are dropped.
    QString many = QStringLiteral("/v1/quotes?ids=1");
    for (int i = 0; i < quotes::MAX_IDS; ++i) many += QStringLiteral(",1");
    QTest::newRow("one id too many") << many;
}

void TestQuotesRoutes::rejects()
{
    QFETCH(QString, path);
    // Passing 422 replaces the default of 200, so get_json itself checks the refusal and returns
    // its body.
    QVERIFY(get_json(path, 422)["detail"].is_string());
}

QTEST_GUILESS_MAIN(TestQuotesRoutes)
#include "test_quotes_routes.moc"
