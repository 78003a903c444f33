#pragma once
// One client connection of the HTTP server: reads requests one at a time, hands each to the
// server's workers, writes each answer in one piece, and closes the connection on time-outs,
// on refused requests and when asked to.
#include "server/http/http_message.h"
#include "server/http/http_request_reader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

class HttpServer;
class QTcpSocket;

class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, HttpServer& server, quint64 id);
    ~HttpConnection() override;

    // Starts reading (after the server has filed the connection under its id).
    void start();
    // The answer to the request under way.
    void deliver(HttpResponse response);
    // The outcome of the upgrade check: none hands the socket to the WebSocket server.
    void upgrade_checked(std::optional<HttpResponse> refusal);
    // Drops the connection at once (server shut-down).
    void abort();

private:
    enum class Phase {
        Idle,      // between requests
        Reading,   // a request is arriving
        Busy,      // the handler is working on it
        Delayed,   // its answer waits for a timer (test stalls)
        Stalled,   // its answer never comes (test stalls): held until the client leaves
        Raw,       // a hand-framed answer is being written piece by piece
        Draining,  // a refusal was sent: what the client still sends is read and dropped
        Closing,   // the last answer is being flushed before the connection closes
    };

    void on_ready_read();
    void process();
    void on_timeout();
    void on_bytes_written();
    void on_disconnected();
    void refuse(HttpStatus status, const QString& detail);
    void write_answer(const HttpResponse& response);
    void write_raw_piece();
    void finish_answer();
    void close_after_flush();
    void drain();
    void arm(int ms);
    void arm_body_timer();
    void log_refusal(int status) const;
    void close_connection();

    QTcpSocket* socket_;
    HttpServer& server_;
    const quint64 id_;
    HttpRequestReader reader_;
    QByteArray buffer_;
    Phase phase_ = Phase::Idle;
    QTimer timer_;
    QElapsedTimer request_clock_;  // since the first byte of the request under way
    bool in_transaction_ = false;  // the socket keeps what is read, for a WebSocket hand-over
    bool head_only_ = false;       // the request under way is a HEAD
    bool keep_alive_ = true;       // the request under way leaves the connection open
    HttpResponse pending_;         // a delayed or hand-framed answer
    std::size_t raw_next_ = 0;
    bool write_shut_ = false;      // the sending side is shut after a refusal
    bool closed_ = false;
};
