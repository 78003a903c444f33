#pragma once
// The reader of the watchlist board (GET /v1/watchlists/{id}/analytics). Every figure goes
// through to_float, finite only, so a value served as decimal text reads like a number and
// null or unreadable text stays missing (never 0); counts and ids through the checked integer
// reader. Rows keep the list's own order.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

struct WlaRow {
    std::optional<qint64> security_id;
    QString ticker, exchange, name;
    std::optional<double> last_close;
    std::optional<double> r1d, r1w, r1m, r3m, r6m, r12m, rytd;  // fractions
    std::optional<double> from_high, from_low;                 // fractions
    std::optional<double> range;                               // 0 to 1
    std::optional<double> vol;                                 // fraction
    bool has_earnings = false;
    QString earnings_date;             // empty when absent
    std::optional<double> days_away;   // as served (may be fractional)
    QString timing;                    // as served
    std::optional<qint64> news;        // articles in the window
    std::optional<double> polarity;
    QString date, metrics_asof;        // empty when absent
};

struct WlaPayload {
    QList<WlaRow> rows;
    qint64 shown = 0, names = 0;
    QString from, to;  // empty when absent
    qint64 stale_metrics = 0;
    std::optional<qint64> cov_names, priced, with_range, with_vol, with_earnings;
    qint64 news_articles = 0, with_news = 0;
    // No `rows` list, or rows none of which names a security: the answer says nothing.
    bool malformed = false;
};

WlaPayload read_wla(const Json& answer);
