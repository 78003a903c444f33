#include "server/stream_server.h"

#include "server/market_data.h"
#include "server/server_context.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString STREAM_PATH = QStringLiteral("/v1/stream");

// A client may watch at most this many ids on one socket; the rest of a longer set is dropped.
constexpr qsizetype MAX_IDS = 1000;
// While this much is still queued for a socket, no new quotes are made for it: a slow reader
// skips quotes instead of growing the server's buffer.
constexpr qint64 MAX_QUEUED_BYTES = 1 << 20;
// The latest quote of an id is recomputed at most this often (it moves slowly).
constexpr qint64 BASE_QUOTE_TTL_MS = 1000;

double round_to(double v, double scale) { return std::round(v * scale) / scale; }

bool is_websocket_upgrade(const QHttpServerRequest& request)
{
    return request.value(QByteArrayLiteral("Upgrade")).trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
}

// The route rule of the stream path matches only requests with a valid bearer token, so an
// upgrade without one never reaches the WebSocket handshake: it falls to the missing handler,
// which answers 401 and closes the connection.
class StreamRule : public QHttpServerRouterRule {
public:
    using Check = std::function<bool(const QHttpServerRequest&)>;

    StreamRule(const QString& pattern, QHttpServerRequest::Methods methods, Check check,
               RouterHandler handler)
        : QHttpServerRouterRule(pattern, methods, std::move(handler)), check_(std::move(check))
    {
    }

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override
    {
        return QHttpServerRouterRule::matches(request, match) && check_(request);
    }

private:
    Check check_;
};

// Latest quotes shared by every socket of the server.
class BaseQuotes {
public:
    const Quote* get(qint64 id, const QDateTime& now)
    {
        const qint64 ms = now.toMSecsSinceEpoch();
        auto it = cache_.find(id);
        if (it == cache_.end() || ms - it->at_ms >= BASE_QUOTE_TTL_MS || ms < it->at_ms) {
            // Unknown ids are not kept, so the cache never holds more than the security table.
            std::optional<Quote> quote = market_data::latest_quote(id, now);
            if (!quote) {
                if (it != cache_.end()) cache_.erase(it);
                return nullptr;
            }
            it = cache_.insert(id, Entry{ms, *quote});
        }
        return &it->quote;
    }

private:
    struct Entry {
        qint64 at_ms = 0;
        Quote quote;
    };
    QHash<qint64, Entry> cache_;
};

class StreamSession : public QObject {
public:
    StreamSession(QWebSocket* socket, int rate, BaseQuotes& quotes, QObject* parent)
        : QObject(parent), socket_(socket), rate_(rate), quotes_(quotes)
    {
        socket_->setParent(this);
        connect(socket_, &QWebSocket::textMessageReceived, this, &StreamSession::on_text);
        connect(socket_, &QWebSocket::disconnected, this, &QObject::deleteLater);
        timer_.setTimerType(Qt::PreciseTimer);
        // Ticks no faster than every 5 ms; faster rates send several quotes per tick.
        timer_.setInterval(std::clamp(1000 / rate_, 5, 1000));
        connect(&timer_, &QTimer::timeout, this, &StreamSession::tick);
        timer_.start();
        restart_clock();
    }

private:
    void restart_clock()
    {
        clock_.start();
        sent_ = 0;
    }

    void on_text(const QString& message)
    {
        auto ids = stream::parse_subscribe(message.toUtf8());
        if (!ids) return;  // not a subscribe message: ignored
        if (ids->size() > MAX_IDS) ids->resize(MAX_IDS);
        if (ids_.isEmpty() && !ids->isEmpty()) restart_clock();
        ids_ = std::move(*ids);
        next_ = 0;
    }

    void tick()
    {
        if (ids_.isEmpty()) {
            restart_clock();
            return;
        }
        const qint64 due_total = clock_.elapsed() * rate_ / 1000;
        qint64 due = due_total - sent_;
        // After a stall, drop what is more than a second late instead of bursting it out.
        if (due > rate_) {
            sent_ += due - rate_;
            due = rate_;
        }
        if (due <= 0) return;
        if (socket_->bytesToWrite() > MAX_QUEUED_BYTES) {
            sent_ += due;
            return;
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ids without a quote (unknown ids) are skipped; a set of only such ids sends nothing.
        qsizetype misses = 0;
        while (due > 0 && misses < ids_.size()) {
            const qint64 id = ids_[next_];
            next_ = (next_ + 1) % ids_.size();
            const Quote* base = quotes_.get(id, now);
            if (!base) {
                ++misses;
                continue;
            }
            misses = 0;
            socket_->sendTextMessage(QString::fromUtf8(stream::quote_message(*base, counts_[id]++, now)));
            ++sent_;
            --due;
        }
        if (due > 0) sent_ += due;
    }

    QWebSocket* socket_;
    const int rate_;
    BaseQuotes& quotes_;
    QList<qint64> ids_;
    qsizetype next_ = 0;
    QHash<qint64, quint64> counts_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 sent_ = 0;
};

class StreamServer : public QObject {
public:
    StreamServer(QHttpServer& http, int rate) : QObject(&http), http_(http), rate_(rate)
    {
        connect(&http_, &QHttpServer::newWebSocketConnection, this, &StreamServer::accept);
    }

private:
    void accept()
    {
        while (http_.hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = http_.nextPendingWebSocketConnection();
            if (!socket) break;
            // Upgrades reach here only through a route that matched; any path but the stream
            // (an upgrade header on an ordinary request) is closed again.
            if (socket->requestUrl().path() != STREAM_PATH) {
                socket->abort();
                continue;
            }
            server_log(QStringLiteral("GET %1 101 stream opened").arg(STREAM_PATH));
            new StreamSession(socket.release(), rate_, quotes_, this);
        }
    }

    QHttpServer& http_;
    const int rate_;
    BaseQuotes quotes_;
};

}  // namespace

namespace stream {

std::optional<QList<qint64>> parse_subscribe(const QByteArray& message)
{
    const Json j = Json::parse(message.begin(), message.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto op = j.find("op");
    if (op == j.end() || !op->is_string() || op->get<std::string>() != "subscribe") return std::nullopt;
    const auto ids = j.find("ids");
    if (ids == j.end() || !ids->is_array()) return std::nullopt;
    QList<qint64> out;
    for (const Json& v : *ids) {
        if (!v.is_number_integer()) continue;
        const qint64 id = v.get<qint64>();
        if (!out.contains(id)) out.append(id);
    }
    return out;
}

QByteArray quote_message(const Quote& base, quint64 n, const QDateTime& now)
{
    // Two slow waves, phase-shifted by the id: moves of at most about 0.2 % around the
    // latest quote, the same for the same id and message number in every run.
    const double k = static_cast<double>(n);
    const double phase = static_cast<double>(base.security_id % 97);
    const double step = 0.0015 * std::sin(0.37 * k + phase) + 0.0005 * std::sin(1.91 * k + 2 * phase);
    const double price = round_to(base.price * (1.0 + step), 1e4);
    const double chg = round_to(price - base.prev_close, 1e4);
    const double pct = base.prev_close != 0 ? round_to(chg / base.prev_close * 100.0, 1e4) : 0.0;
    Json j;
    j["type"] = "quote";
    j["id"] = base.security_id;
    j["price"] = price;
    j["chg"] = chg;
    j["chg_pct"] = pct;
    j["ts"] = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    j["mode"] = "live";
    const std::string text = j.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace stream

void register_stream(ServerContext& context, int quote_rate)
{
    QHttpServer& http = context.http();
    new StreamServer(http, std::max(1, quote_rate));  // a child of the HTTP server
    auto authorized = [&context](const QHttpServerRequest& request) {
        return context.authenticate(request).has_value();
    };
    http.route<StreamRule>(
        STREAM_PATH, QHttpServerRequest::Method::Get, StreamRule::Check(authorized),
        [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // An upgrade writes nothing here: the WebSocket handshake answers it.
            if (is_websocket_upgrade(request)) return;
            error_response(HttpStatus::UpgradeRequired, QStringLiteral("this path takes a WebSocket upgrade"))
                .write(std::move(responder));
        });
}
