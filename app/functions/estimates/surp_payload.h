#pragma once
// The earnings season answers: the stored seasons (GET /v1/earnings/seasons) and one season's
// scorecard for a scope (GET /v1/earnings/seasons/{season}). Percent fields are in percent
// units (62.5 is 62.5 %). A missing, null, unreadable or non-finite number is missing, never
// 0; an absent list reads as empty and an absent object as empty.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"

namespace functions::estimates {

struct SeasonIndex {
    QStringList seasons;  // keys in the order sent; records without a key skipped
    QStringList exchanges;
    QString default_key;
};

SeasonIndex read_season_index(const Json& answer);

// One market or sector row.
struct SeasonGroupRow {
    QString label;
    std::optional<double> reports, scored, beat, miss, met;
    std::optional<double> scored_pct, beat_pct;
    std::optional<double> median_surprise, p25_surprise, p75_surprise, mean_surprise;
    std::optional<double> classified_pct;
};

struct SeasonTrendRow {
    QString label;
    std::optional<double> scored, beat_pct, median_surprise;
};

struct SurpriseRow {
    QString ticker;
    QString exchange;
    std::optional<double> eps_estimate, eps_actual, surprise_pct;
};

struct ReportWeek {
    QString week;
    std::optional<double> reports;
    bool future = false;
};

struct SeasonScorecard {
    QString key;                // empty when missing
    QString period_end_from;
    QString period_end_to;
    QString status;
    std::optional<double> days_to_settle;
    QString scope;
    std::optional<double> reports, scored, no_estimate, zero_estimate, beat_pct, miss_pct, median_surprise;
    std::optional<double> securities, exchanges, cov_no_estimate, cov_zero_estimate, with_sector, rail_excluded,
        future_dated;
    QList<SeasonGroupRow> markets;
    QList<SeasonGroupRow> sectors;
    QList<SeasonTrendRow> trend;  // oldest first, as sent
    QList<SurpriseRow> beats;
    QList<SurpriseRow> misses;
    QList<ReportWeek> report_weeks;
};

SeasonScorecard read_season_scorecard(const Json& answer);
// Whether an answer reads as a scorecard: an object whose `season` names its key as text.
bool scorecard_readable(const Json& answer);

}  // namespace functions::estimates
