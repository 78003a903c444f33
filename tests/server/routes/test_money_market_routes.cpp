// The money-market rates and the funding-stress spreads derived from them, against the
// running stand-in: each spread is its long leg less its short leg on the days both printed
// (the effective rate's weekend repeats never join), its statistics follow its history, the
// corridor holds the effective rate, and the reference rates trade around their policy rates.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A value that to_float cannot read becomes NaN. An ordered comparison with NaN is false, so a
// missing number fails a range check below instead of passing as zero.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// A null, a number or a missing label gives an empty string; asking nlohmann for a std::string
// from such a value would throw and end the test early.
QString text(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

}  // namespace

// One server process and one demo token serve the whole class. initTestCase must fill both before
// the other slots run, since get() and stress() use them unchecked. The tests only read, so no
// test depends on what another left behind.
class TestMoneyMarketRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
        // The token comes from the running server, so start() has to succeed first. QVERIFY
        // returns on failure, and a failed initTestCase makes Qt Test skip the test slots.
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    void bearer_and_refused_window()
    {
        QCOMPARE(server_->call("GET", QStringLiteral("/v1/macro/funding-stress")).status, 401);
        // The token is sent here so that the refusal is about the unreadable date; without it the
        // answer would be the 401 checked above.
        QCOMPARE(server_->call("GET", QStringLiteral("/v1/macro/funding-stress?from=soon"), {}, token_).status, 422);
    }

    void spreads_are_inner_joins_of_their_legs();
    void window_statistics();
    void corridor_and_reference_rates();

private:
    // A status other than 200 is only logged and the body is still parsed. Parsing with exceptions
    // off gives a discarded value for broken JSON, so a failed call shows up in the caller's own
    // checks.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) qWarning() << path << r.status << r.body.left(300);
        return Json::parse(r.body.toStdString(), nullptr, false);
    }
    // The window is counted back from the server's day, not the machine's, so the answers stay the
    // same whenever the suite runs. With today at 2026-11-18, stress(366) asks from 2025-11-17.
    Json stress(int days)
    {
        return get(QStringLiteral("/v1/macro/funding-stress?from=%1").arg(server_->today().addDays(-days).toString(Qt::ISODate)));
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestMoneyMarketRoutes::spreads_are_inner_joins_of_their_legs()
{
    // 3652 days are ten years with two leap days, enough to reach the September 2019 readings
    // checked further down.
    const Json full = stress(3652);
    QVERIFY(full["spreads"].size() >= 6);
    // This must be the same start as the one inside stress(); a different window for the legs
    // would change the joined count.
    const QString from = server_->today().addDays(-3652).toString(Qt::ISODate);
    QStringList keys;
    for (const Json& s : full["spreads"]) {
        keys << text(s["key"]);
        QVERIFY(!text(s["label"]).isEmpty() && !text(s["caption"]).isEmpty());
        // The legs' own observations, joined on the days both printed.
        QHash<QString, double> lo, hi;
        const Json shorts = get(QStringLiteral("/v1/macro/series/%1/observations?from=%2").arg(text(s["short"]["key"]), from));
        const Json longs = get(QStringLiteral("/v1/macro/series/%1/observations?from=%2").arg(text(s["long"]["key"]), from));
        // A date whose value is no number is left out, so it counts as a day the leg did not
        // print. Stored as NaN it would raise the joined count.
        for (const Json& o : shorts["observations"])
            if (to_float(o["value"])) lo.insert(text(o["date"]), num(o["value"]));
        for (const Json& o : longs["observations"])
            if (to_float(o["value"])) hi.insert(text(o["date"]), num(o["value"]));
        int joined = 0;
        // Counts the dates present in both maps, which is the size an inner join must have.
        for (auto it = hi.constBegin(); it != hi.constEnd(); ++it) joined += lo.contains(it.key()) ? 1 : 0;
        const Json& h = s["history"];
        QCOMPARE(int(h.size()), joined);
        QCOMPARE(s["stats"]["n"].get<int>(), joined);
        for (const Json& row : h) {
            const QString day = text(row["date"]);
            // The legs are in percent and the spread in basis points: 5.33 less 5.30 is 0.03, or
            // 3. The tolerance of 0.006 covers a value rounded to two decimals, which is off by at
            // most 0.005.
            QVERIFY(std::abs(num(row["value"]) - (hi.value(day) - lo.value(day)) * 100.0) < 0.006);
        }
        // The headline is the last history row and prev the one before it, so the history has to
        // run oldest to newest and hold at least two rows.
        QCOMPARE(s["date"], h.back()["date"]);
        QCOMPARE(num(s["value"]), num(h.back()["value"]));
        QCOMPARE(num(s["prev"]), num(h[h.size() - 2]["value"]));
        // Each leg is read on the spread's own date, not on that leg's latest date, which may be
        // later when the other leg has not printed.
        QCOMPARE(num(s["long"]["value"]), hi.value(text(s["date"])));
        QCOMPARE(num(s["short"]["value"]), lo.value(text(s["date"])));
    }
    // The loop below checks a spread only when it meets its key, so a missing one would pass
    // unnoticed without this line.
    QVERIFY(keys.contains("EFFR_TARGET") && keys.contains("SOFR_EFFR") && keys.contains("BGCR_TGCR"));

    // EFFR prints every calendar day and SOFR on weekdays: the join holds weekdays only, and
    // EFFR's own weekend rows repeat Friday's.
    for (const Json& s : full["spreads"])
        if (s["key"] == "SOFR_EFFR") {
            for (const Json& row : s["history"])
                QVERIFY(QDate::fromString(text(row["date"]), Qt::ISODate).dayOfWeek() <= 5);
            // The September 2019 repo spike is the window's widest reading.
            QCOMPARE(text(s["stats"]["extreme_date"]), QStringLiteral("2019-09-17"));
            // In basis points: more than two and a half percentage points.
            QVERIFY(num(s["stats"]["extreme_value"]) > 250);
        } else if (s["key"] == "BGCR_TGCR") {
            // The two rates stay within one basis point of each other; the extra 1e-9 absorbs
            // floating-point error at exactly one.
            for (const Json& row : s["history"]) QVERIFY(std::abs(num(row["value"])) <= 1.0 + 1e-9);
        }
    const Json effr = get(QStringLiteral("/v1/macro/series/US.POLICY_RATE/observations?from=%1")
                              .arg(server_->today().addDays(-30).toString(Qt::ISODate)));
    // Empty until the first Friday is seen, so a window that opens on a Saturday or Sunday skips
    // those rows for want of a Friday to compare with. The rows must come in date order for this
    // to hold.
    std::optional<double> friday;
    int weekend = 0;
    for (const Json& o : effr["observations"]) {
        const QDate d = QDate::fromString(text(o["date"]), Qt::ISODate);
        if (d.dayOfWeek() == 5) friday = num(o["value"]);
        if (d.dayOfWeek() >= 6 && friday) {
            QCOMPARE(num(o["value"]), *friday);
            ++weekend;
        }
    }
    // Thirty days back hold at least eight weekend days. Asking for six leaves room for rows
    // skipped at the start or not yet printed at the end, while still proving that the comparison
    // ran.
    QVERIFY(weekend >= 6);
}

void TestMoneyMarketRoutes::window_statistics()
{
    const Json year = stress(366), full = stress(3652);
    // The loop pairs the two answers by index, so both windows must list the same number of
    // spreads in the same order.
    QCOMPARE(year["spreads"].size(), full["spreads"].size());
    for (std::size_t i = 0; i < year["spreads"].size(); ++i) {
        const Json& s = year["spreads"][i];
        const Json& h = s["history"];
        QVERIFY(h.size() > 200 && h.size() < full["spreads"][i]["history"].size());
        // The latest reading does not depend on how far back the window goes.
        QCOMPARE(num(s["value"]), num(full["spreads"][i]["value"]));
        double sum = 0, widest = 0, below = 0, equal = 0;
        const double level = num(s["value"]);
        for (const Json& row : h) {
            const double v = num(row["value"]);
            sum += v;
            // The comparison is by size but the sign is kept, and a tie keeps the earlier row: -4,
            // 3, 4 gives -4.
            if (std::abs(v) > std::abs(widest)) widest = v;
            below += v < level - 1e-9 ? 1 : 0;
            equal += std::abs(v - level) <= 1e-9 ? 1 : 0;
        }
        const double mean = sum / double(h.size());
        double ss = 0;
        for (const Json& row : h) ss += (num(row["value"]) - mean) * (num(row["value"]) - mean);
        // This is the sample deviation, divided by n - 1, and it needs the finished mean, hence
        // the second pass over the history.
        QVERIFY(std::abs(num(s["stats"]["stdev"]) - std::sqrt(ss / double(h.size() - 1))) < 0.006);
        QCOMPARE(num(s["stats"]["extreme_value"]), widest);
        // Rows equal to today's level count half. With 250 rows, 100 below and 10 equal, the
        // percentile is 100 * (100 + 5) / 250 = 42. The tolerance covers rounding to one decimal.
        QVERIFY(std::abs(num(s["stats"]["percentile"]) - 100.0 * (below + equal / 2) / double(h.size())) < 0.06);
        // The month's high and low bracket today's reading.
        QVERIFY(num(s["low_1m"]) <= level && level <= num(s["high_1m"]));
    }
}

void TestMoneyMarketRoutes::corridor_and_reference_rates()
{
    const Json full = stress(366);
    const double upper = num(full["corridor"]["US.FED_TARGET_UPPER"]["value"]);
    const double lower = num(full["corridor"]["US.FED_TARGET_LOWER"]["value"]);
    QCOMPARE(upper - lower, 0.25);
    for (const Json& s : full["spreads"])
        if (s["key"] == "EFFR_TARGET") {
            // Fixes which leg is the effective rate, so the corridor check below cannot be run on
            // the target by mistake.
            QCOMPARE(s["long"]["key"], "US.POLICY_RATE");
            const double effr = num(s["long"]["value"]);
            QVERIFY(lower < effr && effr < upper);
        }

    // Every reference rate trades within half a point of its country's policy rate.
    const Json policy = get(QStringLiteral("/v1/macro/latest?category=policy_rate"));
    const Json reference = get(QStringLiteral("/v1/macro/latest?category=reference_rate"));
    QHash<QString, double> by_country;
    // The suffix keeps other keys of the category from replacing a country's policy rate in the
    // map, where a later insert wins.
    for (const Json& r : policy)
        if (text(r["key"]).endsWith(QLatin1String(".POLICY_RATE"))) by_country.insert(text(r["country"]), num(r["value"]));
    QStringList keys;
    for (const Json& r : reference) {
        keys << text(r["key"]);
        // Presence is checked first because value() gives 0.0 for an unknown country, and a rate
        // of 0.4 would then pass the half-point check.
        QVERIFY2(by_country.contains(text(r["country"])), qPrintable(text(r["key"])));
        QVERIFY2(std::abs(num(r["value"]) - by_country.value(text(r["country"]))) < 0.5, qPrintable(text(r["key"])));
    }
    // An empty reference list would pass the loop above, so the expected keys are named here.
    for (const char* k : {"US.SOFR", "US.TGCR", "US.BGCR", "EA.ESTR", "GB.SONIA", "NO.NOWA", "CA.CORRA"})
        QVERIFY2(keys.contains(QLatin1String(k)), k);
}

QTEST_MAIN(TestMoneyMarketRoutes)
#include "test_money_market_routes.moc"
