#pragma once
// The reader of a backtest answer (POST /v1/backtest): the simulation's dates with the
// strategy's equity and the benchmark's values, its statistics, the holdings of each
// rebalance, the assumptions the server made and the window it covered.
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/json.h"

namespace functions::tools {

struct BacktestPosition {
    std::optional<qint64> security_id;
    std::optional<double> weight;        // fraction
    std::optional<double> signal_value;
};

struct BacktestRebalance {
    QString date;
    QList<BacktestPosition> positions;
};

struct BacktestResult {
    // The series as served: each value's text ("" where it is missing or unreadable).
    QList<QString> dates;
    QList<QString> equity;
    QList<QString> benchmark;  // empty without a benchmark
    std::optional<double> total_return, cagr, vol, sharpe, max_drawdown, avg_turnover;
    QString rebalances;  // the count as sent, "" when missing
    QList<BacktestRebalance> holdings;
    QString currency, basis, signal_delay, survivorship, metric, stepping;
    std::optional<qint64> lag_days;
    QString from_effective, to_effective;
    std::optional<qint64> universe;
    qint64 with_prices = 0;
};

BacktestResult read_backtest(const Json& answer);

// A signal value in four significant digits, "," grouped, exponent form from 10,000 up (once
// rounded) and below 0.0001: 0.25, 1,235, 1.235e+04; "—" when missing.
QString fmt_signal(std::optional<double> value);

}  // namespace functions::tools
