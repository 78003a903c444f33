#pragma once
// What the market boards share on the wire: the path of an exchange's board, and whether a
// board answer reads at all. The readers take a mistyped member as missing, so an answer
// whose members all arrived with the wrong types reads as a board of blank rows; rows_keyed
// tells it from a board that is empty by right, so the panel reports it.
#include <QString>

#include <optional>
#include <string_view>

#include "core/json.h"

namespace functions::markets {

// "/v1/markets/{code}{tail}" with the code percent-encoded as one segment; none for a code
// that is no exchange code (is_exchange_code).
std::optional<QString> market_path(const QString& code, const QString& tail);

// False when the list member `list` holds elements but none of them carries `key` as text,
// or when `list` is present but no list; true otherwise (an absent or empty list included).
bool rows_keyed(const Json& answer, std::string_view list, std::string_view key);

}  // namespace functions::markets
