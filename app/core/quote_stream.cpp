#include "core/quote_stream.h"

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// Whether a host name or address is this machine's loopback: "localhost" or a loopback
// address (the stream's resolver is not asked what other names mean).
bool is_stream_loopback_host(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    return is_loopback_address(host);
}

// The streams built over one shared client: a child of that client, so it goes with it.
class StreamDirectory : public QObject {
public:
    explicit StreamDirectory(ApiClient& api) : QObject(&api)
    {
        connect(&api, &ApiClient::reconfigured, this, [&api] { reconfigure_streams(api); });
    }

    static StreamDirectory* of(ApiClient& api, bool create)
    {
        for (QObject* child : api.children())
            if (auto* directory = dynamic_cast<StreamDirectory*>(child)) return directory;
        return create ? new StreamDirectory(api) : nullptr;
    }

    void add(StreamClient* stream)
    {
        streams_.removeAll(nullptr);
        streams_.append(stream);
    }

    QList<QPointer<StreamClient>> streams() const { return streams_; }

private:
    QList<QPointer<StreamClient>> streams_;
};

}  // namespace

void reconfigure_streams(ApiClient& api)
{
    StreamDirectory* directory = StreamDirectory::of(api, false);
    if (!directory) return;
    for (const QPointer<StreamClient>& stream : directory->streams())
        if (stream) stream->reconfigure(api.base_url(), api.token());
}

std::optional<StreamQuote> StreamQuote::from_map(const QVariantMap& map)
{
    const auto id = map.constFind(QStringLiteral("id"));
    if (id == map.constEnd()) return std::nullopt;
    const QMetaType::Type kind = static_cast<QMetaType::Type>(id->typeId());
    StreamQuote q;
    if (kind == QMetaType::LongLong || kind == QMetaType::Int || kind == QMetaType::ULongLong ||
        kind == QMetaType::UInt) {
        q.id = id->toLongLong();
    } else if (kind == QMetaType::Double && id->toDouble() == static_cast<double>(id->toLongLong())) {
        q.id = id->toLongLong();
    } else {
        return std::nullopt;
    }
    q.type = map.value(QStringLiteral("type")).toString();
    q.price = to_float(map.value(QStringLiteral("price")));
    q.chg = to_float(map.value(QStringLiteral("chg")));
    q.chg_pct = to_float(map.value(QStringLiteral("chg_pct")));
    q.ts = map.value(QStringLiteral("ts")).toString();
    q.mode = map.value(QStringLiteral("mode")).toString();
    return q;
}

QString ws_url(const QString& server_address)
{
    QString url = server_address;
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    if (url.startsWith(QLatin1String("https://")))
        url = QLatin1String("wss://") + url.mid(8);
    else if (url.startsWith(QLatin1String("http://")))
        url = QLatin1String("ws://") + url.mid(7);
    return url + QLatin1String("/v1/stream");
}

QByteArray subscribe_message(const QList<qint64>& ids)
{
    QByteArray out = R"({"op":"subscribe","ids":[)";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += QByteArray::number(ids[i]);
    }
    out += "]}";
    return out;
}

StreamClient::StreamClient(const QString& server_address, const QString& token, QObject* parent)
    : QObject(parent)
{
    _build_request(server_address, token);
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, &StreamClient::_open);
    // No socket until the first attempt: a client that never starts loads no network code.
    _drop_socket();
}

StreamClient::StreamClient(ApiClient& api, QObject* parent) : StreamClient(api.base_url(), api.token(), parent)
{
    // Built while signed out: nothing to connect with until the next sign-in.
    _no_session = api.token().isEmpty();
    StreamDirectory::of(api, true)->add(this);
}

void StreamClient::_build_request(const QString& server_address, const QString& token)
{
    const QUrl url(ws_url(server_address));
    _url = url;
    _headers.clear();
    _error.clear();
    // The token travels in the upgrade's header, never in the address; over plain ws:// it
    // may only go to this machine, where nobody can read it off the wire.
    if (url.scheme() == QLatin1String("ws") && !is_stream_loopback_host(url.host())) {
        _error = QStringLiteral("refusing to send the session token unencrypted to %1: "
                                "the stream needs wss:// for a remote server")
                     .arg(url.host());
    } else {
        _headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    }
}

void StreamClient::reconfigure(const QString& server_address, const QString& token)
{
    _retry.stop();
    _build_request(server_address, token);
    _no_session = token.isEmpty();
    _backoff_ms = _min_ms;
    // The socket of the old session goes now, whatever state it is in: _open replaces it,
    // and a client that is not to connect only drops it.
    if (_active && _error.isEmpty() && !_no_session) {
        _open();
        return;
    }
    _drop_socket();
    if (_active && !_error.isEmpty()) {
        _active = false;
        emit refused(_error);
    }
}

StreamClient::~StreamClient()
{
    // A socket going down after the client reports to nobody.
    if (_ws) _ws->release();
}

void StreamClient::set_backoff_range(int min_ms, int max_ms)
{
    _min_ms = std::max(1, min_ms);
    _max_ms = std::max(_min_ms, max_ms);
    _backoff_ms = std::clamp(_backoff_ms, _min_ms, _max_ms);
    if (!_active) _backoff_ms = _min_ms;
}

void StreamClient::_drop_socket()
{
    // Cut the old socket off and move to the next attempt number before closing it, so that
    // its closing notices can neither report a state nor arm a retry.
    ++_generation;
    if (!_ws) return;
    StreamSocket* old = _ws;
    _ws = nullptr;
    old->release();
    if (_connected) {
        _connected = false;
        emit connected_changed(false);
    }
}

void StreamClient::start()
{
    if (!_error.isEmpty()) {
        emit refused(_error);
        return;
    }
    _active = true;
    _open();
}

void StreamClient::stop()
{
    _active = false;
    _retry.stop();
    if (_ws) _ws->close();
}

void StreamClient::resume()
{
    if (_active) return;
    _backoff_ms = _min_ms;
    start();
}

void StreamClient::set_subscriptions(const QList<qint64>& ids)
{
    QList<qint64> unique;
    unique.reserve(ids.size());
    for (qint64 id : ids)
        if (!unique.contains(id)) unique.append(id);
    _ids = std::move(unique);
    if (_connected) _send_subscriptions();
}

void StreamClient::_send_subscriptions()
{
    _ws->send_text(QString::fromLatin1(subscribe_message(_ids)));
}

void StreamClient::_open()
{
    if (!_active || _no_session) return;
    _drop_socket();
    _ws = make_stream_socket(this);
    if (!_ws) {
        // No socket to be had (the stream module did not load): a failed attempt, tried
        // again after the growing delay like any other.
        _on_disconnected(_generation);
        return;
    }
    _ws->open(_url, _headers);
    // Also ends an attempt that has neither connected nor failed by then.
    _retry.start(_backoff_ms);
}

void StreamClient::socket_connected()
{
    _retry.stop();
    _backoff_ms = _min_ms;
    _connected = true;
    if (!_ids.isEmpty()) _send_subscriptions();
    emit connected_changed(true);
}

void StreamClient::_on_disconnected(int attempt)
{
    if (attempt != _generation || attempt == _ended) return;
    _ended = attempt;
    const bool was_connected = _connected;
    _connected = false;
    if (was_connected) emit connected_changed(false);
    if (_active) {
        _retry.start(_backoff_ms);
        emit retry_scheduled(_backoff_ms);
        _backoff_ms = std::min(_backoff_ms * 2, _max_ms);
    }
}

void StreamClient::socket_disconnected() { _on_disconnected(_generation); }

void StreamClient::socket_text(const QString& message)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject object = doc.object();
    if (object.value(QLatin1String("type")).toString() != QLatin1String("quote")) return;
    emit quote(object.toVariantMap());
}
