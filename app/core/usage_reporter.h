#pragma once
// Notes each panel opening the user chose and posts the notes to /v1/activity in batches:
// every 60 s once started, and once when the main window closes. Only the mnemonic and the
// security symbol travel; the server dates the batch. A failed batch is dropped unseen.
// Nothing is noted or sent for an account that has asked not to be counted.
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <optional>
#include <utility>

#include "core/json.h"
#include "core/requester.h"

class ApiClient;
class QTimer;
struct ApiError;

class ActivityReporter : public QObject, public Requester {
    Q_OBJECT
public:
    static constexpr int MAX_BUFFERED = 500;
    static constexpr int FLUSH_MS = 60000;
    static constexpr char ACTIVITY_PATH[] = "/v1/activity";

    using Event = std::pair<QString, std::optional<QString>>;

    explicit ActivityReporter(ApiClient& api, QObject* parent = nullptr);
    ~ActivityReporter() override;

    // Requester: "activity:" and a random key, generation 0 for life.
    QString panel_id() const override { return id_.panel_id(); }
    int generation() const override { return 0; }

    // Starts (or restarts) the repeating flush timer.
    void start();
    void stop();
    bool running() const;

    // Trims and upper-cases both; an empty mnemonic is ignored, an empty symbol is none.
    // A full buffer drops its oldest event.
    void record(const QString& mnemonic, const QString& symbol = QString());
    int pending() const { return static_cast<int>(buffer_.size()); }
    const std::deque<Event>& buffered() const { return buffer_; }

    // Posts the buffer (oldest first) and empties it before the answer is known.
    void flush();
    // Posts sent whose answer has not arrived yet.
    int posts_in_flight() const { return in_flight_; }
    // Stops the timer and drops the buffer unsent; the next account counts until it says not.
    void sign_out();
    // While the account has asked not to be counted nothing is noted and nothing is sent.
    // Learnt from the account's privacy answer on start, from a post the server did not
    // count, and from PRIV when the account changes it.
    void set_opted_out(bool opted_out);
    bool opted_out() const { return opted_out_; }
    static constexpr char PRIVACY_PATH[] = "/v1/me/privacy";

    void _shrug(const ApiError& error);

    // For tests only: a shorter flush interval.
    void set_flush_interval_for_testing(int ms);

private:
    RequesterId id_;
    QPointer<ApiClient> api_;
    QTimer* timer_ = nullptr;
    std::deque<Event> buffer_;
    int in_flight_ = 0;
    bool opted_out_ = false;
};

using UsageReporter = ActivityReporter;

// The body of one post: {"events": [...]} in buffer order, `symbol` only when present.
Json activity_batch(const std::deque<ActivityReporter::Event>& events);
