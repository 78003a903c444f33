/*
 * Turns the watchlist board's JSON answer into plain structs, keeping a missing figure apart from
 * a zero. The rows are read first, because the verdict on the whole answer needs to know whether
 * one of them names a security; the date span and the coverage counts follow. An unusable answer
 * is reported through the malformed flag, while the other fields are still filled as far as they
 * can be read.
 */
#include "functions/portfolio/wla_payload.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "payloads/payload_reading.h"
#include "core/wire.h"

WlaPayload read_wla(const Json& answer)
{
    WlaPayload out;
    for (const Json& r : wire::list(answer, "rows")) {
        // An item that is not an object is dropped, so out.rows can be shorter than the served
        // list. An object without a security_id is kept, with the id left empty.
        if (!r.is_object()) continue;
        WlaRow row;
        row.security_id = wire::integer(r, "security_id");
        row.ticker = wire::text_or_number(r, "ticker").value_or(QString());
        row.exchange = wire::text_or_number(r, "exchange").value_or(QString());
        row.name = wire::text_or_number(r, "name").value_or(QString());
        row.last_close = wire::number(r, "last_close");
        row.r1d = wire::number(r, "return_1d");
        row.r1w = wire::number(r, "return_1w");
        row.r1m = wire::number(r, "return_1m");
        row.r3m = wire::number(r, "return_3m");
        row.r6m = wire::number(r, "return_6m");
        row.r12m = wire::number(r, "return_12m");
        row.rytd = wire::number(r, "return_ytd");
        row.from_high = wire::number(r, "pct_from_52w_high");
        row.from_low = wire::number(r, "pct_from_52w_low");
        row.range = wire::number(r, "pct_of_52w_range");
        row.vol = wire::number(r, "volatility_30d");
        // The flag says only that the object was there: its date and days_away can still be
        // missing, so test those before use.
        if (const Json* e = wire::object(r, "next_earnings")) {
            row.has_earnings = true;
            row.earnings_date = wire::text_or_number(*e, "date").value_or(QString());
            row.days_away = wire::number(*e, "days_away");
            row.timing = wire::text_or_number(*e, "timing").value_or(QString());
        }
        row.news = wire::integer(r, "news_articles");
        row.polarity = wire::number(r, "news_polarity");
        row.date = wire::text_or_number(r, "date").value_or(QString());
        row.metrics_asof = wire::text_or_number(r, "metrics_asof").value_or(QString());
        out.rows.push_back(std::move(row));
    }
    const Json* rows = wire::member(answer, "rows");
    // An empty list is a valid answer, so the id test applies only when something was served. One
    // named row among three is enough to pass; [null, 5] leaves out.rows empty, so named is false
    // and the answer counts as malformed.
    const bool named = std::any_of(out.rows.begin(), out.rows.end(), [](const WlaRow& r) { return r.security_id.has_value(); });
    out.malformed = !rows || !rows->is_array() || (!rows->empty() && !named);
    out.shown = wire::integer(answer, "shown").value_or(0);
    out.names = wire::integer(answer, "names").value_or(0);
    if (const Json* a = wire::object(answer, "asof")) {
        out.from = wire::text_or_number(*a, "from").value_or(QString());
        out.to = wire::text_or_number(*a, "to").value_or(QString());
        out.stale_metrics = wire::integer(*a, "stale_metrics").value_or(0);
    }
    if (const Json* c = wire::object(answer, "coverage")) {
        // These five stay optional, so an unserved count can be told from 0; the two news totals
        // below fall back to 0.
        out.cov_names = wire::integer(*c, "names");
        out.priced = wire::integer(*c, "priced");
        out.with_range = wire::integer(*c, "with_range_52w");
        out.with_vol = wire::integer(*c, "with_volatility");
        out.with_earnings = wire::integer(*c, "with_earnings_date");
        out.news_articles = wire::integer(*c, "news_articles").value_or(0);
        out.with_news = wire::integer(*c, "with_news").value_or(0);
    }
    return out;
}
