/*
 * Gives a client under test one server with fixed, repeatable answers: chosen statuses, odd but
 * valid JSON, broken JSON, binary data, a redirect, slow replies and a mirror of the request.
 * register_test_routes hangs stateless lambdas on the server, and the helpers above it build the
 * bodies or read the request. Most handlers return their response at once. The stall route instead
 * takes over the responder and replies later from a timer, so it has to manage the responder's
 * lifetime by hand.
 */
#include "server/test_routes.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Names are spelled out by hand because /test/echo reports them as JSON text. A method outside the
// listed cases comes out as UNKNOWN and does not fail the request.
QString method_name(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// Scans linearly and returns the first match, ignoring case because HTTP header names are
// case-insensitive. An absent header and an empty one both return empty bytes, so a caller that
// must tell them apart passes `present`. It may be null when the difference does not matter, as
// for Content-Type in the echo route.
QByteArray header_value(const QHttpServerRequest& req, const QByteArray& name, bool* present)
{
    for (const auto& [key, value] : req.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (present) *present = true;
            return value;
        }
    }
    if (present) *present = false;
    return {};
}

// A body of more than 200 characters that is JSON but has no `detail` member.
QByteArray long_json_without_detail()
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), QStringLiteral("internal"));
    // The filler alone is 300 characters, so the body stays past the 200 mark whatever the other
    // member holds.
    o.insert(QStringLiteral("trace"), QString(300, QLatin1Char('x')));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// /test/status/<code>?kind=...: an answer with that status and a body of the named kind.
QHttpServerResponse status_answer(int code, const QHttpServerRequest& req)
{
    // Checked before the cast, so Status is built only from 200 to 599. Anything else is answered
    // as 400: both 99 and 600 give status 400, and the default body then reads "status 400", not
    // the number that was asked for.
    if (code < 200 || code > 599) code = 400;
    const auto status = static_cast<Status>(code);
    // A missing `kind` reads as an empty string, matches none of the names below and falls through
    // to the last return, as an unknown name does.
    const QString kind = req.query().queryItemValue(QStringLiteral("kind"));
    if (kind == QLatin1String("empty")) {
        QHttpServerResponse r(QByteArray("application/json"), QByteArray(), status);
        return r;
    }
    if (kind == QLatin1String("nodetail"))
        return QHttpServerResponse(QByteArray("application/json"), long_json_without_detail(), status);
    if (kind == QLatin1String("detail_object")) {
        // Here `detail` is an object where the default answer has a string, so a client that
        // expects text has to cope with both shapes.
        QJsonObject detail{{QStringLiteral("field"), QStringLiteral("symbol")}, {QStringLiteral("code"), 7}};
        return QHttpServerResponse(QJsonObject{{QStringLiteral("detail"), detail}}, status);
    }
    if (kind == QLatin1String("latin1")) {
        // "café " in ISO-8859-1, repeated past 200 characters.
        QByteArray body;
        while (body.size() < 300) body += "caf\xe9 ";
        return QHttpServerResponse(QByteArray("text/plain; charset=iso-8859-1"), body, status);
    }
    if (kind == QLatin1String("text"))
        return QHttpServerResponse(QByteArray("text/plain"), QByteArray("plain failure text"), status);
    return QHttpServerResponse(QJsonObject{{QStringLiteral("detail"), QStringLiteral("status %1").arg(code)}}, status);
}

}  // namespace

void register_test_routes(QHttpServer& server)
{
    // The int parameter makes Qt HttpServer match the path segment as a number, so
    // /test/status/abc never reaches this handler. Range checking is left to status_answer.
    server.route(QStringLiteral("/test/status/<arg>"), [](int code, const QHttpServerRequest& req) {
        return status_answer(code, req);
    });

    server.route(QStringLiteral("/test/json/array"), [] {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray("[1,2,3]"));
    });
    // Sent as raw bytes because QJsonDocument holds only an object or an array, and this body is a
    // bare number. The text route below does the same for a bare string.
    server.route(QStringLiteral("/test/json/number"), [] {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray("42.5"));
    });
    server.route(QStringLiteral("/test/json/text"), [] {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray("\"plain\""));
    });
    // A 200 that promises JSON but has no body, unlike the next route, whose 204 status itself
    // says that no body follows.
    server.route(QStringLiteral("/test/empty"), [] {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray(), Status::Ok);
    });
    server.route(QStringLiteral("/test/no-content"), [] { return QHttpServerResponse(Status::NoContent); });
    // The content type claims JSON while the body is HTML, so a client that trusts the header
    // fails only when it parses.
    server.route(QStringLiteral("/test/notjson"), [] {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray("<html>not json</html>"));
    });
    server.route(QStringLiteral("/test/bytes"), [] {
        // The explicit length of 16 is required: the literal contains zero bytes, and a QByteArray
        // built without a length would stop at the first of them, after 8 bytes.
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        return QHttpServerResponse(QByteArray("image/png"), png);
    });
    server.route(QStringLiteral("/test/redirect"), [] {
        QHttpServerResponse r(QByteArray("text/plain"), QByteArray(), Status::Found);
        // The target is the echo route, so a client that follows the redirect gets back a
        // description of its second request.
        r.setHeader("Location", "/test/echo");
        return r;
    });

    // Answers after the given delay without holding the server's thread. A timer rather than
    // a QFuture answer: Qt HttpServer 6.4 writes a future's answer to the socket even after the
    // client has gone and the socket was deleted, which crashes the server. Here the socket is
    // watched and nothing is written when it went away.
    server.route(QStringLiteral("/test/stall/<arg>"),
                 [](int ms, const QHttpServerRequest&, QHttpServerResponder&& responder) {
                     // Bounds the wait to one minute: -5 becomes 0 and 90000 becomes 60000. The
                     // reply reports this bounded value, not the one in the path.
                     const int delay = std::clamp(ms, 0, 60000);
                     // The responder is move-only and must outlive this handler, so it moves to
                     // the heap and the timer's lambda carries a plain pointer to it. The QPointer
                     // beside it turns null when the socket is destroyed, which is what the check
                     // in the timer relies on.
                     auto* pending = new QHttpServerResponder(std::move(responder));
                     QPointer<QTcpSocket> socket = pending->socket();
                     QTimer::singleShot(delay, [pending, socket, delay] {
                         if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                             // The responder would touch the deleted socket on destruction:
                             // leave it (a few bytes, test server only).
                             return;
                         }
                         // The timer fires once, so the responder is written to and deleted once.
                         // The write must come before the delete.
                         pending->write(QJsonDocument(QJsonObject{{QStringLiteral("stalled_ms"), delay}}));
                         delete pending;
                     });
                 });

    // What the request looked like on arrival. The Authorization header is reported by
    // presence and digest, never echoed.
    server.route(QStringLiteral("/test/echo"), [](const QHttpServerRequest& req) {
        // Presence is tracked apart from the value: an Authorization header that is sent but empty
        // still reports true and gets a digest, while a missing one reports false with an empty
        // digest string.
        bool has_auth = false;
        const QByteArray auth = header_value(req, "Authorization", &has_auth);
        bool has_expect = false;
        header_value(req, "Expect", &has_expect);
        QJsonObject o;
        o.insert(QStringLiteral("method"), method_name(req.method()));
        // Path and query keep their percent escapes, while query_items below is decoded. A request
        // with ?a=1%202 shows "a=1%202" in `query` and ["a", "1 2"] in `query_items`, so a test
        // can check both the encoding and its meaning.
        o.insert(QStringLiteral("path"), req.url().path(QUrl::FullyEncoded));
        o.insert(QStringLiteral("query"), req.url().query(QUrl::FullyEncoded));
        // An array of pairs keeps repeated keys and their order. A JSON object would collapse
        // ?a=1&a=2 to one entry.
        QJsonArray items;
        for (const auto& [k, v] : req.query().queryItems(QUrl::FullyDecoded))
            items.append(QJsonArray{k, v});
        o.insert(QStringLiteral("query_items"), items);
        o.insert(QStringLiteral("authorization"), has_auth);
        o.insert(QStringLiteral("authorization_sha256"),
                 has_auth ? QString::fromLatin1(QCryptographicHash::hash(auth, QCryptographicHash::Sha256).toHex())
                          : QString());
        o.insert(QStringLiteral("expect"), has_expect);
        o.insert(QStringLiteral("content_type"), QString::fromUtf8(header_value(req, "Content-Type", nullptr)));
        o.insert(QStringLiteral("body"), QString::fromUtf8(req.body()));
        return QHttpServerResponse(o);
    });
}
