#pragma once
// The breadth answers: the scopes with stored breadth (GET /v1/markets/breadth/scopes) and a
// scope's daily history (GET /v1/markets/{code}/breadth). Counts are whole numbers; TRIN and
// the shares above the averages arrive as numbers or decimal text. A missing, null,
// unreadable or non-finite value is missing, never 0.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"

namespace functions::markets {

struct BreadthScope {
    QString code;
    QString kind;  // "exchange" or "index"
};

// The scopes of kind "exchange" or "index" that carry a code; others are skipped.
QList<BreadthScope> read_breadth_scopes(const Json& answer);

struct BreadthRow {
    QString date;
    std::optional<qint64> names;
    std::optional<qint64> advancing;
    std::optional<qint64> declining;
    std::optional<qint64> unchanged;
    std::optional<qint64> net_advances;
    std::optional<qint64> ad_line;
    std::optional<double> advancing_volume;
    std::optional<double> declining_volume;
    std::optional<double> trin;
    std::optional<qint64> new_high_52w;
    std::optional<qint64> new_low_52w;
    std::optional<double> pct_above_sma50;   // percent, 0 to 100
    std::optional<double> pct_above_sma200;
    std::optional<qint64> with_sma200;
};

struct BreadthPayload {
    QList<BreadthRow> rows;  // oldest first
    std::optional<qint64> count;
    std::optional<qint64> stored_sessions;
    QString stored_from;  // empty when absent
};

BreadthPayload read_breadth(const Json& answer);
// False when `rows` is present but no list, or holds entries none of which carries a date.
bool breadth_readable(const Json& answer);

}  // namespace functions::markets
