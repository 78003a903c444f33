// libcurl, loaded on first use. The terminal does not link libcurl: it and the two dozen
// libraries it pulls in (TLS, LDAP, Kerberos, SSH, IDN) would be mapped, relocated and
// initialised before the first line of main, on the way to the first painted frame. The
// entry points the client uses are defined here instead; the first one that needs libcurl
// itself loads it (on the request pool's worker, as a rule) and runs its global set-up once.
//
// What the GUI thread does before any request needs no libcurl: the global set-up is only
// noted, header lists are plain curl_slist records built here, a share handle is a stand-in
// that records its options and becomes the real one at its first use by a transfer, and the
// request client parses its address at its first request (http_client.cpp). So libcurl is
// loaded by the worker of the first request, not on the way to the first painted frame.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "core/system_library.h"

namespace {

constexpr char LIBRARY[] = "libcurl.so.4";

struct Api {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    void (*easy_reset)(CURL*);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
};

std::atomic<long> g_init_flags{CURL_GLOBAL_DEFAULT};

using system_library::bind;

// libcurl's entry points once it is loaded and set up; null when it cannot be loaded.
const Api* api()
{
    static Api table{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = system_library::open(LIBRARY);
        if (!library) return;
        Api t{};
        const bool all = bind(library, "curl_global_init", t.global_init) &&
                         bind(library, "curl_easy_init", t.easy_init) &&
                         bind(library, "curl_easy_setopt", t.easy_setopt) &&
                         bind(library, "curl_easy_perform", t.easy_perform) &&
                         bind(library, "curl_easy_cleanup", t.easy_cleanup) &&
                         bind(library, "curl_easy_getinfo", t.easy_getinfo) &&
                         bind(library, "curl_easy_strerror", t.easy_strerror) &&
                         bind(library, "curl_easy_reset", t.easy_reset) &&
                         bind(library, "curl_share_init", t.share_init) &&
                         bind(library, "curl_share_setopt", t.share_setopt) &&
                         bind(library, "curl_share_cleanup", t.share_cleanup) &&
                         bind(library, "curl_url", t.url) && bind(library, "curl_url_set", t.url_set) &&
                         bind(library, "curl_url_get", t.url_get) &&
                         bind(library, "curl_url_cleanup", t.url_cleanup) && bind(library, "curl_free", t.free);
        if (!all) {
            std::fprintf(stderr, "terminal: %s lacks an entry point the client uses\n", LIBRARY);
            return;
        }
        // Before any other libcurl call, in any thread: the once-flag holds the others back.
        if (t.global_init(g_init_flags) != CURLE_OK) return;
        table = t;
        loaded = true;
    });
    return loaded ? &table : nullptr;
}

// The argument of a curl_easy_setopt / curl_share_setopt call, read by the option's type
// (the option number's range says which): a long, an object or function pointer, or an
// offset.
struct OptionValue {
    enum class Kind { Long, Pointer, Function, Offset } kind = Kind::Long;
    long number = 0;
    void* pointer = nullptr;
    void (*function)() = nullptr;
    curl_off_t offset = 0;
};

OptionValue read_option(long option, va_list args)
{
    OptionValue value;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        value.number = va_arg(args, long);
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        value.kind = OptionValue::Kind::Pointer;
        value.pointer = va_arg(args, void*);
    } else if (option < CURLOPTTYPE_OFF_T) {
        value.kind = OptionValue::Kind::Function;
        value.function = va_arg(args, void (*)());
    } else if (option < CURLOPTTYPE_BLOB) {
        value.kind = OptionValue::Kind::Offset;
        value.offset = va_arg(args, curl_off_t);
    } else {
        value.kind = OptionValue::Kind::Pointer;
        value.pointer = va_arg(args, void*);
    }
    return value;
}

template <typename Handle, typename Option, typename Result>
Result apply_option(Result (*setopt)(Handle*, Option, ...), Handle* handle, Option option, const OptionValue& value)
{
    switch (value.kind) {
    case OptionValue::Kind::Long: return setopt(handle, option, value.number);
    case OptionValue::Kind::Pointer: return setopt(handle, option, value.pointer);
    case OptionValue::Kind::Function: return setopt(handle, option, value.function);
    case OptionValue::Kind::Offset: return setopt(handle, option, value.offset);
    }
    return setopt(handle, option, value.number);
}

// A share handle made before libcurl is loaded: its options, replayed on the real handle
// when a transfer first uses it.
struct PendingShare {
    std::mutex lock;
    CURLSH* real = nullptr;
    std::vector<std::pair<CURLSHoption, OptionValue>> options;
};

// Share handles handed out are always PendingShare records; the transfers get the real one.
CURLSH* real_share(CURLSH* handle)
{
    auto* pending = reinterpret_cast<PendingShare*>(handle);
    if (!pending) return nullptr;
    std::lock_guard guard(pending->lock);
    if (!pending->real) {
        const Api* curl = api();
        if (!curl) return nullptr;
        pending->real = curl->share_init();
        for (const auto& [option, value] : pending->options)
            apply_option(curl->share_setopt, pending->real, option, value);
        pending->options.clear();
    }
    return pending->real;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    // Noted for the moment libcurl is loaded; the set-up itself runs then.
    g_init_flags = flags;
    return CURLE_OK;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data)
{
    auto* item = static_cast<curl_slist*>(std::malloc(sizeof(curl_slist)));
    if (!item) return nullptr;
    item->data = strdup(data ? data : "");
    item->next = nullptr;
    if (!item->data) {
        std::free(item);
        return nullptr;
    }
    if (!list) return item;
    curl_slist* last = list;
    while (last->next) last = last->next;
    last->next = item;
    return list;
}

void curl_slist_free_all(struct curl_slist* list)
{
    while (list) {
        curl_slist* next = list->next;
        std::free(list->data);
        std::free(list);
        list = next;
    }
}

CURLSH* curl_share_init(void)
{
    return reinterpret_cast<CURLSH*>(new PendingShare);
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    auto* pending = reinterpret_cast<PendingShare*>(share);
    if (!pending) return CURLSHE_INVALID;
    va_list args;
    va_start(args, option);
    OptionValue value;
    switch (option) {
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        value.kind = OptionValue::Kind::Function;
        value.function = va_arg(args, void (*)());
        break;
    case CURLSHOPT_USERDATA:
        value.kind = OptionValue::Kind::Pointer;
        value.pointer = va_arg(args, void*);
        break;
    default:  // CURLSHOPT_SHARE, CURLSHOPT_UNSHARE: a curl_lock_data, passed as an int
        value.number = va_arg(args, int);
        break;
    }
    va_end(args);
    std::lock_guard guard(pending->lock);
    if (pending->real) {
        const Api* curl = api();
        return curl ? apply_option(curl->share_setopt, pending->real, option, value) : CURLSHE_NOT_BUILT_IN;
    }
    pending->options.emplace_back(option, value);
    return CURLSHE_OK;
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    auto* pending = reinterpret_cast<PendingShare*>(share);
    if (!pending) return CURLSHE_INVALID;
    CURLSHcode result = CURLSHE_OK;
    if (pending->real) {
        if (const Api* curl = api()) result = curl->share_cleanup(pending->real);
    }
    delete pending;
    return result;
}

CURL* curl_easy_init(void)
{
    const Api* curl = api();
    return curl ? curl->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    const Api* curl = api();
    va_list args;
    va_start(args, option);
    OptionValue value = read_option(option, args);
    va_end(args);
    if (!curl || !handle) return CURLE_FAILED_INIT;
    if (option == CURLOPT_SHARE) value.pointer = real_share(static_cast<CURLSH*>(value.pointer));
    return apply_option(curl->easy_setopt, handle, option, value);
}

CURLcode curl_easy_perform(CURL* handle)
{
    const Api* curl = api();
    return curl && handle ? curl->easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle)
{
    if (!handle) return;
    if (const Api* curl = api()) curl->easy_cleanup(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    const Api* curl = api();
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // every CURLINFO takes a pointer to its result
    va_end(args);
    return curl && handle ? curl->easy_getinfo(handle, info, out) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    const Api* curl = api();
    return curl ? curl->easy_strerror(code) : "libcurl could not be loaded";
}

void curl_easy_reset(CURL* handle)
{
    if (!handle) return;
    if (const Api* curl = api()) curl->easy_reset(handle);
}

CURLU* curl_url(void)
{
    const Api* curl = api();
    return curl ? curl->url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags)
{
    const Api* curl = api();
    return curl && url ? curl->url_set(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags)
{
    const Api* curl = api();
    return curl && url ? curl->url_get(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

void curl_url_cleanup(CURLU* url)
{
    if (!url) return;
    if (const Api* curl = api()) curl->url_cleanup(url);
}

void curl_free(void* pointer)
{
    if (!pointer) return;
    if (const Api* curl = api()) curl->free(pointer);
}

}  // extern "C"
