#pragma once
// The answer of GET /v1/markets/{exchange}/active (the most active lines of one stored day,
// ranked by turnover, volume, or the day's move up or down), read by MOST and the country
// overview. Numbers arrive as JSON numbers or decimal text and go through to_float; a
// missing, null, unreadable or non-finite value is missing, never 0.
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/json.h"

namespace functions::markets {

struct MostActiveRow {
    QString ticker;
    QString name;
    std::optional<double> last;
    QString currency;
    std::optional<double> change_pct;  // percent; none without a previous close
    std::optional<double> volume;
    std::optional<double> turnover;    // in `currency`
    std::vector<double> closes;        // the readable closes, in the order received
};

struct MostActivePayload {
    QString exchange;
    QString date;  // the ranked trading day; empty when absent
    QString by;
    QList<MostActiveRow> rows;  // rank order
};

MostActivePayload read_most_active(const Json& answer);

}  // namespace functions::markets
