#pragma once
// The answer of the surprises feed for one country as ECSU reads it: the daily composite's
// points and the scored releases.
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::macro {

// One release as the table shows it.
struct EcsuRelease {
    QString ts;
    QString event;
    QString comparison;
    QString period;
    QString actual;
    QString forecast;
    std::optional<double> std_surprise;
    std::optional<qint64> n_obs;
};

struct EcsuAnswer {
    std::vector<std::pair<double, double>> composite;
    QList<EcsuRelease> releases;
    // None when the answer is not an object, or its lists hold rows of which none reads.
    static std::optional<EcsuAnswer> from_json(const Json& answer);
};

}  // namespace functions::macro
