#pragma once
// What the stand-in's per-stock company reads share: the stock a path's id names, the 404 of
// an id that names none, the query choices they accept and the rounding of served figures.
#include "server/http_json.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace stock_reads {

// The stock a path segment of decimal digits names; none for a malformed or unknown id, an
// index or a commodity.
const Security* stock_of(const QString& id_text);
// The 404 of a path id that names no stock: "no fundamentals for this security" for an index
// or a commodity, "no such security" otherwise.
HttpResponse no_stock(const QString& id_text);

// A query parameter that must be one of `allowed` (compared as sent); `fallback` when absent.
// None (and `error` set to a 422) when it is present and not allowed.
std::optional<QString> choice(const HttpRequest& request, const QString& name, const QStringList& allowed,
                              const QString& fallback, HttpResponse* error);

// A finite value rounded to `decimals` decimals; null for none or a non-finite value.
Json rounded(const std::optional<double>& value, int decimals);
// A whole amount as a JSON integer, or as decimal text when `as_text` (the feed mixes both);
// null for none or a non-finite value.
Json whole(const std::optional<double>& value, bool as_text = false);

}  // namespace stock_reads
