// The news archive and the economic calendar: order, paging, filters and their checks (the
// curve spreads are tested with the stored curves).
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// Starts one server process, takes a demo token from it and sends authorised GET requests whose
// JSON replies are checked article by article and event by event. The process and its token are
// shared by the tests, so the setup slot must succeed before any request is sent. Requests go
// through one helper that records a status mismatch and hands back the parsed body. Dates for
// queries and checks come from the server's clock, not the machine's, so both sides agree on what
// today is. The table-driven tests pair a query with a rule that the replies must meet.
double num(const Json& v) { return to_float(v).value_or(-1e300); }
QString text(const Json& v) { return QString::fromStdString(v.get<std::string>()); }

// Brings a stamp to UTC whether or not it names a zone. "2026-03-02T10:00:00+01:00" becomes 09:00
// UTC, while "2026-03-02T10:00:00" stays 10:00 and is taken as UTC.
QDateTime instant(const Json& stamp)
{
    QDateTime t = QDateTime::fromString(text(stamp), Qt::ISODate);
    // Qt reads a stamp without a zone as local time. Setting the spec keeps the clock digits and
    // only relabels them; converting with toUTC() alone would shift them by the machine's offset.
    if (t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
    return t.toUTC();
}

}  // namespace

class TestFeedRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void news_newest_first_in_pages();
    void news_filters_data();
    void news_filters();
    void events_ascending_with_figures();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    // Owned here from initTestCase to cleanupTestCase; the data functions also use it, which works
    // because QtTest runs initTestCase before them.
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestFeedRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestFeedRoutes::cleanupTestCase() { server_.reset(); }

// Passes the expected status along so that refusals can be read with the same helper. A body that
// is not JSON comes back as a discarded value instead of throwing.
Json TestFeedRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE leaves its function with a bare return, which a function returning Json cannot
    // hold, so it sits in a void lambda. A mismatch marks the test as failed, but the code below
    // still runs.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestFeedRoutes::news_newest_first_in_pages()
{
    const Json first = get_json(QStringLiteral("/v1/news?limit=100"));
    const Json second = get_json(QStringLiteral("/v1/news?limit=100&offset=100"));
    QCOMPARE(first["articles"].size(), std::size_t(100));
    QCOMPARE(second["articles"].size(), std::size_t(100));
    // Joins both pages so that all[i] is the article at offset i. The later request at offset 75
    // can then be compared with all[75] directly.
    Json all = first["articles"];
    for (const Json& a : second["articles"]) all.push_back(a);
    // Starting from the server's present time makes the first article prove that it is not dated
    // in the future. After that each stamp may equal the one before it but not exceed it.
    QDateTime previous = server_->now();
    for (const Json& a : all) {
        const QDateTime t = instant(a["published_at"]);
        QVERIFY(t.isValid() && t <= previous);
        previous = t;
        QVERIFY(text(a["url"]).startsWith(QLatin1String("https://")));
        QVERIFY(!text(a["title"]).isEmpty());
        // A symbol needs an upper-case ticker, a dot and a market suffix: "EQNR.OL" and "BRK-B.US"
        // match, a bare "AAPL" does not.
        for (const Json& s : a["symbols"])
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z0-9][A-Z0-9\\-]*\\.[A-Z]+$")).match(text(s)).hasMatch(),
                     s.get<std::string>().c_str());
        // Null stands for an article without a polarity. Text that is not a number turns into
        // -1e300 in num and so fails the lower bound.
        if (!a["polarity"].is_null()) QVERIFY(num(a["polarity"]) >= -1 && num(a["polarity"]) <= 1);
    }
    // Paging continues without a gap or an overlap.
    QCOMPARE(get_json(QStringLiteral("/v1/news?limit=50&offset=75"))["articles"][0], all[75]);
    // The archive ends: a page past it is short.
    QVERIFY(get_json(QStringLiteral("/v1/news?limit=500&offset=100000"))["articles"].empty());
}

void TestFeedRoutes::news_filters_data()
{
    const QString week = server_->today().addDays(-7).toString(Qt::ISODate);
    QTest::addColumn<QString>("query");
    // Holds either a keyword for a rule or a full symbol the article must carry. The dot tells
    // them apart, so a new keyword must not contain one.
    QTest::addColumn<QString>("check");
    QTest::newRow("market") << "market=OL" << "market";
    QTest::newRow("symbol") << "symbols=EQNR.OL" << "symbol";
    // The terminal sends a security's display symbol: it finds the same tag.
    QTest::newRow("display symbol of a US stock") << "symbols=AAPL" << "AAPL.US";
    QTest::newRow("display symbol, lower case") << "symbols=eqnr.ol" << "EQNR.OL";
    QTest::newRow("tag") << "tag=energy" << "tag";
    // The two words are looked up separately and without regard to case, so a title with "Share"
    // well before "buyback" passes too.
    QTest::newRow("words in the title") << "q=buyback%20SHARE" << "q";
    QTest::newRow("since") << "since=" + week << "since";
}

void TestFeedRoutes::news_filters()
{
    QFETCH(QString, query);
    QFETCH(QString, check);
    const Json news = get_json(QStringLiteral("/v1/news?limit=100&") + query);
    // Without this an empty reply would pass, since the loop below would check nothing.
    QVERIFY(!news["articles"].empty());
    const QString week = server_->today().addDays(-7).toString(Qt::ISODate);
    for (const Json& a : news["articles"]) {
        QStringList symbols;
        for (const Json& s : a["symbols"]) symbols << text(s);
        if (check == QLatin1String("market"))
            QVERIFY(std::any_of(symbols.begin(), symbols.end(), [](const QString& s) { return s.endsWith(QLatin1String(".OL")); }));
        if (check == QLatin1String("symbol")) QVERIFY(symbols.contains(QStringLiteral("EQNR.OL")));
        if (check.contains(QLatin1Char('.'))) QVERIFY2(symbols.contains(check), qPrintable(symbols.join(QLatin1Char(' '))));
        // Only the first tag is compared, so an article that lists energy second would fail here.
        if (check == QLatin1String("tag")) QVERIFY(a["tags"].is_array() && a["tags"][0] == "energy");
        if (check == QLatin1String("q"))
            QVERIFY(text(a["title"]).contains(QLatin1String("buyback"), Qt::CaseInsensitive) &&
                    text(a["title"]).contains(QLatin1String("share"), Qt::CaseInsensitive));
        // Compares whole UTC days, and the boundary day itself is allowed.
        if (check == QLatin1String("since")) QVERIFY(instant(a["published_at"]).date() >= QDate::fromString(week, Qt::ISODate));
    }
}

void TestFeedRoutes::events_ascending_with_figures()
{
    const QDate today = server_->today();
    const QString window = QStringLiteral("from=%1&to=%2")
                               .arg(today.addDays(-60).toString(Qt::ISODate), today.addDays(60).toString(Qt::ISODate));
    const Json all = get_json(QStringLiteral("/v1/events/economic?limit=2000&") + window);
    const QDateTime now = server_->now();
    QVERIFY(all["events"].size() > 60);
    // A default QDateTime is invalid, which exempts the first event from the order check.
    QDateTime previous;
    int printed = 0, pending = 0;
    for (const Json& e : all["events"]) {
        const QDateTime t = instant(e["ts"]);
        QVERIFY(t.isValid());
        if (previous.isValid()) QVERIFY(t >= previous);
        previous = t;
        // The separate date field must be the UTC day of the stamp, not a local day of the event's
        // country.
        QCOMPARE(text(e["date"]), t.date().toString(Qt::ISODate));
        QVERIFY(e["event"].is_string() && e["country"].is_string() && e["forecast"].is_string());
        const bool has_actual = e["actual"].is_string() && !text(e["actual"]).isEmpty();
        // Events within five seconds of now are left out, because the server's clock moves between
        // the reply and the reading of now. With now at 12:00:00, a release at 11:59:55 must have
        // its figure, one at 12:00:06 must not, and one at 12:00:03 is not judged.
        if (t <= now.addSecs(-5)) {
            QVERIFY2(has_actual, e["event"].get<std::string>().c_str());
            ++printed;
        } else if (t > now.addSecs(5)) {
            QVERIFY(!has_actual);  // null, or empty text for a release due later today
            ++pending;
        }
    }
    // Both sides of the clock must have been seen, or one of the two rules above would have gone
    // untested.
    QVERIFY(printed > 0 && pending > 0);

    // The rate decisions of one calendar country, as CBQ asks for them.
    const Json decisions = get_json(QStringLiteral("/v1/events/economic?country=NO&q=interest%20RATE%20decision&from=%1&to=%2")
                                        .arg(today.toString(Qt::ISODate), today.addDays(183).toString(Qt::ISODate)));
    QVERIFY(decisions["events"].size() >= 3);
    for (const Json& e : decisions["events"]) {
        QCOMPARE(e["country"], "NO");
        // The query is in mixed case but this check is case-sensitive, so matching ignores case
        // while the name keeps its own spelling.
        QVERIFY(text(e["event"]).contains(QLatin1String("Interest Rate Decision")));
        QVERIFY(text(e["forecast"]).endsWith(QLatin1Char('%')));
    }
    // The calendar's own codes: the United Kingdom is UK, the euro area EU; every market's
    // events_country in the metadata names a calendar country.
    QVERIFY(!get_json(QStringLiteral("/v1/events/economic?country=UK&") + window)["events"].empty());
    QVERIFY(!get_json(QStringLiteral("/v1/events/economic?country=EU&") + window)["events"].empty());
    const Json meta = get_json(QStringLiteral("/v1/meta"));
    for (const Json& m : meta["markets"]) {
        // A market may have no calendar country; those that name one must find at least one event
        // in the window.
        if (!m["events_country"].is_string()) continue;
        const QString country = text(m["events_country"]);
        QVERIFY2(!get_json(QStringLiteral("/v1/events/economic?country=%1&").arg(country) + window)["events"].empty(),
                 qPrintable(country));
    }
    // The same window held more than 60 events above, so exactly five shows that the limit cuts
    // the list.
    QCOMPARE(get_json(QStringLiteral("/v1/events/economic?limit=5&") + window)["events"].size(), std::size_t(5));
}

void TestFeedRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("news limit 0") << "/v1/news?limit=0";
    QTest::newRow("news limit huge") << "/v1/news?limit=100000";
    QTest::newRow("news offset negative") << "/v1/news?offset=-1";
    QTest::newRow("news since") << "/v1/news?since=yesterday";
    QTest::newRow("news symbols with a blank") << "/v1/news?symbols=EQNR%20OL";
    // Each of these symbols is well formed alone; it is the comma-separated pair that is refused.
    QTest::newRow("news two symbols") << "/v1/news?symbols=EQNR.OL,DNB.OL";
    QTest::newRow("news market with a slash") << "/v1/news?market=O%2FL";
    // The escapes decode to a semicolon here, a slash in the market row and an apostrophe in the
    // country row, so the server's check sees the character itself.
    QTest::newRow("news tag") << "/v1/news?tag=Energy%3B";
    QTest::newRow("events to before from") << "/v1/events/economic?from=2026-03-01&to=2026-02-01";
    QTest::newRow("events window too long") << "/v1/events/economic?from=2020-01-01&to=2026-01-01";
    QTest::newRow("events country") << "/v1/events/economic?country=U%27S";
    QTest::newRow("events limit") << "/v1/events/economic?limit=0";
    QTest::newRow("spreads tenor 0") << "/v1/curves/spreads?short=0&long=120";
    QTest::newRow("spreads tenor text") << "/v1/curves/spreads?short=2y&long=120";
    QTest::newRow("spreads from") << "/v1/curves/spreads?from=2026-13-01";
}

void TestFeedRoutes::rejects()
{
    QFETCH(QString, path);
    // Every row must give 422 with a text detail; a refusal with another status fails inside
    // get_json.
    QVERIFY(get_json(path, 422)["detail"].is_string());
}

QTEST_GUILESS_MAIN(TestFeedRoutes)
#include "test_feed_routes.moc"
