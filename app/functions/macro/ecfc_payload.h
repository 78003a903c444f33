#pragma once
// The forecast editions of one country's indicator as ECFC reads them, and the catalogue
// series that stands as their realized twin.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"
#include "payloads/macro_catalog.h"

namespace functions::macro {

// One value of an edition.
struct ForecastValue {
    std::optional<int> target_year;
    std::optional<double> value;
    bool is_estimate = false;
};

// One edition.
struct ForecastVintage {
    QString source;
    QString vintage;
    QString label;
    QList<ForecastValue> values;
};

struct ForecastVintages {
    QString country;
    QString indicator;
    QString unit;
    QList<ForecastVintage> vintages;
    // None when the answer is not an object or its vintages are not a list.
    static std::optional<ForecastVintages> from_json(const Json& answer);
};

// The realized twin of an indicator for a country: the catalogue key and the server
// transform to ask for ("" for the series as stored); none when the catalogue holds none.
struct ForecastTwin {
    QString key;
    QString transform;
};
std::optional<ForecastTwin> forecast_twin(const QList<MacroCatalogRow>& catalog, const QString& country,
                                          const QString& indicator);

}  // namespace functions::macro
