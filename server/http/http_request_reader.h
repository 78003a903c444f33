#pragma once
// Reads HTTP/1.1 requests off a byte stream, one at a time, within fixed limits.
//
// Limits act while the request is read: a request line or header block past its limit fails
// as soon as the limit is passed, a Content-Length over the body limit fails before any of
// the body is read, and a chunked body fails as soon as its chunks announce more than the
// limit. Nothing is buffered beyond the limits.
#include "server/http/http_message.h"

#include <QByteArray>
#include <QString>

struct HttpLimits {
    qsizetype max_head_bytes = 16 * 1024;    // request line and headers together: else 431
    qsizetype max_target_bytes = 8 * 1024;   // the request target (path and query): else 414
    qsizetype max_body_bytes = 1024 * 1024;  // the body, however framed: else 413
};

class HttpRequestReader {
public:
    enum class Event {
        NeedMore,  // everything given was consumed; more bytes are needed
        Head,      // the request line and headers are complete; the body (if any) follows
        Done,      // the request is complete: take it with take_request()
        Failed,    // the request cannot be served: failure() says how to answer
    };

    struct Failure {
        HttpStatus status = HttpStatus::BadRequest;
        QString detail;
    };

    explicit HttpRequestReader(const HttpLimits& limits = {});

    // Consumes bytes from the front of `buffer`. Head is reported once per request, before
    // any of its body is consumed; after Done the bytes of a following request stay in
    // `buffer`. After Failed the reader stays failed until reset().
    Event feed(QByteArray& buffer);

    // The request read so far (complete after Done); the reader is ready for the next one.
    HttpRequest take_request();
    // Forgets the current request and any failure.
    void reset();

    const HttpRequest& request() const { return request_; }
    const Failure& failure() const { return failure_; }
    // Whether any byte of the current request has arrived (blank lines before it do not count).
    bool started() const { return state_ != State::RequestLine || !partial_.isEmpty(); }
    bool head_complete() const { return state_ != State::RequestLine && state_ != State::Headers; }
    // Whether the connection may carry another request after this one.
    bool keep_alive() const { return keep_alive_; }
    // Whether the client waits for "100 Continue" before sending its body.
    bool expects_continue() const { return expects_continue_; }
    // Whether a body follows the head.
    bool has_body() const { return chunked_ || content_length_ > 0; }

private:
    enum class State { RequestLine, Headers, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    Event fail(HttpStatus status, const QString& detail);
    // Takes one line (without its line break) off the front of `buffer`; false when no whole
    // line is there yet. `limit` bounds a line still incomplete.
    bool take_line(QByteArray& buffer, QByteArray* line);
    Event on_request_line(const QByteArray& line);
    Event on_header_line(const QByteArray& line);
    Event on_head_end();
    Event on_chunk_size(const QByteArray& line);

    HttpLimits limits_;
    State state_ = State::RequestLine;
    HttpRequest request_;
    Failure failure_;
    QByteArray partial_;      // the start of a line whose end has not arrived yet
    qsizetype head_bytes_ = 0;
    qsizetype trailer_bytes_ = 0;
    qint64 content_length_ = 0;
    qint64 remaining_ = 0;    // of the fixed body or the current chunk
    bool chunked_ = false;
    bool keep_alive_ = true;
    bool expects_continue_ = false;
    bool head_reported_ = false;
};
