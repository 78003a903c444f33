#pragma once
// Symbol text to the server's record of the security. A key the cache holds as an identity
// answer resolves at once from the cache; anything else goes to the server's security
// search, whose ranked results are narrowed by a pick (exact ticker on the requested
// exchange, exact ticker anywhere, else the server's first result).
//
// The cache only ever trusts identity answers: a key is used when the security under it has
// that key as its own ticker (or ticker and exchange). A security found from a name or any
// other text is remembered under its canonical "TICKER:EXCHANGE" key alone, so a change in
// the server's ranking is never masked by an answer remembered on this machine.
//
// Threading and the dropping of stale answers are the ApiClient's: callers pass themselves
// as requester, and an answer for a requester that left or moved on is never delivered.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "shell/command/security_summary.h"
#include "core/json.h"

class ApiClient;
class MruCache;
class Requester;

class SymbolResolver {
public:
    using ResolvedFn = std::function<void(const SecuritySummary&)>;
    using FailedFn = std::function<void(const QString&)>;
    // Receives the summary and the step that stores it in the cache as resolve would have.
    using PendingFn = std::function<void(const SecuritySummary&, const std::function<void()>& commit)>;

    // cache: the symbol cache to read and fill, or none (always ask the server, store nothing).
    explicit SymbolResolver(ApiClient& api, MruCache* cache = nullptr);

    // Exactly one of on_resolved / on_failed runs, once, unless the answer is dropped for the
    // requester; a cache hit runs on_resolved before resolve returns. An empty exchange counts
    // as none.
    void resolve(Requester& requester, const QString& symbol,
                 const std::optional<QString>& exchange, ResolvedFn on_resolved,
                 FailedFn on_failed);
    // The same, but the cache changes only when the caller runs `commit`: a command that is
    // refused after its symbol resolved (the asset-class gate) leaves the context as it was.
    void resolve_pending(Requester& requester, const QString& symbol,
                         const std::optional<QString>& exchange, PendingFn on_resolved,
                         FailedFn on_failed);

    MruCache* mru() const { return mru_; }

    // "{SYMBOL}:{EXCHANGE}" with an exchange, else "{SYMBOL}".
    static QString symbol_key(const QString& symbol, const std::optional<QString>& exchange);
    // Whether the key (any case) is the summary's own ticker or "ticker:exchange".
    static bool _is_identity(const QString& key, const SecuritySummary& summary);
    // Whether the summary's ticker (and exchange, when it has one) are symbol words that
    // command text can carry; only such summaries are kept in or taken from the cache.
    static bool _is_cacheable(const SecuritySummary& summary);
    // The ranking pick among the server's results, or none when there are none.
    static std::optional<SecuritySummary> _pick(const QList<SecuritySummary>& results,
                                                const QString& symbol,
                                                const std::optional<QString>& exchange);
    // Stores an identity answer under its key, then under its canonical key (newest).
    void _remember(const QString& key, const SecuritySummary& summary);

    // "no security matches '{key}'" (double quotes when the key holds a single quote only).
    static QString no_match_message(const QString& key);
    // "unknown exchange '{exchange}'", quoted as no_match_message quotes.
    static QString unknown_exchange_message(const QString& exchange);
    // Whether an exchange code is one the server lists: a market of the metadata, or the
    // exchange of any of the search's results.
    static bool _known_exchange(const QString& exchange, const Json* meta,
                                const QList<SecuritySummary>& results);

private:
    void _resolve(Requester& requester, const QString& symbol, const std::optional<QString>& exchange,
                  PendingFn on_resolved, FailedFn on_failed);

    ApiClient& api_;
    MruCache* mru_;
    // Answers may arrive after this resolver is gone; they then skip the cache step.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
