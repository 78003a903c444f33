#pragma once
// The live quote stream: one WebSocket to the server's /v1/stream that sends the whole
// subscription set on every connection and every change, turns quote messages into the
// `quote` signal and reconnects by itself with a doubling delay while started. Everything
// runs on the thread that owns the client (the GUI thread).
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

#include "core/stream_socket.h"

class ApiClient;

// One quote message of the stream ({"type":"quote","id",...}).
struct StreamQuote {
    QString type;                   // "quote"
    qint64 id = 0;                  // security id
    std::optional<double> price;    // last price
    std::optional<double> chg;      // price change
    std::optional<double> chg_pct;  // price change in percent
    QString ts;                     // the quote's time as the server wrote it
    QString mode;                   // kind of quote ("live", ...)

    // Reads the map the `quote` signal carries; none without an integer id.
    static std::optional<StreamQuote> from_map(const QVariantMap& map);
};

// The stream address of a server address: trailing "/" dropped, "https://" -> "wss://",
// "http://" -> "ws://" (any other beginning kept), then "/v1/stream".
QString ws_url(const QString& server_address);

// {"op":"subscribe","ids":[...]} with the members in that order.
QByteArray subscribe_message(const QList<qint64>& ids);

class StreamClient : public QObject, private StreamSocketEvents {
    Q_OBJECT
public:
    static constexpr int RECONNECT_MIN_MS = 2000;
    static constexpr int RECONNECT_MAX_MS = 30000;

    StreamClient(const QString& server_address, const QString& token, QObject* parent = nullptr);
    // A stream of the shared client's session: built from its address and token, and
    // rebuilt with them by `reconfigure_streams` whenever the session changes. Built while
    // the client has no token, it holds off like a signed-out one.
    explicit StreamClient(ApiClient& api, QObject* parent = nullptr);
    ~StreamClient() override;

    // Another session: the current socket, which carries the old token, is dropped at once
    // (connected_changed(false) when it was connected), the upgrade request is rebuilt, and a
    // started client connects again with the delay back at its minimum. With an empty token
    // (signed out) it stays started but holds off until it is given a token again.
    void reconfigure(const QString& server_address, const QString& token);
    // Whether a started client is holding off for want of a token.
    bool is_waiting_for_session() const { return _active && _no_session; }

    void start();
    void stop();
    // Starts a stopped client with the delay back at its minimum; a started one is left alone.
    void resume();
    bool is_connected() const { return _connected; }
    bool is_active() const { return _active; }
    void set_subscriptions(const QList<qint64>& ids);
    QList<qint64> subscriptions() const { return _ids; }

    // Why the client will not connect (an address it must not send the token to), or empty.
    QString error_text() const { return _error; }

    // Observation and tuning for tests: the next retry delay, the attempt number, and the
    // delay range (RECONNECT_MIN_MS to RECONNECT_MAX_MS unless changed).
    int backoff_ms() const { return _backoff_ms; }
    int generation() const { return _generation; }
    void set_backoff_range(int min_ms, int max_ms);

signals:
    void quote(const QVariantMap& message);
    void connected_changed(bool connected);
    // The retry timer was armed with `delay_ms` after a failed attempt or a drop.
    void retry_scheduled(int delay_ms);
    // The client refused to connect; `text` says why (also kept in error_text()).
    void refused(const QString& text);

private:
    void _build_request(const QString& server_address, const QString& token);
    // Lets the present socket go (reporting the end of a connection) and starts the next
    // attempt number.
    void _drop_socket();
    void _open();
    void _on_disconnected(int attempt);
    void _send_subscriptions();

    void socket_connected() override;
    void socket_disconnected() override;
    void socket_text(const QString& message) override;

    QUrl _url;
    StreamHeaders _headers;
    QString _error;
    bool _no_session = false;  // reconfigured without a token: no attempt until the next one
    QList<qint64> _ids;
    bool _active = false;
    bool _connected = false;
    int _min_ms = RECONNECT_MIN_MS;
    int _max_ms = RECONNECT_MAX_MS;
    int _backoff_ms = RECONNECT_MIN_MS;
    int _generation = 0;
    int _ended = 0;  // the last attempt whose end was handled (a socket may report it twice)
    StreamSocket* _ws = nullptr;  // made by each attempt (_open), released by the next
    QTimer _retry;
};

// Every stream built over `api` takes the client's present address and token (see
// StreamClient::reconfigure). The client's `reconfigured` signal runs it at every sign-in,
// sign-out and password change, so that no socket keeps a session that has ended.
void reconfigure_streams(ApiClient& api);
