/*
 * Turns a symbol and an optional exchange into one security, from the cache or through a search
 * request. resolve builds a key and accepts a cached entry only if it still passes the checks used
 * for storing. Otherwise the server's results go through _pick, and _remember files the choice
 * before the caller gets it.
 */
#include "command/symbol_resolver.h"

#include <nlohmann/json.hpp>

#include "api_client.h"
#include "command/command.h"
#include "command/mru_cache.h"
#include "requester.h"
#include "widgets/wire.h"

namespace {

// An empty exchange counts as none, so the key for "EQNR" never becomes "EQNR:".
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
    // The ASCII test must see the word before upper-casing, which can turn other letters into
    // ASCII: "ß" becomes "SS".
    return is_ascii(word) && is_symbol_word(word.toUpper());
}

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
    return ex ? symbol + QLatin1Char(':') + *ex : symbol;
}

// Ignoring case, a summary with ticker EQNR and exchange OL answers to "eqnr" and "EQNR:OL", but
// not to "EQNR:ST".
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
    QList<const SecuritySummary*> exact;
    for (const SecuritySummary& r : results)
        if (r.ticker().toUpper() == wanted) exact.append(&r);
    // The exchange is a preference, not a filter: with no match on it, the first exact ticker
    // wins, then the server's first result.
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
    // A loose match is not filed under what was asked: if "equinor" yields EQNR on OL, only
    // "EQNR:OL" is stored, while "EQNR" would store both keys.
    if (_is_identity(key, summary)) mru_->put(key, summary);
    const QString ticker = summary.ticker();
    const QString exchange = summary.exchange();
    if (!ticker.isEmpty() && !exchange.isEmpty())
        mru_->put(ticker + QLatin1Char(':') + exchange, summary);
}

QString SymbolResolver::no_match_message(const QString& key)
{
    // A key holding both kinds of quote falls back to single quotes.
    const bool double_quotes = key.contains(QLatin1Char('\'')) && !key.contains(QLatin1Char('"'));
    const QChar q = double_quotes ? QLatin1Char('"') : QLatin1Char('\'');
    return QStringLiteral("no security matches ") + q + key + q;
}

// A cache hit calls on_resolved before this returns; otherwise the callbacks run later. Neither
// runs if the requester is unregistered or changes generation before the answer arrives, since
// ApiClient then drops it.
void SymbolResolver::resolve(Requester& requester, const QString& symbol,
                             const std::optional<QString>& exchange, ResolvedFn on_resolved,
                             FailedFn on_failed)
{
    const QString key = symbol_key(symbol, exchange);
    if (mru_) {
        if (const auto hit = mru_->get(key); hit && _is_identity(key, *hit) && _is_cacheable(*hit)) {
            if (on_resolved) on_resolved(*hit);
            return;
        }
    }

    QueryParams params{{QStringLiteral("q"), symbol}};
    if (const auto ex = given(exchange)) params.append({QStringLiteral("exchange"), *ex});

    std::weak_ptr<int> alive = alive_;
    api_.get(
        requester, QStringLiteral("/v1/securities"), params,
        [this, alive, key, symbol, exchange, on_resolved, on_failed](const Json& answer) {
            const auto pick = _pick(results_of(answer), symbol, exchange);
            if (!pick) {
                if (on_failed) on_failed(no_match_message(key));
                return;
            }
            // The answer may outlive this resolver, and _remember reads mru_, so storing is
            // skipped once alive_ is gone; the caller still gets its result.
            if (!alive.expired()) _remember(key, *pick);
            if (on_resolved) on_resolved(*pick);
        },
        [on_failed](const ApiError& error) {
            // Gives, for example, "resolver: 404: " plus the detail, or "resolver: network: " when
            // the error has no status.
            if (on_failed) on_failed(QStringLiteral("resolver: ") + error.text());
        });
}
