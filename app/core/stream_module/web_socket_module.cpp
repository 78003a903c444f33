// The stream module: the quote stream's socket over Qt's WebSocket library, loaded by the
// client on first use (core/stream_socket.h says why). Built as a module of its own and
// linked with Qt alone.
#include <QNetworkRequest>
#include <QObject>
#include <QWebSocket>

#include <type_traits>

#include "core/stream_socket.h"

namespace {

class WebSocketStream final : public QObject, public StreamSocket {
public:
    explicit WebSocketStream(StreamSocketEvents* events) : events_(events)
    {
        connect(&socket_, &QWebSocket::connected, this, [this] { events_->socket_connected(); });
        connect(&socket_, &QWebSocket::disconnected, this, [this] { events_->socket_disconnected(); });
        connect(&socket_, &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { events_->socket_text(text); });
    }

    void open(const QUrl& url, const StreamHeaders& headers) override
    {
        QNetworkRequest request(url);
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        socket_.open(request);
    }

    void send_text(const QString& text) override { socket_.sendTextMessage(text); }
    void close() override { socket_.close(); }

    void release() override
    {
        // Cut off from the events first, so that the closing reports nothing.
        socket_.disconnect(this);
        socket_.close();
        deleteLater();
    }

private:
    StreamSocketEvents* events_;
    QWebSocket socket_{QString(), QWebSocketProtocol::VersionLatest};
};

}  // namespace

extern "C" Q_DECL_EXPORT StreamSocket* tavrel_stream_socket_new_v1(StreamSocketEvents* events)
{
    return new WebSocketStream(events);
}

static_assert(std::is_same_v<decltype(&tavrel_stream_socket_new_v1), StreamSocketFactory>,
              "the entry point has the type the client calls it through");
