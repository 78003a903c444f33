/*
 * Turns the JSON answers of the company reads into plain payload structs, and holds the small
 * checks made on those values or on typed text. Each reader takes one parsed answer, skips list
 * entries that are not objects, and copies members one at a time through the wire helpers, so a
 * missing member leaves an empty field and the rest is still read. While it walks its main list it
 * counts the entries that can be identified, and at the end turns that count into the readable
 * flag. Callers have to look at that flag, because a badly shaped answer still comes back as an
 * ordinary payload. Nothing is shared between calls.
 */
#include "functions/company/context_payloads.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>

#include "shell/command/command.h"
#include "shell/command/security_summary.h"
#include "core/formatters.h"
#include "core/wire.h"

namespace functions::company {
namespace {

// Reads one side of a valuation row; key chooses which, "history" or "peers". When that member is
// absent the leg comes back with its defaults: no numbers, an empty verdict and sufficient false.
ValuationLeg read_leg(const Json& row, const char* key)
{
    ValuationLeg leg;
    const Json* o = wire::object(row, key);
    if (!o) return leg;
    // The distribution is optional on its own: without it median, low, high and n stay unset,
    // while percentile, z and verdict are still read from the enclosing object.
    if (const Json* d = wire::object(*o, "distribution")) {
        leg.median = wire::number(*d, "median");
        leg.low = wire::number(*d, "min");
        leg.high = wire::number(*d, "max");
        leg.n = wire::integer(*d, "n");
    }
    leg.percentile = wire::number(*o, "percentile");
    leg.z = wire::number(*o, "z");
    leg.verdict = wire::text_or_empty(*o, "verdict");
    // A missing flag counts as not sufficient, so a leg has to state its sufficiency explicitly.
    leg.sufficient = wire::boolean(*o, "sufficient").value_or(false);
    return leg;
}

}  // namespace

ValuationContextPayload read_valuation_context(const Json& answer)
{
    ValuationContextPayload out;
    out.symbol = wire::text_or_empty(answer, "symbol");
    // Counts rows without a key; rows that are not objects are skipped before the count, so they
    // weigh on neither side of the comparison at the end.
    int keyless = 0;
    for (const Json& r : wire::list(answer, "rows")) {
        if (!r.is_object()) continue;
        ValuationRow row;
        row.key = wire::text_or_empty(r, "key");
        keyless += row.key.isEmpty();
        row.current = wire::number(r, "current");
        row.snapshot = wire::number(r, "snapshot");
        row.history = read_leg(r, "history");
        row.peers = read_leg(r, "peers");
        out.rows.push_back(std::move(row));
    }
    // Window and peers are both optional and do not affect readable; without them their numbers
    // stay unset and their texts empty.
    if (const Json* w = wire::object(answer, "window")) {
        out.years = wire::integer(*w, "years");
        out.observations = wire::integer(*w, "observations");
        out.first_observation = wire::text_or_empty(*w, "first_observation");
        out.last_observation = wire::text_or_empty(*w, "last_observation");
    }
    if (const Json* p = wire::object(answer, "peers")) {
        for (const Json& n : wire::list(*p, "names")) {
            if (!n.is_object()) continue;
            out.peer_names.push_back({wire::text_or_empty(n, "symbol"), wire::text_or_empty(n, "name")});
        }
        out.peer_count = wire::integer(*p, "count");
        out.scope = wire::text_or_empty(*p, "scope");
    }
    // An empty list is a valid answer. With 3 rows, 2 keyless ones still pass (2 < 3), but 3
    // keyless ones do not (3 < 3 is false).
    out.readable = out.rows.isEmpty() || keyless < out.rows.size();
    return out;
}

std::optional<std::pair<double, QString>> basis_gap(const ValuationContextPayload& p)
{
    std::optional<std::pair<double, QString>> best;
    for (const ValuationRow& r : p.rows) {
        // Both readings must exist and be above zero before the division: current is the divisor,
        // and a gap relative to a negative or zero reading would have no usable meaning.
        if (!r.current || !r.snapshot || *r.current <= 0.0 || *r.snapshot <= 0.0) continue;
        // The gap is a fraction of today's reading, not of the snapshot: current 20 and snapshot
        // 25 give 5 / 20 = 0.25, whereas current 25 and snapshot 20 give 0.2.
        const double gap = std::abs(*r.snapshot - *r.current) / *r.current;
        if (!std::isfinite(gap)) continue;  // a reading next to zero against a huge one measures nothing
        // The strict comparison is what keeps the earlier row on a tie; with >= the last one would
        // win.
        if (!best || gap > best->first) best = std::pair{gap, r.key};
    }
    return best;
}

LiquidityPayload read_liquidity(const Json& answer)
{
    LiquidityPayload out;
    out.symbol = wire::text_or_empty(answer, "symbol");
    out.currency = wire::text_or_empty(answer, "currency");
    out.shares_source = wire::text_or_empty(answer, "shares_source");
    out.float_asof = wire::text_or_empty(answer, "float_asof");
    out.shares_base = wire::number(answer, "shares_base");
    out.notional = wire::number(answer, "notional");
    out.participation = wire::number(answer, "participation");
    // Counts windows that carry a label; the flag at the end needs only one, so a single
    // unlabelled window does not discard the whole answer.
    int labelled = 0;
    for (const Json& j : wire::list(answer, "windows")) {
        if (!j.is_object()) continue;
        LiquidityWindow w;
        w.label = wire::text_or_empty(j, "label");
        labelled += !w.label.isEmpty();
        w.sessions = wire::integer(j, "sessions");
        w.last_day = wire::text_or_empty(j, "last_day");
        w.adv_volume = wire::number(j, "adv_volume");
        w.adv_turnover = wire::number(j, "adv_turnover");
        w.median_turnover = wire::number(j, "median_turnover");
        w.zero_volume_pct = wire::number(j, "zero_volume_pct");
        w.float_turnover = wire::number(j, "float_turnover");
        w.amihud = wire::number(j, "amihud");
        w.spread_proxy = wire::number(j, "spread_proxy");
        w.spread_pairs = wire::integer(j, "spread_pairs");
        w.spread_usable = wire::integer(j, "spread_usable");
        w.days_to_liquidate = wire::number(j, "days_to_liquidate");
        out.windows.push_back(std::move(w));
    }
    // Notes that are not JSON text are dropped one by one, and the order of the others is kept.
    for (const Json& n : wire::list(answer, "notes"))
        if (const auto t = wire::text(n)) out.notes << *t;
    out.readable = out.windows.isEmpty() || labelled > 0;
    return out;
}

std::optional<double> parse_notional(const QString& text)
{
    QString t = text;
    // A comma is taken as a grouping mark wherever it stands, never as a decimal one: "1,500,000"
    // becomes 1500000, and "1,5" becomes 15.
    t.remove(QLatin1Char(','));
    // Removes blanks inside the number too, so "2 000 000" parses. Without the Unicode option \s
    // covers ASCII blanks only; the later trimmed() takes other blanks off the ends, but one left
    // in the middle makes the conversion fail.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0.0) return std::nullopt;
    return v;
}

ShareHistoryPayload read_share_history(const Json& answer)
{
    ShareHistoryPayload out;
    out.symbol = wire::text_or_empty(answer, "symbol");
    out.currency = wire::text_or_empty(answer, "currency");
    out.quote_currency = wire::text_or_empty(answer, "quote_currency");
    out.period_type = wire::text_or_empty(answer, "period_type");
    out.grid = wire::text_or_empty(answer, "grid");
    int dated = 0;
    for (const Json& j : wire::list(answer, "points")) {
        if (!j.is_object()) continue;
        SharePoint p;
        p.period_end = wire::text_or_empty(j, "period_end");
        dated += !p.period_end.isEmpty();
        // Fiscal year and period may arrive as JSON text or as a number; both end up as text, and
        // anything else becomes an empty string.
        p.fiscal_year = wire::text_or_number(j, "fiscal_year").value_or(QString());
        p.fiscal_period = wire::text_or_number(j, "fiscal_period").value_or(QString());
        p.shares = wire::number(j, "shares");
        p.change = wire::number(j, "change");
        p.change_pct = wire::number(j, "change_pct");
        p.close = wire::number(j, "close");
        p.market_cap = wire::number(j, "market_cap");
        p.buyback_cash = wire::number(j, "buyback_cash");
        p.dividend_cash = wire::number(j, "dividend_cash");
        p.buyback_yield = wire::number(j, "buyback_yield");
        p.dividend_yield = wire::number(j, "dividend_yield");
        p.total_yield = wire::number(j, "total_yield");
        out.points.push_back(std::move(p));
    }
    // The headline figures are taken as served and not derived from the points, so they can be
    // unset while points exist. The summary's period_end is stored as as_of.
    if (const Json* s = wire::object(answer, "summary")) {
        out.shares = wire::number(*s, "shares");
        out.as_of = wire::text_or_empty(*s, "period_end");
        out.buyback_yield = wire::number(*s, "buyback_yield");
        out.dividend_yield = wire::number(*s, "dividend_yield");
        out.total_yield = wire::number(*s, "total_yield");
        out.dilution_1y = wire::number(*s, "dilution_1y");
        out.dilution_3y = wire::number(*s, "dilution_3y");
        out.dilution_5y = wire::number(*s, "dilution_5y");
    }
    for (const Json& n : wire::list(answer, "notes"))
        if (const auto t = wire::text(n)) out.notes << *t;
    // Only the dates of the points decide this; a missing summary leaves the payload readable.
    out.readable = out.points.isEmpty() || dated > 0;
    return out;
}

CrossListingsPayload read_cross_listings(const Json& answer)
{
    CrossListingsPayload out;
    out.base_currency = wire::text_or_empty(answer, "base_currency");
    out.end = wire::text_or_empty(answer, "end");
    int named = 0;
    for (const Json& j : wire::list(answer, "lines")) {
        if (!j.is_object()) continue;
        ListingLine l;
        l.security_id = wire::integer(j, "security_id");
        l.symbol = wire::text_or_empty(j, "symbol");
        // Either an id or a symbol identifies a line, and a line with both still adds just one.
        named += l.security_id.has_value() || !l.symbol.isEmpty();
        l.exchange = wire::text_or_empty(j, "exchange");
        l.currency = wire::text_or_empty(j, "currency");
        l.last_day = wire::text_or_empty(j, "last_day");
        // These flags stay optional so that an unreported value remains distinct from a reported
        // false.
        l.is_primary = wire::boolean(j, "is_primary");
        l.same_venue = wire::boolean(j, "same_venue");
        l.traded_last = wire::boolean(j, "traded_last");
        l.close = wire::number(j, "close");
        l.close_base = wire::number(j, "close_base");
        l.age_days = wire::number(j, "age_days");
        l.adv_turnover_base = wire::number(j, "adv_turnover_base");
        l.turnover_share = wire::number(j, "turnover_share");
        out.lines.push_back(std::move(l));
    }
    // Pairs are read independently of the lines: they are not matched against them here, and they
    // do not count towards readable.
    for (const Json& j : wire::list(answer, "pairs")) {
        if (!j.is_object()) continue;
        ListingPair p;
        p.security_id = wire::integer(j, "security_id");
        p.symbol = wire::text_or_empty(j, "symbol");
        p.par = wire::boolean(j, "par");
        p.both_traded = wire::boolean(j, "both_traded");
        p.premium_pct = wire::number(j, "premium_pct");
        p.ratio_median = wire::number(j, "ratio_median");
        p.relative_pct = wire::number(j, "relative_pct");
        p.band_p90 = wire::number(j, "band_p90");
        p.percentile = wire::number(j, "percentile");
        p.extreme_pct = wire::number(j, "extreme_pct");
        p.extreme_day = wire::text_or_empty(j, "extreme_day");
        p.shared_days = wire::integer(j, "shared_days");
        p.lag_days = wire::integer(j, "lag_days");
        for (const Json& h : wire::list(j, "history")) {
            if (!h.is_object()) continue;
            // Filled by position: relative_pct comes before premium_pct in the struct, and as both
            // have the same type, swapping them would compile unnoticed.
            p.history.push_back({wire::text_or_empty(h, "day"), wire::number(h, "relative_pct"),
                                 wire::number(h, "premium_pct")});
        }
        out.pairs.push_back(std::move(p));
    }
    out.readable = out.lines.isEmpty() || named > 0;
    return out;
}

std::optional<QString> listing_command(const QString& symbol, const QString& exchange)
{
    const QString s = symbol.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // "TICKER.EXCH": only the exchange separator becomes ":" (a class share keeps its own ".").
    QString ticker = s, venue;
    // The separator is part of the suffix, so a ticker that merely ends in the exchange's letters
    // does not match. "ABC.B.XX" on exchange "XX" loses its last 3 of 8 characters and gives
    // ticker "ABC.B" and venue "XX".
    const QString suffix = QLatin1Char('.') + exchange.trimmed();
    if (!exchange.trimmed().isEmpty() && s.endsWith(suffix, Qt::CaseInsensitive) && s.size() > suffix.size()) {
        ticker = s.left(s.size() - suffix.size());
        // The match ignores case, so the venue takes the spelling of the exchange field rather
        // than that of the symbol.
        venue = exchange.trimmed();
    } else if (const qsizetype dot = s.lastIndexOf(QLatin1Char('.')); dot > 0 && dot + 1 < s.size()) {
        // Fallback when the symbol does not end in the given exchange: it splits at the last dot,
        // and the symbol's own ending wins, so "ABC.YY" with exchange "XX" gives "ABC" and "YY". A
        // dot at either end does not split, and the whole symbol then goes on with an empty venue.
        ticker = s.left(dot);
        venue = s.mid(dot + 1);
    }
    return format_command(ticker, venue, QStringLiteral("GP"));
}

FilingsPayload read_filings(const Json& answer)
{
    FilingsPayload out;
    out.filer_status = wire::text_or_empty(answer, "filer_status");
    out.cik = wire::text_or_number(answer, "cik").value_or(QString());
    out.archive_from = wire::text_or_empty(answer, "archive_from");
    out.edgar_url = wire::text_or_empty(answer, "edgar_url");
    for (const Json& f : wire::list(answer, "forms"))
        if (const auto t = wire::text(f); t && !t->isEmpty()) out.forms << *t;
    // A form whose count cannot be read as a number still gets its key, with an unset value, so it
    // stays distinct from a form the answer does not mention.
    if (const Json* counts = wire::object(answer, "counts"))
        for (auto it = counts->begin(); it != counts->end(); ++it)
            out.counts.insert(QString::fromStdString(it.key()), wire::number(*counts, it.key()));
    int identified = 0;
    for (const Json& r : wire::list(answer, "rows")) {
        if (!r.is_object()) continue;
        FilingRow row;
        row.accession_number = wire::text_or_empty(r, "accession_number");
        identified += !row.accession_number.isEmpty();
        row.form = wire::text_or_empty(r, "form");
        row.filed_at = wire::text_or_empty(r, "filed_at");
        row.label = wire::text_or_empty(r, "label");
        row.period_end = wire::text_or_empty(r, "period_end");
        // The lag is taken as served; it is not recomputed from filed_at and period_end.
        row.lag_days = wire::number(r, "lag_days");
        row.url = wire::text_or_empty(r, "url");
        // Exhibit and item numbers may come as text or as JSON numbers, so both are accepted and
        // kept as text.
        for (const Json& e : wire::list(r, "exhibits"))
            if (const auto t = wire::text_or_number(e)) row.exhibits << *t;
        for (const Json& s : wire::list(r, "sections")) {
            if (!s.is_object()) continue;
            row.sections.push_back({wire::text_or_number(s, "item").value_or(QString()),
                                    wire::text_or_empty(s, "title"), wire::text_or_empty(s, "text")});
        }
        out.rows.push_back(std::move(row));
    }
    for (const Json& i : wire::list(answer, "items")) {
        if (!i.is_object()) continue;
        // Positional again, and all three texts share a type: the order must stay item,
        // last_filed, title as the struct declares them.
        out.items.push_back({wire::text_or_number(i, "item").value_or(QString()), wire::text_or_empty(i, "last_filed"),
                             wire::text_or_empty(i, "title"), wire::number(i, "count")});
    }
    for (const Json& l : wire::list(answer, "lags")) {
        if (!l.is_object()) continue;
        out.lags.push_back({wire::text_or_empty(l, "form"), wire::text_or_empty(l, "period_end"),
                            wire::number(l, "days")});
    }
    for (const Json& n : wire::list(answer, "notes"))
        if (const auto t = wire::text(n)) out.notes << *t;
    // Only the filing rows are judged; counts, items and lags may be empty or partly unset without
    // changing the flag.
    out.readable = out.rows.isEmpty() || identified > 0;
    return out;
}

std::optional<QUrl> web_link(const QString& text)
{
    // Blanks around the address are trimmed first because strict parsing does not correct
    // malformed input, it marks the URL invalid.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // The host check turns away relative texts such as "page.htm", which can parse as valid URLs
    // but have neither scheme nor host.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // An allow list: "file", "javascript" and any other scheme yield none. The caller gets the
    // same parsed URL that was checked, so it need not parse the text again.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return url;
}

}  // namespace functions::company
