// The regional datasets against the running stand-in on the suite's clock (18 November
// 2026): the dataset list with each newest period and the frozen table marked stale, the
// whole country (15 counties, 357 municipalities, Norway), the since window and the one-region
// history, the zero runs of a reform code and of the code it replaced, and the refusals.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

class TestRegionalRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        // This column is only a marker: refusals sends the real token when it is not empty and
        // none otherwise, because the token does not exist as a literal when the rows are written.
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::newRow("list signed out") << "/v1/macro/regional" << "" << 401;
        QTest::newRow("dataset signed out") << "/v1/macro/regional/NO.KOM.POP" << "" << 401;
        QTest::newRow("unknown dataset") << "/v1/macro/regional/NO.KOM.NOPE" << "t" << 404;
        QTest::newRow("since not a date") << "/v1/macro/regional/NO.KOM.POP?since=2026-13-01" << "t" << 422;
        QTest::newRow("since with a time") << "/v1/macro/regional/NO.KOM.POP?since=2026-01-01T00:00" << "t" << 422;
        // Decoded, the value begins with a valid four-digit code and goes on with other
        // characters, so a check of the beginning alone would let it pass.
        QTest::newRow("region not a code") << "/v1/macro/regional/NO.KOM.POP?region=0301%27%20OR%201" << "t" << 422;
        QTest::newRow("region of three digits") << "/v1/macro/regional/NO.KOM.POP?region=030" << "t" << 422;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(int, status);
        QCOMPARE(server_->call("GET", path, {}, token.isEmpty() ? QString() : token_).status, status);
    }

    void dataset_list()
    {
        const Json list = get("/v1/macro/regional");
        QCOMPARE(list.size(), std::size_t(11));
        // The map holds pointers into list, so list must stay alive and unchanged for as long as
        // the map is used.
        QHash<QString, const Json*> by_key;
        for (const Json& r : list) by_key.insert(QString::fromStdString(r["key"].get<std::string>()), &r);
        QCOMPARE(newest(by_key, "NO.KOM.SQM"), QStringLiteral("2026-07-01"));
        QCOMPARE(newest(by_key, "NO.KOM.POP"), QStringLiteral("2026-04-01"));
        QCOMPARE(newest(by_key, "NO.KOM.STOCK"), QStringLiteral("2026-01-01"));
        QCOMPARE(newest(by_key, "NO.KOM.SQM.A"), QStringLiteral("2025-01-01"));
        QCOMPARE(newest(by_key, "NO.KOM.SQM.FLAT.HIST"), QStringLiteral("2024-10-01"));
        // Dereferencing without a null check works because the newest() comparison for this key
        // has already passed; a missing key would have ended the slot there.
        QCOMPARE((*by_key.value("NO.KOM.STOCK"))["frequency"].get<std::string>(), std::string("A"));
        int stale = 0;
        for (const Json& r : list) stale += r["stale"].get<bool>() ? 1 : 0;
        // The count and the check after it belong together: exactly one dataset is stale, and it
        // is the frozen one.
        QCOMPARE(stale, 1);
        QVERIFY((*by_key.value("NO.KOM.SQM.FLAT.HIST"))["stale"].get<bool>());
    }

    void the_whole_country_in_a_window()
    {
        const Json pop = get("/v1/macro/regional/NO.KOM.POP?since=2024-09-09");
        // Keys of two characters go to counties and all others to municipalities, including the 0
        // of the whole country. That is why the second set is only asked for membership and its
        // size is not compared.
        std::set<std::string> counties, municipalities;
        for (auto it = pop["regions"].begin(); it != pop["regions"].end(); ++it)
            (it.key().size() == 2 ? counties : municipalities).insert(it.key());
        QCOMPARE(counties.size(), std::size_t(15));
        QVERIFY(pop["regions"].contains("0"));
        // Collects the four-digit codes that have an observation at the newest period. Being a
        // set, it counts a municipality once even if several observations carried its code.
        std::set<std::string> at_ref;
        for (const Json& o : pop["observations"]) {
            QVERIFY(o["date"].get<std::string>() >= std::string("2024-09-09"));
            QVERIFY(o["date"].get<std::string>() <= std::string("2026-04-01"));
            if (o["date"] == "2026-04-01" && o["region"].get<std::string>().size() == 4) at_ref.insert(o["region"].get<std::string>());
        }
        QCOMPARE(at_ref.size(), std::size_t(357));
        QVERIFY(at_ref.count("0301") && at_ref.count("4601"));
        // A dead code is named but has no population.
        QVERIFY(municipalities.count("1201"));
        QVERIFY(!at_ref.count("1201"));

        // Prices are published for some municipalities only; the rest are null or absent.
        const Json sqm = get("/v1/macro/regional/NO.KOM.SQM?since=2026-07-01");
        int priced = 0, nulls = 0;
        for (const Json& o : sqm["observations"])
            if (o["region"].get<std::string>().size() == 4) (o["value"].is_null() ? nulls : priced) += 1;
        // A band around 200 is used instead of an exact figure, so small changes in which
        // municipalities have a price do not break the test.
        QVERIFY2(priced >= 190 && priced <= 210, qPrintable(QString::number(priced)));
        QVERIFY(nulls > 0);
    }

    void reform_codes_publish_zeros()
    {
        // Bergen's current code is in force from 2020: its permits before are zeros, those
        // of the code it replaced are zeros after.
        const Json now = get("/v1/macro/regional/NO.KOM.PERMITS?region=4601");
        const Json old = get("/v1/macro/regional/NO.KOM.PERMITS?region=1201");
        // A loop over no observations would pass without checking anything, so the list must have
        // content first.
        QVERIFY(!now["observations"].empty());
        for (const Json& o : now["observations"]) {
            QCOMPARE(o["region"].get<std::string>(), std::string("4601"));
            const bool before = o["date"].get<std::string>() < std::string("2020-01-01");
            // Comparing the two truth values checks both directions: a permit count before 2020
            // must be zero, and one from 2020 on must not be.
            QCOMPARE(o["value"].get<double>() == 0.0, before);
        }
        for (const Json& o : old["observations"])
            if (o["date"].get<std::string>() >= std::string("2020-01-01")) QCOMPARE(o["value"].get<double>(), 0.0);
        // Its population starts at the code's validity.
        const Json pop = get("/v1/macro/regional/NO.KOM.POP?region=4601");
        QCOMPARE(pop["observations"].front()["date"].get<std::string>(), std::string("2020-01-01"));
        // The frozen history is served as decimal text.
        const Json hist = get("/v1/macro/regional/NO.KOM.SQM.FLAT.HIST?region=0301");
        QCOMPARE(hist["observations"].front()["date"].get<std::string>(), std::string("2006-01-01"));
        QVERIFY(hist["observations"].front()["value"].is_string());
    }

private:
    // Unlike a checked request, this only warns on a status other than 200 and still returns the
    // parsed body, so a refusal surfaces in whatever the caller checks next.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) qWarning() << path << r.status << r.body;
        return Json::parse(r.body.toStdString(), nullptr, false);
    }
    static QString newest(const QHash<QString, const Json*>& by_key, const char* key)
    {
        // An absent key gives a null pointer, and the empty string returned for it fails the
        // caller's date comparison instead of crashing the run.
        const Json* r = by_key.value(QString::fromLatin1(key));
        return r ? QString::fromStdString((*r)["last_obs_date"].get<std::string>()) : QString();
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestRegionalRoutes)
#include "test_regional_routes.moc"
