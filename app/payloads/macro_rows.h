#pragma once
// The catalogue's answers as the macro panels read them: one row of the latest prints, and
// one series' observations reduced to their usable points.
#include <QString>

#include <optional>

#include "analytics/series.h"
#include "core/json.h"

namespace macro {

// One element of the GET /v1/macro/latest list.
struct MacroLatestRow {
    QString key;
    QString title;
    QString country;
    QString category;
    QString frequency;
    QString unit;
    std::optional<double> value;
    std::optional<double> prev_value;
    QString date;
    bool stale = false;

    // None when the element is not an object with a non-empty text `key`.
    static std::optional<MacroLatestRow> from_json(const Json& row);
};

// The answer of GET /v1/macro/series/{key}/observations, reduced to its usable points.
struct MacroObservations {
    QString unit;
    // (epoch seconds, value) ascending; null prints and unreadable dates are dropped.
    Series points;

    static MacroObservations from_json(const Json& payload);
};

}  // namespace macro
