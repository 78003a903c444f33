#include "core/api_client.h"

#include "core/http_client.h"
#include "core/request_pool.h"
#include "core/spare_core_thread.h"
#include "core/wire.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include <pthread.h>
#include <semaphore.h>

QString ApiError::text() const
{
    return (status ? QString::number(*status) : QStringLiteral("network")) + QStringLiteral(": ") + detail;
}

// What travels from the worker back to the GUI thread. The worker writes it, then hands it
// over through a queued call; from then on only the GUI thread touches it.
struct ApiClient::Delivery {
    quint64 id = 0;
    QString panel_id;
    int generation = 0;
    bool raw = false;
    Json result;  // null until set
    QByteArray bytes;
    std::optional<ApiError> error;
    // Whether the server answered (true), could not be reached (false) or the request never
    // got that far (none: closed client, refused address).
    std::optional<bool> reached;
    quint64 config = 0;  // the address and token it was sent with (see reconfigure)
    qsizetype body_size = 0;  // the length of the answer `result` was read from
};

namespace {

// A context object on the GUI thread for the workers' queued hand-over. It outlives every
// client (it is never destroyed), so a worker can post to it even when its client is gone.
QObject* relay()
{
    static QObject* object = [] {
        auto* o = new QObject;
        if (auto* app = QCoreApplication::instance(); app && o->thread() != app->thread())
            o->moveToThread(app->thread());
        return o;
    }();
    return object;
}

QString to_text(const Json& value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The first n characters (code points, never half a surrogate pair) of text.
QString first_chars(const QString& text, int n)
{
    qsizetype i = 0;
    for (int count = 0; i < text.size() && count < n; ++count)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

// The body as text in its declared character set, else UTF-8.
QString decode_body(const QByteArray& body, const QByteArray& content_type)
{
    static const QRegularExpression charset_re(QStringLiteral(R"(charset\s*=\s*"?([^";\s]+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = charset_re.match(QString::fromLatin1(content_type));
    // 4 bytes a character at most: the first 200 characters lie within this prefix.
    const QByteArray head = body.left(1024);
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(head);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(head);
}

// The detail of an HTTP error answer: the JSON object's `detail` member (in JSON form when it
// is not text), else the first 200 characters of the body, else the reason phrase.
QString error_detail(const HttpClient::Response& r)
{
    if (!r.body.isEmpty()) {
        const Json j = Json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
        if (!j.is_discarded() && j.is_object()) {
            if (const Json* detail = wire::member(j, "detail")) return to_text(*detail);
        }
        return first_chars(decode_body(r.body, r.content_type), 200);
    }
    const QByteArray reason = r.reason.isEmpty() ? HttpClient::standard_reason(r.status) : r.reason;
    return QString::fromUtf8(reason);
}

}  // namespace

namespace request_pool {

// What the pool's threads run.
class Task {
public:
    virtual ~Task() = default;
    virtual void run() = 0;
};

}  // namespace request_pool

namespace {

// Answers from this length on are freed on a pool thread (waking one costs the GUI thread
// some tens of microseconds; freeing such a document costs it a few hundred or more).
constexpr qsizetype RELEASE_ELSEWHERE_BYTES = 64 * 1024;

// A large answer, read already, freed on a pool thread: destroying its document frees every
// value of it one by one, which took the GUI thread several milliseconds for the largest
// answers, after the panel had drawn them and before it could paint.
class AnswerRelease : public request_pool::Task {
public:
    explicit AnswerRelease(Json&& answer) : answer_(std::move(answer)) {}
    void run() override { Json().swap(answer_); }

private:
    Json answer_;
};

}  // namespace

// One request on a pool thread: performs it with the HTTP client object current at issue,
// writes the delivery and hands it back. It touches nothing else of the client.
class ApiClientWorker : public request_pool::Task {
public:
    ApiClientWorker(std::shared_ptr<HttpClient> http, QByteArray method, QString path, QByteArray query,
                    std::optional<QByteArray> body, std::shared_ptr<ApiClient::Delivery> delivery,
                    QPointer<ApiClient> client)
        : http_(std::move(http)), method_(std::move(method)), path_(std::move(path)), query_(std::move(query)),
          body_(std::move(body)), delivery_(std::move(delivery)), client_(std::move(client))
    {
    }

    void run() override
    {
        ApiClient::Delivery& d = *delivery_;
        const HttpClient::Response r = http_->perform(method_, path_, query_, body_ ? &*body_ : nullptr);
        using Outcome = HttpClient::Response::Outcome;
        switch (r.outcome) {
        case Outcome::Http:
            d.reached = true;
            if (r.status < 200 || r.status > 299) {
                d.error = ApiError{r.status, error_detail(r)};
            } else if (d.raw) {
                d.bytes = r.body;
            } else if (r.status != 204 && !r.body.isEmpty()) {
                Json parsed = Json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
                if (parsed.is_discarded()) {
                    d.error = ApiError{std::nullopt, QStringLiteral("invalid JSON from %1").arg(path_)};
                } else {
                    d.result = std::move(parsed);
                    d.body_size = r.body.size();
                }
            }
            break;
        case Outcome::Timeout:
            d.reached = false;
            d.error = ApiError{std::nullopt, QStringLiteral("timeout on %1").arg(path_)};
            break;
        case Outcome::TooLarge:
            d.error = ApiError{std::nullopt, QStringLiteral("answer too large from %1 (%2)").arg(path_, r.message)};
            break;
        case Outcome::Transport:
            d.reached = false;
            d.error = ApiError{std::nullopt, r.message};
            break;
        case Outcome::Closed:
        case Outcome::Refused:
            d.error = ApiError{std::nullopt, r.message};
            break;
        }
        // Drop the HTTP client object here: the last reference may be this worker's.
        http_.reset();
        QMetaObject::invokeMethod(
            relay(),
            [client = std::move(client_), delivery = std::move(delivery_)] {
                if (client) client->deliver(delivery);
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<HttpClient> http_;
    QByteArray method_;
    QString path_;
    QByteArray query_;
    std::optional<QByteArray> body_;
    std::shared_ptr<ApiClient::Delivery> delivery_;
    QPointer<ApiClient> client_;
};

namespace {

// The request pool: process-wide and used by nothing but ApiClient, so that neither Qt's
// global pool's other users nor an in-process server can starve it. Threads beyond the first
// KEPT_THREADS end once they have idled for IDLE_EXPIRY_MS.
//
// Waking a sleeping thread is the costly step of a hand-over here: on this kind of virtual
// machine the waker spends 10-30 us in the kernel per wake-up (the interrupt to the sleeper's
// processor), and a GUI thread that wakes one worker per request spends about half its time
// on it. So the GUI thread wakes at most one worker at a time: while a woken worker has not yet
// come for its request, later requests only join the queue, and that worker wakes the next one
// for them (a chain of wake-ups paid by the workers). A worker that finishes a request takes the
// next queued one before it sleeps. Each worker sleeps on its own semaphore; no thread spins.
class RequestPool {
public:
    explicit RequestPool(int max_threads) : max_threads_(max_threads) { HttpClient::global_init(); }

    // At exit every client aborts what it is exchanging, then the workers finish what is
    // queued and are joined.
    ~RequestPool()
    {
        HttpClient::abort_all();
        std::vector<Worker*> idle;
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
            idle.swap(idle_);
            waking_ += static_cast<int>(idle.size());
        }
        for (Worker* w : idle) sem_post(&w->wake);
        for (const auto& w : workers_) w->thread->join();
    }

    int threads()
    {
        std::lock_guard lock(lock_);
        return static_cast<int>(workers_.size());
    }

    void set_idle_expiry(int ms) { idle_expiry_ms_ = ms; }

    void start(std::unique_ptr<request_pool::Task> task)
    {
        Worker* woken = nullptr;
        {
            std::lock_guard lock(lock_);
            queue_.push_back(std::move(task));
            woken = claim_locked();
        }
        if (woken != nullptr) sem_post(&woken->wake);
    }

private:
    struct Worker {
        Worker() { sem_init(&wake, 0, 0); }
        ~Worker() { sem_destroy(&wake); }
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;

        sem_t wake;  // posted once each time the worker leaves the idle list
        // Started away from its starter's core: a request answered a time slice late is what
        // this pool exists to avoid.
        std::optional<SpareCoreThread> thread;
    };

    // Under the lock: the idle worker to wake for the queue, or none when nothing waits, a
    // woken worker is already on its way (it passes the wake-up on), or no one is idle. A new
    // thread is started instead while the pool is not full.
    Worker* claim_locked()
    {
        if (queue_.empty() || waking_ > 0) return nullptr;
        ++waking_;
        if (!idle_.empty()) {
            Worker* w = idle_.back();
            idle_.pop_back();
            return w;
        }
        if (static_cast<int>(workers_.size()) < max_threads_) {
            auto w = std::make_unique<Worker>();
            Worker* self = w.get();
            workers_.push_back(std::move(w));
            self->thread.emplace([this, self] {
                pthread_setname_np(pthread_self(), "api-request");
                work(*self);
            });
            return nullptr;
        }
        --waking_;  // every worker is busy: the first to finish takes the queue's head
        return nullptr;
    }

    void work(Worker& self);
    // Waits for the worker's wake-up; answers false when it idled out instead and has left the
    // pool (its thread then ends). Called with the lock held; returns with it held, except
    // after leaving.
    bool wait_for_wake(Worker& self, std::unique_lock<std::mutex>& lock);

    const int max_threads_;
    std::atomic<int> idle_expiry_ms_{request_pool::IDLE_EXPIRY_MS};
    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;  // the last one went idle last
    std::deque<std::unique_ptr<request_pool::Task>> queue_;
    int waking_ = 0;  // workers woken (or started) that have not yet taken the lock
    bool stopping_ = false;
};

void RequestPool::work(Worker& self)
{
    std::unique_lock lock(lock_);
    --waking_;  // this worker has come
    for (;;) {
        if (!queue_.empty()) {
            std::unique_ptr<request_pool::Task> task = std::move(queue_.front());
            queue_.pop_front();
            Worker* next = claim_locked();
            lock.unlock();
            if (next != nullptr) sem_post(&next->wake);
            task->run();
            task.reset();
            lock.lock();
            continue;
        }
        if (stopping_) return;
        idle_.push_back(&self);
        if (!wait_for_wake(self, lock)) return;  // `self` is gone
        --waking_;
    }
}

bool RequestPool::wait_for_wake(Worker& self, std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        // The kept threads sleep until woken; the others until woken or their idle time is up.
        const bool kept = static_cast<int>(workers_.size()) <= request_pool::KEPT_THREADS;
        lock.unlock();
        int rc = 0;
        if (kept) {
            while ((rc = sem_wait(&self.wake)) != 0 && errno == EINTR) continue;
        } else {
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const long long ms = idle_expiry_ms_.load();
            deadline.tv_sec += static_cast<time_t>(ms / 1000);
            deadline.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
            if (deadline.tv_nsec >= 1000000000L) {
                ++deadline.tv_sec;
                deadline.tv_nsec -= 1000000000L;
            }
            while ((rc = sem_clockwait(&self.wake, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) continue;
        }
        lock.lock();
        if (rc == 0) return true;
        // Idled out. A worker claimed meanwhile is off the idle list and its wake-up is on the
        // way: it takes that and goes on.
        auto idle = std::find(idle_.begin(), idle_.end(), &self);
        if (idle == idle_.end()) {
            lock.unlock();
            while (sem_wait(&self.wake) != 0) continue;  // it fails only when a signal interrupts it
            lock.lock();
            return true;
        }
        if (stopping_ || static_cast<int>(workers_.size()) <= request_pool::KEPT_THREADS) continue;
        idle_.erase(idle);
        auto mine = std::find_if(workers_.begin(), workers_.end(), [&](const auto& w) { return w.get() == &self; });
        std::unique_ptr<Worker> leaving = std::move(*mine);
        workers_.erase(mine);
        leaving->thread->detach();
        // Out of the lock for good: the pool is not touched again by this thread, which ends
        // as soon as its semaphore and handle are gone.
        lock.unlock();
        return false;
    }
}

RequestPool* the_pool()
{
    static RequestPool instance(std::max(1, QThread::idealThreadCount()));
    return &instance;
}

}  // namespace

int request_pool::threads() { return the_pool()->threads(); }

void request_pool::set_idle_expiry_for_testing(int ms) { the_pool()->set_idle_expiry(ms); }

ApiClient::ApiClient(const QString& base_url, const QString& token, QObject* parent)
    : QObject(parent), base_url_(base_url), token_(token)
{
    while (base_url_.endsWith('/')) base_url_.chop(1);
    the_pool();
    relay();
    http_ = make_http();
}

ApiClient::~ApiClient() = default;

std::shared_ptr<HttpClient> ApiClient::make_http() const
{
    HttpClient::Timeouts t;
    t.connect_ms = std::max(1L, std::lround(connect_timeout_s_ * 1000.0));
    t.stall_s = std::max(1L, static_cast<long>(std::ceil(read_timeout_s_)));
    return std::make_shared<HttpClient>(base_url_, token_, t);
}

void ApiClient::set_timeouts_for_testing(double connect_s, double read_s)
{
    connect_timeout_s_ = connect_s;
    read_timeout_s_ = read_s;
    HttpClient::Timeouts t;
    t.connect_ms = std::max(1L, std::lround(connect_timeout_s_ * 1000.0));
    t.stall_s = std::max(1L, static_cast<long>(std::ceil(read_timeout_s_)));
    http_->set_timeouts(t);
}

void ApiClient::set_meta(const Json& payload)
{
    meta_ = std::make_unique<Json>(payload);
    emit meta_changed();
}

void ApiClient::reconfigure(const QString& base_url, const QString& token)
{
    const std::shared_ptr<HttpClient> old = http_;
    base_url_ = base_url;
    while (base_url_.endsWith('/')) base_url_.chop(1);
    token_ = token;
    ++config_;
    meta_.reset();
    http_ = make_http();
    old->close();
    emit reconfigured();
}

void ApiClient::register_(Requester& requester)
{
    Entry e;
    e.requester = &requester;
    if (auto* object = dynamic_cast<QObject*>(&requester)) {
        e.guard = object;
        e.guarded = true;
    }
    requesters_.insert(requester.panel_id(), e);
}

void ApiClient::unregister(const QString& panel_id) { requesters_.remove(panel_id); }

bool ApiClient::is_registered(const QString& panel_id) const
{
    const auto it = requesters_.constFind(panel_id);
    return it != requesters_.constEnd() && !(it->guarded && it->guard.isNull());
}

void ApiClient::request(Requester& requester, const QString& method, const QString& path,
                        const QueryParams& params, const Json* json, SuccessFn on_success, ErrorFn on_error)
{
    issue(requester, method, path, params, json, false, std::move(on_success), {}, std::move(on_error));
}

void ApiClient::get(Requester& requester, const QString& path, const QueryParams& params, SuccessFn on_success,
                    ErrorFn on_error)
{
    issue(requester, QStringLiteral("GET"), path, params, nullptr, false, std::move(on_success), {},
          std::move(on_error));
}

void ApiClient::get(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error)
{
    issue(requester, QStringLiteral("GET"), path, {}, nullptr, false, std::move(on_success), {}, std::move(on_error));
}

void ApiClient::get_bytes(Requester& requester, const QString& path, const QueryParams& params, BytesFn on_success,
                          ErrorFn on_error)
{
    issue(requester, QStringLiteral("GET"), path, params, nullptr, true, {}, std::move(on_success),
          std::move(on_error));
}

void ApiClient::post(Requester& requester, const QString& path, const Json& json, SuccessFn on_success,
                     ErrorFn on_error)
{
    issue(requester, QStringLiteral("POST"), path, {}, &json, false, std::move(on_success), {}, std::move(on_error));
}

void ApiClient::post(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error)
{
    issue(requester, QStringLiteral("POST"), path, {}, nullptr, false, std::move(on_success), {},
          std::move(on_error));
}

void ApiClient::put(Requester& requester, const QString& path, const Json& json, SuccessFn on_success,
                    ErrorFn on_error)
{
    issue(requester, QStringLiteral("PUT"), path, {}, &json, false, std::move(on_success), {}, std::move(on_error));
}

void ApiClient::delete_(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error)
{
    issue(requester, QStringLiteral("DELETE"), path, {}, nullptr, false, std::move(on_success), {},
          std::move(on_error));
}

void ApiClient::close()
{
    requesters_.clear();
    http_->close();
}

void ApiClient::issue(Requester& requester, const QString& method, const QString& path, const QueryParams& params,
                      const Json* json, bool raw, SuccessFn on_success, BytesFn on_bytes, ErrorFn on_error)
{
    const QString id = requester.panel_id();
    if (!is_registered(id)) register_(requester);

    auto delivery = std::make_shared<Delivery>();
    delivery->id = ++next_id_;
    delivery->panel_id = id;
    delivery->generation = requester.generation();
    delivery->raw = raw;
    delivery->config = config_;
    pending_.insert(delivery->id, Callbacks{std::move(on_success), std::move(on_bytes), std::move(on_error)});

    std::optional<QByteArray> body;
    if (json != nullptr)
        body = QByteArray::fromStdString(json->dump(-1, ' ', false, Json::error_handler_t::replace));

    const int generation = delivery->generation;
    the_pool()->start(std::make_unique<ApiClientWorker>(http_, method.toUpper().toUtf8(), path,
                                                            encode_query(params), std::move(body),
                                                            std::move(delivery), QPointer<ApiClient>(this)));
    emit requested(id, generation);
}

void ApiClient::deliver(const std::shared_ptr<Delivery>& delivery)
{
    // Once the callbacks have run (whatever they did to this client), a large answer goes to
    // a pool thread to be freed.
    struct Release {
        Delivery& d;
        ~Release()
        {
            if (d.body_size >= RELEASE_ELSEWHERE_BYTES && !d.result.is_null())
                the_pool()->start(std::make_unique<AnswerRelease>(std::move(d.result)));
        }
    } release{*delivery};
    const Callbacks callbacks = pending_.take(delivery->id);
    // An answer under an address or token since replaced says nothing about the current one.
    if (delivery->reached && delivery->config == config_) {
        // A slot may reconfigure or even destroy this client: only locals from here on when
        // it is gone.
        QPointer<ApiClient> self(this);
        emit answered(delivery->panel_id, delivery->generation, *delivery->reached);
        if (!self) return;
    }

    const auto it = requesters_.find(delivery->panel_id);
    if (it == requesters_.end()) return;
    if (it->guarded && it->guard.isNull()) {
        requesters_.erase(it);
        return;
    }
    if (it->requester->generation() != delivery->generation) return;
    const bool guarded = it->guarded;
    const QPointer<QObject> guard = it->guard;

    if (delivery->error) {
        if (delivery->error->status == 401) {
            // The slot may open dialogs, reconfigure or even destroy this client: from here on
            // only locals are used.
            emit unauthorized();
            if (guarded && guard.isNull()) return;
        }
        if (callbacks.on_error) callbacks.on_error(*delivery->error);
        return;
    }
    if (delivery->raw) {
        if (callbacks.on_bytes) callbacks.on_bytes(delivery->bytes);
    } else if (callbacks.on_success) {
        callbacks.on_success(delivery->result);
    }
}
