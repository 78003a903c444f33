/*
 * Turns served JSON into plain structs: daily and intraday bars, a metrics snapshot and a board of
 * index returns. Each reader fills one struct and returns it by value, with nothing shared between
 * calls. Absent text becomes an empty string, while an absent metric, price or return stays an
 * empty optional, so a missing figure is not mistaken for zero. Rows that cannot make a bar are
 * skipped rather than failing the whole answer.
 */
#include "functions/payloads/price_payloads.h"

#include <nlohmann/json.hpp>

#include "widgets/formatters.h"
#include "widgets/wire.h"

// Text members are read as served, numbers (a sessions count, a year) as their decimal text.

namespace {

// The caller must have read the close already, because it stands in for an open, high or low that
// is missing or zero. With close 12.5, open 0, high 13 and no low, the candle gets open 12.5, high
// 13 and low 12.5.
Candle candle_of(const QString& label, const Json& row, double close)
{
    Candle c;
    c.day = label;
    c.close = close;
    auto price = [&](const char* key) {
        const auto v = wire::number(row, key);
        return v && *v != 0.0 ? *v : close;
    };
    c.open = price("open");
    c.high = price("high");
    c.low = price("low");
    c.volume = wire::number(row, "volume").value_or(0.0);
    return c;
}

}  // namespace

// An unknown key and a key whose value did not read as a number both give none.
std::optional<double> MetricsSnapshot::metric(const QString& key) const
{
    const auto it = metrics.find(key);
    return it == metrics.end() ? std::nullopt : *it;
}

// Keeps the date and the minutes and puts a space for the T, with no time zone conversion:
// "2024-03-05T14:30:00Z" becomes "2024-03-05 14:30". A bare date has no eleventh character and
// passes unchanged; the size test keeps at(10) in range.
QString intraday_label(const QString& ts)
{
    QString label = ts.left(16);
    if (label.size() > 10 && label.at(10) == QLatin1Char('T')) label[10] = QLatin1Char(' ');
    return label;
}

EodPayload read_eod(const Json& answer)
{
    EodPayload out;
    // A bar is a trading day with a price: one whose day is no ISO date or whose close does not
    // read is dropped, so an answer of mistyped members reads as no bars rather than as bars
    // at "day 0".
    for (Candle& bar : candles(wire::list(answer, "bars")))
        if (iso_date_days(bar.day)) out.bars.push_back(std::move(bar));
    out.currency = wire::text_or_number(answer, "currency").value_or(QString());
    out.adjusted = wire::text_or_number(answer, "adjusted").value_or(QString());
    return out;
}

// A row needs a readable close to become a bar. Its time is not required: without one the bar
// stays, under an empty label.
IntradayPayload read_intraday(const Json& answer)
{
    IntradayPayload out;
    for (const Json& row : wire::list(answer, "bars")) {
        if (!row.is_object()) continue;
        const auto close = wire::number(row, "close");
        if (!close) continue;
        const QString ts = wire::text_or_number(row, "ts").value_or(QString());
        out.bars.push_back(candle_of(intraday_label(ts), row, *close));
    }
    out.currency = wire::text_or_number(answer, "currency").value_or(QString());
    out.interval = wire::text_or_number(answer, "interval").value_or(QString());
    out.requested_interval = wire::text_or_number(answer, "requested_interval").value_or(QString());
    out.sessions = wire::text_or_number(answer, "sessions").value_or(QString());
    out.note = wire::text_or_number(answer, "note").value_or(QString());
    return out;
}

MetricsSnapshot read_metrics(const Json& answer)
{
    MetricsSnapshot out;
    // A metric that does not read as a number is still inserted, as none, so its key remains in
    // the map.
    if (const Json* m = wire::object(answer, "metrics"))
        for (auto it = m->begin(); it != m->end(); ++it)
            out.metrics.insert(QString::fromStdString(it.key()), wire::number(it.value()));
    out.price = wire::number(answer, "price");
    out.price_date = wire::text_or_number(answer, "price_date").value_or(QString());
    out.reporting_currency = wire::text_or_number(answer, "reporting_currency").value_or(QString());
    out.ttm_end = wire::text_or_number(answer, "ttm_end").value_or(QString());
    out.tax_convention = wire::text_or_number(answer, "tax_convention").value_or(QString());
    return out;
}

IndexReturns read_index_returns(const Json& answer)
{
    IndexReturns out;
    out.asof = wire::text_or_number(answer, "asof").value_or(QString());
    for (const Json& row : wire::list(answer, "indices")) {
        if (!row.is_object()) continue;
        IndexEntry e;
        e.code = wire::text_or_number(row, "code").value_or(QString());
        e.name = wire::text_or_number(row, "name").value_or(QString());
        e.currency = wire::text_or_number(row, "currency").value_or(QString());
        e.region = wire::text_or_number(row, "region").value_or(QString());
        e.country = wire::text_or_number(row, "country").value_or(QString());
        e.last = wire::number(row, "last");
        e.date = wire::text_or_number(row, "date").value_or(QString());
        e.security_id = wire::integer(row, "security_id");
        if (const Json* r = wire::object(row, "returns"))
            for (auto it = r->begin(); it != r->end(); ++it)
                e.returns.insert(QString::fromStdString(it.key()), wire::number(it.value()));
        out.indices.push_back(std::move(e));
    }
    return out;
}

// An empty exchange is turned away first, since a market entry without an exchange also reads as
// empty and would match it. The first matching entry decides: if its market is empty the answer is
// none, and later entries are not tried.
std::optional<QString> market_of_exchange(const Json* meta, const QString& exchange)
{
    if (!meta || exchange.isEmpty()) return std::nullopt;
    for (const Json& m : wire::list(*meta, "markets")) {
        if (wire::text_or_number(m, "exchange").value_or(QString()) != exchange) continue;
        const QString market = wire::text_or_number(m, "market").value_or(QString());
        if (market.isEmpty()) return std::nullopt;
        return market;
    }
    return std::nullopt;
}
