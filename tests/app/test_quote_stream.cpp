// The quote stream client: its address and message forms, the token guard for plain ws://,
// and its behaviour against the real stand-in server (quotes for the subscribed ids only,
// set changes, a refused token with the doubling delay, a server restart, stop) and against
// small local fixtures (exact client messages, ignored server messages, stalled attempts).
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <memory>
#include <set>

#include "core/quote_stream.h"
#include "server/market_data.h"
#include "server/server_options.h"
#include "server/stream_server.h"
#include "support/event_loop.h"
#include "support/server_process.h"

namespace {

// An in-process WebSocket server that records what clients send and sends what a test asks.
class FakeStreamServer : public QObject {
public:
    FakeStreamServer() : server_(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                ++connections;
                latest = s;
                connect(s, &QWebSocket::textMessageReceived, this,
                        [this](const QString& m) { received.append(m); });
            }
        });
    }
    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void send(const QString& text) { latest->sendTextMessage(text); }

    int connections = 0;
    QStringList received;
    QPointer<QWebSocket> latest;

private:
    QWebSocketServer server_;
};

// A free loopback port (bound and released again).
quint16 free_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QList<int> ints(const QSignalSpy& spy)
{
    QList<int> out;
    for (const auto& args : spy) out.append(args.at(0).toInt());
    return out;
}

qint64 quote_id(const QList<QVariant>& args) { return args.at(0).toMap().value("id").toLongLong(); }

}  // namespace

class TestQuoteStream : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServerProcess> server_;
    QString token_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>(QStringList{"--quote-rate", "50"});
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    // The WebSocket code and the network libraries under it are loaded by the first socket a
    // stream opens, not by building or reconfiguring a client (first in this program).
    void network_code_loads_with_the_first_socket()
    {
        QVERIFY(!stream_module_loaded());
        StreamClient client(server_->base_url(), token_);
        client.reconfigure(server_->base_url(), QString());
        client.reconfigure(server_->base_url(), token_);
        QVERIFY(!stream_module_loaded());
        QSignalSpy connected(&client, &StreamClient::connected_changed);
        client.start();
        QVERIFY(stream_module_loaded());
        QVERIFY(connected.wait(5000));
        QCOMPARE(connected.at(0).at(0).toBool(), true);
    }

    void ws_url_forms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https, trailing slash") << "https://api.tavrel.test/" << "wss://api.tavrel.test/v1/stream";
        QTest::newRow("http with port") << "http://127.0.0.1:8080" << "ws://127.0.0.1:8080/v1/stream";
        QTest::newRow("several slashes") << "https://h.test:9443//" << "wss://h.test:9443/v1/stream";
        QTest::newRow("other scheme kept") << "ftp://h.test" << "ftp://h.test/v1/stream";
    }
    void ws_url_forms()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(ws_url(address), expected);
    }

    void subscribe_message_forms_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("two") << QList<qint64>{7, 3} << QByteArray(R"({"op":"subscribe","ids":[7,3]})");
        QTest::newRow("empty") << QList<qint64>{} << QByteArray(R"({"op":"subscribe","ids":[]})");
        QTest::newRow("large id") << QList<qint64>{9007199254740993} << QByteArray(R"({"op":"subscribe","ids":[9007199254740993]})");
    }
    void subscribe_message_forms()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QByteArray, expected);
        QCOMPARE(subscribe_message(ids), expected);
    }

    // The token goes over plain ws:// only to this machine; elsewhere the client refuses to
    // connect at all and says why.
    void token_guard_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("remote http") << "http://quotes.tavrel.test" << true;
        QTest::newRow("private address") << "http://10.0.0.5:8080" << true;
        QTest::newRow("remote ws") << "ws://quotes.tavrel.test" << true;
        QTest::newRow("remote https") << "https://quotes.tavrel.test" << false;
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:1" << false;
        QTest::newRow("127.0.0.2") << "http://127.0.0.2:1" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:1" << false;
        QTest::newRow("localhost") << "http://LocalHost:1" << false;
        QTest::newRow("ipv4 loopback in ipv6") << "http://[::ffff:127.0.0.1]:1" << false;
        QTest::newRow("ipv4 private in ipv6") << "http://[::ffff:10.0.0.5]:1" << true;
        QTest::newRow("name under localhost") << "http://quotes.localhost:1" << true;
        QTest::newRow("unspecified address") << "http://0.0.0.0:1" << true;
    }
    void token_guard()
    {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        StreamClient client(address, QStringLiteral("secret"));
        QSignalSpy refusals(&client, &StreamClient::refused);
        const int before = client.generation();
        if (!refused) {
            QVERIFY(client.error_text().isEmpty());
            return;
        }
        client.start();
        QCOMPARE(refusals.count(), 1);
        QVERIFY(refusals.at(0).at(0).toString().contains("wss://"));
        QVERIFY(!client.is_active());
        QCOMPARE(client.generation(), before);  // no socket was opened
        client.resume();
        QCOMPARE(client.generation(), before);
    }

    // The stand-in's reading of client messages: only a subscribe message with an id array
    // changes the set; entries that are not integers are skipped.
    void server_reads_subscribe_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("set") << QByteArray(R"({"op":"subscribe","ids":[7,3,7]})") << true << QList<qint64>{7, 3};
        QTest::newRow("empty") << QByteArray(R"({"op":"subscribe","ids":[]})") << true << QList<qint64>{};
        QTest::newRow("odd entries") << QByteArray(R"({"op":"subscribe","ids":["7",1.5,null,4]})") << true << QList<qint64>{4};
        QTest::newRow("other op") << QByteArray(R"({"op":"unsubscribe","ids":[1]})") << false << QList<qint64>{};
        QTest::newRow("ids not array") << QByteArray(R"({"op":"subscribe","ids":7})") << false << QList<qint64>{};
        QTest::newRow("array") << QByteArray(R"([{"op":"subscribe","ids":[1]}])") << false << QList<qint64>{};
        QTest::newRow("not json") << QByteArray("subscribe 1") << false << QList<qint64>{};
    }
    void server_reads_subscribe()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, taken);
        QFETCH(QList<qint64>, ids);
        const auto got = stream::parse_subscribe(message);
        QCOMPARE(got.has_value(), taken);
        if (taken) QCOMPARE(*got, ids);
    }

    // Quote messages keep their member order and repeat exactly for the same id and number.
    void server_quote_message()
    {
        const QDateTime now = QDateTime(QDate(2024, 5, 3), QTime(12, 0), QTimeZone::utc());
        const auto base = market_data::latest_quote(1001, now);
        QVERIFY(base);
        const QByteArray a = stream::quote_message(*base, 5, now);
        QCOMPARE(stream::quote_message(*base, 5, now), a);
        QVERIFY(a.startsWith(R"({"type":"quote","id":1001,"price":)"));
        QVERIFY(a.contains(R"(,"ts":"2024-05-03T12:00:00.000Z","mode":"live"})"));
        QJsonObject o = QJsonDocument::fromJson(a).object();
        QCOMPARE(o.keys().size(), 7);
        const double price = o.value("price").toDouble();
        QVERIFY(std::abs(price / base->price - 1.0) < 0.003);
        QVERIFY(std::abs(o.value("chg").toDouble() - (price - base->prev_close)) < 1e-3);
    }

    void quote_rate_option_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rate");
        QTest::newRow("default") << QStringList{} << true << 2;
        QTest::newRow("set") << QStringList{"--quote-rate", "5000"} << true << 5000;
        QTest::newRow("zero") << QStringList{"--quote-rate", "0"} << false << 0;
        QTest::newRow("negative") << QStringList{"--quote-rate", "-3"} << false << 0;
        QTest::newRow("text") << QStringList{"--quote-rate", "fast"} << false << 0;
    }
    void quote_rate_option()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, ok);
        QFETCH(int, rate);
        ServerOptions options;
        QString error;
        QCOMPARE(parse_server_options(QStringList{"terminal-server", "--port", "0", "--data", "/tmp/x"} + extra,
                                      &options, &error),
                 ok);
        if (ok) QCOMPARE(options.quote_rate, rate);
        else QVERIFY(!error.isEmpty());
    }

    void subscriptions_are_deduplicated()
    {
        StreamClient client(QStringLiteral("http://127.0.0.1:1"), QString());
        client.set_subscriptions({7, 3, 7});
        QCOMPARE(client.subscriptions(), (QList<qint64>{7, 3}));
    }

    // What the client writes: nothing for an empty set on connecting, the set stored before
    // the connection on connecting, each change whole, an empty array when emptied.
    void client_messages()
    {
        FakeStreamServer fake;
        {
            StreamClient client(fake.base_url(), QStringLiteral("t"));
            QSignalSpy up(&client, &StreamClient::connected_changed);
            client.start();
            QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
            // Nothing for the empty set: the messages below come in order on the same socket,
            // so the whole list shows that no message came before them.
            QCOMPARE(fake.received, QStringList{});
            client.set_subscriptions({7, 3, 7});
            client.set_subscriptions({});
            QTRY_COMPARE_WITH_TIMEOUT(fake.received.size(), 2, 5000);
            QCOMPARE(fake.received, (QStringList{R"({"op":"subscribe","ids":[7,3]})",
                                                 R"({"op":"subscribe","ids":[]})"}));
        }
        fake.received.clear();
        StreamClient client(fake.base_url(), QStringLiteral("t"));
        client.set_subscriptions({5, 6});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(fake.received.size(), 1, 5000);
        QCOMPARE(fake.received.at(0), QStringLiteral(R"({"op":"subscribe","ids":[5,6]})"));
    }

    // Only objects of type "quote" become the signal; decimal text reads as a number.
    void server_messages()
    {
        FakeStreamServer fake;
        StreamClient client(fake.base_url(), QStringLiteral("t"));
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy quotes(&client, &StreamClient::quote);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(fake.latest, 5000);
        fake.send(R"([{"type":"quote","id":1}])");
        fake.send(R"({"type":"status","id":1})");
        fake.send(QStringLiteral("not json"));
        fake.send(R"({"id":1,"price":3})");
        fake.send(R"({"type":"quote","id":7,"price":"12.5","chg":-0.25,"chg_pct":"-1.96","ts":"2024-05-03T12:00:00Z","mode":"live"})");
        // A last quote: the messages come in order, so once it is here every one before it
        // has been read, and only the one quote among them came through.
        fake.send(R"({"type":"quote","id":8})");
        QTRY_COMPARE_WITH_TIMEOUT(quotes.count(), 2, 5000);
        QCOMPARE(quote_id(quotes.at(1)), 8);
        QCOMPARE(quotes.count(), 2);
        const auto q = StreamQuote::from_map(quotes.at(0).at(0).toMap());
        QVERIFY(q);
        QCOMPARE(q->id, 7);
        QCOMPARE(q->price, std::optional<double>(12.5));
        QCOMPARE(q->chg, std::optional<double>(-0.25));
        QCOMPARE(q->chg_pct, std::optional<double>(-1.96));
        QCOMPARE(q->mode, QStringLiteral("live"));
        QCOMPARE(q->ts, QStringLiteral("2024-05-03T12:00:00Z"));
    }

    // resume on a started client leaves the feed alone; stop reports the drop once and makes
    // no further attempt.
    void resume_and_stop()
    {
        FakeStreamServer fake;
        StreamClient client(fake.base_url(), QStringLiteral("t"));
        const int longest_delay = 200;
        client.set_backoff_range(30, longest_delay);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy retries(&client, &StreamClient::retry_scheduled);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
        const int attempt = client.generation();
        client.resume();
        // Every attempt opens a new socket under a new attempt number at once: none was made.
        QCOMPARE(client.generation(), attempt);
        QCOMPARE(fake.connections, 1);
        client.stop();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, 5000);
        QCOMPARE(up.at(1).at(0).toBool(), false);
        // No retry was armed at the drop, and none fires within the longest delay.
        QCOMPARE(retries.count(), 0);
        outlast_timers(longest_delay);
        QCOMPARE(up.count(), 2);
        QCOMPARE(fake.connections, 1);
        QCOMPARE(client.generation(), attempt);
        client.resume();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 3, 5000);
        QCOMPARE(fake.connections, 2);
    }

    // The real server sends quotes for the subscribed ids only, follows each new set at once
    // and stops when the set is emptied.
    void quotes_follow_the_set()
    {
        StreamClient client(server_->base_url(), token_);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy quotes(&client, &StreamClient::quote);
        client.set_subscriptions({1001, 2001});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() >= 20, 5000);
        std::set<qint64> seen;
        for (const auto& args : quotes) {
            const auto q = StreamQuote::from_map(args.at(0).toMap());
            QVERIFY(q);
            seen.insert(q->id);
            QCOMPARE(q->type, QStringLiteral("quote"));
            QVERIFY(q->price && *q->price > 0);
            QVERIFY(q->chg && q->chg_pct);
            QVERIFY(QDateTime::fromString(q->ts, Qt::ISODateWithMs).isValid());
            QVERIFY(!q->mode.isEmpty());
        }
        QCOMPARE(seen, (std::set<qint64>{1001, 2001}));

        // Quotes already in flight come first; once one for the new set arrives, the old
        // ids never come again.
        client.set_subscriptions({1002, 999999});
        quotes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(quotes.begin(), quotes.end(), [](const auto& a) { return quote_id(a) == 1002; }), 5000);
        const qsizetype first = std::find_if(quotes.begin(), quotes.end(),
                                             [](const auto& a) { return quote_id(a) == 1002; }) - quotes.begin();
        QTRY_VERIFY_WITH_TIMEOUT(quotes.size() - first >= 10, 5000);  // about 50 a second, the unknown id skipped
        for (qsizetype i = first; i < quotes.size(); ++i) QCOMPARE(quote_id(quotes.at(i)), 1002);
        QVERIFY(quotes.size() - first >= 10);

        // Emptied, the set stops the quotes. A second client of the same server keeps time:
        // once it has quotes, the server has long taken the empty set (sent before it even
        // connected) and the quotes sent before that have arrived; while it gets ten more,
        // this client gets none.
        client.set_subscriptions({});
        StreamClient clock(server_->base_url(), token_);
        QSignalSpy ticks(&clock, &StreamClient::quote);
        clock.set_subscriptions({1001});
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 5000);
        quotes.clear();
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 10, 5000);
        QCOMPARE(quotes.count(), 0);
        QCOMPARE(up.count(), 1);
        clock.stop();
    }

    // A refused upgrade is retried with the doubling delay; the default delay starts at 2 s.
    void refused_token_backs_off()
    {
        {
            StreamClient client(server_->base_url(), QStringLiteral("not-a-token"));
            QSignalSpy retries(&client, &StreamClient::retry_scheduled);
            client.start();
            QTRY_COMPARE_WITH_TIMEOUT(retries.count(), 1, 5000);
            QCOMPARE(ints(retries), QList<int>{StreamClient::RECONNECT_MIN_MS});
            QCOMPARE(client.backoff_ms(), 2 * StreamClient::RECONNECT_MIN_MS);
        }
        StreamClient client(server_->base_url(), QStringLiteral("not-a-token"));
        client.set_backoff_range(40, 300);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy quotes(&client, &StreamClient::quote);
        QSignalSpy retries(&client, &StreamClient::retry_scheduled);
        QElapsedTimer clock;
        clock.start();
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(retries.count(), 6, 10000);
        QCOMPARE(ints(retries), (QList<int>{40, 80, 160, 300, 300, 300}));
        QVERIFY(clock.elapsed() >= 40 + 80 + 160 + 300 + 300);
        QCOMPARE(up.count(), 0);
        QCOMPARE(quotes.count(), 0);
        QCOMPARE(client.backoff_ms(), 300);

        // stop ends the attempts (none within the longest delay); resume starts again at the
        // shortest delay.
        client.stop();
        const int attempt = client.generation();
        outlast_timers(300);
        QCOMPARE(client.generation(), attempt);
        QCOMPARE(retries.count(), 6);
        client.resume();
        QCOMPARE(client.generation(), attempt + 1);
        QTRY_COMPARE_WITH_TIMEOUT(retries.count(), 7, 5000);
        QCOMPARE(retries.at(6).at(0).toInt(), 40);
        client.stop();
    }

    // The server goes away and comes back on the same port: the client reports the drop,
    // retries with the doubling delay, reconnects, sends its set again and gets quotes.
    void reconnects_after_server_restart()
    {
        const quint16 port = free_port();
        ServerProcess server({"--quote-rate", "50", "--port", QString::number(port)});
        QVERIFY(server.start());
        QCOMPARE(server.port(), port);
        const QString token = server.demo_token();
        StreamClient client(server.base_url(), token);
        client.set_backoff_range(50, 400);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy quotes(&client, &StreamClient::quote);
        QSignalSpy retries(&client, &StreamClient::retry_scheduled);
        client.set_subscriptions({1003});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() > 0, 5000);

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, 5000);
        QCOMPARE(up.at(1).at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(retries.count() >= 4, 5000);
        QCOMPARE(ints(retries).mid(0, 4), (QList<int>{50, 100, 200, 400}));

        QVERIFY(server.start());  // same port and data folder: the token is still valid
        quotes.clear();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 3, 5000);
        QCOMPARE(up.at(2).at(0).toBool(), true);
        QCOMPARE(client.backoff_ms(), 50);
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() > 0, 5000);
        QCOMPARE(quote_id(quotes.at(0)), 1003);
    }

    // An attempt that neither connects nor fails is replaced when the delay runs out; the
    // replaced socket's end arms no retry and does not grow the delay.
    void stalled_attempt_is_replaced_quietly()
    {
        QTcpServer silent;  // takes the connection, never answers the upgrade
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = silent.nextPendingConnection()) held.emplace_back(s);
        });
        StreamClient client(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("t"));
        client.set_backoff_range(60, 1000);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy retries(&client, &StreamClient::retry_scheduled);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.generation() >= 5, 5000);
        // One more replacement, a whole delay later: the sockets replaced before it have
        // ended by then.
        const int seen = client.generation();
        QTRY_VERIFY_WITH_TIMEOUT(client.generation() > seen, 5000);
        QCOMPARE(retries.count(), 0);
        QCOMPARE(client.backoff_ms(), 60);
        QCOMPARE(up.count(), 0);
        client.stop();
    }

    // Stopping and starting at once replaces a connected socket that is still closing: the
    // drop is reported once, its late close notice arms no retry, and the new socket connects.
    void replaced_connected_socket()
    {
        StreamClient client(server_->base_url(), token_);
        client.set_backoff_range(50, 400);
        QSignalSpy up(&client, &StreamClient::connected_changed);
        QSignalSpy retries(&client, &StreamClient::retry_scheduled);
        QSignalSpy quotes(&client, &StreamClient::quote);
        client.set_subscriptions({1004});
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, 5000);
        client.stop();
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 3, 5000);
        // The old socket's close went out before the new socket connected: by the fifth quote
        // on the new one, the old socket's late notices have long arrived.
        quotes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() >= 5, 5000);
        QCOMPARE(up.count(), 3);
        QCOMPARE(ints(up), (QList<int>{1, 0, 1}));
        QCOMPARE(retries.count(), 0);
        QVERIFY(client.is_connected());
    }
};

QTEST_MAIN(TestQuoteStream)
#include "test_quote_stream.moc"
