#include "functions/markets/market_wire.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace functions::markets {

bool is_plain_code(const QString& code)
{
    if (code.isEmpty() || code.size() > 16) return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char('-');
    });
}

std::optional<QString> market_path(const QString& code, const QString& tail)
{
    if (!is_plain_code(code)) return std::nullopt;
    return QStringLiteral("/v1/markets/") + QString::fromLatin1(QUrl::toPercentEncoding(code)) + tail;
}

bool rows_keyed(const Json& answer, std::string_view list, std::string_view key)
{
    if (!answer.is_object()) return false;
    const auto it = answer.find(std::string(list));
    if (it == answer.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    if (it->empty()) return true;
    for (const Json& row : *it) {
        if (!row.is_object()) continue;
        const auto k = row.find(std::string(key));
        if (k != row.end() && k->is_string()) return true;
    }
    return false;
}

}  // namespace functions::markets
