/*
 * Parses HTTP/1.x requests out of a byte stream that may be cut at any point. feed() runs a state
 * machine over the caller's buffer, removing what it uses: request line, headers, then either a
 * body of fixed length or chunks with trailers. The line handlers set the next state and return
 * NeedMore to let the loop go on, or end it through fail(). Callers see Head once the headers are
 * accepted, then Done or Failed, and have to feed again after Head even with an empty buffer.
 * After Done, take_request() hands out the request and readies the reader for the next one.
 */
#include "server/http/http_request_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// The longest chunk-size line (size and extensions) read.
constexpr qsizetype MAX_CHUNK_LINE = 1024;
// Room for the method and the version around the target on the request line.
constexpr qsizetype REQUEST_LINE_SLACK = 64;

// The ranges are spelled out in ASCII, so the result does not depend on the locale, and bytes from
// 0x80 on are refused.
bool is_token_char(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool is_token(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Header values may hold visible characters, blanks, tabs and bytes from 0x80 on.
bool is_field_value(const QByteArray& value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Plain char may be signed, and bytes from 0x80 on would then be negative and count as
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Strips only spaces and tabs, so other control bytes at the ends stay in the text for
// is_field_value() to refuse. Text made only of blanks gives an empty result.
QByteArray trim_blanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.mid(begin, end - begin);
}

// The comma-separated tokens of a header value, lower case.
QList<QByteArray> tokens_of(const QByteArray& value)
{
    QList<QByteArray> out;
    for (const QByteArray& part : value.split(',')) {
        const QByteArray t = trim_blanks(part).toLower();
        // Empty list elements are skipped: "close,, Keep-Alive" gives {"close", "keep-alive"}.
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

}  // namespace

HttpRequestReader::HttpRequestReader(const HttpLimits& limits) : limits_(limits) {}

// Brings back the starting state for the next request; limits_ stays. The caller's buffer is not
// touched, so bytes of a following request survive.
void HttpRequestReader::reset()
{
    state_ = State::RequestLine;
    request_ = HttpRequest();
    failure_ = Failure();
    partial_.clear();
    head_bytes_ = 0;
    trailer_bytes_ = 0;
    content_length_ = 0;
    remaining_ = 0;
    chunked_ = false;
    keep_alive_ = true;
    expects_continue_ = false;
    head_reported_ = false;
}

// reset() also clears what was learned about the request, such as keep_alive_, so anything still
// needed from there has to be read before this call.
HttpRequest HttpRequestReader::take_request()
{
    HttpRequest out = std::move(request_);
    reset();
    return out;
}

// The failure sticks: feed() goes on returning Failed until reset(). The connection is marked as
// not reusable because the place where the next request would begin is no longer known. Returning
// the event lets callers fail in one statement.
HttpRequestReader::Event HttpRequestReader::fail(HttpStatus status, const QString& detail)
{
    state_ = State::Failed;
    failure_ = Failure{status, detail};
    keep_alive_ = false;
    return Event::Failed;
}

// Takes one line ending in LF, with or without a CR before it. Without an LF the whole buffer
// moves into partial_ and the result is false; the next call joins the pieces. "Ho" followed by
// "st: a\r\n" thus gives "Host: a".
bool HttpRequestReader::take_line(QByteArray& buffer, QByteArray* line)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        partial_ += buffer;
        buffer.clear();
        return false;
    }
    *line = partial_ + buffer.left(end);
    partial_.clear();
    buffer.remove(0, end + 1);
    // Done on the joined line, so a CR that arrived at the end of one read and its LF at the start
    // of the next are still taken off together. Only one CR goes; a second one stays in the line.
    if (line->endsWith('\r')) line->chop(1);
    return true;
}

// Runs until there is an event to report. NeedMore reaches the caller only with the buffer used
// up, while Done leaves the bytes of a following request in it. After a failure, unread input may
// remain.
HttpRequestReader::Event HttpRequestReader::feed(QByteArray& buffer)
{
    for (;;) {
        switch (state_) {
        case State::Failed: return Event::Failed;
        case State::Done: return Event::Done;

        case State::RequestLine:
        case State::Headers: {
            QByteArray line;
            const bool whole = take_line(buffer, &line);
            if (!whole) {
                // The limits hold for what has arrived so far, not only for whole lines.
                if (state_ == State::RequestLine &&
                    partial_.size() > limits_.max_target_bytes + REQUEST_LINE_SLACK)
                    return fail(HttpStatus::UriTooLong, QStringLiteral("request target too long"));
                // partial_ is not yet part of head_bytes_, so both are added. Without this check a
                // line that never ends could grow without bound.
                if (head_bytes_ + partial_.size() > limits_.max_head_bytes)
                    return fail(HttpStatus::RequestHeaderFieldsTooLarge, QStringLiteral("request headers too large"));
                return Event::NeedMore;
            }
            // The 2 stands for the CR and LF that take_line() removed; a line ended by a bare LF
            // is counted one byte too long.
            head_bytes_ += line.size() + 2;
            if (head_bytes_ > limits_.max_head_bytes) {
                if (state_ == State::RequestLine)
                    return fail(HttpStatus::UriTooLong, QStringLiteral("request target too long"));
                return fail(HttpStatus::RequestHeaderFieldsTooLarge, QStringLiteral("request headers too large"));
            }
            const Event e = state_ == State::RequestLine ? on_request_line(line) : on_header_line(line);
            // Here NeedMore from a handler means that the line was accepted. The loop goes on with
            // the state the handler has set, as the buffer may hold more lines.
            if (e != Event::NeedMore) return e;
            break;
        }

        case State::FixedBody: {
            // Head is returned before any body byte is taken, which gives the caller a chance to
            // act on the headers first. The flag makes the next call go on with the body.
            if (!head_reported_) {
                head_reported_ = true;
                return Event::Head;
            }
            if (remaining_ == 0) {
                state_ = State::Done;
                return Event::Done;
            }
            if (buffer.isEmpty()) return Event::NeedMore;
            // Takes no more than the body still lacks. With 3 bytes remaining and 10 in the
            // buffer, 3 are moved and 7 stay for the next request; with 10 remaining and 4 in the
            // buffer, 6 are left to wait for.
            const qsizetype n = static_cast<qsizetype>(std::min<qint64>(remaining_, buffer.size()));
            request_.body.append(buffer.constData(), n);
            buffer.remove(0, n);
            remaining_ -= n;
            break;
        }

        case State::ChunkSize: {
            // This state is entered again after each chunk, so the flag keeps Head from being
            // reported more than once.
            if (!head_reported_) {
                head_reported_ = true;
                return Event::Head;
            }
            QByteArray line;
            if (!take_line(buffer, &line)) {
                // Only an unfinished line is measured here, so that a size line without an end
                // cannot pile up in partial_.
                if (partial_.size() > MAX_CHUNK_LINE)
                    return fail(HttpStatus::BadRequest, QStringLiteral("bad chunk size line"));
                return Event::NeedMore;
            }
            const Event e = on_chunk_size(line);
            if (e != Event::NeedMore) return e;
            break;
        }

        case State::ChunkData: {
            if (remaining_ == 0) {
                state_ = State::ChunkEnd;
                break;
            }
            if (buffer.isEmpty()) return Event::NeedMore;
            const qsizetype n = static_cast<qsizetype>(std::min<qint64>(remaining_, buffer.size()));
            request_.body.append(buffer.constData(), n);
            buffer.remove(0, n);
            remaining_ -= n;
            break;
        }

        case State::ChunkEnd: {
            QByteArray line;
            if (!take_line(buffer, &line)) {
                // One waiting byte may be the CR of the expected line end. Two bytes without an LF
                // cannot be one, so the request fails without waiting for more.
                if (partial_.size() > 1) return fail(HttpStatus::BadRequest, QStringLiteral("bad chunk framing"));
                return Event::NeedMore;
            }
            if (!line.isEmpty()) return fail(HttpStatus::BadRequest, QStringLiteral("bad chunk framing"));
            // Another size line follows each chunk; only a chunk of size 0 leads on to the
            // trailers.
            state_ = State::ChunkSize;
            break;
        }

        case State::Trailers: {
            QByteArray line;
            if (!take_line(buffer, &line)) {
                if (trailer_bytes_ + partial_.size() > limits_.max_head_bytes)
                    return fail(HttpStatus::RequestHeaderFieldsTooLarge, QStringLiteral("request trailers too large"));
                return Event::NeedMore;
            }
            // Trailers have a count of their own but share the head's limit, so a large head does
            // not reduce the room for them.
            trailer_bytes_ += line.size() + 2;
            if (trailer_bytes_ > limits_.max_head_bytes)
                return fail(HttpStatus::RequestHeaderFieldsTooLarge, QStringLiteral("request trailers too large"));
            // Trailer fields are read past and dropped.
            if (line.isEmpty()) {
                state_ = State::Done;
                return Event::Done;
            }
            break;
        }
        }
    }
}

// Checks everything before storing anything in request_, so a refused line leaves the request's
// fields at their defaults.
HttpRequestReader::Event HttpRequestReader::on_request_line(const QByteArray& line)
{
    // Blank lines before a request are tolerated (and counted against the head limit).
    if (line.isEmpty()) return Event::NeedMore;
    // Exactly one blank may stand between the parts. A second one in a row gives an empty fourth
    // part, and the line is refused as malformed.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) {
        // A line with the wrong number of parts still gets the more telling 414 when its second
        // part is over the limit.
        if (parts.size() >= 2 && parts[1].size() > limits_.max_target_bytes)
            return fail(HttpStatus::UriTooLong, QStringLiteral("request target too long"));
        return fail(HttpStatus::BadRequest, QStringLiteral("malformed request line"));
    }
    const QByteArray& method = parts[0];
    QByteArray target = parts[1];
    const QByteArray& version = parts[2];
    if (!is_token(method)) return fail(HttpStatus::BadRequest, QStringLiteral("malformed request line"));
    if (target.size() > limits_.max_target_bytes)
        return fail(HttpStatus::UriTooLong, QStringLiteral("request target too long"));
    if (version == "HTTP/1.1") {
        request_.minor_version = 1;
    } else if (version == "HTTP/1.0") {
        request_.minor_version = 0;
    } else if (version.startsWith("HTTP/")) {
        return fail(HttpStatus::HttpVersionNotSupported, QStringLiteral("HTTP version not supported"));
    } else {
        return fail(HttpStatus::BadRequest, QStringLiteral("malformed request line"));
    }
    // The absolute form ("http://host/path") is read as its path.
    for (const char* scheme : {"http://", "https://"}) {
        if (target.startsWith(scheme)) {
            const qsizetype slash = target.indexOf('/', qsizetype(qstrlen(scheme)));
            target = slash < 0 ? QByteArrayLiteral("/") : target.mid(slash);
        }
    }
    // Any target that does not start with "/" by now is refused, "*" and "host:80" included. Bytes
    // from 0x80 on are let through.
    if (!target.startsWith('/') ||
        std::any_of(target.begin(), target.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f;
        }))
        return fail(HttpStatus::BadRequest, QStringLiteral("malformed request target"));
    // A fragment is not part of what the routes see: "/a?b#c" is stored as "/a?b".
    const qsizetype fragment = target.indexOf('#');
    if (fragment >= 0) target.truncate(fragment);
    request_.method_token = method;
    request_.method = http_method_of(method);
    request_.target = target;
    state_ = State::Headers;
    return Event::NeedMore;
}

HttpRequestReader::Event HttpRequestReader::on_header_line(const QByteArray& line)
{
    if (line.isEmpty()) return on_head_end();
    // Such a line would continue the value of the header before it. Each header has to fit on one
    // line here.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return fail(HttpStatus::BadRequest, QStringLiteral("folded header lines are not accepted"));
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0). A blank between the name and the
    // colon is caught below, since a blank is not a token character.
    if (colon <= 0) return fail(HttpStatus::BadRequest, QStringLiteral("malformed header line"));
    const QByteArray name = line.left(colon);
    const QByteArray value = trim_blanks(line.mid(colon + 1));
    if (!is_token(name) || !is_field_value(value))
        return fail(HttpStatus::BadRequest, QStringLiteral("malformed header line"));
    request_.headers.append({name, value});
    return Event::NeedMore;
}

// Goes over all headers once to settle how the body is framed and whether the connection stays
// open, then picks the body state. Even a request without a body goes through FixedBody, with
// nothing remaining, so that Head is reported for it as well.
HttpRequestReader::Event HttpRequestReader::on_head_end()
{
    std::optional<qint64> length;
    bool has_transfer_encoding = false;
    bool close = false;
    bool keep = false;
    for (const auto& [name, value] : request_.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const QByteArray v = value;
            // Only digits are let through, so "+5" and "5, 5" fail. Eighteen digits stay below
            // 10^18 and fit a qint64, so the conversion cannot overflow.
            if (v.isEmpty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return fail(HttpStatus::BadRequest, QStringLiteral("bad Content-Length"));
            const qint64 n = v.toLongLong();
            // Repeated headers are accepted if their numbers agree: 5 and 5 pass, 5 and 6 are
            // refused.
            if (length && *length != n) return fail(HttpStatus::BadRequest, QStringLiteral("conflicting Content-Length"));
            length = n;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            has_transfer_encoding = true;
            const QList<QByteArray> codings = tokens_of(value);
            // The list must be exactly "chunked", in any case. "gzip, chunked" gets 501, as the
            // body would come out still compressed.
            if (codings != QList<QByteArray>{QByteArrayLiteral("chunked")})
                return fail(HttpStatus::NotImplemented, QStringLiteral("unsupported transfer coding"));
            if (chunked_) return fail(HttpStatus::BadRequest, QStringLiteral("repeated Transfer-Encoding"));
            chunked_ = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& t : tokens_of(value)) {
                // Gathered over all Connection headers. If both tokens appear, "close" wins below.
                close = close || t == "close";
                keep = keep || t == "keep-alive";
            }
        } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
            if (trim_blanks(value).toLower() == "100-continue") expects_continue_ = true;
        }
    }
    // Both framings at once is how requests are smuggled past a proxy: refused.
    if (has_transfer_encoding && length)
        return fail(HttpStatus::BadRequest, QStringLiteral("both Content-Length and Transfer-Encoding"));
    // HTTP/1.1 keeps the connection unless told otherwise; HTTP/1.0 only when asked to.
    keep_alive_ = !close && (request_.minor_version >= 1 || keep);
    // Refused on the announced length, before any of the body is read. A length equal to the limit
    // passes.
    if (length && *length > limits_.max_body_bytes)
        return fail(HttpStatus::PayloadTooLarge, QStringLiteral("request body too large"));
    content_length_ = length.value_or(0);
    // Stays 0 for a chunked body, where on_chunk_size() sets it for each chunk.
    remaining_ = content_length_;
    // Without a body the client has nothing to hold back, so the expectation is dropped.
    if (!has_body()) expects_continue_ = false;
    state_ = chunked_ ? State::ChunkSize : State::FixedBody;
    return Event::NeedMore;
}

// Reads the size in hexadecimal and ignores extensions: "1A;x=y" gives 1 * 16 + 10 = 26 bytes.
// Size 0 ends the body.
HttpRequestReader::Event HttpRequestReader::on_chunk_size(const QByteArray& line)
{
    QByteArray size = line;
    const qsizetype ext = size.indexOf(';');
    if (ext >= 0) size.truncate(ext);
    size = trim_blanks(size);
    if (size.isEmpty() || !std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return fail(HttpStatus::BadRequest, QStringLiteral("bad chunk size"));
    while (size.size() > 1 && size.startsWith('0')) size.remove(0, 1);
    // Leading zeros are gone by now, so only significant digits count. Fifteen of them stay below
    // 2^60, which fits a qint64 and leaves room for the sum below.
    if (size.size() > 15) return fail(HttpStatus::PayloadTooLarge, QStringLiteral("request body too large"));
    const qint64 n = size.toLongLong(nullptr, 16);
    if (n == 0) {
        state_ = State::Trailers;
        return Event::NeedMore;
    }
    // The limit holds for all chunks together and is checked before the chunk's data is read. With
    // a limit of 100 and 90 bytes stored, a chunk of 16 would make 106 and is refused.
    if (request_.body.size() + n > limits_.max_body_bytes)
        return fail(HttpStatus::PayloadTooLarge, QStringLiteral("request body too large"));
    remaining_ = n;
    state_ = State::ChunkData;
    return Event::NeedMore;
}
