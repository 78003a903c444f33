// The stand-in's HTTP layer on the real binary: limits that act while a request is read,
// time-outs on silent and trickling connections, keep-alive and Connection: close, HEAD,
// percent-encoded segments, 100-continue, and handlers that do not hold each other up.
#include "raw_http.h"
#include "support/server_process.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Drives a running server process over raw sockets and checks what comes back on the wire.
// initTestCase() starts the one server the tests share and fetches a token; each test then opens
// its own connections, writes hand-built bytes and compares statuses, headers and the moment of
// closing. The two time-outs here go to the server on its command line and also set the bounds the
// tests measure against, so both sides move together. Requests mostly come from get(), with auth()
// as its extra header where a route needs sign-in.
constexpr int HEADER_TIMEOUT_MS = 500;
constexpr int IDLE_TIMEOUT_MS = 1500;

// The extra part must be whole header lines, each ending in CRLF, since the blank line that ends
// the head is put right behind it.
QByteArray get(const QByteArray& target, const QByteArray& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Short time-outs, so that the tests see them act.
QStringList server_args()
{
    return {"--test-routes", "--header-timeout-ms", QString::number(HEADER_TIMEOUT_MS), "--idle-timeout-ms",
            QString::number(IDLE_TIMEOUT_MS)};
}

}  // namespace

class TestHttpLayer : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> server_;
    QString token_;

    // Ends in CRLF so that it can be handed to get() or joined into a HEAD request as it is. Needs
    // the token set by initTestCase().
    QByteArray auth() const { return "Authorization: Bearer " + token_.toLatin1() + "\r\n"; }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>(server_args());
        // A failure here makes Qt Test skip the test functions, so they can use server_ and token_
        // without checking them.
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    void keep_alive_answers_pipelined_requests_in_order()
    {
        RawHttp c(server_->port());
        QVERIFY(c.connected());
        // Three requests go out in one write. Their expected statuses differ (200, 418, 404), so
        // answers in the wrong order would show.
        c.send(get("/health") + get("/test/status/418") + get("/nothing"));
        const auto a = c.read_answer();
        const auto b = c.read_answer();
        const auto d = c.read_answer();
        QVERIFY(a && b && d);
        QCOMPARE(a->status, 200);
        QCOMPARE(b->status, 418);
        QCOMPARE(d->status, 404);
        QVERIFY(!a->has_header("Connection"));
        // Still open for the next one.
        c.send(get("/health"));
        const auto e = c.read_answer();
        QVERIFY(e);
        QCOMPARE(e->status, 200);
    }

    void connection_close_is_honoured_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("closes");
        QTest::newRow("1.1, close") << get("/health", "Connection: close\r\n") << true;
        QTest::newRow("1.1, close among tokens") << get("/health", "Connection: TE, Close\r\n") << true;
        QTest::newRow("1.0") << QByteArray("GET /health HTTP/1.0\r\n\r\n") << true;
        QTest::newRow("1.0, keep-alive") << QByteArray("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << false;
        QTest::newRow("1.1") << get("/health") << false;
    }
    void connection_close_is_honoured()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, closes);
        RawHttp c(server_->port());
        c.send(request);
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, 200);
        // Holds in both directions: rows that close need the announcement, and rows that stay open
        // must not carry it.
        QCOMPARE(a->header("Connection").toLower() == "close", closes);
        if (closes) {
            QVERIFY(c.wait_closed(5000));
        } else {
            c.send(get("/health"));
            const auto b = c.read_answer();
            QVERIFY(b);
            QCOMPARE(b->status, 200);
        }
    }

    void head_answers_like_get_without_a_body_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("signed_in");
        QTest::addColumn<int>("status");
        QTest::newRow("health") << QByteArray("/health") << false << 200;
        QTest::newRow("prices") << QByteArray("/v1/securities/2001/eod") << true << 200;
        QTest::newRow("unknown path") << QByteArray("/nothing") << false << 404;
        QTest::newRow("no token") << QByteArray("/v1/meta") << false << 401;
    }
    void head_answers_like_get_without_a_body()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, signed_in);
        QFETCH(int, status);
        const QByteArray extra = signed_in ? auth() : QByteArray();
        RawHttp c(server_->port());
        c.send(get(target, extra));
        const auto full = c.read_answer();
        QVERIFY(full);
        QCOMPARE(full->status, status);
        c.send("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
        // With head_only set the reader takes no body. Without it, read_answer() would wait for
        // Content-Length bytes that never come and give up after ten seconds.
        const auto head = c.read_answer(10000, true);
        QVERIFY(head);
        QCOMPARE(head->status, status);
        QCOMPARE(head->header("Content-Length").toLongLong(), full->body.size());
        QCOMPARE(head->header("Content-Type"), full->header("Content-Type"));
        // No body followed: the next bytes on the connection are the next answer's.
        c.send(get("/health"));
        const auto next = c.read_answer();
        QVERIFY(next);
        QCOMPARE(next->status, 200);
        // The status alone could miss a stray body: {}HTTP/1.1 200 OK, split at its blanks, still
        // gives 200. The start of the head shows it.
        QVERIFY(next->head.startsWith("HTTP/1.1 200"));
    }

    void encoded_slash_stays_in_its_segment_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << QByteArray("/v1/securities/2001/eod") << 200;
        // The escape decodes to a slash inside one segment, so the path has three segments, the
        // last being 2001/eod, and must not reach the eod route.
        QTest::newRow("%2f") << QByteArray("/v1/securities/2001%2feod") << 404;
        QTest::newRow("%2F") << QByteArray("/v1/securities/2001%2Feod") << 404;
        QTest::newRow("%2F before the id") << QByteArray("/v1/securities%2F2001/eod") << 404;
        // %32, %30, %30 and %31 are the characters 2001, so escapes are decoded, but only after
        // the path is split.
        QTest::newRow("encoded digits") << QByteArray("/v1/securities/%32%30%30%31/eod") << 200;
    }
    void encoded_slash_stays_in_its_segment()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        RawHttp c(server_->port());
        c.send(get(target, auth()));
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, status);
    }

    void oversized_content_length_is_refused_before_the_body()
    {
        RawHttp c(server_->port());
        // A gigabyte announced, not a byte of it sent: the refusal comes at once.
        c.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: 1073741824\r\n\r\n");
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, 413);
        // The refused body is not read, so the server could not tell where a next request starts
        // and has to close.
        QCOMPARE(a->header("Connection").toLower(), QByteArray("close"));
        QVERIFY(a->body.contains("detail"));
        QVERIFY(c.wait_closed(5000));
    }

    void chunked_body_is_cut_at_the_limit_data()
    {
        QTest::addColumn<QList<int>>("chunks");  // sizes sent, in order
        QTest::addColumn<int>("status");
        QTest::newRow("one chunk past the limit") << QList<int>{2 * 1024 * 1024} << 413;
        // 17 chunks of 64 KiB make 1114112 bytes, one chunk over 1 MiB, though each is small
        // alone: the limit applies to the running sum.
        QTest::newRow("many chunks past the limit") << QList<int>(17, 64 * 1024) << 413;
        QTest::newRow("exactly the limit") << QList<int>(16, 64 * 1024) << 400;  // read whole: not JSON
    }
    void chunked_body_is_cut_at_the_limit()
    {
        QFETCH(QList<int>, chunks);
        QFETCH(int, status);
        RawHttp c(server_->port());
        c.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int size : chunks) {
            // Only the size line of an oversized chunk goes out: the refusal needs no more.
            c.send(QByteArray::number(size, 16) + "\r\n");
            // 2 MiB is announced as 200000 in hex and no data follows. Chunks of 64 KiB pass this
            // check and are sent in full.
            if (size > 1024 * 1024) break;
            c.send(QByteArray(size, ' ') + "\r\n");
        }
        if (status != 413) c.send("0\r\n\r\n");
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, status);
    }

    void chunked_body_is_read()
    {
        RawHttp c(server_->port());
        const QByteArray body = "{\"username\":\"demo@tavrel.test\",\"password\":\"" + server_->demo_password().toLatin1() + "\"}";
        // The cut after ten bytes falls right behind the word username, so the JSON parses only if
        // the chunks are joined. The second size line carries an extension and a trailer follows
        // the last chunk; both have to be skipped.
        c.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
               QByteArray::number(10, 16) + "\r\n" + body.left(10) + "\r\n" +
               QByteArray::number(body.size() - 10, 16) + ";ext=1\r\n" + body.mid(10) + "\r\n0\r\nX-Trailer: 1\r\n\r\n");
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, 200);
        QVERIFY(a->body.contains("\"token\""));
    }

    void malformed_and_oversized_heads_are_refused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // The prefix is 9 bytes, so 9 + 8183 = 8192, exactly 8 KiB. That target is still accepted
        // and gets a plain 404; one more byte turns it into 414.
        const QByteArray path_of_8k = "/nothing/" + QByteArray(8 * 1024 - 9, 'a');
        QTest::newRow("target of 8 KiB") << get(path_of_8k) << 404;
        QTest::newRow("target past 8 KiB") << get(path_of_8k + 'a') << 414;
        QTest::newRow("target of 16 MB") << get("/" + QByteArray(16 * 1024 * 1024, 'a')) << 414;
        QTest::newRow("headers under 16 KiB") << get("/health", "X-Big: " + QByteArray(15 * 1024, 'h') + "\r\n") << 200;
        QTest::newRow("headers past 16 KiB") << get("/health", "X-Big: " + QByteArray(16 * 1024, 'h') + "\r\n") << 431;
        // No single line is large here, so the limit has to count the header lines together.
        QTest::newRow("many small headers past 16 KiB")
            << get("/health", QByteArray("X-A: aaaaaaaaaaaaaaaaaaaaaaaa\r\n").repeated(600)) << 431;
        QTest::newRow("header of 16 MB") << get("/health", "X-Big: " + QByteArray(16 * 1024 * 1024, 'h') + "\r\n") << 431;
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("folded header") << get("/health", "X-A: a\r\n b\r\n") << 400;
        // Content-Length and chunked coding can give two different ends for one body. Picking one
        // could make body bytes look like a next request, so the server refuses.
        QTest::newRow("both framings")
            << QByteArray("POST /v1/auth/login HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n") << 400;
        QTest::newRow("two lengths")
            << QByteArray("POST /v1/auth/login HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n") << 400;
        QTest::newRow("length not a number")
            << QByteArray("POST /v1/auth/login HTTP/1.1\r\nContent-Length: 2x\r\n\r\n") << 400;
        // The header is well formed but names a coding the server does not implement, hence 501
        // and not 400.
        QTest::newRow("gzip coding") << QByteArray("POST /v1/auth/login HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n")
                                     << 501;
    }
    void malformed_and_oversized_heads_are_refused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RawHttp c(server_->port());
        c.send(request);
        const auto a = c.read_answer(20000);
        QVERIFY(a);
        QCOMPARE(a->status, status);
        // After a broken head the start of the next request is unknown, so the connection must
        // end. A 404 comes from a head that was read properly, so it is left out, as are the 200
        // rows.
        if (status >= 400 && status != 404) QVERIFY(c.wait_closed(5000));
    }

    void expect_100_continue_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("first");
        QTest::newRow("body within the limit") << qint64(2) << 100;
        QTest::newRow("body past the limit") << qint64(2 * 1024 * 1024) << 413;
    }
    void expect_100_continue()
    {
        QFETCH(qint64, length);
        QFETCH(int, first);
        RawHttp c(server_->port());
        // The head goes alone; a client that sends Expect holds its body back until it hears 100.
        c.send("POST /test/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: " +
               QByteArray::number(length) + "\r\n\r\n");
        const auto a = c.read_answer();
        QVERIFY(a);
        QCOMPARE(a->status, first);
        if (first != 100) return;
        c.send("{}");
        // read_answer() takes no body for a 1xx status, so the 100 was consumed alone and this is
        // the final answer to the same request.
        const auto b = c.read_answer();
        QVERIFY(b);
        QCOMPARE(b->status, 200);
        QVERIFY(b->body.contains(R"("body":"{}")"));
    }

    void silent_connections_are_closed_data()
    {
        QTest::addColumn<bool>("after_an_answer");
        QTest::newRow("never sends") << false;
        QTest::newRow("idle after an answer") << true;
    }
    void silent_connections_are_closed()
    {
        QFETCH(bool, after_an_answer);
        RawHttp c(server_->port());
        QElapsedTimer clock;
        clock.start();
        if (after_an_answer) {
            c.send(get("/health"));
            QVERIFY(c.read_answer());
            clock.restart();
        }
        QVERIFY(c.wait_closed(IDLE_TIMEOUT_MS * 4));
        // The lower bound catches a server that closes at once: the wait must last at least 1400
        // ms, which leaves 100 ms of slack for clock differences.
        QVERIFY(clock.elapsed() >= IDLE_TIMEOUT_MS - 100);
        // Closed without an answer: nothing was asked.
        QVERIFY(c.unread().isEmpty());
    }

    void trickling_head_is_answered_408_and_closed()
    {
        RawHttp c(server_->port());
        c.send("GET /health HTTP/1.1\r\n");
        QElapsedTimer clock;
        clock.start();
        // A byte of a header every 100 ms keeps the connection busy but never finishes the head.
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&c] { c.send("x"); });
        trickle.start(100);
        // QTRY runs the event loop while it waits, and the timer needs that to fire; wait_closed()
        // blocks in the socket, so nothing would trickle.
        QTRY_VERIFY_WITH_TIMEOUT(c.socket().state() != QAbstractSocket::ConnectedState, HEADER_TIMEOUT_MS * 10);
        trickle.stop();
        QVERIFY(clock.elapsed() >= HEADER_TIMEOUT_MS - 100);
        // The connection is already gone, so read_answer() does not wait: it takes the 408 from
        // the bytes the socket still holds.
        const auto a = c.read_answer(1000);
        QVERIFY(a);
        QCOMPARE(a->status, 408);
    }

    void trickling_body_is_cut_off()
    {
        RawHttp c(server_->port());
        // 100000 bytes at one byte per 166 ms would take over four hours, so the body cannot
        // finish before the server acts.
        c.send("POST /test/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n");
        QElapsedTimer clock;
        clock.start();
        // Each pause is shorter than the header time-out, but the whole request takes too long.
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&c] { c.send("x"); });
        trickle.start(HEADER_TIMEOUT_MS / 3);
        QTRY_VERIFY_WITH_TIMEOUT(c.socket().state() != QAbstractSocket::ConnectedState, HEADER_TIMEOUT_MS * 20);
        trickle.stop();
        // At least 2800 ms (500 * 6 - 200): a whole request gets far longer than a head does, so a
        // slow body must not be cut off after the header time-out.
        QVERIFY(clock.elapsed() >= HEADER_TIMEOUT_MS * 6 - 200);
        const auto a = c.read_answer(1000);
        QVERIFY(a);
        QCOMPARE(a->status, 408);
    }

    void thousands_of_trickling_requests_are_dropped()
    {
        constexpr int COUNT = 2000;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        int closed = 0;
        for (int i = 0; i < COUNT; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = s.get();
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write("GET /health HTTP/1.1\r\nX-Half: "); });
            QObject::connect(raw, &QTcpSocket::disconnected, raw, [&closed] { ++closed; });
            raw->connectToHost(QHostAddress::LocalHost, server_->port());
            sockets.push_back(std::move(s));
        }
        // The server keeps answering others meanwhile.
        QCOMPARE(server_->call("GET", "/health").status, 200);
        // The client side closes nothing, so each count is the server dropping a connection.
        // Waiting here also runs the event loop that delivers the signals.
        QTRY_COMPARE_WITH_TIMEOUT(closed, COUNT, 20000);
        QCOMPARE(server_->call("GET", "/health").status, 200);
    }

    void a_slow_answer_holds_up_no_other_connection()
    {
        RawHttp slow(server_->port());
        slow.send(get("/test/stall/5000"));
        RawHttp quick(server_->port());
        quick.send(get("/v1/securities/2001/eod", auth()));
        // The wait is shorter than the 5000 ms stall, so a server that handled requests one after
        // another would fail here.
        const auto a = quick.read_answer(4000);
        QVERIFY(a);
        QCOMPARE(a->status, 200);
        // The stalled answer is still to come.
        QVERIFY(slow.unread().isEmpty() && slow.socket().bytesAvailable() == 0);
        const auto b = slow.read_answer(10000);
        QVERIFY(b);
        QCOMPARE(b->status, 200);
    }
};

QTEST_MAIN(TestHttpLayer)
#include "test_http_layer.moc"
