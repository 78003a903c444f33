#include "functions/payloads/price_payloads.h"

#include <nlohmann/json.hpp>

#include "widgets/formatters.h"

namespace {

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return &*it;
}

std::optional<double> number_at(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    return v ? to_float(*v) : std::nullopt;
}

// Text members as served; numbers (a sessions count, a year) as their plain decimal text.
QString text_at(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    if (v->is_number_integer() || v->is_number_unsigned()) return QString::number(v->get<long long>());
    if (v->is_number()) return wire_text(*v);
    return {};
}

const Json& list_at(const Json& object, const char* key)
{
    static const Json EMPTY = Json::array();
    const Json* v = member(object, key);
    return v && v->is_array() ? *v : EMPTY;
}

Candle candle_of(const QString& label, const Json& row, double close)
{
    Candle c;
    c.day = label;
    c.close = close;
    auto price = [&](const char* key) {
        const auto v = number_at(row, key);
        return v && *v != 0.0 ? *v : close;
    };
    c.open = price("open");
    c.high = price("high");
    c.low = price("low");
    c.volume = number_at(row, "volume").value_or(0.0);
    return c;
}

}  // namespace

std::optional<double> MetricsSnapshot::metric(const QString& key) const
{
    const auto it = metrics.find(key);
    return it == metrics.end() ? std::nullopt : *it;
}

QString intraday_label(const QString& ts)
{
    QString label = ts.left(16);
    if (label.size() > 10 && label.at(10) == QLatin1Char('T')) label[10] = QLatin1Char(' ');
    return label;
}

EodPayload read_eod(const Json& answer)
{
    EodPayload out;
    out.bars = candles(list_at(answer, "bars"));
    out.currency = text_at(answer, "currency");
    out.adjusted = text_at(answer, "adjusted");
    return out;
}

IntradayPayload read_intraday(const Json& answer)
{
    IntradayPayload out;
    for (const Json& row : list_at(answer, "bars")) {
        if (!row.is_object()) continue;
        const auto close = number_at(row, "close");
        if (!close) continue;
        out.bars.push_back(candle_of(intraday_label(text_at(row, "ts")), row, *close));
    }
    out.currency = text_at(answer, "currency");
    out.interval = text_at(answer, "interval");
    out.requested_interval = text_at(answer, "requested_interval");
    out.sessions = text_at(answer, "sessions");
    out.note = text_at(answer, "note");
    return out;
}

MetricsSnapshot read_metrics(const Json& answer)
{
    MetricsSnapshot out;
    if (const Json* m = member(answer, "metrics"); m && m->is_object())
        for (auto it = m->begin(); it != m->end(); ++it)
            out.metrics.insert(QString::fromStdString(it.key()), to_float(it.value()));
    out.price = number_at(answer, "price");
    out.price_date = text_at(answer, "price_date");
    out.reporting_currency = text_at(answer, "reporting_currency");
    out.ttm_end = text_at(answer, "ttm_end");
    out.tax_convention = text_at(answer, "tax_convention");
    return out;
}

IndexReturns read_index_returns(const Json& answer)
{
    IndexReturns out;
    out.asof = text_at(answer, "asof");
    for (const Json& row : list_at(answer, "indices")) {
        if (!row.is_object()) continue;
        IndexEntry e;
        e.code = text_at(row, "code");
        e.name = text_at(row, "name");
        e.currency = text_at(row, "currency");
        e.region = text_at(row, "region");
        e.country = text_at(row, "country");
        e.last = number_at(row, "last");
        e.date = text_at(row, "date");
        if (const auto id = number_at(row, "security_id")) e.security_id = static_cast<qint64>(*id);
        if (const Json* r = member(row, "returns"); r && r->is_object())
            for (auto it = r->begin(); it != r->end(); ++it)
                e.returns.insert(QString::fromStdString(it.key()), to_float(it.value()));
        out.indices.push_back(std::move(e));
    }
    return out;
}

std::optional<QString> market_of_exchange(const Json* meta, const QString& exchange)
{
    if (!meta || exchange.isEmpty()) return std::nullopt;
    for (const Json& m : list_at(*meta, "markets")) {
        if (text_at(m, "exchange") != exchange) continue;
        const QString market = text_at(m, "market");
        if (market.isEmpty()) return std::nullopt;
        return market;
    }
    return std::nullopt;
}
