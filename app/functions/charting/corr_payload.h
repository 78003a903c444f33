#pragma once
// The correlation matrix the server computes (GET /v1/stats/correlation), as the correlation
// panel reads it. Coefficients and averages are finite numbers or missing; counts and ids go
// through the checked integer reader.
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/json.h"

namespace functions::charting {

struct CorrSecurity {
    std::optional<qint64> id;
    QString ticker;  // empty when absent
    QString symbol;  // command text of the security, empty when absent
    std::optional<double> avg_correlation;
};

struct CorrCoverage {
    std::optional<qint64> requested, with_data, pairs_resolved, pairs_below_min;
    QList<QString> currencies;
    int unknown = 0;  // ids the server does not know
};

struct CorrPairPoint {
    QString date;
    std::optional<double> value;
};

struct CorrPair {
    QString a, b;  // tickers
    QString roll;  // the rolling window's label, as served
    std::vector<CorrPairPoint> points;
};

struct CorrelationPayload {
    QList<CorrSecurity> securities;                        // grid order
    std::vector<std::vector<std::optional<double>>> matrix;  // squared to the securities
    std::vector<std::vector<std::optional<qint64>>> overlap;  // same shape
    CorrCoverage coverage;
    QString from, to, window, frequency;
    std::optional<qint64> min_obs;
    std::optional<CorrPair> pair;
    // Set when the answer cannot be drawn (a security without a readable id).
    QString error;
};

// Reads the answer; rows and columns beyond the securities are dropped and short ones padded
// with missing values, so the grid is always square.
CorrelationPayload read_correlation(const Json& answer);

}  // namespace functions::charting
