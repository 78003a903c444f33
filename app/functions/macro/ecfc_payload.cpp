/*
 * Turns the server's forecast answer into typed editions and picks the catalogue series that can
 * stand as their realized twin. Reading is strict at the top, where a wrong shape gives no result,
 * and lenient below, where a bad field is left empty and the rest of the edition survives. The two
 * entry points share no state, so they can be called in either order.
 */
#include "functions/macro/ecfc_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::macro {
namespace {

// The result points into the caller's list, so it holds only while that list is unchanged.
const MacroCatalogRow* find_row(const QList<MacroCatalogRow>& catalog, const QString& key)
{
    for (const MacroCatalogRow& r : catalog)
        if (r.key == key) return &r;
    return nullptr;
}

}  // namespace

std::optional<ForecastVintages> ForecastVintages::from_json(const Json& answer)
{
    if (!answer.is_object()) return std::nullopt;
    const Json* list = wire::member(answer, "vintages");
    if (!list || !list->is_array()) return std::nullopt;
    ForecastVintages out;
    out.country = wire::text_or_empty(answer, "country");
    out.indicator = wire::text_or_empty(answer, "indicator");
    out.unit = wire::text_or_empty(answer, "unit");
    for (const Json& v : *list) {
        if (!v.is_object()) continue;
        ForecastVintage fv;
        fv.source = wire::text_or_empty(v, "source");
        fv.vintage = wire::text_or_empty(v, "vintage");
        fv.label = wire::text_or_empty(v, "label");
        for (const Json& x : wire::list(v, "values")) {
            ForecastValue value;
            // The range is tested on the 64-bit number before it is narrowed to int, so a huge
            // year cannot wrap into a plausible one. A year of 0 or 10000 leaves target_year empty
            // while the value is still kept.
            if (const std::optional<qint64> y = wire::integer(x, "target_year"); y && *y > 0 && *y < 10000) value.target_year = int(*y);
            value.value = wire::number(x, "value");
            value.is_estimate = wire::boolean(x, "is_estimate").value_or(false);
            fv.values << value;
        }
        out.vintages << fv;
    }
    return out;
}

std::optional<ForecastTwin> forecast_twin(const QList<MacroCatalogRow>& catalog, const QString& country,
                                          const QString& indicator)
{
    if (indicator == QLatin1String("CPI.YOY")) {
        // A stored y/y series wins over a computed one. With "US.CPI.YOY" absent and "US.CPI" held
        // at frequency "M", the result is key "US.CPI" with transform "yoy"; at any frequency but
        // "M" or "Q" there is no twin.
        if (find_row(catalog, country + QStringLiteral(".CPI.YOY"))) return ForecastTwin{country + QStringLiteral(".CPI.YOY"), {}};
        const MacroCatalogRow* index = find_row(catalog, country + QStringLiteral(".CPI"));
        if (index && (index->frequency == QLatin1String("M") || index->frequency == QLatin1String("Q")))
            return ForecastTwin{index->key, QStringLiteral("yoy")};
        return std::nullopt;
    }
    if (indicator == QLatin1String("UNEMP")) {
        if (find_row(catalog, country + QStringLiteral(".UNEMP"))) return ForecastTwin{country + QStringLiteral(".UNEMP"), {}};
        return std::nullopt;
    }
    if (indicator == QLatin1String("GDP.GROWTH")) {
        // A growth rate on another basis (an annualized quarterly rate) is no twin of a y/y.
        const MacroCatalogRow* row = find_row(catalog, country + QStringLiteral(".GDP.GROWTH"));
        if (row && row->unit == QLatin1String("% y/y")) return ForecastTwin{row->key, {}};
    }
    return std::nullopt;
}

}  // namespace functions::macro
