/*
 * Keeps a session token in the desktop's Secret Service through libsecret and gives the caller a
 * short reference to store in its place: PREFIX followed by a random handle. The handle is also an
 * attribute of the stored item, which is how unprotect finds the token again and how discard and
 * discard_all_but choose what to delete. Each operation that needs the service connects to it
 * afresh and blocks its thread under one Deadline shared by all its calls. Storing and reading
 * pass over whatever is locked instead of asking the user to unlock it.
 */
#include "session_seal.h"

// GLib headers use "signals" as a member name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const SecretSchema* session_schema()
{
    // Static, so the returned pointer stays valid for the whole run. The entry with the null name
    // ends the attribute list.
    static const SecretSchema schema = {
        "net.tavrel.terminal.Session",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"handle", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Part of each item's attributes and the sole search key of discard_all_but. Changing it would put
// items already stored out of reach of these searches.
constexpr char APPLICATION[] = "terminal-client";
constexpr char LABEL[] = "Tavrel Terminal session";
// How long one Secret Service exchange may take before it is given up.
constexpr std::chrono::milliseconds CALL_TIMEOUT{5000};

// A cancellable that fires by itself once the time-out has passed, so that no call into
// the Secret Service can hang the caller.
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new())
    {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // With a predicate, wait_for answers false only when the 5000 ms have passed and done_
            // is still unset. The predicate also covers a destructor that sets done_ before this
            // thread starts to wait, and spurious wake-ups.
            if (!done_cv_.wait_for(lock, CALL_TIMEOUT, [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    // Ends the watcher early, so a quick exchange does not wait out the time-out. The join must
    // come before the unref, because the watcher may still be using cancellable_.
    ~Deadline()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    // The watcher thread holds this object's address, so the object must stay where it was built.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

// Frees the error of one call. GLib expects the error pointer to be null on entry, so each call
// gets a holder of its own.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    GError** out() { return &error; }
};

// The shared service connection, without opening a session; null when none answers.
SecretService* open_service(GCancellable* cancellable)
{
    ErrorHolder err;
    return secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, err.out());
}

// The caller owns the returned table and must unref it.
GHashTable* attributes_for(const QByteArray& handle)
{
    return secret_attributes_build(session_schema(), "application", APPLICATION, "handle",
                                   handle.constData(), nullptr);
}

// Accepts exactly the form new_handle makes, 32 lowercase hex digits; a shorter, longer or
// uppercase one fails.
bool valid_handle(const QString& handle)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    return pattern.match(handle).hasMatch();
}

QByteArray new_handle()
{
    // Four words of 4 bytes make 16 random bytes, which toHex turns into 32 digits. The system
    // generator is used because it draws on the operating system's secure source.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// The items of our schema with `handle`, found without unlocking anything (no prompt).
// Answers false when the service could not be asked.
bool find_items(SecretService* service, const QByteArray& handle, bool load_secrets,
                GCancellable* cancellable, GList** items)
{
    GHashTable* attributes = attributes_for(handle);
    ErrorHolder err;
    // Without SECRET_SEARCH_ALL the search would stop at one match.
    const int flags = SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    *items = secret_service_search_sync(service, session_schema(), attributes,
                                        static_cast<SecretSearchFlags>(flags), cancellable,
                                        err.out());
    g_hash_table_unref(attributes);
    // Finding nothing is not a failure: the list is then null and the answer true. The caller
    // frees the list in both cases.
    return err.error == nullptr;
}

}  // namespace

namespace session_seal {

bool is_legacy_plain(const QString& stored)
{
    return !stored.isEmpty() && !stored.startsWith(QLatin1String(PREFIX)) &&
           !stored.startsWith(QLatin1String(WINDOWS_PREFIX));
}

std::optional<QString> protect(const QString& token)
{
    // An empty token succeeds with an empty string and stores nothing; nullopt is kept for
    // failures.
    if (token.isEmpty())
        return QString();
    Deadline deadline;
    SecretService* service = open_service(deadline.get());
    if (!service)
        return std::nullopt;

    bool stored = false;
    const QByteArray handle = new_handle();
    ErrorHolder err;
    // Only an unlocked default collection is used: storing into a locked one would prompt.
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), err.out());
    if (collection && !secret_collection_get_locked(collection)) {
        const QByteArray secret = token.toUtf8();
        SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        GHashTable* attributes = attributes_for(handle);
        ErrorHolder store_err;
        // Storing under attributes that already exist would replace that item. The fresh handle
        // makes each call add a new one, so an earlier reference keeps working until it is
        // discarded.
        stored = secret_service_store_sync(service, session_schema(), attributes,
                                           SECRET_COLLECTION_DEFAULT, LABEL, value,
                                           deadline.get(), store_err.out()) &&
                 !store_err.error;
        g_hash_table_unref(attributes);
        secret_value_unref(value);
    }
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
    if (!stored)
        return std::nullopt;
    return QString::fromLatin1(PREFIX) + QString::fromLatin1(handle);
}

QString unprotect(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    // Must be tested before the plain-text case below, which would otherwise hand the sealed text
    // back as if it were a token.
    if (stored.startsWith(QLatin1String(WINDOWS_PREFIX)))
        return QString();
    if (!stored.startsWith(QLatin1String(PREFIX)))
        return stored;

    // sizeof counts the terminating zero, hence the minus one: for a prefix of 5 characters sizeof
    // is 6 and the handle starts at index 5.
    const QString handle = stored.mid(qsizetype(sizeof PREFIX) - 1);
    if (!valid_handle(handle))
        return QString();
    Deadline deadline;
    SecretService* service = open_service(deadline.get());
    if (!service)
        return QString();

    QString token;
    GList* items = nullptr;
    if (find_items(service, handle.toLatin1(), true, deadline.get(), &items)) {
        for (GList* it = items; it && token.isEmpty(); it = it->next) {
            SecretItem* item = static_cast<SecretItem*>(it->data);
            if (secret_item_get_locked(item))
                continue;
            SecretValue* value = secret_item_get_secret(item);
            if (!value)
                continue;
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            // Copies the bytes by their given length, so the value can be released right after.
            token = QString::fromUtf8(data, static_cast<qsizetype>(length));
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return token;
}

bool discard(const QString& stored)
{
    // Text that refers to no item here, including an empty string, leaves nothing to delete and so
    // counts as done.
    if (!stored.startsWith(QLatin1String(PREFIX)))
        return true;
    const QString handle = stored.mid(qsizetype(sizeof PREFIX) - 1);
    if (!valid_handle(handle))
        return true;
    Deadline deadline;
    SecretService* service = open_service(deadline.get());
    if (!service)
        return false;
    GList* items = nullptr;
    const bool asked = find_items(service, handle.toLatin1(), false, deadline.get(), &items);
    for (GList* it = items; it; it = it->next) {
        ErrorHolder err;
        secret_item_delete_sync(static_cast<SecretItem*>(it->data), deadline.get(), err.out());
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    // Tells whether the search was answered, not whether each deletion went through.
    return asked;
}

bool discard_all_but(const QString& keep)
{
    // Stays empty when `keep` is not a reference of this kind; then no item is spared.
    const QByteArray kept = keep.startsWith(QLatin1String(PREFIX))
                                ? keep.mid(qsizetype(sizeof PREFIX) - 1).toLatin1()
                                : QByteArray();
    Deadline deadline;
    SecretService* service = open_service(deadline.get());
    if (!service)
        return false;
    // Without a handle among the attributes, the search matches the items of every handle.
    GHashTable* attributes =
        secret_attributes_build(session_schema(), "application", APPLICATION, nullptr);
    ErrorHolder err;
    GList* items = secret_service_search_sync(service, session_schema(), attributes,
                                              SECRET_SEARCH_ALL, deadline.get(), err.out());
    g_hash_table_unref(attributes);
    const bool asked = err.error == nullptr;
    for (GList* it = items; it; it = it->next) {
        SecretItem* item = static_cast<SecretItem*>(it->data);
        GHashTable* found = secret_item_get_attributes(item);
        const auto* handle =
            found ? static_cast<const char*>(g_hash_table_lookup(found, "handle")) : nullptr;
        // `handle` points into `found`, so the comparison has to be made before the table is
        // released.
        const bool ours = handle && !kept.isEmpty() && kept == handle;
        if (found)
            g_hash_table_unref(found);
        if (ours)
            continue;
        ErrorHolder delete_err;
        secret_item_delete_sync(item, deadline.get(), delete_err.out());
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return asked;
}

}  // namespace session_seal
