#pragma once
// A raw HTTP/1.1 client over one socket, for server tests that send what ordinary clients
// never would (oversized heads, trickled bytes, pipelined requests) and look at the answer's
// bytes as they come.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <optional>

class RawHttp {
public:
    struct Answer {
        int status = 0;
        QByteArray head;  // status line and headers
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [k, v] : headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
            return {};
        }
        bool has_header(const QByteArray& name) const
        {
            for (const auto& h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
            return false;
        }
    };

    // Connects to 127.0.0.1:port, from `from` when given (another loopback address).
    explicit RawHttp(quint16 port, const QHostAddress& from = QHostAddress())
    {
        if (!from.isNull()) socket_.bind(from);
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }

    void send(const QByteArray& bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }

    // One whole answer; none when the connection closed or nothing whole came in time. A HEAD
    // answer (`head_only`) has no body whatever its Content-Length says.
    std::optional<Answer> read_answer(int timeout_ms = 10000, bool head_only = false)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            buffer_ += socket_.readAll();
            if (std::optional<Answer> a = take_answer(head_only)) return a;
            const qint64 left = timeout_ms - clock.elapsed();
            if (left <= 0 || socket_.state() != QAbstractSocket::ConnectedState) {
                buffer_ += socket_.readAll();
                return take_answer(head_only);
            }
            socket_.waitForReadyRead(static_cast<int>(left));
        }
    }

    // Waits for the server to close the connection; false when it is still open after
    // `timeout_ms`. What arrives meanwhile stays readable.
    bool wait_closed(int timeout_ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (socket_.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeout_ms) {
            if (socket_.waitForReadyRead(static_cast<int>(timeout_ms - clock.elapsed())))
                buffer_ += socket_.readAll();
        }
        buffer_ += socket_.readAll();
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

    // Bytes received but not taken as an answer yet.
    QByteArray& unread() { return buffer_; }

private:
    std::optional<Answer> take_answer(bool head_only)
    {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        Answer a;
        a.head = buffer_.left(end);
        const QList<QByteArray> lines = a.head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        a.status = status.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) a.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        qsizetype length = 0;
        if (!head_only && a.status >= 200 && a.status != 204 && a.status != 304)
            length = a.header("Content-Length").toLongLong();
        if (buffer_.size() < end + 4 + length) return std::nullopt;
        a.body = buffer_.mid(end + 4, length);
        buffer_.remove(0, end + 4 + length);
        return a;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};
