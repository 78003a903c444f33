#pragma once
// The answer of GET /v1/curves/{country}/forwards (?gap= months): the zero curve the server
// bootstraps from its stored curve and the forwards f(t, t + gap) at their start t. Rates are
// in percent through to_float; a point whose months or rate does not read is left out.
#include <QString>

#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::macro {

struct CurveForwards {
    QString date;
    QString method;       // the server's label of its bootstrap
    QString compounding;  // the compounding of the rates
    std::vector<std::pair<int, double>> spot;      // (tenor months, zero rate %)
    std::vector<std::pair<int, double>> forwards;  // (start months, forward rate %)
};

CurveForwards read_curve_forwards(const Json& answer);

}  // namespace functions::macro
