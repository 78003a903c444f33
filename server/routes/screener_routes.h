#pragma once
// The screener over last night's metric snapshot of every primary listing:
//   GET  /v1/screener/fields   the vocabulary: name, kind and family of every screenable field
//   POST /v1/screener          {filters: [{field, op, value}], exchanges: [...], columns: [...],
//                               sort: {field, desc}, limit}
// Needs a bearer token. Money and per-share values are converted to USD. The technical family
// is measured on closes: the 52-week high and low are closing extremes, so a name that closed
// at its 52-week high has pct_from_52w_high exactly 0. A field that does not apply (a listing
// younger than its window, an old moving-average cross) is null. Clauses are evaluated in code
// against the stored rows: a clause never becomes query text. A missing value matches no
// clause.
#include <QDate>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace screener {

inline constexpr int MAX_FILTERS = 20;
inline constexpr int MAX_EXCHANGES = 32;
inline constexpr int MAX_COLUMNS = 32;
inline constexpr int MAX_LIMIT = 500;

// The ScreenerField answer: {"fields": [{name, kind, group}, ...]}.
Json fields_json();
// Whether a name is in the vocabulary.
bool is_field(const QString& name);

// The ScreenResult of a ScreenRequest body as of `today`; none with the reason in `error` for
// a body that is not a valid request.
std::optional<Json> screen(const Json& body, QDate today, QString* error);

}  // namespace screener
