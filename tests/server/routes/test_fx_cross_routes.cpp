// The cross-rate matrix and the carry board against the running stand-in: every triangle of
// the matrix holds and its legs are the pair history's newest fixings; the carry board's ten
// pairs take their policy differential from the catalogue's policy-rate series and their 3M
// leg only where both currencies have a government curve; refused windows name what was wrong.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/formatters.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Reads the cross-rate matrix and the carry board from a server process and recomputes their
// figures from other replies of the same server: pair history, policy-rate observations and the
// matrix itself. Most tests share one process and its token, set up before the first of them,
// while the publication-day test starts its own process for each row with a fixed clock. Numbers
// pass through a reader that yields NaN for an unreadable value, and since comparisons with NaN
// are false, such a value fails the check it enters.
double num(const Json& v)
{
    const std::optional<double> x = to_float(v);
    return x ? *x : std::nan("");
}

// The tolerance scales with the larger magnitude, so it suits rates near 0.001 and near 1000
// alike. By default 1.0 and 1.000001 are near, 1.0 and 1.00001 are not; two zeros are near as
// well.
bool near(double a, double b, double rel = 2e-6) { return std::abs(a - b) <= rel * std::max(std::abs(a), std::abs(b)); }

}  // namespace

class TestFxCrossRoutes : public QObject {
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

    void refused_inputs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        // The empty detail is a prefix of any text, so this row tests the status alone.
        QTest::newRow("no token on the matrix") << "/v1/fx/matrix" << 401 << "";
        QTest::newRow("vol window off the list") << "/v1/fx/carry?vol_days=20&lookback_days=365" << 422 << "vol_days must be";
        // A missing window is refused with the same message as a wrong one; no default is filled
        // in.
        QTest::newRow("vol window missing") << "/v1/fx/carry?lookback_days=365" << 422 << "vol_days must be";
        QTest::newRow("lookback off the list") << "/v1/fx/carry?vol_days=63&lookback_days=366" << 422 << "lookback_days must be";
        QTest::newRow("lookback as a word") << "/v1/fx/carry?vol_days=63&lookback_days=1y" << 422 << "lookback_days must be";
    }
    void refused_inputs()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, detail);
        // The expected status decides the login: a 401 row sends an empty token, the others send
        // the shared one, so that their refusal comes from the inputs.
        const ServerProcess::Reply r = server_->call("GET", path, {}, status == 401 ? QString() : token_);
        QCOMPARE(r.status, status);
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        QVERIFY2(QString::fromStdString(body.value("detail", "")).startsWith(detail), r.body.constData());
    }

    void matrix_triangles_hold()
    {
        const Json m = get(QStringLiteral("/v1/fx/matrix"));
        const Json& codes = m["currencies"];
        const std::size_t n = codes.size();
        QVERIFY(n >= 10);
        QCOMPARE(m["rates"].size(), n);
        // n is one past the last index and means "not found"; the check after the loop depends on
        // it before these serve as indexes.
        std::size_t usd = n, eur = n, nok = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (codes[i] == "USD") usd = i;
            if (codes[i] == "EUR") eur = i;
            if (codes[i] == "NOK") nok = i;
        }
        QVERIFY(usd < n && eur < n && nok < n);
        for (std::size_t i = 0; i < n; ++i) {
            QVERIFY(m["rates"][i][i].is_null());
            for (std::size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                // Each leg is the inverse of its mirror and crosses through the dollar.
                const double r = num(m["rates"][i][j]);
                // A product carries the relative error of both factors, so the tolerance is twice
                // the default of near.
                QVERIFY2(near(r * num(m["rates"][j][i]), 1.0, 4e-6), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
                // Rows are the base and columns the quote: with EUR to USD at 1.10 and USD to NOK
                // at 10.00, EUR to NOK must be 11.00. Pairs with the dollar are left out because
                // the product would use the null diagonal, which num reads as NaN.
                if (i != usd && j != usd) QVERIFY(near(r, num(m["rates"][i][usd]) * num(m["rates"][usd][j]), 4e-6));
            }
        }
        // The legs are the pair history's newest fixings, on the day the history ends.
        const Json history = get(QStringLiteral("/v1/fx?base=EUR&quote=NOK&from=%1").arg(server_->today().addDays(-10).toString(Qt::ISODate)));
        QCOMPARE(m["date"], history["rates"].back()["date"]);
        QVERIFY(near(num(m["rates"][eur][nok]), num(history["rates"].back()["rate"]), 1e-9));
        // The row before the newest is the previous fixing, so the ten-day window must hold at
        // least two rows.
        const double prev = num(history["rates"][history["rates"].size() - 2]["rate"]);
        QCOMPARE(m["prev_date"], history["rates"][history["rates"].size() - 2]["date"]);
        // The change is in percent: from 11.50 to 11.55 it is about 0.4348. The tolerance is
        // absolute, in percentage points.
        QVERIFY(std::abs(num(m["change_pct"][eur][nok]) - (num(m["rates"][eur][nok]) / prev - 1) * 100) < 1e-4);
    }

    void carry_follows_the_policy_rates_and_curves()
    {
        const Json c = get(QStringLiteral("/v1/fx/carry?vol_days=63&lookback_days=365"));
        QCOMPARE(c["currencies"], Json::parse(R"(["USD","EUR","GBP","NOK","CAD"])"));
        // Five currencies taken two at a time give 5 * 4 / 2 = 10 pairs.
        QCOMPARE(c["pairs"].size(), 10u);
        QVERIFY(c["sessions"].get<int>() > 240 && c["sessions"].get<int>() < 265);
        // The policy series the board names, at their newest prints (the board's day is a weekday).
        QHash<QString, double> policy;
        for (const Json& p : c["policy"]) {
            const QString key = QString::fromStdString(p["key"].get<std::string>());
            const Json obs = get(QStringLiteral("/v1/macro/series/%1/observations?from=%2")
                                     .arg(key, server_->today().addDays(-30).toString(Qt::ISODate)));
            QVERIFY2(!obs["observations"].empty(), qPrintable(key));
            // Finds the newest readable value not later than the board's date. ISO dates sort as
            // text, and the last match wins, so this relies on ascending observations. If nothing
            // matches, the NaN stays and fails the differential check below.
            double last = std::nan("");
            for (const Json& o : obs["observations"])
                if (QString::fromStdString(o["date"].get<std::string>()) <= QString::fromStdString(c["date"].get<std::string>()) &&
                    to_float(o["value"]))
                    last = num(o["value"]);
            policy.insert(QString::fromStdString(p["currency"].get<std::string>()), last);
        }
        // The hash keeps one entry per currency, so a repeated currency would leave fewer than
        // five.
        QCOMPARE(policy.size(), 5);
        const QStringList order{"USD", "EUR", "GBP", "NOK", "CAD"};
        int gbp_pairs = 0;
        for (const Json& p : c["pairs"]) {
            const QString base = QString::fromStdString(p["base"].get<std::string>());
            const QString quote = QString::fromStdString(p["quote"].get<std::string>());
            // Fixes the direction of each pair: USD/EUR is right, EUR/USD would fail. The sign of
            // the differential depends on it.
            QVERIFY(order.indexOf(base) < order.indexOf(quote));
            // Quote minus base, in percentage points: with EUR at 2.00 and NOK at 4.00, EUR/NOK
            // shows 2.00.
            QVERIFY(std::abs(num(p["policy_diff"]) - (policy[quote] - policy[base])) < 1e-3);
            const bool gbp = base == QLatin1String("GBP") || quote == QLatin1String("GBP");
            gbp_pairs += gbp;
            // The market differential must be null exactly when the pound is a leg; a null
            // elsewhere fails as surely as a number here.
            QCOMPARE(p["market_diff"].is_null(), gbp);
            QVERIFY(num(p["vol_pct"]) > 0.5 && num(p["vol_pct"]) < 40);
            // A differential of 2.00 over a volatility of 8.00 gives 0.25. The range check above
            // has already ruled out a zero divisor.
            QVERIFY(std::abs(num(p["carry_to_vol"]) - num(p["policy_diff"]) / num(p["vol_pct"])) < 1e-3);
            const Json& t = p["trailing"];
            // The trailing total is the plain sum of carry and spot, without compounding the two.
            QVERIFY(std::abs(num(t["total_pct"]) - num(t["carry_pct"]) - num(t["spot_pct"])) < 1e-3);
            // A year of a differential accrues about that differential.
            QVERIFY(std::abs(num(t["carry_pct"])) < std::abs(num(p["policy_diff"])) + 1.5);
        }
        // The pound meets each of the other four currencies once.
        QCOMPARE(gbp_pairs, 4);
        // The spot is the matrix's leg of the same day.
        const Json m = get(QStringLiteral("/v1/fx/matrix"));
        QCOMPARE(c["date"], m["date"]);
    }

    // Over a weekend, across New Year and on a morning before the day's publication, the matrix
    // and the carry board stand on the last complete fixing day and measure against the one
    // before it.
    void publication_day_data()
    {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("prev");
        QTest::newRow("Saturday after New Year") << "2027-01-02T12:00:00Z" << "2026-12-31" << "2026-12-30";
        // A weekday alone does not move the date: at 10:00 UTC Monday's fixing is not out, so the
        // answer equals Saturday's.
        QTest::newRow("Monday morning before the fixing") << "2027-01-04T10:00:00Z" << "2026-12-31" << "2026-12-30";
        // The previous day jumps from 4 January to 31 December, since New Year's Day and the
        // weekend have no fixing.
        QTest::newRow("Monday after the fixing") << "2027-01-04T16:30:00Z" << "2027-01-04" << "2026-12-31";
        QTest::newRow("Sunday") << "2026-11-22T09:00:00Z" << "2026-11-20" << "2026-11-19";
    }
    void publication_day()
    {
        QFETCH(QString, clock);
        QFETCH(QString, date);
        QFETCH(QString, prev);
        // The clock is a start argument, so each row needs its own process, and its token comes
        // from that process too. It ends with the row.
        ServerProcess pinned({QStringLiteral("--clock"), clock});
        QVERIFY(pinned.start());
        const QString token = pinned.demo_token();
        const auto read = [&](const QString& path) {
            const ServerProcess::Reply r = pinned.call("GET", path, {}, token);
            return Json::parse(r.body.toStdString(), nullptr, false);
        };
        const Json m = read(QStringLiteral("/v1/fx/matrix"));
        // A missing date reads as empty text and fails the comparison with the expected day.
        QCOMPARE(QString::fromStdString(m.value("date", "")), date);
        QCOMPARE(QString::fromStdString(m.value("prev_date", "")), prev);
        const Json c = read(QStringLiteral("/v1/fx/carry?vol_days=21&lookback_days=365"));
        QCOMPARE(QString::fromStdString(c.value("date", "")), date);
        QCOMPARE(c["pairs"].size(), 10u);
        // Tests that a number can be read, not its size; a differential of zero passes.
        for (const Json& p : c["pairs"]) QVERIFY(to_float(p["policy_diff"]) && to_float(p["vol_pct"]));
    }

private:
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        // A wrong status is only logged here; the test fails later, when the body lacks what it
        // checks.
        if (r.status != 200) qWarning() << path << r.status << r.body;
        return Json::parse(r.body.toStdString(), nullptr, false);
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestFxCrossRoutes)
#include "test_fx_cross_routes.moc"
