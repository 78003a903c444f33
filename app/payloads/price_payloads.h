#pragma once
// Readers of the price and board payloads the chart panels use: the end-of-day and intraday
// bar answers, the nightly metrics snapshot and the world index returns board. Every number
// goes through to_float, so a value served as decimal text reads as a number and null, an
// absent key or unreadable text is missing (never 0).
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

#include "analytics/price_facts.h"
#include "core/json.h"

// GET /v1/securities/{id}/eod and /v1/indices/{id}/eod.
struct EodPayload {
    Candles bars;       // oldest first; bars without an ISO date or a readable close dropped
    QString currency;   // empty when absent
    QString adjusted;   // "split", "total" or "raw"; empty when absent
};

// GET /v1/securities/{id}/intraday.
struct IntradayPayload {
    Candles bars;  // labelled "YYYY-MM-DD HH:MM" in the exchange's own time
    QString currency;
    QString interval;
    QString requested_interval;
    QString sessions;  // the served count as text ("1", "5", ...); empty when absent, "—" when no count
    QString note;
};

// GET /v1/securities/{id}/metrics.
struct MetricsSnapshot {
    QHash<QString, std::optional<double>> metrics;
    std::optional<double> price;
    QString price_date;
    QString reporting_currency;
    QString ttm_end;         // end of the trailing-twelve-month window
    QString tax_convention;  // the tax convention the metrics were computed under

    // The metric's value; missing when the key is absent, null or unreadable.
    std::optional<double> metric(const QString& key) const;
};

// One entry of the world index board.
struct IndexEntry {
    QString code;
    QString name;
    QString currency;
    QString region;
    QString country;
    std::optional<double> last;
    QString date;
    std::optional<qint64> security_id;
    QHash<QString, std::optional<double>> returns;  // "1d", "1w", "1m", "ytd", "ytd_cur"

    std::optional<double> ret(const QString& window) const { return returns.value(window); }
};

// GET /v1/indices/returns.
struct IndexReturns {
    QString asof;
    QList<IndexEntry> indices;  // in the server's configured order
};

// The label of an intraday stamp: its first 16 characters with the "T" as a blank
// ("2024-05-02T09:30:00-04:00" gives "2024-05-02 09:30"); never converted to another zone.
QString intraday_label(const QString& ts);

EodPayload read_eod(const Json& answer);
// The same reading straight from the answer's text, for the whole-history answer of many
// thousand bars, whose general parse costs far more than the reading: the result equals
// read_eod of the parsed text. None when the text has any other shape than the plain one the
// server writes (a member it does not send, a repeated member, an escaped or non-ASCII text,
// a number outside the exact range, not JSON at all): parse the text and use read_eod then.
std::optional<EodPayload> read_eod_text(std::string_view text);
// The answer from its body as served: read_eod_text, else the general parse and read_eod (an
// empty body reads as no bars). None when the body is not JSON.
std::optional<EodPayload> read_eod_body(std::string_view body);
IntradayPayload read_intraday(const Json& answer);
// A missing or null `metrics` object gives an empty snapshot.
MetricsSnapshot read_metrics(const Json& answer);
IndexReturns read_index_returns(const Json& answer);

// The market (country code) of an exchange through the server's market list: the `market`
// of the first entry of `markets` whose `exchange` equals it; none without meta or entry.
std::optional<QString> market_of_exchange(const Json* meta, const QString& exchange);
