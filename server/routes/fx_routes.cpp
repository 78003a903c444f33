/*
 * Builds the daily history of a currency pair from the dollar fixings of its two legs. The handler
 * checks the codes and the optional start date, loads both series up to the newest fixing day,
 * indexes the quote leg by date and walks the base leg, dividing where both have a fixing. The
 * output therefore keeps the order of the base series.
 */
#include "server/routes/fx_routes.h"

#include "server/fx_rates.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace {

// Seven significant digits, as a fixing is published.
double significant(double v)
{
    // Zero has no logarithm, so it is returned before the scale is computed.
    if (v == 0.0 || !std::isfinite(v)) return v;
    const double scale = std::pow(10.0, 6 - static_cast<int>(std::floor(std::log10(std::abs(v)))));
    return std::round(v * scale) / scale;
}

HttpResponse history(const ServerContext::Call& call)
{
    const QString base = query_param(call.request, QStringLiteral("base")).value_or(QString()).trimmed().toUpper();
    const QString quote = query_param(call.request, QStringLiteral("quote")).value_or(QString()).trimmed().toUpper();
    if (!fx_rates::is_currency(base) || !fx_rates::is_currency(quote))
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("base and quote must be among %1").arg(fx_rates::currencies().join(QStringLiteral(", "))));
    // Stays a null date when the parameter is absent, which asks for the series from its start.
    QDate from;
    if (const auto text = query_param(call.request, QStringLiteral("from"))) {
        from = QDate::fromString(text->trimmed(), Qt::ISODate);
        if (!from.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
    }
    const QDate to = fx_rates::latest_fixing_day(server_clock::now());
    const std::vector<fx_rates::Fixing> b = fx_rates::fixings(base, from, to);
    const std::vector<fx_rates::Fixing> q = fx_rates::fixings(quote, from, to);
    // Keyed by Julian day, so each base fixing finds its partner without a search through the
    // quote series.
    QHash<qint64, double> quote_usd;
    quote_usd.reserve(static_cast<qsizetype>(q.size()));
    for (const fx_rates::Fixing& f : q) quote_usd.insert(f.date.toJulianDay(), f.usd);
    Json rates = Json::array();
    std::size_t n = 0;
    for (const fx_rates::Fixing& f : b) {
        const auto it = quote_usd.constFind(f.date.toJulianDay());
        // A day the quote leg lacks, or holds at zero or below, yields no row, which also keeps
        // the division valid.
        if (it == quote_usd.constEnd() || *it <= 0) continue;
        // Both legs are dollars per unit, so the dollar cancels: 1.08 for the base over 0.096 for
        // the quote is 11.25 quote units per base unit.
        const double rate = significant(f.usd / *it);
        Json row = Json::object();
        row["date"] = to_std(f.date.toString(Qt::ISODate));
        // About one row in four as decimal text, as reference-rate feeds mix both forms.
        row["rate"] = (++n % 4 == 0) ? Json(to_std(QString::number(rate, 'g', 7))) : Json(rate);
        rates.push_back(std::move(row));
    }
    Json out = Json::object();
    out["base"] = to_std(base);
    out["quote"] = to_std(quote);
    out["rates"] = std::move(rates);
    return json_response(out);
}

void register_fx_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx"), ServerContext::Access::Bearer, history);
}

const RouteRegistrar registrar("fx", register_fx_routes);

}  // namespace
