/*
 * Reads the daily rates of a currency pair, keeping only rows with a usable day and rate, and
 * offers them as time-sorted points for plotting. It also checks currency codes before joining
 * them into a pair.
 */
#include "payloads/fx_payloads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/formatters.h"
#include "core/wire.h"

std::vector<std::pair<double, double>> FxHistory::points() const
{
    std::vector<std::pair<double, double>> out;
    out.reserve(rates.size());
    for (const FxRate& r : rates)
        if (const std::optional<double> x = iso_to_epoch(r.date)) out.emplace_back(*x, r.rate);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

FxHistory read_fx_history(const Json& answer)
{
    FxHistory out;
    out.base = wire::text_or_empty(answer, "base");
    out.quote = wire::text_or_empty(answer, "quote");
    for (const Json& row : wire::list(answer, "rates")) {
        const std::optional<QString> date = wire::text(row, "date");
        const std::optional<double> rate = wire::number(row, "rate");
        // Only the first ten characters are tested and stored, so "2024-03-05T00:00:00" becomes
        // "2024-03-05".
        if (!date || !rate || !iso_date_days(date->left(10))) continue;
        out.rates.push_back({date->left(10), *rate});
    }
    return out;
}

bool fx_history_readable(const FxHistory& history, const Json& answer)
{
    // Needs the same answer the history was read from: 3 rows served and 0 kept is unreadable,
    // while 0 served is fine.
    return answer.is_object() && (wire::list(answer, "rates").empty() || !history.rates.empty());
}

bool is_currency_code(const QString& code)
{
    // The length test also rejects empty text, for which all_of alone would be true.
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
}

std::optional<QString> fx_pair_text(const QString& base, const QString& quote)
{
    if (!is_currency_code(base) || !is_currency_code(quote)) return std::nullopt;
    return base + quote;
}
