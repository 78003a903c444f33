/*
 * Checks the queries of two yield-curve endpoints and hands the parsed values to curve_structures,
 * which does the calculation. Both handlers work in the same order: the curve first, then the
 * tenors, then the optional start date, and the first failure decides the answer. The small
 * parsers report failure through their return value or a flag, and the handlers turn that into a
 * response.
 */
#include "server/routes/curve_workbench_routes.h"

#include "server/curve_data.h"
#include "server/curve_structures.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace {

using curve_data::CurveInfo;

// In months, so a hundred years; the check and the error texts both use it.
constexpr int MAX_TENOR = 1200;
const QDate OLDEST_FROM(1900, 1, 1);

// Holds either a curve or an error, never both, so callers test `error` before they use the
// pointer.
struct Curve {
    const CurveInfo* curve = nullptr;
    std::optional<HttpResponse> error;
};

Curve curve_param(const HttpRequest& request, const QString& name)
{
    // Case matters: a lower-case code is refused with 422 and never looked up. A missing parameter
    // becomes empty text and fails here too, so 404 is left for well-formed codes without a curve.
    static const QRegularExpression code_re(QStringLiteral("^[A-Z0-9-]{1,16}$"));
    const QString code = query_param(request, name).value_or(QString()).trimmed();
    if (!code_re.match(code).hasMatch())
        return {nullptr, error_response(HttpStatus::UnprocessableEntity,
                                        QStringLiteral("%1 is a curve code: 1-16 of A-Z, 0-9 and -").arg(name))};
    const CurveInfo* curve = curve_data::find_curve(code);
    if (!curve) return {nullptr, error_response(HttpStatus::NotFound, QStringLiteral("no curve stored for %1").arg(code))};
    return {curve, std::nullopt};
}

// The optional window start; `bad` is set when it is there and no ISO date.
std::optional<QDate> from_param(const HttpRequest& request, bool* bad)
{
    const std::optional<QString> text = query_param(request, QStringLiteral("from"));
    if (!text) return std::nullopt;
    const QDate d = QDate::fromString(text->trimmed(), Qt::ISODate);
    // A date before 1900 is refused in the same way as unreadable text.
    if (!d.isValid() || d < OLDEST_FROM) {
        *bad = true;
        // An empty result alone is ambiguous, as a missing parameter returns it too. The flag is
        // only ever set, never cleared, so the caller must start it at false.
        return std::nullopt;
    }
    return d;
}

std::optional<int> months(const QString& text)
{
    // Digits only, so signs and decimals fail, and four at most, so the conversion cannot
    // overflow. Leading zeros pass: "0012" is 12.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    const int v = t.toInt();
    if (v < 1 || v > MAX_TENOR) return std::nullopt;
    return v;
}

HttpResponse workbench(const ServerContext::Call& call)
{
    const Curve found = curve_param(call.request, QStringLiteral("country"));
    if (found.error) return *found.error;
    const QStringList parts = query_param(call.request, QStringLiteral("legs")).value_or(QString()).split(QLatin1Char(','));
    std::vector<int> legs;
    for (const QString& p : parts) {
        const std::optional<int> m = months(p);
        // One failure empties the list, and the empty list is the sign of refusal below.
        // "24,60,120" passes; "60,24" and "24,24" fail because each leg must exceed the one
        // before; "24" fails on the count.
        if (!m || (!legs.empty() && *m <= legs.back()) || parts.size() < 2 || parts.size() > 3) {
            legs.clear();
            break;
        }
        legs.push_back(*m);
    }
    if (legs.empty())
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("legs are two or three strictly ascending months from 1 to %1, joined by commas")
                                  .arg(MAX_TENOR));
    bool bad = false;
    const std::optional<QDate> from = from_param(call.request, &bad);
    if (bad) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
    return json_response(curve_structures::workbench(*found.curve, legs, from, curve_data::curve_today()));
}

HttpResponse cross(const ServerContext::Call& call)
{
    const Curve found = curve_param(call.request, QStringLiteral("base"));
    if (found.error) return *found.error;
    // A missing tenor becomes empty text, which months() refuses, so it needs no check of its own.
    const std::optional<int> tenor = months(query_param(call.request, QStringLiteral("tenor")).value_or(QString()));
    if (!tenor)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("tenor is whole months from 1 to %1").arg(MAX_TENOR));
    bool bad = false;
    const std::optional<QDate> from = from_param(call.request, &bad);
    if (bad) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
    // A missing start date is passed on as empty, leaving the choice of window to the calculation.
    return json_response(curve_structures::cross(*found.curve, *tenor, from, curve_data::curve_today()));
}

void register_curve_workbench_routes(ServerContext& ctx)
{
    using A = ServerContext::Access;
    // Literal segments: these win over /v1/curves/{country} whatever the order.
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/workbench"), A::Bearer, workbench);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/cross"), A::Bearer, cross);
}

const RouteRegistrar registrar("curve_workbench", register_curve_workbench_routes);

}  // namespace
