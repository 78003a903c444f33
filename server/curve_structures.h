#pragma once
// Spreads and butterflies taken on the stand-in's stored curves, and one tenor compared
// across curves, as the curve workbench reads them (GET /v1/curves/workbench and
// GET /v1/curves/cross). Every figure is in basis points off the stored end-of-day curves; a
// leg the curve does not store is interpolated between the stored tenors either side, and a
// leg outside the stored range has no value (the structure that needs it then has none).
#include "server/curve_data.h"

#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace curve_structures {

// One dated reading in basis points.
struct Reading {
    QDate date;
    double value = 0;
};

// The structure of `legs` (two: long minus short; three: 2 x belly minus the wings) on every
// stored day whose legs all have a rate, ascending.
std::vector<Reading> structure_readings(const curve_data::CurveInfo& curve, const std::vector<curve_data::CurveDay>& days,
                                        const std::vector<int>& legs);

// The change of the newest reading over a day, a week or a month: against the newest reading
// on or before the day that far back, when it lies within a few days of it (so a month-end
// curve has no day or week change). A month back from a month end is the previous month end.
enum class Span { Day, Week, Month };
std::optional<double> change(const std::vector<Reading>& readings, Span span);

// The rank of `value` among `values` from 0 to 100 (ties count half).
double percentile(const std::vector<double>& values, double value);

// The workbench answer of one structure on `curve` over the window from `from` (none: the
// whole history) as of `today`.
nlohmann::ordered_json workbench(const curve_data::CurveInfo& curve, const std::vector<int>& legs,
                                 const std::optional<QDate>& from, const QDate& today);
// The cross answer: every other curve against `base` at `tenor` months, on the days both
// stored inside the window.
nlohmann::ordered_json cross(const curve_data::CurveInfo& base, int tenor, const std::optional<QDate>& from,
                             const QDate& today);

}  // namespace curve_structures
