#pragma once
// HTTP/1.1 requests and answers as the stand-in's routes see them.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

enum class HttpStatus : int {
    Continue = 100,
    Ok = 200,
    Created = 201,
    NoContent = 204,
    MovedPermanently = 301,
    Found = 302,
    SeeOther = 303,
    NotModified = 304,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    RequestTimeout = 408,
    Conflict = 409,
    LengthRequired = 411,
    PayloadTooLarge = 413,
    UriTooLong = 414,
    UnprocessableEntity = 422,
    UpgradeRequired = 426,
    TooManyRequests = 429,
    RequestHeaderFieldsTooLarge = 431,
    InternalServerError = 500,
    NotImplemented = 501,
    ServiceUnavailable = 503,
    HttpVersionNotSupported = 505,
};

enum class HttpMethod { Get, Head, Post, Put, Delete, Patch, Options, Other };

// The method of a request line ("GET", ...), Other for any other token.
HttpMethod http_method_of(const QByteArray& token);
const char* http_method_text(HttpMethod method);

// The reason phrase of a status ("Not Found"); "Unknown" for codes without one.
const char* http_reason_phrase(int status);

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as read off a connection.
struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    QByteArray method_token;  // as sent ("GET", "PROPFIND")
    QByteArray target;        // the request target as sent: path and query, percent-encoded
    int minor_version = 1;    // HTTP/1.minor_version
    HttpHeaders headers;      // in arrival order, names as sent
    QByteArray body;
    QHostAddress peer;
    quint16 local_port = 0;

    // The path of the target, still percent-encoded ("/v1/securities/2001%2Feod").
    QByteArray raw_path() const;
    // The query of the target without "?", still percent-encoded.
    QByteArray raw_query() const;
    // The path's segments, each percent-decoded on its own, so an encoded "/" stays inside
    // its segment. The leading "/" gives no segment: "/" is {}, "/a//b" is {"a", "", "b"}.
    QStringList segments() const;
    // The first header of that name (compared without regard to case), or empty.
    QByteArray value(const QByteArray& name) const;
    bool has_header(const QByteArray& name) const;
    // The target as a URL on the Host the client named (for answers that link back).
    QUrl url() const;
    QUrlQuery query() const { return QUrlQuery(url()); }
};

// A piece of a hand-framed answer, written `after_ms` after the previous one.
struct HttpRawPiece {
    int after_ms = 0;
    QByteArray bytes;
};

// An answer. Ordinary answers are framed here (status line, Content-Type, Content-Length,
// the extra headers, the body) and written in one piece. The test routes can also ask for
// an answer that arrives late or never, or for bytes framed by hand.
struct HttpResponse {
    int status = 200;
    QByteArray content_type;  // none when empty
    HttpHeaders headers;      // further headers
    QByteArray body;

    // Milliseconds before the answer is written; NEVER holds it until the client goes away.
    static constexpr int NEVER = -1;
    int delay_ms = 0;
    // When not empty: these bytes are the whole answer, written as they are (status line and
    // framing included), and the connection is closed after the last one.
    std::vector<HttpRawPiece> raw;

    HttpResponse() = default;
    explicit HttpResponse(HttpStatus s) : status(static_cast<int>(s)) {}
    HttpResponse(const QByteArray& type, const QByteArray& bytes, HttpStatus s = HttpStatus::Ok)
        : status(static_cast<int>(s)), content_type(type), body(bytes)
    {
    }

    void set_header(const QByteArray& name, const QByteArray& value);
};

// The bytes of an ordinary answer: status line, headers and (unless `head_only`) the body.
// `close` adds "Connection: close". Header values lose any CR or LF.
QByteArray serialize_response(const HttpResponse& response, bool head_only, bool close);
