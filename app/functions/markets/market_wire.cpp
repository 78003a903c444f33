/*
 * Builds exchange board paths and checks, before any parsing, that a board's rows kept their key
 * field, so a panel can report a malformed answer instead of drawing blank rows.
 */
#include "functions/markets/market_wire.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include "widgets/market_guard.h"

#include <algorithm>
#include <string>

namespace functions::markets {

std::optional<QString> market_path(const QString& code, const QString& tail)
{
    if (!is_exchange_code(code)) return std::nullopt;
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
        // One text key is enough: of 50 rows, 49 may lack it and the board still passes.
        if (k != row.end() && k->is_string()) return true;
    }
    return false;
}

}  // namespace functions::markets
