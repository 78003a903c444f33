#pragma once
// Two-way seam between the local settings store and the account's preference bag on the
// server (/v1/prefs). The local store stays the copy every panel reads; this object adopts
// the signed-in account (wiping another account's keys), pulls the account's bag, pushes the
// whole local bag shortly after any synced write, and remembers in `server/prefs_dirty` that
// the server does not hold a change yet, so that change wins at the next start. Failures are
// silent: a push always carries the whole bag, so the next successful one repairs a failed one.
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

#include "core/json.h"
#include "core/requester.h"

class AccountSettings;
class ApiClient;
class QTimer;
struct ApiError;

class PreferenceSync : public QObject, public Requester {
    Q_OBJECT
public:
    static constexpr int PUSH_DELAY_MS = 1500;
    static constexpr char PREFS_PATH[] = "/v1/prefs";

    // Called when a pull lands: the server's bag, and whether local values were replaced
    // with different ones.
    using AppliedFn = std::function<void(const QVariantMap& server_bag, bool changed)>;

    // `store` may be null: each operation then opens the terminal's default store.
    PreferenceSync(ApiClient& api, AccountSettings* store, QObject* parent = nullptr);
    ~PreferenceSync() override;

    // Requester: "prefs:" and a random key; the generation never changes, so answers are
    // never abandoned.
    QString panel_id() const override { return id_.panel_id(); }
    int generation() const override { return 0; }

    // Adopts the account the identity probe named and pulls its bag; answers whether the
    // machine switched from another account (whose keys are then wiped).
    bool sign_in(qint64 account_id, AppliedFn on_applied = {});
    // Stops a pending push and removes every account key and the stored account.
    void sign_out();
    // Fetches and lands the account's bag. With `seed_from_local`, an empty server bag is
    // given the local one instead of emptying the local store.
    void pull(bool seed_from_local = true, AppliedFn on_applied = {});
    // The settings store's preference sink: marks the store dirty and (re)starts the timer.
    void schedule_push();
    // Sends the whole local bag now.
    void push();
    // Pushes now only when a push is pending (at window close, where the timer never fires).
    void flush();

    bool push_pending() const;
    // Pushes sent whose answer has not arrived yet.
    int pushes_in_flight() const { return in_flight_; }

    void _pushed(const Json& answer, quint64 write_count);
    void _shrug(const ApiError& error);

    // For tests only: a shorter push delay.
    void set_push_delay_for_testing(int ms);

private:
    void land(const Json& answer, bool seed_from_local, const AppliedFn& on_applied);

    RequesterId id_;
    QPointer<ApiClient> api_;
    AccountSettings* store_ = nullptr;
    QTimer* push_timer_ = nullptr;
    // Synced writes seen so far: a push answer clears the dirty flag only when no write came
    // after the bag it carried was collected.
    quint64 writes_ = 0;
    // Bumped whenever the account changes; a pull issued for an earlier account is not landed.
    quint64 epoch_ = 0;
    int in_flight_ = 0;
};

using PrefSync = PreferenceSync;

// The value as a JSON value: text, whole and floating-point numbers, truth values and null
// unchanged, lists element by element, anything else as its plain text.
Json jsonable(const QVariant& value);
// The server's JSON value as a store value (objects become their JSON text).
QVariant from_json(const Json& value);
// Whether the arrived bag (its synced keys only) differs from the local one when both are
// compared as text.
bool differs(const QVariantMap& local, const QVariantMap& arrived);
// Every value rendered as text: null as "", numbers in decimal, lists as "[a, b]".
QMap<QString, QString> as_text(const QVariantMap& bag);
