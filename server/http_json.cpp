/*
 * Builds the JSON answers and reads values out of requests. The readers return none for input they
 * cannot use instead of throwing, so the caller decides how to answer.
 */
#include "server/http_json.h"

#include <nlohmann/json.hpp>

HttpResponse json_response(const Json& body, HttpStatus status)
{
    // Invalid UTF-8 is written as the replacement character; the default handler would throw.
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return HttpResponse(QByteArrayLiteral("application/json"),
                        QByteArray(text.data(), static_cast<qsizetype>(text.size())), status);
}

HttpResponse error_response(HttpStatus status, const QString& detail)
{
    Json body = Json::object();
    body["detail"] = to_std(detail);
    return json_response(body, status);
}

HttpResponse no_content() { return HttpResponse(HttpStatus::NoContent); }

std::optional<Json> json_object_body(const HttpRequest& request)
{
    const QByteArray& body = request.body;
    if (body.isEmpty()) return std::nullopt;
    // The last argument turns exceptions off: bad JSON gives a discarded value, tested below.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<qint64> parse_id(const QString& segment)
{
    // Twelve digits fit easily in a qint64, so the conversion cannot overflow. Leading zeros are
    // accepted: "007" gives 7.
    if (segment.isEmpty() || segment.size() > 12) return std::nullopt;
    for (QChar c : segment)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return segment.toLongLong();
}

std::optional<QString> text_member(const Json& object, const char* key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> query_param(const HttpRequest& request, const QString& name)
{
    const QByteArray raw = request.raw_query();
    for (QByteArray pair : raw.split('&')) {
        // Done before percent-decoding, so an encoded plus survives: "a+b%2Bc" reads as "a b+c".
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(key)) != name) continue;
        // Only the first "=" splits the pair: "a=b=c" gives "b=c". A bare "a" gives empty text,
        // not none.
        return QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1)));
    }
    return std::nullopt;
}

std::string to_std(const QString& text) { return text.toStdString(); }
