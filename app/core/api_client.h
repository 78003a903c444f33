#pragma once
// The REST client every panel shares. Requests are issued on the GUI thread, performed on a
// worker pool and answered back on the GUI thread, where an answer is delivered only while
// its requester is still registered with the generation it had at issue.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "core/requester.h"

class HttpClient;

// One failed request; passed to error callbacks, never thrown.
struct ApiError {
    // The HTTP status when the server answered anything outside 200-299 (redirects are not
    // followed, so a 3xx is an error too); none for transport failures, time-outs, bodies
    // that are not JSON and closed clients.
    std::optional<int> status;
    QString detail;

    // "{status}: {detail}", or "network: {detail}" when there was no such answer.
    QString text() const;
};

// Query parameters in the order given; numbers go out in their plain decimal form.
using QueryParams = QList<QPair<QString, QVariant>>;
using SuccessFn = std::function<void(const Json&)>;
using BytesFn = std::function<void(const QByteArray&)>;
using ErrorFn = std::function<void(const ApiError&)>;

class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr double CONNECT_TIMEOUT_S = 3.0;
    static constexpr double READ_TIMEOUT_S = 15.0;
    static constexpr double WRITE_TIMEOUT_S = 15.0;
    static constexpr double POOL_TIMEOUT_S = 3.0;

    ApiClient(const QString& base_url, const QString& token, QObject* parent = nullptr);
    ~ApiClient() override;

    QString base_url() const { return base_url_; }
    QString token() const { return token_; }

    // The server's metadata (GET /v1/meta), or nullptr while there is none.
    const Json* meta() const { return meta_.get(); }
    void set_meta(const Json& payload);

    // New address and token: drops the metadata without a signal and fails what is in flight.
    void reconfigure(const QString& base_url, const QString& token);

    void register_(Requester& requester);
    void unregister(const QString& panel_id);
    bool is_registered(const QString& panel_id) const;

    // method in upper case; path root-relative, possibly with its own query string;
    // json == nullptr sends no body. A 204 or empty answer delivers a null Json.
    void request(Requester& requester, const QString& method, const QString& path,
                 const QueryParams& params, const Json* json, SuccessFn on_success,
                 ErrorFn on_error = {});

    void get(Requester& requester, const QString& path, const QueryParams& params,
             SuccessFn on_success, ErrorFn on_error = {});
    void get(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error = {});
    // The body unparsed (possibly empty).
    void get_bytes(Requester& requester, const QString& path, const QueryParams& params,
                   BytesFn on_success, ErrorFn on_error = {});
    void post(Requester& requester, const QString& path, const Json& json, SuccessFn on_success,
              ErrorFn on_error = {});
    void post(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error = {});
    void put(Requester& requester, const QString& path, const Json& json, SuccessFn on_success,
             ErrorFn on_error = {});
    void delete_(Requester& requester, const QString& path, SuccessFn on_success, ErrorFn on_error = {});

    // Empties the requester table and closes the HTTP client; later requests fail with no status.
    void close();

    // For tests only: shorter connect and read/write time-outs (whole seconds for the latter,
    // at least 1) for the current HTTP client and every one built after it.
    void set_timeouts_for_testing(double connect_s, double read_s);

signals:
    void unauthorized();
    void meta_changed();
    // Every request that came back, delivered or dropped, before its callbacks run:
    // `reached` is false for a network-class failure (no connection, a reset, a time-out),
    // true for any answer of the server. Requests failed by close or reconfigure, and those
    // never sent, report nothing: they say nothing about the connection.
    void answered(const QString& panel_id, int generation, bool reached);
    // Every request as it is handed to the pool, under its requester's id and generation.
    void requested(const QString& panel_id, int generation);
    // The address or token changed (sign-in, sign-out, a password change): whatever holds a
    // connection of the old session rebuilds it (the quote streams built over this client do
    // so by themselves).
    void reconfigured();

private:
    friend class ApiClientWorker;
    struct Delivery;
    struct Callbacks {
        SuccessFn on_success;
        BytesFn on_bytes;
        ErrorFn on_error;
    };
    struct Entry {
        Requester* requester = nullptr;
        QPointer<QObject> guard;  // set when the requester is a QObject
        bool guarded = false;
    };

    void issue(Requester& requester, const QString& method, const QString& path,
               const QueryParams& params, const Json* json, bool raw, SuccessFn on_success,
               BytesFn on_bytes, ErrorFn on_error);
    void deliver(const std::shared_ptr<Delivery>& delivery);
    std::shared_ptr<HttpClient> make_http() const;

    QString base_url_;
    QString token_;
    std::unique_ptr<Json> meta_;
    QHash<QString, Entry> requesters_;
    std::shared_ptr<HttpClient> http_;
    // Callbacks stay on the GUI thread; workers carry only the request's id and its answer.
    QHash<quint64, Callbacks> pending_;
    quint64 next_id_ = 0;
    quint64 config_ = 0;  // raised by every reconfigure
    double connect_timeout_s_ = CONNECT_TIMEOUT_S;
    double read_timeout_s_ = READ_TIMEOUT_S;
};
