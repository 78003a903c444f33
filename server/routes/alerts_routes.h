#pragma once
// The account's own alert rules:
//   GET    /v1/alerts           {alerts:[AlertRule]}: the caller's rules in the order they were
//                               made, each with its evaluation at read time (current, breached)
// The hourly sweep (at minute 55, UTC) is run when the rules are read: an enabled rule made
// before the latest sweep moment and not yet swept then is measured as of that moment; a
// breach stamps last_fired_at with it and disables a one-shot rule.
//   POST   /v1/alerts           a rule body (every key present; a key the kind does not use null)
//   PATCH  /v1/alerts/{id}      the whole rule again
//   DELETE /v1/alerts/{id}
// Every path needs a bearer token and touches only the caller's rows: another account's rule
// reads as missing (404). A body the rules refuse answers 422 with a detail. The evaluation is
// computed from the stand-in's own data as of the read (delayed quotes, the screener's nightly
// snapshot for a metric rule's field, the macro catalogue, the news archive, the earnings dates
// and the economic calendar), so the same rule
// reads the same at the same moment. The demo account starts with a few rules.
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace alerts {

struct Rule {
    qint64 id = 0;
    QString name, kind, op, threshold;  // threshold: decimal text as stored
    bool one_shot = false;
    bool enabled = true;
    std::optional<QString> note, field, macro_key, news_query, last_fired_at;
    std::optional<qint64> security_id;
    std::optional<int> window_hours;
    QString econ_country, econ_event;
    QString created_at;                    // ISO, UTC
    std::optional<QString> last_swept_at;  // the last sweep moment that measured the rule
};

// The latest sweep moment at or before `now`: minute 55 of this hour or of the one before.
QDateTime last_sweep(const QDateTime& now);

struct Reading {
    double value = 0;
    QString basis;
    QString asof;
};

// The measured value of a rule at `now`; none when there is nothing to measure.
std::optional<Reading> evaluate(const Rule& rule, const QDateTime& now);

}  // namespace alerts
