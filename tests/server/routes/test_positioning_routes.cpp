// The weekly positioning archive: which report a reading of the clock serves (the release on
// Friday afternoon in New York, a holiday Friday, a holiday Tuesday, the turn of a year), the
// 6-, 7- and 8-day grid around a holiday, the shape the client reads, the zero sum of the
// category nets, and the refused parameters.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "server/routes/positioning_routes.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// The trailing Z in the text makes Qt::ISODate yield a time in UTC, so the rows do not depend on
// the time zone of the machine.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QDate day(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

}  // namespace

// The date rules are tested by calling positioning_archive directly with chosen clocks and dates,
// with no request involved; the answers and refusals go through a running server. Both meet in
// latest_and_series, where the served date must equal the one computed here.
class TestPositioningRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { server_.reset(); }

    void report_served_data();
    void report_served();
    void grid_around_a_holiday();
    void latest_and_series();
    void rejects_data();
    void rejects();

private:
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestPositioningRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestPositioningRoutes::report_served_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("report");
    // New York is five hours behind UTC in January, so 20:29Z is 15:29 there, one minute early.
    // The report of Tuesday 5 January is not out yet and the one of 29 December is still served.
    QTest::newRow("Friday before the 15:30 release") << utc("2027-01-08T20:29:00Z") << day("2026-12-29");
    QTest::newRow("Friday after the release") << utc("2027-01-08T20:31:00Z") << day("2027-01-05");
    QTest::newRow("weekend") << utc("2027-01-10T12:00:00Z") << day("2027-01-05");
    // The 12th is itself a Tuesday, but its report comes out on the Friday, so a week-old report
    // is the newest.
    QTest::newRow("Tuesday morning, before its own report is out") << utc("2027-01-12T13:00:00Z") << day("2027-01-05");
    // New York is on daylight time by now, four hours behind UTC, so 22:00Z is 18:00. The usual
    // hour has passed, yet the report of 23 March is still held back.
    QTest::newRow("Good Friday holds the release to Monday") << utc("2027-03-26T22:00:00Z") << day("2027-03-16");
    QTest::newRow("the Monday after Good Friday") << utc("2027-03-29T21:00:00Z") << day("2027-03-23");
    // Christmas Day 2029 and New Year's Day 2030 are both Tuesdays, so their reports are dated 24
    // and 31 December. On 2 January the second of them is not out yet.
    QTest::newRow("first days of a year: holiday Tuesdays date on Monday") << utc("2030-01-02T12:00:00Z") << day("2029-12-24");
    QTest::newRow("the New Year report once out") << utc("2030-01-04T21:00:00Z") << day("2029-12-31");
}

void TestPositioningRoutes::report_served()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, report);
    QCOMPARE(positioning_archive::latest_report(now), report);
}

void TestPositioningRoutes::grid_around_a_holiday()
{
    // Independence Day 2028 falls on a Tuesday: that week's report is dated Monday.
    const std::vector<QDate> days = positioning_archive::report_dates(day("2028-06-20"), day("2028-07-18"));
    // The gaps are 7, 6, 8 and 7 days: only the holiday week moves, and the grid returns to
    // Tuesdays afterwards. Both ends of the range are included.
    const std::vector<QDate> expected{day("2028-06-20"), day("2028-06-27"), day("2028-07-03"), day("2028-07-11"), day("2028-07-18")};
    QCOMPARE(days, expected);
}

void TestPositioningRoutes::latest_and_series()
{
    ServerProcess::Reply r = server_->call("GET", QStringLiteral("/v1/cot/latest?featured=true"), {}, token_);
    // The status is checked before the body is parsed, because this form of parse throws on text
    // that is not JSON.
    QCOMPARE(r.status, 200);
    const Json latest = Json::parse(r.body.toStdString());
    const QDate report = QDate::fromString(QString::fromStdString(latest["report_date"].get<std::string>()), Qt::ISODate);
    // The expected date is worked out from server_->now(), so both sides use the server's idea of
    // the time.
    QCOMPARE(report, positioning_archive::latest_report(server_->now()));
    // Holds while the newest report comes from a week with an ordinary Tuesday; a holiday Tuesday
    // would give a Monday, as the rows above show.
    QCOMPARE(report.dayOfWeek(), int(Qt::Tuesday));
    QVERIFY(latest["markets"].size() >= 8);
    int consolidated = 0;
    QSet<QString> families;
    for (const Json& m : latest["markets"]) {
        const QString family = QString::fromStdString(m["report"].get<std::string>());
        families.insert(family);
        const Json& v = m["values"];
        // Every long plus every spread is open interest; the nets sum to zero but on the
        // consolidated line, which misses by two.
        double longs = 0, spreads = 0, nets = 0;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string k = it.key();
            // Trader counts are not positions and would spoil the sums, and a null cannot be read
            // as a double.
            if (k.starts_with("traders_") || it.value().is_null()) continue;
            if (k.ends_with("_long")) {
                longs += it.value().get<double>();
                // A long counts towards both sums and a short towards the net alone. A spread is
                // long and short in equal parts, so it adds to open interest and cancels in the
                // net. Longs of 60 and 30 with a spread of 10 give an open interest of 100; shorts
                // of 50 and 40 then bring the net to 0.
                nets += it.value().get<double>();
            } else if (k.ends_with("_short")) {
                nets -= it.value().get<double>();
            } else if (k.ends_with("_spread")) {
                spreads += it.value().get<double>();
            }
        }
        QCOMPARE(longs + spreads, v["open_interest"].get<double>());
        if (nets != 0.0) {
            QCOMPARE(nets, 2.0);
            ++consolidated;
        }
        // These categories have no spread, and the key must be left out altogether, not sent as
        // null.
        QVERIFY(!v.contains("prod_merc_spread") && !v.contains("nonrept_spread"));
        if (m["link"].is_string()) QVERIFY(!QString::fromStdString(m["link"].get<std::string>()).contains(QLatin1Char(' ')));
    }
    // The loop lets a net of 2 pass for any market, so this count is what limits it to a single
    // one.
    QCOMPARE(consolidated, 1);
    QCOMPARE(families, (QSet<QString>{QStringLiteral("disaggregated"), QStringLiteral("tff"), QStringLiteral("legacy")}));

    // The series: the categories asked for, aligned with the dates, four years back to the
    // newest report, which is the latest answer's.
    const QString start = report.addDays(-1460).toString(Qt::ISODate);
    r = server_->call("GET",
                      QStringLiteral("/v1/cot/series?report=legacy&code=002602&start=%1&categories=open_interest"
                                     "&categories=noncomm_long&categories=noncomm_short")
                          .arg(start),
                      {}, token_);
    QCOMPARE(r.status, 200);
    const Json series = Json::parse(r.body.toStdString());
    const Json& dates = series["dates"];
    // 1460 days hold 208 whole weeks, which makes 209 reports with both ends counted; the bounds
    // leave a little room around that.
    QVERIFY(dates.size() >= 207 && dates.size() <= 210);
    QCOMPARE(QString::fromStdString(dates.back().get<std::string>()), report.toString(Qt::ISODate));
    // ISO dates sort as text in the order of time, so comparing the strings is enough.
    QVERIFY(QString::fromStdString(dates.front().get<std::string>()) >= start);
    QCOMPARE(series["series"].size(), std::size_t(3));
    for (const auto& [name, list] : series["series"].items()) QCOMPARE(list.size(), dates.size());
    // Index 5 is within range because at least 8 markets were required above. The code is checked
    // next, so a changed order of markets fails there and not as a puzzling difference in values.
    const Json& corn = latest["markets"][5];
    QCOMPARE(corn["code"].get<std::string>(), std::string("002602"));
    QCOMPARE(series["series"]["noncomm_long"].back().get<double>(), corn["values"]["noncomm_long"].get<double>());
}

void TestPositioningRoutes::rejects_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    // A market or family that is not there answers 404; a parameter that cannot be accepted for an
    // existing market answers 422.
    QTest::newRow("unknown market") << "report=legacy&code=088691" << 404;
    QTest::newRow("unknown family") << "report=supplemental&code=002602" << 404;
    QTest::newRow("bad start") << "report=legacy&code=002602&start=2026-13-01" << 422;
    QTest::newRow("category of another family") << "report=legacy&code=002602&categories=m_money_long" << 422;
    // %2F decodes to a slash, so the category reads ../open_interest; ending in a real category
    // name must not help it.
    QTest::newRow("path text in a category") << "report=legacy&code=002602&categories=..%2Fopen_interest" << 422;
}

void TestPositioningRoutes::rejects()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/cot/series?") + query, {}, token_).status, status);
    // Without a token the same query gives 401 even on the rows that would be 404 or 422, so the
    // account check comes before the parameters are judged.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/cot/series?") + query).status, 401);
}

QTEST_MAIN(TestPositioningRoutes)
#include "test_positioning_routes.moc"
