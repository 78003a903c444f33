/*
 * Answers requests with canned or reflected responses, so that a client can be driven through odd
 * statuses, failure bodies, non-JSON text, redirects and slow answers. register_test_routes binds
 * stateless handlers to patterns through on_any_method; the JSON answers go through json_text and
 * json_object, and the status route hands over to status_answer. Nothing is mounted unless the
 * server options ask for it, and the registrar at the end passes the function to the route
 * registry.
 */
#include "server/routes/test_routes.h"

#include "server/route_registry.h"
#include "server/server_context.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

namespace {

using Status = HttpStatus;

HttpResponse json_text(const QByteArray& text, Status status = Status::Ok)
{
    return HttpResponse(QByteArrayLiteral("application/json"), text, status);
}

HttpResponse json_object(const QJsonObject& o, Status status = Status::Ok)
{
    return json_text(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

// A body of more than 200 characters that is JSON but has no `detail` member.
QByteArray long_json_without_detail()
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), QStringLiteral("internal"));
    o.insert(QStringLiteral("trace"), QString(300, QLatin1Char('x')));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// /test/status/<code>?kind=...: an answer with that status and a body of the named kind.
HttpResponse status_answer(int code, const HttpRequest& req)
{
    // Codes outside 200 to 599 fall back to 400, so a request for 700 answers 400, and the default
    // body below then reads "status 400" as well.
    if (code < 200 || code > 599) code = 400;
    const auto status = static_cast<Status>(code);
    const QString kind = req.query().queryItemValue(QStringLiteral("kind"));
    // The body has no bytes but is still labelled as JSON, so a client that parses by content type
    // meets empty input.
    if (kind == QLatin1String("empty")) {
        return json_text(QByteArray(), status);
    }
    if (kind == QLatin1String("nodetail"))
        return json_text(long_json_without_detail(), status);
    // Here `detail` is an object, not the string the default body carries, so a client that
    // expects text there meets another type.
    if (kind == QLatin1String("detail_object")) {
        QJsonObject detail{{QStringLiteral("field"), QStringLiteral("symbol")}, {QStringLiteral("code"), 7}};
        return json_object(QJsonObject{{QStringLiteral("detail"), detail}}, status);
    }
    // A lone 0xE9 byte followed by a space is not valid UTF-8, so only a reader that honours the
    // charset decodes it. The literal adds five bytes a turn, which ends the loop at exactly 300.
    if (kind == QLatin1String("latin1")) {
        // "café " in ISO-8859-1, repeated past 200 characters.
        QByteArray body;
        while (body.size() < 300) body += "caf\xe9 ";
        return HttpResponse(QByteArray("text/plain; charset=iso-8859-1"), body, status);
    }
    if (kind == QLatin1String("text"))
        return HttpResponse(QByteArray("text/plain"), QByteArray("plain failure text"), status);
    // An unknown or absent kind ends up here: /test/status/503 answers with the detail "status
    // 503".
    return json_object(QJsonObject{{QStringLiteral("detail"), QStringLiteral("status %1").arg(code)}}, status);
}

// Every test route answers whatever the method, as a probe of the client's requests.
void on_any_method(ServerContext& ctx, const QString& pattern, ServerContext::Handler handler)
{
    for (HttpMethod m : {HttpMethod::Get, HttpMethod::Post, HttpMethod::Put, HttpMethod::Delete, HttpMethod::Patch,
                         HttpMethod::Options})
        ctx.route(m, pattern, ServerContext::Access::Public, handler);
}

// A missing argument reads as an empty string, which toInt rejects just as it does letters or a
// number too large for int. The callers turn the empty result into a 404 instead of going on with
// 0.
std::optional<int> int_arg(const ServerContext::Call& call)
{
    bool ok = false;
    const int n = call.args.value(0).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void register_test_routes(ServerContext& ctx)
{
    if (!ctx.options().test_routes) return;
    using Call = ServerContext::Call;

    on_any_method(ctx, QStringLiteral("/test/status/<arg>"), [](const Call& c) {
        const std::optional<int> code = int_arg(c);
        if (!code) return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
        return status_answer(*code, c.request);
    });

    on_any_method(ctx, QStringLiteral("/test/json/array"), [](const Call&) { return json_text("[1,2,3]"); });
    // Written as raw text because QJsonDocument holds an object or an array at the top level, not
    // a bare number or string.
    on_any_method(ctx, QStringLiteral("/test/json/number"), [](const Call&) { return json_text("42.5"); });
    on_any_method(ctx, QStringLiteral("/test/json/text"), [](const Call&) { return json_text("\"plain\""); });
    on_any_method(ctx, QStringLiteral("/test/empty"), [](const Call&) { return json_text(QByteArray()); });
    on_any_method(ctx, QStringLiteral("/test/no-content"), [](const Call&) { return HttpResponse(Status::NoContent); });
    on_any_method(ctx, QStringLiteral("/test/notjson"), [](const Call&) { return json_text("<html>not json</html>"); });
    on_any_method(ctx, QStringLiteral("/test/bytes"), [](const Call&) {
        // The explicit length is needed: the literal contains zero bytes, and a constructor given
        // the pointer alone would stop at the first of them, after eight bytes.
        return HttpResponse(QByteArrayLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    });
    on_any_method(ctx, QStringLiteral("/test/redirect"), [](const Call&) {
        HttpResponse r(QByteArrayLiteral("text/plain"), QByteArray(), Status::Found);
        // The target takes the same methods as this route, so a client that follows can see there
        // which method and headers it sent the second time.
        r.set_header("Location", "/test/echo");
        return r;
    });

    // Answers after the given delay; only this connection waits.
    on_any_method(ctx, QStringLiteral("/test/stall/<arg>"), [](const Call& c) {
        const std::optional<int> ms = int_arg(c);
        if (!ms) return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
        // A negative delay becomes 0 and anything above a minute becomes 60000; the body reports
        // the clamped value, not the requested one.
        const int delay = std::clamp(*ms, 0, 60000);
        HttpResponse r = json_object(QJsonObject{{QStringLiteral("stalled_ms"), delay}});
        r.delay_ms = delay;
        return r;
    });

    // What the request looked like on arrival. The Authorization header is reported by
    // presence and digest, never echoed.
    on_any_method(ctx, QStringLiteral("/test/echo"), [](const Call& c) {
        const HttpRequest& req = c.request;
        // Presence is kept apart from the value so that an empty header differs from an absent
        // one: the first gives the digest of zero bytes, the second an empty text.
        const bool has_auth = req.has_header("Authorization");
        const QByteArray auth = req.value("Authorization");
        const QUrl url = req.url();
        QJsonObject o;
        o.insert(QStringLiteral("method"), QString::fromLatin1(req.method_token));
        // Path and query keep their percent-encoding, while query_items holds the decoded pairs as
        // a list, which preserves repeated names and their order where an object would merge them.
        o.insert(QStringLiteral("path"), url.path(QUrl::FullyEncoded));
        o.insert(QStringLiteral("query"), url.query(QUrl::FullyEncoded));
        QJsonArray items;
        for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) items.append(QJsonArray{k, v});
        o.insert(QStringLiteral("query_items"), items);
        o.insert(QStringLiteral("authorization"), has_auth);
        o.insert(QStringLiteral("authorization_sha256"),
                 has_auth ? QString::fromLatin1(QCryptographicHash::hash(auth, QCryptographicHash::Sha256).toHex())
                          : QString());
        o.insert(QStringLiteral("expect"), req.has_header("Expect"));
        o.insert(QStringLiteral("content_type"), QString::fromUtf8(req.value("Content-Type")));
        // Bytes that are not valid UTF-8 turn into replacement characters here, so a binary body
        // does not come back unchanged.
        o.insert(QStringLiteral("body"), QString::fromUtf8(req.body));
        return json_object(o);
    });
}

const RouteRegistrar registrar("test", register_test_routes);

}  // namespace
