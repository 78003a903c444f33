// The HTTP layer's parts, linked directly: the request reader (fed whole and a byte at a
// time), path patterns and route precedence, and the framing of answers.
#include "server/http/http_message.h"
#include "server/http/http_request_reader.h"
#include "server/http/http_router.h"

#include <QtTest>

namespace {

// Checks the HTTP parts in-process, with no server or socket. read() drives an HttpRequestReader
// the way a connection would: it feeds a growing buffer, carries on after Head, and stops at Done,
// at Failed or when the input runs out; what it saw ends up in an Outcome, where NeedMore means
// the input ended first. The table of reader rows goes through it, while two later tests call the
// reader directly to see each event. The rest check path segments, route choice and the bytes of
// serialized answers.
struct Outcome {
    HttpRequestReader::Event event = HttpRequestReader::Event::NeedMore;
    int status = 0;  // of a failure
    HttpRequest request;
    bool keep_alive = false;
    QByteArray rest;  // bytes left after the request
};

// Feeds `input` whole or in pieces of `piece` bytes until the reader is done, failed, or
// needs more than there is.
Outcome read(const QByteArray& input, qsizetype piece, const HttpLimits& limits = {})
{
    HttpRequestReader reader(limits);
    QByteArray buffer;
    Outcome out;
    qsizetype at = 0;
    for (;;) {
        const HttpRequestReader::Event e = reader.feed(buffer);
        // Head marks a stage, not a lack of bytes: the body may be in the buffer already, so feed
        // again before adding input.
        if (e == HttpRequestReader::Event::Head) continue;
        if (e == HttpRequestReader::Event::Done || e == HttpRequestReader::Event::Failed) {
            out.event = e;
            break;
        }
        if (at >= input.size()) break;
        buffer += input.mid(at, piece);
        at += piece;
    }
    out.status = static_cast<int>(reader.failure().status);
    // Asked before take_request(), which hands the request over and leaves the reader ready for
    // the next one.
    out.keep_alive = reader.keep_alive();
    if (out.event == HttpRequestReader::Event::Done) out.request = reader.take_request();
    // Bytes the reader left in the buffer plus input it was never given, so for a request read
    // whole the sum does not depend on the piece size.
    out.rest = buffer + input.mid(at);
    return out;
}

}  // namespace

class TestHttpUnits : public QObject {
    Q_OBJECT
private slots:
    // The sizes in these rows fit the small limits set in reader(): 96 bytes of head, 32 of
    // target, 16 of body. Rows with a failure status leave the last three columns unused.
    void reader_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");  // 0: read whole
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keep_alive");
        QTest::newRow("get") << QByteArray("GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n") << 0 << QByteArray("/a?b=1")
                             << QByteArray() << true;
        QTest::newRow("bare line feeds") << QByteArray("GET /a HTTP/1.1\nHost: x\n\n") << 0 << QByteArray("/a")
                                         << QByteArray() << true;
        QTest::newRow("blank lines before") << QByteArray("\r\n\r\nGET /a HTTP/1.1\r\n\r\n") << 0 << QByteArray("/a")
                                            << QByteArray() << true;
        QTest::newRow("absolute form") << QByteArray("GET http://h:1/p/q HTTP/1.1\r\n\r\n") << 0 << QByteArray("/p/q")
                                       << QByteArray() << true;
        QTest::newRow("fixed body") << QByteArray("POST /p HTTP/1.1\r\ncontent-length: 5\r\n\r\nhello")
                                    << 0 << QByteArray("/p") << QByteArray("hello") << true;
        // Covers a coding name in mixed case, a size with a leading zero, a chunk extension and a
        // trailer: 3 bytes abc and 2 bytes de give abcde.
        QTest::newRow("chunked body")
            << QByteArray("PUT /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n02;x=y\r\nde\r\n0\r\nT: 1\r\n\r\n")
            << 0 << QByteArray("/p") << QByteArray("abcde") << true;
        QTest::newRow("1.0 closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 0 << QByteArray("/") << QByteArray()
                                    << false;
        QTest::newRow("close") << QByteArray("GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n") << 0
                               << QByteArray("/") << QByteArray() << false;
        QTest::newRow("body at the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 16\r\n\r\n") + QByteArray(16, 'b')
                                           << 0 << QByteArray("/") << QByteArray(16, 'b') << true;

        // No body byte follows: 17 is over the limit of 16, so the head alone decides.
        QTest::newRow("length past the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n") << 413
                                               << QByteArray() << QByteArray() << false;
        // This number does not fit in 64 bits, so it fails as an invalid length (400) and not as a
        // too large body (413).
        QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                     << 400 << QByteArray() << QByteArray() << false;
        // 9 + 8 = 17, one over the limit. The input ends at the second size line, so the reader
        // must refuse before that chunk's data arrives.
        QTest::newRow("chunks past the limit")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n8\r\n") << 413
            << QByteArray() << QByteArray() << false;
        // Too many hex digits for 64 bits. Unlike the huge Content-Length this counts as too
        // large, and it must not wrap round to a small size.
        QTest::newRow("huge chunk") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n")
                                    << 413 << QByteArray() << QByteArray() << false;
        QTest::newRow("bad chunk size") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 400
                                        << QByteArray() << QByteArray() << false;
        QTest::newRow("chunk without its line break")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << 400 << QByteArray()
            << QByteArray() << false;
        QTest::newRow("target past the limit") << "GET /" + QByteArray(40, 'a') + " HTTP/1.1\r\n\r\n" << 414
                                               << QByteArray() << QByteArray() << false;
        // No line break ever comes. The reader has to fail once the limit is passed, or it would
        // keep asking for more and the buffer would grow without end.
        QTest::newRow("endless request line") << "GET /" + QByteArray(200, 'a') << 414 << QByteArray() << QByteArray()
                                              << false;
        QTest::newRow("head past the limit") << "GET / HTTP/1.1\r\nX: " + QByteArray(100, 'h') + "\r\n\r\n" << 431
                                             << QByteArray() << QByteArray() << false;
        QTest::newRow("endless header") << "GET / HTTP/1.1\r\nX: " + QByteArray(200, 'h') << 431 << QByteArray()
                                        << QByteArray() << false;
        QTest::newRow("no target") << QByteArray("GET HTTP/1.1\r\n\r\n") << 400 << QByteArray() << QByteArray() << false;
        QTest::newRow("target not a path") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400 << QByteArray() << QByteArray()
                                           << false;
        QTest::newRow("two blanks") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << 400 << QByteArray() << QByteArray() << false;
        QTest::newRow("version") << QByteArray("GET / HTTP/3\r\n\r\n") << 505 << QByteArray() << QByteArray() << false;
        QTest::newRow("blank before colon") << QByteArray("GET / HTTP/1.1\r\nX : 1\r\n\r\n") << 400 << QByteArray()
                                            << QByteArray() << false;
        QTest::newRow("control byte in a value") << QByteArray("GET / HTTP/1.1\r\nX: a\x01\r\n\r\n") << 400 << QByteArray()
                                                 << QByteArray() << false;
        QTest::newRow("two codings") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << 501
                                     << QByteArray() << QByteArray() << false;
    }
    void reader()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, keep_alive);
        HttpLimits limits;
        limits.max_head_bytes = 96;
        limits.max_target_bytes = 32;
        limits.max_body_bytes = 16;
        // Whole, byte by byte and in sevens: a socket can cut the stream anywhere, also between CR
        // and LF, and the result must not depend on it.
        for (qsizetype piece : {input.size(), qsizetype(1), qsizetype(7)}) {
            const Outcome o = read(input, std::max<qsizetype>(1, piece), limits);
            if (status == 0) {
                QCOMPARE(o.event, HttpRequestReader::Event::Done);
                QCOMPARE(o.request.target, target);
                QCOMPARE(o.request.body, body);
                QCOMPARE(o.keep_alive, keep_alive);
                QVERIFY(o.rest.isEmpty());
            } else {
                QCOMPARE(o.event, HttpRequestReader::Event::Failed);
                QCOMPARE(o.status, status);
            }
        }
    }

    void reader_stops_at_the_end_of_a_request()
    {
        // The body is the two bytes xy; GET starts right behind it with no separator, so only
        // Content-Length tells them apart.
        const QByteArray two = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nxyGET /b HTTP/1.1\r\n\r\n";
        HttpRequestReader reader;
        QByteArray buffer = two;
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::Head);
        QVERIFY(reader.has_body());
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::Done);
        QCOMPARE(reader.take_request().body, QByteArray("xy"));
        // The second request is untouched: feed() removes just what it used from the caller's
        // buffer.
        QCOMPARE(buffer, QByteArray("GET /b HTTP/1.1\r\n\r\n"));
        // The same reader goes on after take_request(). A request without a body also reports Head
        // first and Done on the next call.
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::Head);
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::Done);
        QCOMPARE(reader.take_request().target, QByteArray("/b"));
    }

    void reader_reports_expect_continue()
    {
        HttpRequestReader reader;
        QByteArray buffer = "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n";
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::Head);
        // Known as soon as the head is read and before any body byte, which is when a server has
        // to send its 100.
        QVERIFY(reader.expects_continue());
        QCOMPARE(reader.feed(buffer), HttpRequestReader::Event::NeedMore);
    }

    void segments_are_decoded_one_by_one_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("root") << QByteArray("/") << QStringList{};
        QTest::newRow("plain") << QByteArray("/v1/securities/2001/eod?x=1") << QStringList{"v1", "securities", "2001", "eod"};
        // Split first, then decode: the other order would turn this into four segments.
        QTest::newRow("encoded slash") << QByteArray("/v1/securities/2001%2feod") << QStringList{"v1", "securities", "2001/eod"};
        QTest::newRow("utf-8") << QByteArray("/a/%C3%A6") << QStringList{"a", QString::fromUtf8("æ")};
        // Broken escapes stay as they are written instead of failing the request.
        QTest::newRow("broken escape") << QByteArray("/a%2/%zz") << QStringList{"a%2", "%zz"};
        // Empty segments are kept: the double slash gives one and the slash at the end another.
        QTest::newRow("empty segment") << QByteArray("/a//b/") << QStringList{"a", "", "b", ""};
    }
    void segments_are_decoded_one_by_one()
    {
        QFETCH(QByteArray, target);
        QFETCH(QStringList, segments);
        HttpRequest r;
        r.target = target;
        QCOMPARE(r.segments(), segments);
    }

    void routes_prefer_literal_segments_whatever_the_order()
    {
        HttpRouter router;
        // General patterns go in before the ones with more literals, so a router that took the
        // first fit would give 1 or 2 where 4 or 3 is expected.
        QVERIFY(router.add(HttpMethod::Get, "/v1/securities/<arg>", 1));
        QVERIFY(router.add(HttpMethod::Get, "/v1/<arg>/<arg>/eod", 2));
        QVERIFY(router.add(HttpMethod::Get, "/v1/securities/<arg>/eod", 3));
        QVERIFY(router.add(HttpMethod::Get, "/v1/securities/search", 4));
        QVERIFY(router.add(HttpMethod::Post, "/v1/securities/<arg>", 5));
        QVERIFY(!router.add(HttpMethod::Get, "no-slash", 6));
        auto id_of = [&](HttpMethod m, const QByteArray& token, const QStringList& segments) {
            const auto match = router.match(m, token, segments);
            return match ? match->id : 0;
        };
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "securities", "search"}), 4);
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "securities", "2001"}), 1);
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "securities", "2001", "eod"}), 3);
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "indices", "9001", "eod"}), 2);
        QCOMPARE(id_of(HttpMethod::Post, "POST", {"v1", "securities", "2001"}), 5);
        // HEAD takes the GET route; other methods and an empty segment take none.
        QCOMPARE(id_of(HttpMethod::Head, "HEAD", {"v1", "securities", "2001"}), 1);
        QCOMPARE(id_of(HttpMethod::Delete, "DELETE", {"v1", "securities", "2001"}), 0);
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "securities", ""}), 0);
        // A decoded slash stays part of one argument, so this fits the three-segment pattern and
        // not the one ending in eod.
        QCOMPARE(id_of(HttpMethod::Get, "GET", {"v1", "securities", "2001/eod"}), 1);
        const auto m = router.match(HttpMethod::Get, "GET", {"v1", "indices", "9001", "eod"});
        // Arguments come in pattern order. The same match gave id 2 above, so m is known to hold a
        // value here.
        QCOMPARE(m->args, (QStringList{"indices", "9001"}));
    }

    void answers_are_framed_in_one_piece()
    {
        HttpResponse r(QByteArrayLiteral("application/json"), QByteArrayLiteral("{}"), HttpStatus::Ok);
        // CR and LF in a value each become a blank, hence the two before Set-Cookie; left in, they
        // would start a second header.
        r.set_header("Location", "/a\r\nSet-Cookie: x");
        QCOMPARE(serialize_response(r, false, false),
                 QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                            "Location: /a  Set-Cookie: x\r\n\r\n{}"));
        // With both flags set the body is gone but Content-Length still says 2, as an answer to
        // HEAD needs, and Connection: close is added.
        QCOMPARE(serialize_response(r, true, true),
                 QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                            "Location: /a  Set-Cookie: x\r\nConnection: close\r\n\r\n"));
        // 204 has no body, so neither Content-Length nor Content-Type is written.
        QCOMPARE(serialize_response(HttpResponse(HttpStatus::NoContent), false, false),
                 QByteArray("HTTP/1.1 204 No Content\r\n\r\n"));
    }
};

QTEST_MAIN(TestHttpUnits)
#include "test_http_units.moc"
