/*
 * Turns an unusable market choice into the refusal a board shows, or into nullopt when the code
 * passes a character-by-character test.
 */
#include "widgets/market_guard.h"

#include <algorithm>

bool is_exchange_code(const QString& code)
{
    if (code.isEmpty() || code.size() > 16) return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char('-');
    });
}

std::optional<MarketRefusal> market_refusal(const QString& exchange)
{
    // Tested first, because is_exchange_code also rejects an empty string and would turn this wait
    // into an error.
    if (exchange.isEmpty()) return MarketRefusal{QStringLiteral("no markets in /v1/meta yet — reload later"), false};
    if (!is_exchange_code(exchange))
        return MarketRefusal{QStringLiteral("%1: not an exchange code (1-16 of A-Z, 0-9 and -)").arg(exchange), true};
    return std::nullopt;
}
