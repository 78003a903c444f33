#include "server/http/http_connection.h"

#include "server/http/http_server.h"
#include "server/server_log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace {

// What the socket reads ahead of the reader: while it is full (a handler is busy, or a
// client blasts a body) the kernel's flow control holds the client back.
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;
// While more than this of earlier answers is still unsent, no further request is read.
constexpr qint64 MAX_QUEUED_BYTES = 4 * 1024 * 1024;
// How long what a client still sends after a refusal is read and dropped, so that it sees
// the refusal instead of a reset.
constexpr int DRAIN_MS = 2000;
// A whole request (head and body) must arrive within this many header time-outs, however
// steadily it trickles.
constexpr int REQUEST_TIMEOUTS = 6;

HttpResponse refusal_answer(HttpStatus status, const QString& detail)
{
    const QJsonObject body{{QStringLiteral("detail"), detail}};
    return HttpResponse(QByteArrayLiteral("application/json"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                        status);
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, HttpServer& server, quint64 id)
    : socket_(socket), server_(server), id_(id), reader_(server.options().limits)
{
    socket_->setParent(this);
    // Answers go out in one write with Nagle off: nothing waits for the client's delayed ACK.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setReadBufferSize(READ_BUFFER_BYTES);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::on_timeout);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::on_ready_read);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::on_bytes_written);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::on_disconnected);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::start()
{
    arm(server_.options().idle_timeout_ms);
    process();
}

void HttpConnection::arm(int ms) { timer_.start(std::max(0, ms)); }

void HttpConnection::arm_body_timer()
{
    // A pause in the body may last a header time-out, the whole request a few of them.
    const qint64 timeout = server_.options().header_timeout_ms;
    const qint64 left = REQUEST_TIMEOUTS * timeout - request_clock_.elapsed();
    arm(static_cast<int>(std::clamp<qint64>(left, 0, timeout)));
}

void HttpConnection::close_connection()
{
    if (closed_) return;
    closed_ = true;
    timer_.stop();
    server_.forget(id_);
    if (socket_) {
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
    }
    deleteLater();
}

void HttpConnection::abort()
{
    closed_ = true;
    timer_.stop();
    if (socket_) {
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
    }
}

void HttpConnection::on_ready_read()
{
    switch (phase_) {
    case Phase::Idle:
    case Phase::Reading: process(); break;
    case Phase::Draining: drain(); break;
    default: break;  // read once the answer under way is out
    }
}

void HttpConnection::on_bytes_written()
{
    switch (phase_) {
    case Phase::Idle:
        // A client reading its answers is not idle; reading may resume under the queue limit.
        arm(server_.options().idle_timeout_ms);
        process();
        break;
    case Phase::Draining: drain(); break;
    case Phase::Closing: arm(server_.options().idle_timeout_ms); break;
    default: break;
    }
}

void HttpConnection::on_disconnected() { close_connection(); }

void HttpConnection::process()
{
    while (!closed_ && (phase_ == Phase::Idle || phase_ == Phase::Reading)) {
        if (socket_->bytesToWrite() > MAX_QUEUED_BYTES) return;
        // A request that starts on fresh bytes is read inside a transaction, so that an
        // upgrade can give its bytes back to the socket for the WebSocket handshake.
        if (!in_transaction_ && buffer_.isEmpty() && !reader_.started() && socket_->bytesAvailable() > 0) {
            socket_->startTransaction();
            in_transaction_ = true;
        }
        if (socket_->bytesAvailable() > 0) buffer_ += socket_->read(socket_->bytesAvailable());

        const bool was_started = reader_.started();
        if (!was_started) request_clock_.start();  // a request starting now starts its clock
        const bool had_head = reader_.head_complete();
        const qsizetype before = buffer_.size();
        const HttpRequestReader::Event event = reader_.feed(buffer_);
        switch (event) {
        case HttpRequestReader::Event::NeedMore:
            if (!was_started && reader_.started()) {
                // The first byte of a request: its head must be complete within the time-out.
                phase_ = Phase::Reading;
                arm(server_.options().header_timeout_ms);
            } else if (had_head && buffer_.size() < before) {
                arm_body_timer();  // the body moves on
            }
            if (in_transaction_ && !reader_.started()) {
                socket_->commitTransaction();  // only blank lines so far
                in_transaction_ = false;
            }
            return;

        case HttpRequestReader::Event::Head: {
            phase_ = Phase::Reading;
            const HttpRequest& r = reader_.request();
            const bool upgrade = r.method == HttpMethod::Get &&
                                 r.value("Upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0 &&
                                 server_.is_upgrade_path(r.raw_path());
            if (upgrade) {
                if (!in_transaction_ || reader_.has_body()) {
                    refuse(HttpStatus::BadRequest, QStringLiteral("cannot upgrade this connection"));
                    return;
                }
                phase_ = Phase::Busy;
                timer_.stop();
                server_.check_upgrade(id_, r);
                return;
            }
            if (in_transaction_) {
                socket_->commitTransaction();
                in_transaction_ = false;
            }
            if (reader_.expects_continue()) socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
            if (reader_.has_body()) arm_body_timer();
            break;
        }

        case HttpRequestReader::Event::Done: {
            keep_alive_ = reader_.keep_alive();
            HttpRequest request = reader_.take_request();
            request.peer = socket_->peerAddress();
            request.local_port = socket_->localPort();
            head_only_ = request.method == HttpMethod::Head;
            phase_ = Phase::Busy;
            timer_.stop();
            server_.dispatch(id_, std::move(request));
            return;
        }

        case HttpRequestReader::Event::Failed:
            refuse(reader_.failure().status, reader_.failure().detail);
            return;
        }
    }
}

void HttpConnection::deliver(HttpResponse response)
{
    if (closed_ || phase_ != Phase::Busy) return;
    if (!response.raw.empty()) {
        pending_ = std::move(response);
        raw_next_ = 0;
        phase_ = Phase::Raw;
        write_raw_piece();
        return;
    }
    if (response.delay_ms == HttpResponse::NEVER) {
        phase_ = Phase::Stalled;
        timer_.stop();
        return;
    }
    if (response.delay_ms > 0) {
        pending_ = std::move(response);
        phase_ = Phase::Delayed;
        arm(pending_.delay_ms);
        return;
    }
    write_answer(response);
}

void HttpConnection::upgrade_checked(std::optional<HttpResponse> refusal)
{
    if (closed_ || phase_ != Phase::Busy) return;
    if (refusal) {
        if (in_transaction_) {
            socket_->commitTransaction();
            in_transaction_ = false;
        }
        keep_alive_ = false;
        head_only_ = false;
        write_answer(*refusal);
        return;
    }
    // The socket leaves this connection with the upgrade request unread.
    closed_ = true;
    timer_.stop();
    disconnect(socket_, nullptr, this, nullptr);
    socket_->rollbackTransaction();
    in_transaction_ = false;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->setParent(nullptr);
    server_.forget(id_);
    server_.websockets().handleConnection(socket);
    deleteLater();
}

void HttpConnection::write_answer(const HttpResponse& response)
{
    socket_->write(serialize_response(response, head_only_, !keep_alive_));
    finish_answer();
}

void HttpConnection::finish_answer()
{
    if (!keep_alive_) {
        close_after_flush();
        return;
    }
    phase_ = Phase::Idle;
    arm(server_.options().idle_timeout_ms);
    process();
}

void HttpConnection::write_raw_piece()
{
    while (raw_next_ < pending_.raw.size()) {
        HttpRawPiece& piece = pending_.raw[raw_next_];
        if (piece.after_ms > 0) {
            arm(piece.after_ms);
            piece.after_ms = 0;
            return;
        }
        socket_->write(piece.bytes);
        ++raw_next_;
    }
    close_after_flush();
}

void HttpConnection::close_after_flush()
{
    phase_ = Phase::Closing;
    arm(server_.options().idle_timeout_ms);
    socket_->disconnectFromHost();  // after what is queued has been written
}

void HttpConnection::refuse(HttpStatus status, const QString& detail)
{
    log_refusal(static_cast<int>(status));
    if (in_transaction_) {
        socket_->commitTransaction();
        in_transaction_ = false;
    }
    socket_->write(serialize_response(refusal_answer(status, detail), false, true));
    buffer_.clear();
    reader_.reset();
    phase_ = Phase::Draining;
    arm(DRAIN_MS);
    drain();
}

void HttpConnection::drain()
{
    socket_->skip(socket_->bytesAvailable());
    if (!write_shut_ && socket_->bytesToWrite() == 0) {
        // The refusal is out: half-close so the client sees the end of the answer, and keep
        // dropping what it still sends until it closes or the drain time runs out.
        write_shut_ = true;
        ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    }
}

void HttpConnection::on_timeout()
{
    switch (phase_) {
    case Phase::Idle:
        close_connection();
        break;
    case Phase::Reading:
        refuse(HttpStatus::RequestTimeout, QStringLiteral("request not received in time"));
        break;
    case Phase::Delayed:
        pending_.delay_ms = 0;
        write_answer(pending_);
        break;
    case Phase::Raw:
        write_raw_piece();
        break;
    case Phase::Draining:
    case Phase::Closing:
        close_connection();
        break;
    case Phase::Busy:
    case Phase::Stalled:
        break;
    }
}

void HttpConnection::log_refusal(int status) const
{
    const HttpRequest& r = reader_.request();
    const QByteArray method = r.method_token.isEmpty() ? QByteArrayLiteral("-") : r.method_token;
    const QByteArray path = r.target.isEmpty() ? QByteArrayLiteral("-") : r.raw_path().left(200);
    server_log(QStringLiteral("%1 %2 %3 0ms")
                   .arg(QString::fromLatin1(method), QString::fromLatin1(path), QString::number(status)));
}
