#pragma once
// The funding-stress answer (GET /v1/macro/funding-stress?from=): the money-market spreads the
// server derives at read time from the catalogue's policy and reference rates, and the Fed's
// target corridor. Spreads are basis points, legs and bounds percent; every number goes
// through to_float and a number that does not read or is not finite is missing.
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "payloads/payload_reading.h"
#include "core/json.h"

namespace functions::macro {

struct StressLeg {
    QString key;                  // catalogue key
    std::optional<double> value;  // percent on the spread's newest day
};

struct StressSpread {
    QString key;
    QString label;
    QString caption;
    std::optional<double> value;  // newest reading; none when the legs share no day
    std::optional<double> prev;
    QString date;
    StressLeg long_;
    StressLeg short_;
    std::optional<double> high_1m;
    std::optional<double> low_1m;
    std::optional<double> percentile;
    std::optional<double> stdev;
    std::optional<double> extreme_value;
    QString extreme_date;
    qint64 n = 0;  // shared days in the window; missing or unreadable: 0
    DatedValues history;
};

struct FundingStressPayload {
    QList<StressSpread> spreads;  // in server order; entries without a key left out
    // Corridor bound key to its value (missing when it does not read).
    QMap<QString, std::optional<double>> corridor;
};

FundingStressPayload read_funding_stress(const Json& answer);
// False for an answer that is no object or whose spreads are there and none reads (members of
// the wrong types); an answer without spreads reads.
bool funding_stress_readable(const FundingStressPayload& payload, const Json& answer);

}  // namespace functions::macro
