#pragma once
// The performance answer PORT reads (GET /v1/portfolios/{id}/performance): the chained
// time-weighted return index and its benchmark's on the same dates, the window's statistics
// and each position's contribution. Numbers go through to_float (decimal text included);
// null, non-finite or unreadable values read as missing; ids through the checked reader.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/json.h"

namespace functions::portfolio {

struct PerformanceStats {
    std::optional<double> twr_pct;  // a fraction
    std::optional<double> vol;
    std::optional<double> beta;
    std::optional<double> sharpe;
    std::optional<double> max_drawdown;
};

struct PerformancePayload {
    QStringList dates;
    std::vector<std::optional<double>> twr;            // one level per date
    std::optional<std::vector<std::optional<double>>> benchmark_twr;  // none without a benchmark
    QString benchmark_ticker;                          // empty without a benchmark
    PerformanceStats stats;
    QHash<qint64, double> contribution;                // security id to fraction
};

PerformancePayload read_performance(const Json& answer);

// Why an answer cannot be read as the named payload; none when it can.
std::optional<QString> malformed_portfolios(const Json& answer);
std::optional<QString> malformed_positions(const Json& answer);
std::optional<QString> malformed_performance(const Json& answer);

}  // namespace functions::portfolio
