// The reference-rate history of a currency pair against the running stand-in: one row per
// fixing day in ascending order, the pair and its inverse agree, the window starts where
// asked, and codes the server does not fix are refused.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

class TestFxRoutes : public QObject {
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

    void bearer_required() { QCOMPARE(server_->call("GET", QStringLiteral("/v1/fx?base=USD&quote=NOK")).status, 401); }

    void refused_inputs_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("no quote") << "base=USD";
        QTest::newRow("unknown base") << "base=XXX&quote=NOK";
        QTest::newRow("four letters") << "base=USDX&quote=NOK";
        QTest::newRow("from not ISO") << "base=USD&quote=NOK&from=2025-13-01";
    }
    void refused_inputs()
    {
        QFETCH(QString, query);
        const ServerProcess::Reply r = server_->call("GET", QStringLiteral("/v1/fx?") + query, {}, token_);
        QCOMPARE(r.status, 422);
        QVERIFY(Json::parse(r.body.toStdString(), nullptr, false).contains("detail"));
    }

    void pair_and_inverse()
    {
        const QString from = server_->today().addDays(-400).toString(Qt::ISODate);
        const Json usdnok = get(QStringLiteral("/v1/fx?base=usd&quote=NOK&from=%1").arg(from));
        const Json nokusd = get(QStringLiteral("/v1/fx?base=NOK&quote=USD&from=%1").arg(from));
        QCOMPARE(usdnok["base"], "USD");
        QCOMPARE(usdnok["quote"], "NOK");
        const Json& a = usdnok["rates"];
        QVERIFY(a.size() > 250 && a.size() < 300);  // fixing days in 400 calendar days
        QCOMPARE(a.size(), nokusd["rates"].size());
        std::string previous;
        int texts = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string date = a[i]["date"].get<std::string>();
            QVERIFY(date > previous && date >= from.toStdString());
            previous = date;
            QCOMPARE(nokusd["rates"][i]["date"], a[i]["date"]);
            const double rate = *to_float(a[i]["rate"]);
            QVERIFY2(rate > 6.0 && rate < 16.0, date.c_str());  // kroner to the dollar
            QVERIFY(std::abs(rate * *to_float(nokusd["rates"][i]["rate"]) - 1.0) < 1e-5);
            texts += a[i]["rate"].is_string() ? 1 : 0;
            QVERIFY(QDate::fromString(QString::fromStdString(date), Qt::ISODate).dayOfWeek() <= 5);
        }
        QVERIFY(texts > 0);  // decimal text and numbers both arrive
        // The won, for the Korean curve's pair.
        const Json usdkrw = get(QStringLiteral("/v1/fx?base=USD&quote=KRW&from=%1").arg(from));
        QVERIFY(*to_float(usdkrw["rates"].back()["rate"]) > 800 && *to_float(usdkrw["rates"].back()["rate"]) < 2000);
        // Without a window: the whole stored history, back to 1999.
        const Json all = get(QStringLiteral("/v1/fx?base=EUR&quote=GBP"));
        QCOMPARE(all["rates"].front()["date"], "1999-01-04");
        QCOMPARE(all["rates"].back()["date"], a.back()["date"]);
    }

private:
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) qWarning() << path << r.status << r.body.left(300);
        return Json::parse(r.body.toStdString(), nullptr, false);
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestFxRoutes)
#include "test_fx_routes.moc"
