/*
 * Turns the raw target and header list of a request into the forms a route works with, and an
 * answer into the bytes to send. The request helpers work from target and headers at the time of
 * the call and store nothing, so they follow later changes to those fields. segments() splits the
 * encoded text first and decodes last, which keeps encoded delimiters apart from real ones. On the
 * way out, serialize_response() derives the framing from the status and the body and passes header
 * text through without_line_breaks().
 */
#include "server/http/http_message.h"

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that is_hex() has accepted: whatever is neither a digit nor a lower-case
// letter is taken as upper case, so 'F' gives 70 - 65 + 10 = 15.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Percent-decodes one segment; a "%" not followed by two hex digits stays as it is.
QByteArray decode_segment(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        // The bounds test comes first, so a "%" in one of the last two places is copied as it is
        // and at() is not asked for an index past the end.
        if (c == '%' && i + 2 < raw.size() && is_hex(raw.at(i + 1)) && is_hex(raw.at(i + 2))) {
            out.append(static_cast<char>(hex_value(raw.at(i + 1)) * 16 + hex_value(raw.at(i + 2))));
            // Skips the two digits. The decoded byte is not looked at again, so "%252F" becomes
            // "%2F" and not "/".
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Each CR or LF becomes a blank, so the length stays the same. Left in, they could end a header
// line early and make the rest read as another header or as the body.
QByteArray without_line_breaks(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

}  // namespace

// The match is exact and case counts: "get" gives Other.
HttpMethod http_method_of(const QByteArray& token)
{
    if (token == "GET") return HttpMethod::Get;
    if (token == "HEAD") return HttpMethod::Head;
    if (token == "POST") return HttpMethod::Post;
    if (token == "PUT") return HttpMethod::Put;
    if (token == "DELETE") return HttpMethod::Delete;
    if (token == "PATCH") return HttpMethod::Patch;
    if (token == "OPTIONS") return HttpMethod::Options;
    return HttpMethod::Other;
}

const char* http_method_text(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Head: return "HEAD";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Options: return "OPTIONS";
    case HttpMethod::Other: break;
    }
    return "OTHER";
}

const char* http_reason_phrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

QByteArray HttpRequest::raw_path() const
{
    // Only the first "?" splits: for "/a?b?c" the path is "/a" and raw_query() gives "b?c".
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::raw_query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QStringList HttpRequest::segments() const
{
    QByteArray path = raw_path();
    if (path.startsWith('/')) path.remove(0, 1);
    QStringList out;
    // split() on an empty array yields one empty element, which would turn "/" into {""} instead
    // of {}.
    if (path.isEmpty()) return out;
    for (const QByteArray& raw : path.split('/')) out.append(QString::fromUtf8(decode_segment(raw)));
    return out;
}

// A missing header and one with an empty value both come back empty; has_header() tells them
// apart.
QByteArray HttpRequest::value(const QByteArray& name) const
{
    for (const auto& [key, v] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool HttpRequest::has_header(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QUrl HttpRequest::url() const
{
    QByteArray host = value("Host");
    QUrl base;
    if (!host.isEmpty()) base = QUrl(QStringLiteral("http://") + QString::fromLatin1(host), QUrl::StrictMode);
    // The Host must parse to a bare host with an optional port. One that brings a path, a query or
    // user info, or is missing, is replaced by the loopback address and the port in local_port.
    if (!base.isValid() || base.host().isEmpty() || !base.path().isEmpty() || base.hasQuery() ||
        !base.userInfo().isEmpty()) {
        base = QUrl(QStringLiteral("http://127.0.0.1"));
        base.setPort(local_port);
    }
    QUrl url = QUrl::fromEncoded(raw_path(), QUrl::TolerantMode);
    url.setScheme(base.scheme());
    url.setHost(base.host());
    // port() is -1 when the base names no port, which leaves the result without one too.
    url.setPort(base.port());
    const QByteArray query = raw_query();
    if (target.contains('?')) url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    return url;
}

// Replaces the first header of that name in place, keeping its position and the spelling of its
// name. To send a name twice, append to headers directly.
void HttpResponse::set_header(const QByteArray& name, const QByteArray& value)
{
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray serialize_response(const HttpResponse& response, bool head_only, bool close)
{
    const int status = response.status;
    // 1xx, 204 and 304 answers carry no body and no length.
    const bool bodiless = status < 200 || status == 204 || status == 304;
    QByteArray out;
    out.reserve(160 + (head_only || bodiless ? 0 : response.body.size()));
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += http_reason_phrase(status);
    out += "\r\n";
    if (!response.content_type.isEmpty()) {
        out += "Content-Type: ";
        out += without_line_breaks(response.content_type);
        out += "\r\n";
    }
    // A HEAD answer still states the length of the body it leaves out; only the bodiless statuses
    // go without the line.
    if (!bodiless) {
        out += "Content-Length: ";
        out += QByteArray::number(response.body.size());
        out += "\r\n";
    }
    for (const auto& [name, value] : response.headers) {
        out += without_line_breaks(name);
        out += ": ";
        out += without_line_breaks(value);
        out += "\r\n";
    }
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!head_only && !bodiless) out += response.body;
    return out;
}
