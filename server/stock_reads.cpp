/*
 * Turns request text into a stock or an allowed choice, and figures into JSON. Lookups signal a
 * miss with null or none, and no_stock() then reads the same id again to pick the wording of the
 * 404.
 */
#include "server/stock_reads.h"

#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace stock_reads {
namespace {

// Twelve digits at most always fit a qint64, so the conversion cannot overflow. Signs, spaces and
// non-ASCII digits are refused; leading zeros are not, so "007" gives 7.
std::optional<qint64> id_of(const QString& text)
{
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return text.toLongLong();
}

}  // namespace

const Security* stock_of(const QString& id_text)
{
    const std::optional<qint64> id = id_of(id_text);
    const Security* s = id ? find_security(*id) : nullptr;
    return s && s->asset_class == AssetClass::Stock ? s : nullptr;
}

HttpResponse no_stock(const QString& id_text)
{
    const std::optional<qint64> id = id_of(id_text);
    if (id && find_security(*id)) return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
}

std::optional<QString> choice(const HttpRequest& request, const QString& name, const QStringList& allowed,
                              const QString& fallback, HttpResponse* error)
{
    const std::optional<QString> sent = query_param(request, name);
    if (!sent) return fallback;
    if (allowed.contains(*sent)) return *sent;
    if (error)
        *error = error_response(HttpStatus::UnprocessableEntity,
                                QStringLiteral("%1 must be %2").arg(name, allowed.join(QStringLiteral(", "))));
    return std::nullopt;
}

Json rounded(const std::optional<double>& value, int decimals)
{
    if (!value || !std::isfinite(*value)) return nullptr;
    const double p = std::pow(10.0, decimals);
    const double r = std::round(*value * p) / p;
    // For example, -0.004 at 2 decimals rounds to -0.0, which equals 0.0 and is replaced by it.
    return r == 0.0 ? Json(0.0) : Json(r);  // never a negative zero
}

Json whole(const std::optional<double>& value, bool as_text)
{
    // The bound sits just under the largest 64-bit integer, about 9.22e18, so llround() stays in
    // range.
    if (!value || !std::isfinite(*value) || std::abs(*value) > 9e18) return nullptr;
    const long long n = std::llround(*value);
    if (as_text) return Json(std::to_string(n));
    return Json(n);
}

}  // namespace stock_reads
