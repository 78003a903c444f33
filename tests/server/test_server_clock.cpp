// The stand-in's own clock: what --clock takes, and that bars, quotes and the quote stream
// follow each exchange's sessions at the readings where a calendar has an edge (before an
// open, a weekend, a holiday, a year's end, a leap day, the days after a daylight-saving
// change). Each case starts a stand-in pinned at its reading.
#include "support/server_process.h"

#include "server/server_clock.h"
#include "server/server_options.h"

#include <QtTest>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 AAPL = 2001;  // New York, 09:30-16:00 local
constexpr qint64 EQNR = 1001;  // Oslo, 09:00-16:20 local

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

double number(const Json& v)
{
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return std::nan("");
}

struct Seen {
    QDate last_bar;
    double last_close = 0;
    double last_volume = 0;
    double price = 0;
    QString mode;
    bool stale = false;
};

// The newest bar and the quote of `id` as the stand-in serves them.
bool look(const ServerProcess& server, const QString& token, qint64 id, Seen* out)
{
    const QString from = server.today().addDays(-20).toString(Qt::ISODate);
    const ServerProcess::Reply eod =
        server.call("GET", QStringLiteral("/v1/securities/%1/eod?from=%2").arg(id).arg(from), {}, token);
    const ServerProcess::Reply quote = server.call("GET", QStringLiteral("/v1/quotes?ids=%1").arg(id), {}, token);
    if (eod.status != 200 || quote.status != 200) return false;
    const Json bars = Json::parse(eod.body.toStdString(), nullptr, false)["bars"];
    const Json quotes = Json::parse(quote.body.toStdString(), nullptr, false)["quotes"];
    if (!bars.is_array() || bars.empty() || !quotes.is_array() || quotes.size() != 1) return false;
    out->last_bar = QDate::fromString(QString::fromStdString(bars.back()["date"].get<std::string>()), Qt::ISODate);
    out->last_close = number(bars.back()["close"]);
    out->last_volume = number(bars.back()["volume"]);
    out->price = number(quotes[0]["price"]);
    out->mode = QString::fromStdString(quotes[0]["mode"].get<std::string>());
    out->stale = quotes[0]["stale"].get<bool>();
    return true;
}

// A stream socket subscribed to `ids` once it connects, with every message it received.
struct Stream {
    QWebSocket socket;
    QList<Json> messages;

    Stream(const ServerProcess& server, const QString& token, const QByteArray& ids)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& m) { messages.append(Json::parse(m.toStdString(), nullptr, false)); });
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this, ids] {
            socket.sendTextMessage(QString::fromLatin1(R"({"op":"subscribe","ids":[)" + ids + "]}"));
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/stream").arg(server.port())));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        socket.open(request);
    }
};

}  // namespace

class TestServerClock : public QObject {
    Q_OBJECT

private slots:
    void clock_option_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("start");  // invalid: refused
        QTest::newRow("UTC") << "2027-01-04T10:00:00Z" << utc("2027-01-04T10:00:00Z");
        QTest::newRow("milliseconds") << "2027-01-04T10:00:00.250Z" << utc("2027-01-04T10:00:00Z").addMSecs(250);
        QTest::newRow("offset") << "2027-01-04T11:00:00+01:00" << utc("2027-01-04T10:00:00Z");
        QTest::newRow("minutes only") << "2027-01-04T10:00Z" << utc("2027-01-04T10:00:00Z");
        QTest::newRow("a date is its midnight UTC") << "2028-02-29" << utc("2028-02-29T00:00:00Z");
        QTest::newRow("no zone") << "2027-01-04T10:00:00" << QDateTime();
        QTest::newRow("no such day") << "2027-02-29T10:00:00Z" << QDateTime();
        QTest::newRow("junk") << "monday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void clock_option()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, start);
        ServerOptions options;
        QString error;
        const bool ok = parse_server_options({"terminal-server", "--port", "0", "--data", "/tmp/x", "--clock", text},
                                             &options, &error);
        QCOMPARE(ok, start.isValid());
        if (ok) QCOMPARE(options.clock, start);
        else QVERIFY(error.contains(QLatin1String("clock")));
    }

    void pinned_clock_runs_on()
    {
        server_clock::pin(utc("2028-02-29T23:59:59.900Z"));
        QVERIFY(server_clock::pinned());
        QCOMPARE(server_clock::today(), QDate(2028, 2, 29));
        QTRY_COMPARE_WITH_TIMEOUT(server_clock::today(), QDate(2028, 3, 1), 2000);
        server_clock::pin(QDateTime());
        QVERIFY(!server_clock::pinned());
        QVERIFY(qAbs(server_clock::now_ms() - QDateTime::currentMSecsSinceEpoch()) < 1000);
    }

    void bars_and_quotes_follow_the_sessions_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QDate>("last_bar");
        QTest::addColumn<QString>("mode");
        const qint64 aapl = AAPL, eqnr = EQNR;
        // New York opens at 14:30 UTC in winter: on Monday morning the last bar is Thursday's
        // (New Year's Day is shut); Oslo has been open since 08:00 UTC.
        QTest::newRow("Monday 10:00, before New York opens") << "2027-01-04T10:00:00Z" << aapl << QDate(2026, 12, 31) << "eod";
        QTest::newRow("Monday 10:00, Oslo in session") << "2027-01-04T10:00:00Z" << eqnr << QDate(2027, 1, 4) << "delayed";
        QTest::newRow("Monday 15:00, New York in session") << "2027-01-04T15:00:00Z" << aapl << QDate(2027, 1, 4) << "delayed";
        // A Sunday after Christmas: Friday the 25th is shut everywhere, Oslo also the 24th.
        QTest::newRow("Sunday afternoon, New York") << "2026-12-27T16:08:00Z" << aapl << QDate(2026, 12, 24) << "eod";
        QTest::newRow("Sunday afternoon, Oslo") << "2026-12-27T16:08:00Z" << eqnr << QDate(2026, 12, 23) << "eod";
        QTest::newRow("Saturday night") << "2027-01-09T03:00:00Z" << aapl << QDate(2027, 1, 8) << "eod";
        // Oslo is shut on New Year's Eve; New York trades a whole day.
        QTest::newRow("New Year's Eve 23:58, New York") << "2026-12-31T23:58:00Z" << aapl << QDate(2026, 12, 31) << "eod";
        QTest::newRow("New Year's Eve 23:58, Oslo") << "2026-12-31T23:58:00Z" << eqnr << QDate(2026, 12, 30) << "eod";
        QTest::newRow("29 February after the close") << "2028-02-29T22:30:00Z" << aapl << QDate(2028, 2, 29) << "eod";
        // New York moved to summer time on 14 March 2027 and opens at 13:30 UTC; Europe still
        // keeps winter time for two weeks.
        QTest::newRow("after the US change, 13:25") << "2027-03-15T13:25:00Z" << aapl << QDate(2027, 3, 12) << "eod";
        QTest::newRow("after the US change, 13:35") << "2027-03-15T13:35:00Z" << aapl << QDate(2027, 3, 15) << "delayed";
        // The night Oslo moves to summer time is Easter Sunday 2027: Oslo last traded on the
        // Wednesday before Maundy Thursday.
        QTest::newRow("European change night, Easter") << "2027-03-28T01:30:00Z" << eqnr << QDate(2027, 3, 24) << "eod";
    }
    void bars_and_quotes_follow_the_sessions()
    {
        QFETCH(QString, reading);
        QFETCH(qint64, id);
        QFETCH(QDate, last_bar);
        QFETCH(QString, mode);
        ServerProcess server({QStringLiteral("--clock"), reading});
        QVERIFY(server.start());
        QCOMPARE(server.clock_start(), QDateTime::fromString(reading, Qt::ISODate).toUTC());
        const QString token = server.demo_token();
        QVERIFY(!token.isEmpty());
        Seen seen;
        QVERIFY(look(server, token, id, &seen));
        QCOMPARE(seen.last_bar, last_bar);
        QCOMPARE(seen.mode, mode);
        QVERIFY(!seen.stale);
        // The quote is the newest bar's close: the last close, or in session what the running
        // bar has printed so far.
        QVERIFY2(qAbs(seen.price - seen.last_close) < 0.005 * seen.last_close,
                 qPrintable(QStringLiteral("%1 against %2").arg(seen.price).arg(seen.last_close)));
    }

    void year_to_date_starts_at_zero_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("zero");  // every year-to-date figure is 0
        // Saturday 2 January 2027: no market has traded in 2027 yet, so the year to date is 0
        // everywhere, never 2026's whole change.
        QTest::newRow("before the year's first session") << "2027-01-02T12:00:00Z" << true;
        QTest::newRow("a week into the year") << "2027-01-09T12:00:00Z" << false;
    }
    void year_to_date_starts_at_zero()
    {
        QFETCH(QString, reading);
        QFETCH(bool, zero);
        ServerProcess server({QStringLiteral("--clock"), reading});
        QVERIFY(server.start());
        const QString token = server.demo_token();
        const auto get = [&](const QString& path) {
            const ServerProcess::Reply r = server.call("GET", path, {}, token);
            [&] { QCOMPARE(r.status, 200); }();
            return Json::parse(r.body.toStdString(), nullptr, false);
        };
        QList<double> figures;
        qint64 gspc = 0;
        const Json indices = get(QStringLiteral("/v1/indices/returns"));
        for (const Json& e : indices["indices"]) {
            figures << number(e["returns"]["ytd"]);
            if (e["code"] == "GSPC") gspc = e["security_id"].get<qint64>();
        }
        QVERIFY(gspc);
        const Json fx = get(QStringLiteral("/v1/fx/returns?base=USD"));
        for (const Json& e : fx["currencies"]) figures << number(e["change_pct"]["ytd"]);
        const Json commodities = get(QStringLiteral("/v1/commodities/returns?window=ytd"));
        for (const Json& e : commodities["returns"]) figures << number(e["change_pct"]);
        const Json members = get(QStringLiteral("/v1/indices/%1/returns?window=ytd").arg(gspc));
        for (const Json& e : members["returns"]) figures << number(e["change_pct"]);
        QVERIFY(figures.size() > 40);
        int zeros = 0, read = 0;
        for (double f : figures) {
            if (std::isnan(f)) continue;
            ++read;
            if (f == 0.0) ++zeros;
        }
        QVERIFY(read > 40);
        if (zero) QCOMPARE(zeros, read);
        else QVERIFY(zeros < read / 4);
    }

    void stream_sends_a_shut_market_its_close_once()
    {
        // Sunday: both markets shut. Each id gets its last close once, in mode "eod", and the
        // socket then stays quiet although the rate would allow twenty quotes a second.
        ServerProcess server({QStringLiteral("--clock"), QStringLiteral("2026-12-27T16:08:00Z"),
                              QStringLiteral("--quote-rate"), QStringLiteral("20")});
        QVERIFY(server.start());
        const QString token = server.demo_token();
        Seen aapl;
        QVERIFY(look(server, token, AAPL, &aapl));
        Stream stream(server, token, "2001,1001");
        const QList<Json>& messages = stream.messages;
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 10000);
        // A deliberate window of twenty ticks of the quote rate: a quote the stream should not
        // send would have come by then, and nothing marks that it did not.
        QTest::qWait(1000);
        QCOMPARE(messages.size(), 2);
        for (const Json& m : messages) {
            QCOMPARE(QString::fromStdString(m["mode"].get<std::string>()), QStringLiteral("eod"));
            // The stream's four decimals against the REST quote's two.
            if (m["id"] == AAPL) QVERIFY(qAbs(m["price"].get<double>() - aapl.price) < 0.006);
        }
    }

    void stream_is_live_while_the_market_trades()
    {
        // Wednesday 15:00 UTC, New York in session: quotes keep coming, marked live.
        ServerProcess server({QStringLiteral("--clock"), QStringLiteral("2026-11-18T15:00:00Z"),
                              QStringLiteral("--quote-rate"), QStringLiteral("20")});
        QVERIFY(server.start());
        const QString token = server.demo_token();
        Stream stream(server, token, "2001");
        const QList<Json>& messages = stream.messages;
        QTRY_VERIFY_WITH_TIMEOUT(messages.size() >= 5, 10000);
        for (const Json& m : messages) QCOMPARE(QString::fromStdString(m["mode"].get<std::string>()), QStringLiteral("live"));
    }
};

QTEST_GUILESS_MAIN(TestServerClock)
#include "test_server_clock.moc"
