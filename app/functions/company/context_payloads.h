#pragma once
// The answers of the company reads beside the statements, as their panels read them:
// valuation in context (EQRV), liquidity (LQA), share history (SHRC), cross-listings (XLPD)
// and filings (CF), with the checks their panels make of what they read (the basis gap, a
// typed notional, a listing's GP command, a link that may be opened). Widget-free, so the
// payload fuzz harness reads them too. Every number goes through the member readers (decimal
// text reads, non-finite reads as missing); texts are read only from JSON text.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

#include "core/json.h"

namespace functions::company {

// The answer of GET /v1/securities/{id}/valuation-context as EQRV reads it; every number
// through the checked readers (decimal text reads, non-finite reads as missing).
struct ValuationLeg {
    std::optional<double> median, low, high;  // low and high: the own history only
    std::optional<qint64> n;
    std::optional<double> percentile;  // a fraction 0..1
    std::optional<double> z;           // the own history only
    QString verdict;                   // "cheap", "mid", "rich" or empty
    bool sufficient = false;
};

struct ValuationRow {
    QString key;
    std::optional<double> current, snapshot;
    ValuationLeg history, peers;
};

struct ValuationContextPayload {
    QString symbol;
    QList<ValuationRow> rows;
    std::optional<qint64> years, observations;
    QString first_observation, last_observation;
    QList<std::pair<QString, QString>> peer_names;  // symbol, name
    std::optional<qint64> peer_count;
    QString scope;
    // False when the members came with the wrong types: rows without any key.
    bool readable = true;
};

ValuationContextPayload read_valuation_context(const Json& answer);

// The largest relative gap between the snapshot and today's reading over the rows where both
// are above zero, with that row's key; the first row wins a tie.
std::optional<std::pair<double, QString>> basis_gap(const ValuationContextPayload& p);

struct LiquidityWindow {
    QString label;
    std::optional<qint64> sessions;
    QString last_day;
    std::optional<double> adv_volume, adv_turnover, median_turnover, zero_volume_pct, float_turnover, amihud,
        spread_proxy, days_to_liquidate;
    std::optional<qint64> spread_pairs, spread_usable;
};

struct LiquidityPayload {
    QString symbol, currency, shares_source, float_asof;
    std::optional<double> shares_base, notional, participation;
    QList<LiquidityWindow> windows;
    QStringList notes;
    // False when the windows came with the wrong types: none of them carries a label.
    bool readable = true;
};

LiquidityPayload read_liquidity(const Json& answer);

// The notional typed into the toolbar: "," and blanks removed; a finite number above 0, else none.
std::optional<double> parse_notional(const QString& text);

struct SharePoint {
    QString period_end, fiscal_year, fiscal_period;
    std::optional<double> shares, change, change_pct, close, market_cap, buyback_cash, dividend_cash, buyback_yield,
        dividend_yield, total_yield;
};

struct ShareHistoryPayload {
    QString symbol, currency, quote_currency, period_type, grid;
    QList<SharePoint> points;  // oldest first
    std::optional<double> shares, buyback_yield, dividend_yield, total_yield, dilution_1y, dilution_3y, dilution_5y;
    QString as_of;
    QStringList notes;
    // False when the points came with the wrong types: none carries a period end.
    bool readable = true;
};

ShareHistoryPayload read_share_history(const Json& answer);

struct ListingLine {
    std::optional<qint64> security_id;
    QString symbol, exchange, currency, last_day;
    std::optional<bool> is_primary, same_venue, traded_last;
    std::optional<double> close, close_base, age_days, adv_turnover_base, turnover_share;
};

struct ListingHistoryPoint {
    QString day;
    std::optional<double> relative_pct, premium_pct;
};

struct ListingPair {
    std::optional<qint64> security_id;
    QString symbol, extreme_day;
    std::optional<bool> par, both_traded;
    std::optional<double> premium_pct, ratio_median, relative_pct, band_p90, percentile, extreme_pct;
    std::optional<qint64> shared_days, lag_days;
    QList<ListingHistoryPoint> history;
};

struct CrossListingsPayload {
    QString base_currency, end;
    QList<ListingLine> lines;
    QList<ListingPair> pairs;
    // False when the lines came with the wrong types: none carries a symbol or an id.
    bool readable = true;
};

CrossListingsPayload read_cross_listings(const Json& answer);

// "{TICKER}:{EXCH} GP" for a listing served as "TICKER.EXCH" on exchange EXCH (a ticker's own
// "." stays); none when the fields do not make a valid symbol.
std::optional<QString> listing_command(const QString& symbol, const QString& exchange);

struct FilingSection {
    QString item, title, text;
};

struct FilingRow {
    QString accession_number, form, filed_at, label, period_end, url;
    std::optional<double> lag_days;
    QStringList exhibits;
    QList<FilingSection> sections;
};

struct FilingItem {
    QString item, last_filed, title;
    std::optional<double> count;
};

struct FilingLag {
    QString form, period_end;
    std::optional<double> days;
};

struct FilingsPayload {
    QString filer_status, cik, archive_from, edgar_url;
    QStringList forms;
    QMap<QString, std::optional<double>> counts;
    QList<FilingRow> rows;
    QList<FilingItem> items;
    QList<FilingLag> lags;
    QStringList notes;
    // False when the members came with the wrong types: rows without any accession number.
    bool readable = true;
};

FilingsPayload read_filings(const Json& answer);

// The address when it is an absolute http: or https: URL with a host; none otherwise.
std::optional<QUrl> web_link(const QString& text);

}  // namespace functions::company
