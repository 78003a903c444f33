/*
 * Turns a symbol and an optional exchange into one security, from the cache if it holds a fitting
 * entry, otherwise by a request to the securities endpoint. _resolve does the work for both public
 * forms and passes a commit function along with the result; the cache changes only when that runs.
 * resolve commits at once, while resolve_pending leaves it to the caller. Closures that may run
 * later check a weak pointer to alive_ before touching the resolver or its cache.
 */
#include "shell/command/symbol_resolver.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "shell/command/mru_cache.h"
#include "core/requester.h"
#include "core/wire.h"

namespace {

// Folds an empty exchange into none, so callers need to test one case only.
std::optional<QString> given(const std::optional<QString>& exchange)
{
    if (exchange && !exchange->isEmpty()) return exchange;
    return std::nullopt;
}

bool is_ascii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f) return false;
    return true;
}

bool is_command_word(const QString& word)
{
    // The ASCII test must precede the upper-casing, which can turn a non-ASCII letter into an
    // ASCII one: dotless i becomes I.
    return is_ascii(word) && is_symbol_word(word.toUpper());
}

// Keeps the server's order, on which the fallbacks in _pick depend.
QList<SecuritySummary> results_of(const Json& answer)
{
    QList<SecuritySummary> out;
    for (const Json& element : wire::list(answer, "results"))
        if (element.is_object()) out.append(SecuritySummary(element));
    return out;
}

}  // namespace

SymbolResolver::SymbolResolver(ApiClient& api, MruCache* cache) : api_(api), mru_(cache) {}

QString SymbolResolver::symbol_key(const QString& symbol, const std::optional<QString>& exchange)
{
    const auto ex = given(exchange);
    // EQNR with OL gives "EQNR:OL"; AAPL with no exchange stays "AAPL". Letter case is left alone,
    // since the cache and _is_identity do their own upper-casing.
    return ex ? symbol + QLatin1Char(':') + *ex : symbol;
}

// For ticker EQNR on OL, the keys "eqnr" and "EQNR:OL" are identities, but "EQN" is not, even if a
// search for it found this security.
bool SymbolResolver::_is_identity(const QString& key, const SecuritySummary& summary)
{
    const QString ticker = summary.ticker();
    if (ticker.isEmpty()) return false;
    const QString upper = key.toUpper();
    if (upper == ticker.toUpper()) return true;
    const QString exchange = summary.exchange();
    return !exchange.isEmpty() && upper == (ticker + QLatin1Char(':') + exchange).toUpper();
}

bool SymbolResolver::_is_cacheable(const SecuritySummary& summary)
{
    // A ticker such as "EQNR:OL" with no exchange would be an identity for the key "EQNR:OL"
    // and shadow the real security; text outside the grammar never becomes a cache key.
    const QString ticker = summary.ticker();
    const QString exchange = summary.exchange();
    return is_command_word(ticker) && (exchange.isEmpty() || is_command_word(exchange));
}

std::optional<SecuritySummary> SymbolResolver::_pick(const QList<SecuritySummary>& results,
                                                     const QString& symbol,
                                                     const std::optional<QString>& exchange)
{
    if (results.isEmpty()) return std::nullopt;
    const QString wanted = symbol.toUpper();
    // These pointers refer into results, which stays unchanged during the call; the chosen summary
    // is returned as a copy.
    QList<const SecuritySummary*> exact;
    for (const SecuritySummary& r : results)
        if (r.ticker().toUpper() == wanted) exact.append(&r);
    // Preference runs from ticker and exchange, to the first exact ticker, to the first result.
    // Given EQNR on US and then on OL, asking for OL picks the second, and asking for no exchange
    // picks the first.
    if (const auto ex = given(exchange)) {
        const QString wanted_ex = ex->toUpper();
        for (const SecuritySummary* r : exact)
            if (r->exchange().toUpper() == wanted_ex) return *r;
    }
    if (!exact.isEmpty()) return *exact.front();
    return results.front();
}

void SymbolResolver::_remember(const QString& key, const SecuritySummary& summary)
{
    if (!mru_ || !_is_cacheable(summary)) return;
    // A key that merely led to the security is not stored, or a loose search word would later
    // answer as if it were a ticker.
    if (_is_identity(key, summary)) mru_->put(key, summary);
    const QString ticker = summary.ticker();
    const QString exchange = summary.exchange();
    // The full form is stored whatever the key was: "EQNR" found on OL leaves entries under EQNR
    // and EQNR:OL, the latter newest. If the key was already the full form, this put just replaces
    // the first.
    if (!ticker.isEmpty() && !exchange.isEmpty())
        mru_->put(ticker + QLatin1Char(':') + exchange, summary);
}

namespace {

QString quoted(const QString& word)
{
    // A word containing only an apostrophe gets double quotes; one with both kinds gets single
    // quotes, and nothing is escaped.
    const bool double_quotes = word.contains(QLatin1Char('\'')) && !word.contains(QLatin1Char('"'));
    const QChar q = double_quotes ? QLatin1Char('"') : QLatin1Char('\'');
    return q + word + q;
}

}  // namespace

QString SymbolResolver::no_match_message(const QString& key)
{
    return QStringLiteral("no security matches ") + quoted(key);
}

QString SymbolResolver::unknown_exchange_message(const QString& exchange)
{
    return QStringLiteral("unknown exchange ") + quoted(exchange);
}

bool SymbolResolver::_known_exchange(const QString& exchange, const Json* meta,
                                     const QList<SecuritySummary>& results)
{
    const QString wanted = exchange.toUpper();
    // A result listed on the exchange proves that it exists even without metadata; with a null
    // meta this is the only evidence.
    for (const SecuritySummary& r : results)
        if (r.exchange().toUpper() == wanted) return true;
    if (!meta) return false;
    for (const Json& market : wire::list(*meta, "markets")) {
        if (!market.is_object()) continue;
        if (wire::text_or_empty(market, "exchange").toUpper() == wanted) return true;
    }
    return false;
}

void SymbolResolver::resolve(Requester& requester, const QString& symbol,
                             const std::optional<QString>& exchange, ResolvedFn on_resolved,
                             FailedFn on_failed)
{
    _resolve(
        requester, symbol, exchange,
        [on_resolved](const SecuritySummary& summary, const std::function<void()>& commit) {
            // Commits before the callback, so code running there already finds the security in the
            // cache.
            commit();
            if (on_resolved) on_resolved(summary);
        },
        std::move(on_failed));
}

void SymbolResolver::resolve_pending(Requester& requester, const QString& symbol,
                                     const std::optional<QString>& exchange, PendingFn on_resolved,
                                     FailedFn on_failed)
{
    _resolve(requester, symbol, exchange, std::move(on_resolved), std::move(on_failed));
}

void SymbolResolver::_resolve(Requester& requester, const QString& symbol, const std::optional<QString>& exchange,
                              PendingFn on_resolved, FailedFn on_failed)
{
    const QString key = symbol_key(symbol, exchange);
    if (mru_) {
        // Uses peek so that a lookup which is never committed leaves the order alone. The entry is
        // checked again because a restored cache can hold any pair; one that fails is passed over
        // and the server is asked.
        if (const auto hit = mru_->peek(key); hit && _is_identity(key, *hit) && _is_cacheable(*hit)) {
            // A hit becomes the newest entry once it is used.
            MruCache* cache = mru_;
            std::weak_ptr<int> alive = alive_;
            // A hit answers before _resolve returns, so callers must be ready for their callback
            // during the call. The commit only renews the entry's place, and does nothing if the
            // entry has since been dropped.
            if (on_resolved) on_resolved(*hit, [cache, alive, key] {
                if (!alive.expired()) cache->get(key);
            });
            return;
        }
    }

    QueryParams params{{QStringLiteral("q"), symbol}};
    if (const auto ex = given(exchange)) params.append({QStringLiteral("exchange"), *ex});

    // The answer may arrive after the resolver is gone, so this is tested before api_ or _remember
    // is used; the picking itself needs only captured values and static helpers.
    std::weak_ptr<int> alive = alive_;
    api_.get(
        requester, QStringLiteral("/v1/securities"), params,
        [this, alive, key, symbol, exchange, on_resolved, on_failed](const Json& answer) {
            const QList<SecuritySummary> results = results_of(answer);
            // An exchange that was asked for is honoured: when no exact ticker is on it, the
            // pick may fall back to another listing only when the exchange itself exists.
            if (const auto ex = given(exchange)) {
                const QString wanted = symbol.toUpper();
                const QString wanted_ex = ex->toUpper();
                const bool on_it = std::any_of(results.begin(), results.end(), [&](const SecuritySummary& r) {
                    return r.ticker().toUpper() == wanted && r.exchange().toUpper() == wanted_ex;
                });
                // Asking for EQNR on XX when it is listed only on OL fails if XX is unknown, but
                // falls back to the OL listing if the metadata names XX as a market. With alive
                // expired, only the results can vouch for the exchange.
                if (!on_it && !_known_exchange(*ex, alive.expired() ? nullptr : api_.meta(), results)) {
                    if (on_failed) on_failed(unknown_exchange_message(wanted_ex));
                    return;
                }
            }
            const auto pick = _pick(results, symbol, exchange);
            if (!pick) {
                if (on_failed) on_failed(no_match_message(key));
                return;
            }
            const SecuritySummary summary = *pick;
            // Captures the summary by value, as the commit may run long after results is gone.
            if (on_resolved) on_resolved(summary, [this, alive, key, summary] {
                if (!alive.expired()) _remember(key, summary);
            });
        },
        [on_failed](const ApiError& error) {
            if (on_failed) on_failed(QStringLiteral("resolver: ") + error.text());
        });
}
