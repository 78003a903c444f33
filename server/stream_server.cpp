#include "server/stream_server.h"

#include "server/exchange_calendar.h"
#include "server/http/http_server.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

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

// Latest quotes shared by every socket of the server, each with whether its exchange is
// trading.
class BaseQuotes {
public:
    struct Entry {
        qint64 at_ms = 0;
        Quote quote;
        bool live = false;
    };

    const Entry* get(qint64 id, const QDateTime& now)
    {
        const qint64 ms = now.toMSecsSinceEpoch();
        auto it = cache_.find(id);
        if (it == cache_.end() || ms - it->at_ms >= BASE_QUOTE_TTL_MS || ms < it->at_ms) {
            // Unknown ids are not kept, so the cache never holds more than the security table.
            std::optional<Quote> quote = price_series::latest_quote(id, now);
            const Security* s = find_security(id);
            if (!quote || !s) {
                if (it != cache_.end()) cache_.erase(it);
                return nullptr;
            }
            it = cache_.insert(id, Entry{ms, *quote, exchange_calendar::is_open(s->calendar, now)});
        }
        return &*it;
    }

private:
    QHash<qint64, Entry> cache_;
};

class StreamSession : public QObject {
public:
    StreamSession(QWebSocket* socket, QString token, int rate, BaseQuotes& quotes, const ServerContext& ctx,
                  QObject* parent)
        : QObject(parent), socket_(socket), token_(std::move(token)), rate_(rate), quotes_(quotes), ctx_(ctx)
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

    // Closes the socket when its session has ended (signed out, password changed).
    bool check_session()
    {
        if (ctx_.session_of(token_)) return true;
        timer_.stop();
        ids_.clear();
        socket_->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("session ended"));
        return false;
    }

    // Closes the socket as a server going away does.
    void drop()
    {
        timer_.stop();
        ids_.clear();
        socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("dropped"));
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
        if (!check_session()) return;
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
        const QDateTime now = server_clock::now();
        // Ids without a quote (unknown ids) are skipped, and so is an id whose exchange is
        // shut once its closing quote has gone out on this socket: a set of only such ids
        // sends nothing until a market opens.
        qsizetype misses = 0;
        while (due > 0 && misses < ids_.size()) {
            const qint64 id = ids_[next_];
            next_ = (next_ + 1) % ids_.size();
            const BaseQuotes::Entry* base = quotes_.get(id, now);
            if (!base || (!base->live && closed_sent_.value(id) == base->quote.date)) {
                ++misses;
                continue;
            }
            misses = 0;
            if (base->live)
                closed_sent_.remove(id);
            else
                closed_sent_.insert(id, base->quote.date);
            socket_->sendTextMessage(
                QString::fromUtf8(stream::quote_message(base->quote, counts_[id]++, now, base->live)));
            ++sent_;
            --due;
        }
        if (due > 0) sent_ += due;
    }

    QWebSocket* socket_;
    const QString token_;
    const int rate_;
    BaseQuotes& quotes_;
    const ServerContext& ctx_;
    QList<qint64> ids_;
    qsizetype next_ = 0;
    QHash<qint64, quint64> counts_;
    QHash<qint64, QDate> closed_sent_;  // ids whose closing quote has gone out, with its session
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 sent_ = 0;
};

class StreamServer : public QObject {
public:
    StreamServer(ServerContext& ctx, int rate) : QObject(&ctx.http()), ctx_(ctx), rate_(rate)
    {
        connect(&ctx_.http().websockets(), &QWebSocketServer::newConnection, this, &StreamServer::accept);
    }

    // Closes the sockets whose sessions have ended.
    void check_sessions()
    {
        for (StreamSession* s : std::as_const(sessions_)) s->check_session();
    }

    // Closes every socket as a server going away would (tests only).
    void drop_all()
    {
        for (StreamSession* s : std::as_const(sessions_)) s->drop();
    }

private:
    void accept()
    {
        QWebSocketServer& ws = ctx_.http().websockets();
        while (ws.hasPendingConnections()) {
            QWebSocket* socket = ws.nextPendingConnection();
            if (!socket) break;
            // The upgrade was taken only with a valid token; the socket keeps checking it.
            const QString token = ServerContext::bearer_token(socket->request().rawHeader("Authorization"));
            server_log(QStringLiteral("GET %1 101 stream opened").arg(STREAM_PATH));
            auto* session = new StreamSession(socket, token, rate_, quotes_, ctx_, this);
            sessions_.insert(session);
            connect(session, &QObject::destroyed, this, [this, session] { sessions_.remove(session); });
        }
    }

    ServerContext& ctx_;
    QSet<StreamSession*> sessions_;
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

QByteArray quote_message(const Quote& base, quint64 n, const QDateTime& now, bool live)
{
    // Two slow waves, phase-shifted by the id: moves of at most about 0.2 % around the
    // latest quote, the same for the same id and message number in every run. A shut market
    // does not move: its quote is the last close.
    const double k = static_cast<double>(n);
    const double phase = static_cast<double>(base.security_id % 97);
    const double step = live ? 0.0015 * std::sin(0.37 * k + phase) + 0.0005 * std::sin(1.91 * k + 2 * phase) : 0.0;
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
    j["mode"] = live ? "live" : "eod";
    const std::string text = j.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace stream

namespace {

void register_stream(ServerContext& ctx)
{
    auto* server = new StreamServer(ctx, std::max(1, ctx.options().quote_rate));  // a child of the HTTP server
    ctx.on_sessions_revoked([server] { server->check_sessions(); });
    // An upgrade without a valid bearer token is refused with 401 before the handshake. A test
    // fault switched on for the stream path refuses it with 500, which keeps the stream down.
    ctx.http().set_upgrade(STREAM_PATH.toLatin1(), [&ctx](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (ctx.options().test_routes && ctx.faults().take(request))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("injected fault"));
        if (ctx.authenticate(request)) return std::nullopt;
        return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));
    });
    ctx.route(HttpMethod::Get, STREAM_PATH, ServerContext::Access::Bearer, [](const ServerContext::Call&) {
        return error_response(HttpStatus::UpgradeRequired, QStringLiteral("this path takes a WebSocket upgrade"));
    });
    // Tests only: every stream socket is closed soon after, as by a server going away.
    if (ctx.options().test_routes) {
        ctx.route(HttpMethod::Post, QStringLiteral("/test/stream/drop"), ServerContext::Access::Public,
                  [server](const ServerContext::Call&) {
                      QMetaObject::invokeMethod(server, [server] { server->drop_all(); }, Qt::QueuedConnection);
                      return no_content();
                  });
    }
}

const RouteRegistrar registrar("stream", register_stream);

}  // namespace
