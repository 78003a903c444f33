#pragma once
// Readers of the three histories the estimates functions chart: the earnings history (with
// the result of a quarter, the streak and the header line ERN builds from it), the consensus
// revisions and the analyst ratings snapshots. Widget-free, so the fuzz harness reaches them.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "payloads/estimates_payloads.h"
#include "core/json.h"

namespace functions::estimates {

// One quarter of GET /v1/securities/{id}/earnings.
struct EarningsQuarter {
    QString period_end;
    QString report_date;
    std::optional<double> eps_actual;
    std::optional<double> eps_estimate;
    std::optional<double> eps_difference;  // the provider's actual minus estimate
    std::optional<double> surprise_pct;    // percent units
};

struct NextReport {
    QString date;
    QString timing;
};

struct EarningsPayload {
    QList<EarningsQuarter> quarters;  // oldest first
    std::optional<NextReport> next_report;  // none when null, missing or an empty object
    QString currency;
};

EarningsPayload read_earnings(const Json& answer);

// "BEAT", "MISS" or "MET" by the provider's difference, else by actual minus estimate; none
// without the figures to tell.
std::optional<QString> classify(const EarningsQuarter& quarter);
// The result of the newest quarter and how many of the newest quarters in a row share it;
// none without quarters or when the newest has no result.
std::optional<std::pair<QString, int>> streak(const QList<EarningsQuarter>& quarters);
// "next report {date}[ · {timing}]" or "next report —", then the streak part when there is
// one: "   ·   beat streak: 3".
QString header_line(const EarningsPayload& payload);

// One revision row: the consensus as it stood from `asof` on.
struct RevisionRow {
    QString asof;  // ISO day or date-time as served
    std::optional<double> eps_avg;
    std::optional<double> revenue_avg;
    std::optional<double> eps_analysts;
};

// GET /v1/securities/{id}/estimates/history: horizon code to its rows, in served order
// (oldest first).
struct EstimatesHistory {
    QHash<QString, QList<RevisionRow>> horizons;
};

EstimatesHistory read_estimates_history(const Json& answer);

// GET /v1/securities/{id}/ratings: the snapshots oldest first (the last is the newest).
QList<AnalystSnapshot> read_ratings(const Json& answer);

}  // namespace functions::estimates
