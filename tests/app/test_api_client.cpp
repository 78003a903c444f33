// ApiClient against the real stand-in server on loopback (its /test/ routes): answer shapes,
// error details, the 401 signal, generation and registration drops, reconfigure and close,
// time-outs, headers and refused addresses; answers over the size limit against a small fake
// server that can send them.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/api_client.h"
#include "core/request_pool.h"
#include "core/http_client.h"
#include "core/requester.h"
#include "support/event_loop.h"
#include "support/server_process.h"

namespace {

// A requester that is a QObject, as panels are.
class FakePanel : public QObject, public Requester {
public:
    QString panel_id() const override { return id; }
    int generation() const override { return gen; }
    // The key is made once per panel and kept, so the client can find the same panel again when an
    // answer comes back.
    QString id = new_requester_key();
    // Raising this after a request has been issued makes the answer to that request stale.
    int gen = 0;
};

// What one request led to. The test and both callbacks share it through a shared_ptr, so a
// callback that runs after the test has stopped waiting still writes to live memory.
struct Outcome {
    // Counts success and error callbacks together, so a value of 1 proves that exactly one of the
    // two ran, once.
    int calls = 0;
    bool ok = false;
    bool on_gui_thread = false;
    Json value;
    QByteArray bytes;
    ApiError error;
    int unauthorized_seen = -1;  // emissions of `unauthorized` seen when the error arrived
};
using OutcomePtr = std::shared_ptr<Outcome>;

SuccessFn on_value(const OutcomePtr& o)
{
    // The lambda holds its own shared_ptr, and the answer is copied out because the callback gets
    // it by reference only.
    return [o](const Json& v) {
        ++o->calls;
        o->ok = true;
        o->on_gui_thread = QThread::currentThread() == qApp->thread();
        o->value = v;
    };
}

BytesFn on_bytes(const OutcomePtr& o)
{
    return [o](const QByteArray& b) {
        ++o->calls;
        o->ok = true;
        o->on_gui_thread = QThread::currentThread() == qApp->thread();
        o->bytes = b;
    };
}

// The spy is kept as a plain pointer and must outlive the request. Its count is read at the moment
// the error arrives, which is what lets a test check the order of signal and callback.
ErrorFn on_error(const OutcomePtr& o, const QSignalSpy* spy = nullptr)
{
    return [o, spy](const ApiError& e) {
        ++o->calls;
        o->ok = false;
        o->on_gui_thread = QThread::currentThread() == qApp->thread();
        o->error = e;
        if (spy) o->unauthorized_seen = static_cast<int>(spy->count());
    };
}

// Throws on malformed text, so the expected values in the tables have to be valid JSON.
Json parse(const QByteArray& text) { return Json::parse(text.toStdString()); }

// Answers every request with a 200 whose body is a JSON text of `body_bytes` bytes, announced
// by Content-Length or sent chunked, written as fast as the client reads it.
class BigAnswerServer : public QTcpServer {
public:
    // Set this and chunked before the first request: the sending code reads both anew on each
    // pass.
    qint64 body_bytes = 0;
    bool chunked = false;

    BigAnswerServer()
    {
        // Port 0 lets the system choose a free port, which url() then reads back.
        listen(QHostAddress::LocalHost, 0);
        // The server lives on the test's own thread, so it makes progress only while the event
        // loop runs, as it does inside settled(). One signal may stand for several waiting
        // connections, hence the inner loop.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) serve(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    // Sends one answer per connection. The request text and the send position belong to the
    // lambdas tied to the socket and go away with it. The position is not reset after the body, so
    // a second request on the same connection gets no answer.
    void serve(QTcpSocket* s)
    {
        auto request = std::make_shared<QByteArray>();
        auto sent = std::make_shared<qint64>(-1);  // body bytes written; -1: head not yet
        auto pump = [this, s, sent] {
            constexpr qint64 piece = 1 << 20;
            // Stops queuing once 4 MiB wait in the socket, so a 64 MiB body is not held in memory
            // at once; bytesWritten resumes the loop. At -1 the condition also holds, which sends
            // the head first.
            while (*sent < body_bytes && s->bytesToWrite() < 4 * piece) {
                QByteArray data;
                if (*sent < 0) {
                    data = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                    data += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                    : "Content-Length: " + QByteArray::number(body_bytes) + "\r\n";
                    data += "\r\n";
                    *sent = 0;
                } else {
                    // A JSON text: a quote, letters, a quote.
                    const qint64 n = std::min(piece, body_bytes - *sent);
                    // The last piece may be short: a body one byte over 64 MiB ends with a piece
                    // of a single byte, which is then the closing quote.
                    QByteArray part(n, 'a');
                    // A body that fits in one piece gets both quotes in it: 1048576 bytes leave
                    // 1048574 letters between them.
                    if (*sent == 0) part[0] = '"';
                    if (*sent + n == body_bytes) part[n - 1] = '"';
                    *sent += n;
                    // A chunk is preceded by its length in hexadecimal, so a full piece of 1 MiB
                    // is announced as 100000.
                    data = chunked ? QByteArray::number(n, 16) + "\r\n" + part + "\r\n" : part;
                    // The position has already moved past this piece, so the test is true on the
                    // last one. The zero-length chunk ends the body; a client would otherwise keep
                    // waiting for more.
                    if (chunked && *sent == body_bytes) data += "0\r\n\r\n";
                }
                // A failed write means the client is no longer taking data, as when it breaks off
                // an answer that is too large.
                if (s->write(data) < 0) return;
            }
        };
        // The request can arrive in several parts, so they are collected until the blank line that
        // ends the head. Nothing is sent before that, since bytesWritten cannot fire until
        // something has been written.
        connect(s, &QTcpSocket::readyRead, s, [s, request, pump] {
            request->append(s->readAll());
            if (request->contains("\r\n\r\n")) pump();
        });
        connect(s, &QTcpSocket::bytesWritten, s, pump);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
};

QString str(const Json& j, const char* key)
{
    const auto it = j.find(key);
    // A missing or non-text member becomes a visible marker instead of an empty string, so a test
    // that expects an empty body cannot pass because the member is absent.
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QStringLiteral("<none>");
}

}  // namespace

namespace QTest {
// Lets a failed QCOMPARE on Json print both values. It has to stand before the first such
// comparison, and the text comes from qstrdup because Qt Test frees it with delete[].
template <>
char* toString(const Json& j)
{
    return qstrdup(j.dump().c_str());
}
}  // namespace QTest

// The slots share one server process, but those that send requests build their own ApiClient, so
// tokens, registrations and meta do not carry over. The request pool is shared by the whole
// process and does outlive a slot.
class TestApiClient : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServerProcess> srv_;
    QString base() const { return srv_->base_url(); }

    // Waits for the answer to one request; the outcome must be delivered exactly once.
    static bool settled(const OutcomePtr& o, int ms = 10000)
    {
        (void)QTest::qWaitFor([&] { return o->calls != 0; }, ms);
        // False both when nothing came in time and when more than one callback ran. A duplicate
        // that arrives later is not seen here, which is why the burst test looks at its counts
        // again at the end.
        return o->calls == 1;
    }

    // Sends one request, waits for it and returns what the server says it received. A failure
    // gives an empty object and a warning, so callers should read members with a default that
    // differs from the expected value; the missing member then fails the comparison.
    Json echo(ApiClient& api, Requester& who, const QString& method, const QString& path,
              const QueryParams& params = {}, const Json* body = nullptr)
    {
        auto o = std::make_shared<Outcome>();
        api.request(who, method, path, params, body, on_value(o), on_error(o));
        if (!settled(o) || !o->ok) {
            qWarning() << "echo failed:" << o->error.text();
            return Json::object();
        }
        return o->value;
    }

private slots:
    void initTestCase()
    {
        srv_ = std::make_unique<ServerProcess>(QStringList{"--test-routes"});
        // When this check fails, Qt Test runs none of the test functions, so they do not each wait
        // for a server that is not there.
        QVERIFY2(srv_->start(), "terminal-server did not start");
    }
    void cleanupTestCase() { srv_.reset(); }

    // Success shapes: 204 and empty bodies, arrays, bare numbers and texts, raw bytes.
    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("expected");  // JSON text, or the exact bytes when raw
        // An answer without a body is a success in both forms: JSON null through get, an empty
        // array through get_bytes.
        QTest::newRow("204 is null") << "/test/no-content" << false << QByteArray("null");
        QTest::newRow("empty 200 is null") << "/test/empty" << false << QByteArray("null");
        QTest::newRow("204 as bytes is empty") << "/test/no-content" << true << QByteArray();
        QTest::newRow("empty 200 as bytes is empty") << "/test/empty" << true << QByteArray();
        QTest::newRow("array") << "/test/json/array" << false << QByteArray("[1,2,3]");
        QTest::newRow("bare number") << "/test/json/number" << false << QByteArray("42.5");
        QTest::newRow("bare text") << "/test/json/text" << false << QByteArray("\"plain\"");
        // The length is given because the data contains zero bytes: 8 + 4 + 4 = 16. Without it the
        // array would end at the first zero.
        QTest::newRow("binary bytes") << "/test/bytes" << true << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("JSON as bytes stays unparsed") << "/test/json/array" << true << QByteArray("[1,2,3]");
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(bool, raw);
        QFETCH(QByteArray, expected);
        ApiClient api(base(), {});
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        if (raw)
            api.get_bytes(who, path, {}, on_bytes(o), on_error(o));
        else
            api.get(who, path, on_value(o), on_error(o));
        // Even a quick answer goes through the event loop, so a caller can finish its own set-up
        // after issuing the request.
        QCOMPARE(o->calls, 0);  // never inside the issuing call
        QVERIFY(settled(o));
        QVERIFY2(o->ok, qPrintable(o->error.text()));
        QVERIFY(o->on_gui_thread);
        if (raw)
            QCOMPARE(o->bytes, expected);
        else
            QCOMPARE(o->value, parse(expected));
    }

    // Error texts: `detail` member (JSON form when not text), first 200 characters of the
    // body in its declared charset, the reason phrase, 3xx as errors, bodies that are not JSON.
    void errors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");  // -1: none
        QTest::addColumn<QString>("text");
        // Five characters times 40 is exactly 200, the length at which the error text cuts a body.
        // It is counted in characters: in UTF-8 the same text takes 240 bytes.
        const QString cafe = QStringLiteral("caf\u00e9 ").repeated(40);
        QTest::newRow("detail text") << "/test/status/404" << 404 << "404: status 404";
        QTest::newRow("detail object in JSON form") << "/test/status/422?kind=detail_object" << 422
                                                    << R"(422: {"code":7,"field":"symbol"})";
        QTest::newRow("404 empty gives reason") << "/test/status/404?kind=empty" << 404 << "404: Not Found";
        QTest::newRow("500 empty gives reason") << "/test/status/500?kind=empty" << 500
                                                << "500: Internal Server Error";
        // The marker stands for the start of the real body, which errors() fetches before it
        // compares.
        QTest::newRow("500 JSON without detail") << "/test/status/500?kind=nodetail" << 500 << "@body200";
        QTest::newRow("text body") << "/test/status/409?kind=text" << 409 << "409: plain failure text";
        QTest::newRow("declared charset") << "/test/status/503?kind=latin1" << 503 << "503: " + cafe;
        QTest::newRow("403 detail") << "/test/status/403" << 403 << "403: status 403";
        QTest::newRow("429 detail") << "/test/status/429" << 429 << "429: status 429";
        // The redirect is reported with its own status and is not followed.
        QTest::newRow("redirect is an error") << "/test/redirect" << 302 << "302: Found";
        QTest::newRow("3xx with detail") << "/test/status/307" << 307 << "307: status 307";
        // An answer that arrives but cannot be parsed carries no status, just like a failed
        // connection.
        QTest::newRow("not JSON") << "/test/notjson" << -1 << "network: invalid JSON from /test/notjson";
    }
    void errors()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        if (text == QLatin1String("@body200")) {
            // The body is fetched through the server helper, not through ApiClient, so the
            // expected text does not depend on the code being tested. It must exceed 200 bytes for
            // the cut to matter.
            const auto reply = srv_->call("GET", path);
            QVERIFY(reply.body.size() > 200);
            text = QString::number(status) + ": " + QString::fromUtf8(reply.body).left(200);
        }
        ApiClient api(base(), {});
        RequesterId who("shell:");
        QSignalSpy unauthorized(&api, &ApiClient::unauthorized);
        auto o = std::make_shared<Outcome>();
        api.get(who, path, on_value(o), on_error(o));
        QVERIFY(settled(o));
        QVERIFY(!o->ok);
        QCOMPARE(o->error.status.value_or(-1), status);
        QCOMPARE(o->error.text(), text);
        // None of these statuses may raise the signal, 403 included; it belongs to 401.
        QCOMPARE(unauthorized.count(), 0);
    }

    void unauthorized_is_emitted_before_each_deliverable_error()
    {
        ApiClient api(base(), {});
        FakePanel panel;
        QSignalSpy spy(&api, &ApiClient::unauthorized);
        auto a = std::make_shared<Outcome>();
        auto b = std::make_shared<Outcome>();
        api.get(panel, "/test/status/401", on_value(a), on_error(a, &spy));
        api.get(panel, "/test/status/401", on_value(b), on_error(b, &spy));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
        // The signal count can reach 2 while the second error callback is still to run, so both
        // outcomes are waited for as well.
        QVERIFY(settled(a) && settled(b));
        QCOMPARE(a->error.text(), QStringLiteral("401: status 401"));
        // Each error callback runs after its own emission.
        QVERIFY(a->unauthorized_seen >= 1 && b->unauthorized_seen >= 1);
        // With two emissions in total, different counts mean that one callback saw 1 and the other
        // 2. Had both signals gone out before the callbacks, both would have seen 2.
        QVERIFY(a->unauthorized_seen != b->unauthorized_seen);

        // Without an error callback the error is lost but the signal still goes out.
        api.get(panel, "/test/status/401", [](const Json&) {});
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 10000);
    }

    // Answers for an older generation, an unregistered requester or a destroyed requester
    // are dropped: no callback, no signal.
    void stale_answers_are_dropped()
    {
        ApiClient api(base(), {});
        QSignalSpy spy(&api, &ApiClient::unauthorized);

        FakePanel moved_on;
        // Two requests share this outcome, which works because neither may call back: the expected
        // count is 0 for both.
        auto stale401 = std::make_shared<Outcome>();
        api.get(moved_on, "/test/stall/200", {}, on_value(stale401), on_error(stale401));
        api.get(moved_on, "/test/status/401", on_value(stale401), on_error(stale401));
        // The two requests above were issued at generation 0 and the panel is now at 1, so their
        // answers no longer match.
        ++moved_on.gen;

        FakePanel left;
        auto gone = std::make_shared<Outcome>();
        api.get(left, "/test/stall/200", on_value(gone), on_error(gone));
        // Here the panel stays alive and its generation is unchanged; removing it from the table
        // is enough to drop the answer.
        api.unregister(left.panel_id());
        QVERIFY(!api.is_registered(left.panel_id()));

        auto destroyed = std::make_shared<Outcome>();
        auto* doomed = new FakePanel;
        // The key is copied out first, because the panel cannot be asked for it after the delete.
        const QString doomed_id = doomed->panel_id();
        api.get(*doomed, "/test/stall/200", on_value(destroyed), on_error(destroyed));
        delete doomed;  // without unregistering: the table must not reach it
        QVERIFY(!api.is_registered(doomed_id));

        // A marker issued last by the moved-on requester arrives after everything above.
        auto marker = std::make_shared<Outcome>();
        // Issued at generation 1, so it is current and gets delivered. Its stall of 600 outlasts
        // the 200 of the requests before it.
        api.get(moved_on, "/test/stall/600", on_value(marker), on_error(marker));
        QVERIFY(settled(marker));
        QVERIFY(marker->ok);
        QVERIFY(run_deferred_work());
        QCOMPARE(stale401->calls, 0);
        QCOMPARE(gone->calls, 0);
        QCOMPARE(destroyed->calls, 0);
        // A 401 for an outdated request stays silent too: the generation is checked before the
        // signal goes out, not just before the callback.
        QCOMPARE(spy.count(), 0);
    }

    void unregistered_requester_is_registered_again_by_its_request()
    {
        ApiClient api(base(), {});
        RequesterId who("command-bar:");
        api.register_(who);
        api.unregister(who.panel_id());
        QVERIFY(!api.is_registered(who.panel_id()));
        auto o = std::make_shared<Outcome>();
        api.get(who, "/test/json/array", on_value(o), on_error(o));
        // The requester is back in the table as soon as get returns, not when the answer arrives.
        // The answer needs that entry to be delivered.
        QVERIFY(api.is_registered(who.panel_id()));
        QVERIFY(settled(o));
        QVERIFY(o->ok);
    }

    void reconfigure_drops_meta_and_fails_old_requests()
    {
        ApiClient api(base(), {});
        QSignalSpy meta_spy(&api, &ApiClient::meta_changed);
        api.set_meta(Json{{"fx_currencies", {"NOK", "USD"}}});
        QCOMPARE(meta_spy.count(), 1);
        QVERIFY(api.meta() != nullptr);

        // More requests than pool threads: some are exchanging data, the rest still queued.
        FakePanel panel;
        std::vector<OutcomePtr> old;
        // One request more than the threads would already queue; three more leave some margin.
        const int n = QThread::idealThreadCount() + 3;
        for (int i = 0; i < n; ++i) {
            old.push_back(std::make_shared<Outcome>());
            api.get(panel, "/test/stall/1500", on_value(old.back()), on_error(old.back()));
        }
        api.reconfigure(base() + "/", "fresh-token");
        QCOMPARE(api.base_url(), base());
        QCOMPARE(api.token(), QStringLiteral("fresh-token"));
        QVERIFY(api.meta() == nullptr);
        // The count is still 1: reconfigure clears the meta without emitting meta_changed, so code
        // that listens to the signal does not hear of the loss.
        QCOMPARE(meta_spy.count(), 1);
        // Registrations survive a reconfigure, whereas close() empties the table.
        QVERIFY(api.is_registered(panel.panel_id()));

        for (const auto& o : old) {
            // The panel's generation has not changed, so the old requests are not dropped but
            // fail, each through its error callback. Those exchanging data and those still queued
            // end with the same text.
            QVERIFY(settled(o, 5000));
            QVERIFY(!o->ok);
            QVERIFY(!o->error.status.has_value());
            QCOMPARE(o->error.text(), "network: " + HttpClient::closed_description());
        }

        // The new HTTP object carries the new token.
        const Json e = echo(api, panel, "GET", "/test/echo");
        QCOMPARE(e.value("authorization", false), true);
    }

    void close_empties_table_and_fails_later_requests()
    {
        ApiClient api(base(), {});
        RequesterId who("login:");
        api.register_(who);
        api.close();
        QVERIFY(!api.is_registered(who.panel_id()));
        auto o = std::make_shared<Outcome>();
        api.get(who, "/test/json/array", on_value(o), on_error(o));
        // A request after close() registers its requester all the same; the error could not be
        // delivered to an unregistered one.
        QVERIFY(api.is_registered(who.panel_id()));
        QVERIFY(settled(o));
        QVERIFY(!o->error.status.has_value());
        QVERIFY(o->error.text().startsWith("network: "));
    }

    void timeout_names_path_without_query()
    {
        ApiClient api(base(), {});
        api.set_timeouts_for_testing(3.0, 1.0);
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        QElapsedTimer t;
        t.start();
        // The stall is longer than the test waits for in the last check below, and the query is
        // there to show that the error text leaves it out.
        api.get(who, "/test/stall/4000", {{"symbol", "EQNR"}, {"limit", 5}}, on_value(o), on_error(o));
        QVERIFY(settled(o, 8000));
        QCOMPARE(o->error.text(), QStringLiteral("network: timeout on /test/stall/4000"));
        QVERIFY(!o->error.status.has_value());
        // The server would answer only after 4000 ms, so an error before 3500 ms must come from
        // the time-out and not from the end of the stall.
        QVERIFY(t.elapsed() < 3500);
    }

    void transport_failure_is_network_error()
    {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        ApiClient api(QStringLiteral("http://127.0.0.1:%1").arg(port), {});
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        api.get(who, "/health", on_value(o), on_error(o));
        QVERIFY(settled(o));
        QVERIFY(!o->error.status.has_value());
        // Only the start is compared; what follows the prefix is left open.
        QVERIFY2(o->error.text().startsWith("network: ConnectError: "), qPrintable(o->error.text()));
    }

    void authorization_header_follows_token()
    {
        RequesterId who("shell:");
        ApiClient anonymous(base(), {});
        // Read with a default of true, so a failed echo cannot pass for a request without the
        // header.
        QCOMPARE(echo(anonymous, who, "GET", "/test/echo").value("authorization", true), false);

        ApiClient signed_in(base() + "///", "tok-123");
        // All three trailing slashes are removed, so appending a path such as /test/echo does not
        // produce a double slash.
        QCOMPARE(signed_in.base_url(), base());
        const Json e = echo(signed_in, who, "GET", "/test/echo");
        QCOMPARE(e.value("authorization", false), true);
        // The server reports a SHA-256 of the header it received. Hashing the expected header the
        // same way checks the scheme word, the space and the token in one comparison.
        const QByteArray digest = QCryptographicHash::hash("Bearer tok-123", QCryptographicHash::Sha256).toHex();
        QCOMPARE(str(e, "authorization_sha256").toLatin1(), digest);
    }

    // Methods, bodies and query parameters as they reach the server.
    void requests_arrive_as_issued_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("with_body");
        QTest::newRow("GET") << "GET" << false;
        QTest::newRow("POST with body") << "POST" << true;
        QTest::newRow("POST without body") << "POST" << false;
        QTest::newRow("PUT with body") << "PUT" << true;
        QTest::newRow("PATCH with body") << "PATCH" << true;
        QTest::newRow("DELETE") << "DELETE" << false;
    }
    void requests_arrive_as_issued()
    {
        QFETCH(QString, method);
        QFETCH(bool, with_body);
        ApiClient api(base(), "t");
        RequesterId who("shell:");
        // The name holds a non-ASCII letter and quotes, so both the encoding and the escaping have
        // to survive the trip.
        const Json body = {{"name", "Ærlig \"nok\""}, {"n", 2}};
        const Json e = echo(api, who, method, "/test/echo", {}, with_body ? &body : nullptr);
        QCOMPARE(str(e, "method"), method);
        // The default is true, so the check fails if the echo is missing or reports that an Expect
        // header was sent.
        QCOMPARE(e.value("expect", true), false);
        const QString sent = str(e, "body");
        if (with_body) {
            // Compared after parsing, so member order and spacing in the sent text do not matter.
            QCOMPARE(Json::parse(sent.toStdString()), body);
            QCOMPARE(str(e, "content_type"), QStringLiteral("application/json"));
        } else {
            // str() gives a marker for a missing member, so an empty string here means that the
            // server did report a body and it was empty.
            QCOMPARE(sent, QString());
        }
    }

    void query_parameters_are_encoded()
    {
        ApiClient api(base(), {});
        RequesterId who("shell:");
        // The & and = inside the first value must be escaped, or the server would see c=d as an
        // item of its own. The number 1e7 must go out as plain digits, not in exponent form.
        const QueryParams params{{"q", "a b&c=d"}, {"n", 5}, {"x", 2.5}, {"big", 1e7}, {"flag", "true"},
                                 {"navn", QStringLiteral("Bærum")}};
        const Json e = echo(api, who, "GET", "/test/echo?own=1", params);
        // The path's own query comes first and the parameters follow in the order they were given;
        // the array comparison checks that order too.
        const Json expected = Json::array({Json::array({"own", "1"}), Json::array({"q", "a b&c=d"}),
                                           Json::array({"n", "5"}), Json::array({"x", "2.5"}),
                                           Json::array({"big", "10000000"}), Json::array({"flag", "true"}),
                                           Json::array({"navn", "Bærum"})});
        QCOMPARE(e.value("query_items", Json()), expected);
    }

    // Requests that must never leave for another address, and plain http off this machine.
    void refused_targets_data()
    {
        QTest::addColumn<QString>("base_url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain http to a remote host")
            << "http://example.com" << "/health" << "network: refusing plain http to a non-loopback host example.com";
        // An empty base_url selects the address of the running server, so in this row and the next
        // two it is the path alone that causes the refusal.
        QTest::newRow("absolute URL path") << "" << "http://example.com/v1/news"
                                           << "network: refusing a path that is not root-relative: http://example.com/v1/news";
        QTest::newRow("userinfo trick") << "" << "@example.com/v1/news"
                                        << "network: refusing a path that is not root-relative: @example.com/v1/news";
        // The path begins with a slash but still names a host: two leading slashes introduce an
        // authority in a URL reference, so checking the first character alone is not enough.
        QTest::newRow("network-path reference") << "" << "//example.com/v1/news"
                                                << "network: refusing a path that is not root-relative: //example.com/v1/news";
        // The leading @ in the text column tells refused_targets() to compare only the beginning
        // of the error.
        QTest::newRow("not a URL") << "example.com:8000" << "/health" << "@InvalidURL";
    }
    void refused_targets()
    {
        QFETCH(QString, base_url);
        QFETCH(QString, path);
        QFETCH(QString, text);
        // The client holds a token, which a request that did go out would carry with it.
        ApiClient api(base_url.isEmpty() ? base() : base_url, "secret");
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        api.get(who, path, on_value(o), on_error(o));
        QVERIFY(settled(o));
        QVERIFY(!o->ok);
        QVERIFY(!o->error.status.has_value());
        if (text.startsWith('@'))
            QVERIFY2(o->error.text().startsWith("network: " + text.mid(1)), qPrintable(o->error.text()));
        else
            QCOMPARE(o->error.text(), text);
    }

    // Answers over the limit fail with no status, whether their length is announced (refused
    // before any body byte) or not (cut off at the limit); an answer at the limit passes.
    void answer_size_limit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("announced, over the limit") << MAX_ANSWER_BYTES + 1 << false << false;
        // One full piece beyond the limit. The client is told no length in advance, so it finds
        // out only by counting what arrives.
        QTest::newRow("chunked, over the limit") << MAX_ANSWER_BYTES + (1 << 20) << true << false;
        // The limit is inclusive: exactly MAX_ANSWER_BYTES still passes, and one byte more is
        // refused.
        QTest::newRow("announced, at the limit") << MAX_ANSWER_BYTES << false << true;
    }
    void answer_size_limit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(bool, accepted);
        BigAnswerServer fake;
        fake.body_bytes = size;
        fake.chunked = chunked;
        ApiClient api(fake.url(), {});
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        api.get_bytes(who, "/v1/big", {{"days", 5}}, on_bytes(o), on_error(o));
        // The longer wait leaves room for an answer of 64 MiB, which this same thread has to send
        // while it waits.
        QVERIFY(settled(o, 30000));
        if (accepted) {
            QVERIFY2(o->ok, qPrintable(o->error.text()));
            QCOMPARE(o->bytes.size(), size);
        } else {
            QVERIFY(!o->ok);
            QVERIFY(!o->error.status.has_value());
            // The text names the path without its query, as the time-out error does.
            QCOMPARE(o->error.text(), QStringLiteral("network: answer too large from /v1/big (more than 64 MiB)"));
        }
    }

    // A large answer is handed to its callback whole, and freed elsewhere only after it;
    // the pool goes on serving afterwards.
    void large_answer_reaches_its_callback()
    {
        BigAnswerServer fake;
        fake.body_bytes = 1 << 20;
        ApiClient api(fake.url(), {});
        RequesterId who("shell:");
        std::size_t seen = 0;
        auto o = std::make_shared<Outcome>();
        api.get(who, "/v1/big", {}, [o, &seen](const Json& v) {
            ++o->calls;
            o->ok = true;
            // Reads the length through a reference instead of copying the text. An answer that is
            // not a string leaves 0, which fails the comparison below.
            seen = v.is_string() ? v.get_ref<const std::string&>().size() : 0;
        }, on_error(o));
        QVERIFY(settled(o, 30000));
        QVERIFY2(o->ok, qPrintable(o->error.text()));
        // The two quotes are part of the body but not of the parsed string.
        QCOMPARE(seen, std::size_t((1 << 20) - 2));
        ApiClient other(fake.url(), {});  // the fake serves one request per connection
        auto again = std::make_shared<Outcome>();
        other.get(who, "/v1/big", {}, on_value(again), on_error(again));
        QVERIFY(settled(again, 30000));
        QVERIFY(again->ok);
    }

    void loopback_hosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        // The name is matched without regard to case.
        QTest::newRow("localhost") << "LocalHost" << true;
        QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        // The whole host has to match; starting with a loopback address or name is not enough.
        QTest::newRow("127.0.0.1.example.com") << "127.0.0.1.example.com" << false;
        QTest::newRow("localhost.example.com") << "localhost.example.com" << false;
        QTest::newRow("[::ffff:127.0.0.1]") << "[::ffff:127.0.0.1]" << true;
        QTest::newRow("[::ffff:10.0.0.1]") << "[::ffff:10.0.0.1]" << false;
        QTest::newRow("[::2]") << "[::2]" << false;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << false;
        // The function expects the host alone, so the caller must split off the port first.
        QTest::newRow("127.0.0.1 with a port") << "127.0.0.1:80" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopback_hosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(is_loopback_host(host), loopback);
    }

    void localhost_name_is_accepted_for_plain_http()
    {
        // Takes the name through a complete request, so it has to pass the plain-http check and
        // then also resolve and connect.
        ApiClient api(QStringLiteral("http://localhost:%1").arg(srv_->port()), {});
        RequesterId who("shell:");
        auto o = std::make_shared<Outcome>();
        api.get(who, "/test/json/array", on_value(o), on_error(o));
        QVERIFY(settled(o));
        QVERIFY2(o->ok, qPrintable(o->error.text()));
    }

    // More requests at once than the request pool has threads, slow and quick ones mixed:
    // those behind busy workers wait in the queue, idle workers are woken one after another,
    // and every request is answered exactly once, on the GUI thread.
    void burst_beyond_the_pool_is_answered()
    {
        ApiClient api(base(), {});
        RequesterId who("shell:");
        // With 8 threads this makes 25 requests. The odd-numbered ones stall for 100, so workers
        // become free at different times.
        const int n = 3 * std::max(1, QThread::idealThreadCount()) + 1;
        std::vector<OutcomePtr> outcomes;
        for (int i = 0; i < n; ++i) {
            auto o = std::make_shared<Outcome>();
            api.get(who, i % 2 ? QStringLiteral("/test/stall/100") : QStringLiteral("/test/echo"), on_value(o),
                    on_error(o));
            outcomes.push_back(o);
        }
        for (int i = 0; i < n; ++i) {
            QVERIFY2(settled(outcomes[i], 20000), qPrintable(QString::number(i)));
            QVERIFY2(outcomes[i]->ok, qPrintable(outcomes[i]->error.text()));
            QVERIFY(outcomes[i]->on_gui_thread);
        }
        // Nothing is delivered twice once the queue has drained.
        auto last = std::make_shared<Outcome>();
        api.get(who, QStringLiteral("/test/echo"), on_value(last), on_error(last));
        QVERIFY(settled(last));
        // A duplicate delivery would have raised a count after settled() had already accepted it.
        for (const OutcomePtr& o : outcomes) QCOMPARE(o->calls, 1);
    }

    // Once a burst has passed, the threads it started beyond the kept ones end after idling;
    // the pool then still answers, starting threads again as needed.
    void idle_threads_beyond_the_kept_ones_end()
    {
        // The expiry applies to the pool of the whole process, so the last line of this test sets
        // it back to its normal value.
        request_pool::set_idle_expiry_for_testing(200);
        ApiClient api(base(), {});
        RequesterId who("shell:");
        std::vector<OutcomePtr> outcomes;
        // The stalls of 300 overlap, so the requests cannot all be carried by the kept threads and
        // the pool has to start more.
        for (int i = 0; i < 2 * request_pool::KEPT_THREADS + 2; ++i) {
            auto o = std::make_shared<Outcome>();
            api.get(who, QStringLiteral("/test/stall/300"), on_value(o), on_error(o));
            outcomes.push_back(o);
        }
        for (const OutcomePtr& o : outcomes) QVERIFY(settled(o));
        // This must be read soon after the last answer, while the extra threads are still within
        // their 200 ms of idling.
        QVERIFY(request_pool::threads() > request_pool::KEPT_THREADS);
        // Polls until the number is exactly KEPT_THREADS: the extra threads end, the kept ones
        // stay.
        QTRY_COMPARE_WITH_TIMEOUT(request_pool::threads(), request_pool::KEPT_THREADS, 10000);
        auto later = std::make_shared<Outcome>();
        api.get(who, QStringLiteral("/test/stall/100"), on_value(later), on_error(later));
        QVERIFY(settled(later));
        QVERIFY(later->ok);
        request_pool::set_idle_expiry_for_testing(request_pool::IDLE_EXPIRY_MS);
    }

    void client_destroyed_with_requests_in_flight()
    {
        auto api = std::make_unique<ApiClient>(base(), QString());
        FakePanel panel;
        auto o = std::make_shared<Outcome>();
        api->get(panel, "/test/stall/300", on_value(o), on_error(o));
        // The panel is still alive and its request unfinished, so only the client goes away.
        // Unlike after reconfigure, the request then ends without an error callback.
        api.reset();
        // With the client gone nothing is left to signal that the answer did not come: a
        // longer stall asked for later through a client of its own is answered after it, and
        // whatever either answer queued for the GUI thread has run after that.
        ApiClient later(base(), {});
        RequesterId who("shell:");
        auto after = std::make_shared<Outcome>();
        later.get(who, QStringLiteral("/test/stall/400"), on_value(after), on_error(after));
        QVERIFY(settled(after));
        QVERIFY(after->ok);
        QVERIFY(run_deferred_work());
        QCOMPARE(o->calls, 0);
    }
};

// Creates the application object whose thread the callbacks are compared with through qApp, and
// then runs the slots in the order they are declared.
QTEST_MAIN(TestApiClient)
#include "test_api_client.moc"
