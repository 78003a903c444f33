#pragma once
// Readers of the feed answers several subsystems share: delayed quotes (GET /v1/quotes), the
// exchanges' open state (GET /v1/markets/status), news articles (GET /v1/news), economic
// calendar events (GET /v1/events/economic) and yield-curve spreads by country
// (GET /v1/curves/spreads). Numbers go through to_float and must be finite; null, an absent
// key or unreadable text is missing; an absent list reads as empty.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "analytics/curves.h"
#include "payloads/payload_reading.h"
#include "core/json.h"

// The most ids one quotes request carries.
inline constexpr int MAX_QUOTE_IDS = 200;

// One quote row.
struct QuoteRow {
    qint64 id = 0;
    std::optional<double> price;
    std::optional<double> change_pct;  // percent
    std::optional<double> volume;
    QString mode;        // the source word; "eod" marks an end-of-day fallback
    bool stale = false;  // false when absent or not a boolean

    bool end_of_day() const { return mode == QLatin1String("eod"); }
};

// GET /v1/quotes (?ids=1,2,3). Rows without a readable id are left out.
struct QuotesPayload {
    QList<QuoteRow> quotes;

    // The rows keyed by id (a later row of the same id wins).
    QHash<qint64, QuoteRow> by_id() const;
};

// The `ids` parameter: the ids joined by "," without blanks, at most MAX_QUOTE_IDS of them.
QString quote_ids_param(const QList<qint64>& ids);

// GET /v1/markets/status.
struct MarketStatusPayload {
    QHash<QString, std::optional<bool>> markets;  // exchange to is_open (none: cannot say)

    // True, false, or none when the server cannot say or does not list the exchange.
    std::optional<bool> is_open(const QString& exchange) const { return markets.value(exchange); }
};

// One article of GET /v1/news (newest first).
struct NewsArticle {
    QString published_at;  // ISO date-time as served
    QString title;
    QStringList symbols;   // tags "TICKER.EXCHANGE"; may be empty
    std::optional<double> polarity;  // -1 to +1; none when never scored
    QString url;

    // The publication time in its own wall-clock time: "YYYY-MM-DD HH:MM" (never converted).
    QString published_label() const;
    // The story's link when it is an http: or https: URL with a host; an empty URL otherwise.
    QUrl web_url() const;
    // The source named by the link's host without a leading "www." ("reuters.com"); empty
    // when the link is no web URL.
    QString source() const;
};

// One event of GET /v1/events/economic (ascending time order).
struct EconomicEvent {
    QString ts;  // ISO date-time; without an offset it is UTC
    QString date;
    QString country;  // the calendar's code ("UK", "EU", "US", ...)
    QString event;
    QString comparison;
    QString period;
    QString actual;    // empty until the release has printed
    QString forecast;
    QString previous;

    // Whether the figure has printed (an empty actual counts as not yet).
    bool printed() const { return !actual.trimmed().isEmpty(); }
    // The release time as a UTC instant, honouring a written offset; invalid when it does not read.
    QDateTime release_time() const;
};

// A published figure as a number: thousands separators dropped, a trailing "%" or magnitude
// letter K, M, B or T read (250K is 250000); none when the rest is no number, so the figure is
// shown as served and takes part in no arithmetic.
std::optional<double> economic_figure_value(const QString& figure);

// One curve country of GET /v1/curves/spreads.
struct CurveSpreadCountry {
    QString country;
    QString date;  // the newest stored curve day; empty without stored data
    std::optional<curves::CurveLeg> short_;
    std::optional<curves::CurveLeg> long_;
    std::optional<double> spread;  // long minus short, percent units
    DatedValues history;           // ascending; points without a readable spread dropped

    bool has_data() const { return !date.isEmpty(); }
};

// GET /v1/curves/spreads (?short= &long= &from=).
struct CurveSpreadsPayload {
    QList<CurveSpreadCountry> countries;

    const CurveSpreadCountry* find(const QString& country) const;
};

QuotesPayload read_quotes(const Json& answer);
MarketStatusPayload read_market_status(const Json& answer);
// The `articles` list of the answer.
QList<NewsArticle> read_news(const Json& answer);
// The `events` list of the answer.
QList<EconomicEvent> read_economic_events(const Json& answer);
CurveSpreadsPayload read_curve_spreads(const Json& answer);
