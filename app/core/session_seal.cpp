/*
 * Keeps a token as an item in the user's Secret Service and answers a short string that leads back
 * to it. protect() stores the token under a fresh random handle and returns prefix plus handle;
 * unprotect() and discard() cut the handle out again, check its form and search for the items that
 * carry it. Each operation that needs the service loads libsecret through secret(), starts one
 * Deadline shared by its calls, then opens the service, and a failure at any of these steps ends
 * it early. The objects and lists libsecret hands over are released here before returning.
 */
#include "core/session_seal.h"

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
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/system_library.h"

namespace {

// libsecret, loaded on first use: the terminal does not link it, so neither it nor GIO and
// the libraries behind them are loaded before the first window paints. The stored session is
// opened off the GUI thread (settings.h), and that is where the library is loaded, too.
// GLib itself is already in every Qt process; the GObject and GIO calls come from the
// libraries libsecret loads.
constexpr char LIBRARY[] = "libsecret-1.so.0";

// The symbols are looked up by name at run time, so the compiler cannot compare these signatures
// with the loaded library: each must match the library's own declaration.
struct SecretApi {
    SecretService* (*service_get_sync)(SecretServiceFlags, GCancellable*, GError**);
    SecretCollection* (*collection_for_alias_sync)(SecretService*, const gchar*, SecretCollectionFlags,
                                                   GCancellable*, GError**);
    gboolean (*collection_get_locked)(SecretCollection*);
    SecretValue* (*value_new)(const gchar*, gssize, const gchar*);
    gboolean (*service_store_sync)(SecretService*, const SecretSchema*, GHashTable*, const gchar*, const gchar*,
                                   SecretValue*, GCancellable*, GError**);
    void (*value_unref)(gpointer);
    GList* (*service_search_sync)(SecretService*, const SecretSchema*, GHashTable*, SecretSearchFlags,
                                  GCancellable*, GError**);
    gboolean (*item_get_locked)(SecretItem*);
    SecretValue* (*item_get_secret)(SecretItem*);
    const gchar* (*value_get)(SecretValue*, gsize*);
    gboolean (*item_delete_sync)(SecretItem*, GCancellable*, GError**);
    GHashTable* (*item_get_attributes)(SecretItem*);
    // Has the shape of a GDestroyNotify, so it can be handed to g_list_free_full() as it is.
    void (*object_unref)(gpointer);
    GCancellable* (*cancellable_new)();
    void (*cancellable_cancel)(GCancellable*);
};

using system_library::bind;

// The entry points, or null when libsecret cannot be loaded (no Secret Service, then).
const SecretApi* secret()
{
    static SecretApi table{};
    static bool loaded = false;
    static std::once_flag once;
    // The first caller loads while others wait. A failure is remembered too: later calls get null
    // without another attempt.
    std::call_once(once, [] {
        void* library = system_library::open(LIBRARY);
        if (!library) return;
        // Filled locally and copied at the end: the && chain stops at the first missing symbol,
        // and callers must not see a table with null entries.
        SecretApi t{};
        loaded = bind(library, "secret_service_get_sync", t.service_get_sync) &&
                 bind(library, "secret_collection_for_alias_sync", t.collection_for_alias_sync) &&
                 bind(library, "secret_collection_get_locked", t.collection_get_locked) &&
                 bind(library, "secret_value_new", t.value_new) &&
                 bind(library, "secret_service_store_sync", t.service_store_sync) &&
                 bind(library, "secret_value_unref", t.value_unref) &&
                 bind(library, "secret_service_search_sync", t.service_search_sync) &&
                 bind(library, "secret_item_get_locked", t.item_get_locked) &&
                 bind(library, "secret_item_get_secret", t.item_get_secret) &&
                 bind(library, "secret_value_get", t.value_get) &&
                 bind(library, "secret_item_delete_sync", t.item_delete_sync) &&
                 bind(library, "secret_item_get_attributes", t.item_get_attributes) &&
                 bind(library, "g_object_unref", t.object_unref) &&
                 bind(library, "g_cancellable_new", t.cancellable_new) &&
                 bind(library, "g_cancellable_cancel", t.cancellable_cancel);
        if (loaded) table = t;
    });
    return loaded ? &table : nullptr;
}

// Storing and searching share this schema. With SECRET_SCHEMA_NONE the schema name is matched
// along with the attributes, so changing it would hide items already stored. The null name ends
// the attribute list.
const SecretSchema* session_schema()
{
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

// Written into each item and asked for in each search; a changed value would no longer find older
// items.
constexpr char APPLICATION[] = "terminal-client";
// The text a keyring manager shows for the item; no lookup here depends on it.
constexpr char LABEL[] = "Tavrel Terminal session";
// How long one Secret Service exchange may take before it is given up.
constexpr std::chrono::milliseconds CALL_TIMEOUT{5000};

// A cancellable that fires by itself once the time-out has passed, so that no call into
// the Secret Service can hang the caller.
class Deadline {
public:
    // The time runs from construction and covers all calls that use this object together:
    // connecting, searching and deleting share the 5000 ms rather than getting that much each.
    explicit Deadline(const SecretApi& api) : api_(api), cancellable_(api.cancellable_new())
    {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // wait_for() answers the predicate: false means the time passed with done_ unset, so
            // the call is cancelled. The predicate also covers a destructor that set done_ before
            // this thread began to wait.
            if (!done_cv_.wait_for(lock, CALL_TIMEOUT, [this] { return done_; }))
                api_.cancellable_cancel(cancellable_);
        });
    }
    ~Deadline()
    {
        {
            // Set under the mutex, or the notification could fall between the watcher's check and
            // its sleep, and join() would then wait out the whole time-out.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        // Joined before the unref, since the watcher may still be cancelling this very object.
        watcher_.join();
        api_.object_unref(cancellable_);
    }
    // The watcher holds a pointer to this object, so a copy would have no watcher of its own.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* get() const { return cancellable_; }

private:
    const SecretApi& api_;
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

// Owns the GError of a single call. GLib expects the error location to be null when a call begins,
// so each call gets a fresh holder.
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
SecretService* open_service(const SecretApi& api, GCancellable* cancellable)
{
    ErrorHolder err;
    return api.service_get_sync(SECRET_SERVICE_NONE, cancellable, err.out());
}

// The attributes of a search or an item: "application" and, unless empty, "handle" (all
// attributes of our schema are strings).
GHashTable* attributes_for(const QByteArray& handle)
{
    // The table frees its keys and values with g_free, which is why even the constant strings are
    // duplicated.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("application"), g_strdup(APPLICATION));
    // Leaving the handle out widens a search to all items of this application; discard_all_but()
    // relies on that.
    if (!handle.isEmpty()) g_hash_table_insert(attributes, g_strdup("handle"), g_strdup(handle.constData()));
    return attributes;
}

// Accepts exactly what new_handle() produces. The check matters most for an empty handle:
// attributes_for() would drop it, and discard() would then match every session item.
bool valid_handle(const QString& handle)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    return pattern.match(handle).hasMatch();
}

// Four 32-bit words are 16 bytes, which toHex() turns into 32 lowercase digits.
QByteArray new_handle()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// The items of our schema with `handle`, found without unlocking anything (no prompt).
// Answers false when the service could not be asked.
bool find_items(const SecretApi& api, SecretService* service, const QByteArray& handle, bool load_secrets,
                GCancellable* cancellable, GList** items)
{
    GHashTable* attributes = attributes_for(handle);
    ErrorHolder err;
    // SECRET_SEARCH_ALL asks for all matches instead of the first. Without an unlock flag, locked
    // items are listed as well, so callers have to check for them.
    const int flags = SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    *items = api.service_search_sync(service, session_schema(), attributes, static_cast<SecretSearchFlags>(flags),
                                     cancellable, err.out());
    g_hash_table_unref(attributes);
    // Finding nothing is no error: the answer is then true with a null list. The caller frees the
    // list.
    return err.error == nullptr;
}

}  // namespace

namespace session_seal {

bool is_legacy_plain(const QString& stored)
{
    return !stored.isEmpty() && !stored.startsWith(QLatin1String(PREFIX)) &&
           !stored.startsWith(QLatin1String(WINDOWS_PREFIX));
}

// Each call makes a new handle and a new item, even for the same token; save_session() discards
// the item it replaces.
std::optional<QString> protect(const QString& token)
{
    if (token.isEmpty())
        return QString();
    const SecretApi* api = secret();
    if (!api)
        return std::nullopt;
    Deadline deadline(*api);
    SecretService* service = open_service(*api, deadline.get());
    if (!service)
        return std::nullopt;

    // Stays false when the collection is missing, locked or refuses the item, so these cases share
    // the releases below.
    bool stored = false;
    const QByteArray handle = new_handle();
    ErrorHolder err;
    // Only an unlocked default collection is used: storing into a locked one would prompt.
    SecretCollection* collection = api->collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), err.out());
    if (collection && !api->collection_get_locked(collection)) {
        const QByteArray secret = token.toUtf8();
        SecretValue* value = api->value_new(secret.constData(), secret.size(), "text/plain");
        GHashTable* attributes = attributes_for(handle);
        ErrorHolder store_err;
        // Success needs both the return value and an unset error.
        stored = api->service_store_sync(service, session_schema(), attributes, SECRET_COLLECTION_DEFAULT, LABEL,
                                         value, deadline.get(), store_err.out()) &&
                 !store_err.error;
        g_hash_table_unref(attributes);
        api->value_unref(value);
    }
    if (collection)
        api->object_unref(collection);
    api->object_unref(service);
    if (!stored)
        return std::nullopt;
    return QString::fromLatin1(PREFIX) + QString::fromLatin1(handle);
}

// Every failure reads as an empty token, so a caller cannot tell a missing item from a service
// that did not answer.
QString unprotect(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(QLatin1String(WINDOWS_PREFIX)))
        return QString();
    if (!stored.startsWith(QLatin1String(PREFIX)))
        return stored;

    // sizeof counts the terminating zero: 8 - 1 = 7 characters of "secret:" are skipped.
    const QString handle = stored.mid(qsizetype(sizeof PREFIX) - 1);
    if (!valid_handle(handle))
        return QString();
    const SecretApi* api = secret();
    if (!api)
        return QString();
    Deadline deadline(*api);
    SecretService* service = open_service(*api, deadline.get());
    if (!service)
        return QString();

    QString token;
    GList* items = nullptr;
    if (find_items(*api, service, handle.toLatin1(), true, deadline.get(), &items)) {
        for (GList* it = items; it && token.isEmpty(); it = it->next) {
            SecretItem* item = static_cast<SecretItem*>(it->data);
            // A locked item has no readable secret, and unlocking it could prompt.
            if (api->item_get_locked(item))
                continue;
            SecretValue* value = api->item_get_secret(item);
            if (!value)
                continue;
            gsize length = 0;
            const gchar* data = api->value_get(value, &length);
            // fromUtf8() copies the bytes, so the value can be released right after.
            token = QString::fromUtf8(data, static_cast<qsizetype>(length));
            api->value_unref(value);
        }
    }
    // Releases each item and the list nodes; a null list is fine.
    g_list_free_full(items, api->object_unref);
    api->object_unref(service);
    return token;
}

// Values that name no item, a malformed handle included, answer true because there is nothing to
// delete.
bool discard(const QString& stored)
{
    if (!stored.startsWith(QLatin1String(PREFIX)))
        return true;
    const QString handle = stored.mid(qsizetype(sizeof PREFIX) - 1);
    if (!valid_handle(handle))
        return true;
    const SecretApi* api = secret();
    if (!api)
        return false;
    Deadline deadline(*api);
    SecretService* service = open_service(*api, deadline.get());
    if (!service)
        return false;
    GList* items = nullptr;
    const bool asked = find_items(*api, service, handle.toLatin1(), false, deadline.get(), &items);
    for (GList* it = items; it; it = it->next) {
        ErrorHolder err;
        api->item_delete_sync(static_cast<SecretItem*>(it->data), deadline.get(), err.out());
    }
    g_list_free_full(items, api->object_unref);
    api->object_unref(service);
    // Tells whether the search went through; the outcome of single deletions does not enter into
    // it.
    return asked;
}

bool discard_all_but(const QString& keep)
{
    // When `keep` has no "secret:" prefix this stays empty, no item matches it, and all items
    // found are deleted.
    const QByteArray kept = keep.startsWith(QLatin1String(PREFIX))
                                ? keep.mid(qsizetype(sizeof PREFIX) - 1).toLatin1()
                                : QByteArray();
    const SecretApi* api = secret();
    if (!api)
        return false;
    Deadline deadline(*api);
    SecretService* service = open_service(*api, deadline.get());
    if (!service)
        return false;
    GList* items = nullptr;
    const bool asked = find_items(*api, service, QByteArray(), false, deadline.get(), &items);
    for (GList* it = items; it; it = it->next) {
        SecretItem* item = static_cast<SecretItem*>(it->data);
        GHashTable* found = api->item_get_attributes(item);
        const auto* handle =
            found ? static_cast<const char*>(g_hash_table_lookup(found, "handle")) : nullptr;
        // `handle` points into the attribute table, so the comparison comes before the table is
        // released. An item without a handle cannot match and is deleted.
        const bool ours = handle && !kept.isEmpty() && kept == handle;
        if (found)
            g_hash_table_unref(found);
        if (ours)
            continue;
        ErrorHolder delete_err;
        api->item_delete_sync(item, deadline.get(), delete_err.out());
    }
    g_list_free_full(items, api->object_unref);
    api->object_unref(service);
    return asked;
}

}  // namespace session_seal
