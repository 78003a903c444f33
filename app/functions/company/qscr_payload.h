#pragma once
// The earnings-quality answer of GET /v1/securities/{id}/quality, as QSCR reads it: the
// statement periods (newest first), the Piotroski checks with their score, the Beneish
// indices with the M-score, the accrual figures and the server's caveats. Every number goes
// through the member readers (decimal text reads, non-finite reads as missing); labels,
// groups and verdicts are read only from JSON text.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/fundamentals_payloads.h"
#include "core/json.h"

namespace functions::company {

struct QualitySignal {
    QString group;  // "profitability", "leverage", "efficiency" or another text
    QString label;
    std::optional<double> current;
    std::optional<double> prior;
    std::optional<bool> passed;  // none: not computable
    QStringList missing;         // concept keys, without repeats, in first-seen order
};

struct BeneishIndex {
    QString label;
    std::optional<double> value;
    std::optional<double> coefficient;
    std::optional<double> contribution;
};

struct QualityPayload {
    QString symbol;
    QString period_type;
    QList<FundamentalsPeriod> periods;  // newest first
    // Piotroski.
    std::optional<qint64> score;
    std::optional<qint64> computable;
    std::optional<qint64> total;
    QString verdict;
    QList<QualitySignal> checks;
    // Beneish.
    std::optional<double> m_score;
    std::optional<bool> flagged;
    QList<BeneishIndex> indices;
    // Accruals; `accruals` is false when the member is no object or an empty one.
    bool accruals = false;
    std::optional<double> accrual_ratio;
    std::optional<double> total_accruals;
    std::optional<double> cfo_to_net_income;
    std::optional<double> fcf;
    std::optional<double> average_assets;
    QStringList notes;
    // False for an answer whose periods carry no readable day and whose checks no text
    // group: members that came with the wrong types.
    bool readable = true;
};

QualityPayload read_quality(const Json& answer);

}  // namespace functions::company
