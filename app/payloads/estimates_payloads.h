#pragma once
// The consensus estimates of GET /v1/securities/{id}/estimates and the analyst consensus
// snapshot it carries (also each element of the ratings history). Read by the estimates
// functions and by the financial analysis board.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/json.h"

// The horizon codes, in the order every panel shows them; other codes are ignored.
const QStringList& HORIZON_ORDER();

// One horizon's consensus record.
struct EstimateHorizon {
    QString period_end;  // empty when missing
    // Every member that is present and not null, read by the finite number reader (so a
    // value that does not read as a number is held as missing).
    QHash<QString, std::optional<double>> values;

    bool has(const QString& key) const { return values.contains(key); }
    std::optional<double> value(const QString& key) const { return values.value(key); }
};

// One analyst consensus.
struct AnalystSnapshot {
    std::optional<double> rating;  // 1 to 5
    std::optional<double> strong_buy;
    std::optional<double> buy;
    std::optional<double> hold;
    std::optional<double> sell;
    std::optional<double> strong_sell;
    std::optional<double> target_price;
    std::optional<double> wall_street_target;
    std::optional<double> forward_pe;
    QString asof;  // empty when missing
    // The members present and not null, whether or not they read.
    QSet<QString> present;
    // Each count's text as served ("5"); empty when missing.
    QHash<QString, QString> count_text;

    bool has(const QString& key) const { return present.contains(key); }
    // The five counts strong buy to strong sell, each as served and "0" when it is missing,
    // null, unreadable or zero, joined by "/".
    QString counts_text() const;
};

struct EstimatesPayload {
    // The horizons of HORIZON_ORDER that the answer holds, in that order.
    QList<std::pair<QString, EstimateHorizon>> horizons;
    // The number of entries of the answer's `horizons` object, known codes or not.
    int horizon_entries = 0;
    std::optional<AnalystSnapshot> analyst;  // none when null, missing or not an object
};

// Any JSON value: a non-object reads as an empty snapshot.
AnalystSnapshot read_analyst_snapshot(const Json& value);
EstimatesPayload read_estimates(const Json& answer);
