/*
 * Turns the server metadata and the answers of one load into the values the CBQ blocks read.
 * market_wiring and exchange_of_country search the metadata's markets list, one by exchange and
 * the other by country code. CbqParts::accept checks an answer's shape before its reader replaces
 * the stored part, and cbq_series_value then looks a macro key up across the two stored print
 * lists. Nothing here sends requests.
 */
#include "functions/markets/cbq_payload.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "functions/markets/market_wire.h"
#include "payloads/payload_reading.h"
#include "core/wire.h"

namespace functions::markets {
namespace {

using namespace cbq_part;
const QString& P_INDICES = INDICES;
const QString& P_FX = FX;
const QString& P_ACTIVE = ACTIVE;
const QString& P_NEWS = NEWS;
const QString& P_RATES = RATES;
const QString& P_MACRO = MACRO;
const QString& P_SPREADS = SPREADS;
const QString& P_DECISION = DECISION;

// False when a bare list holds elements and none of them is an object with `key` as text.
bool list_keyed(const Json& list, std::string_view key)
{
    if (!list.is_array()) return false;
    if (list.empty()) return true;
    for (const Json& row : list) {
        // Elements that are no objects are passed over, so one good row is enough: [5, {"key":
        // "a"}] passes, while [{"key": 1}] fails because its key is no text.
        if (!row.is_object()) continue;
        const auto k = row.find(std::string(key));
        if (k != row.end() && k->is_string()) return true;
    }
    return false;
}

QList<CbqPrint> read_prints(const Json& list)
{
    QList<CbqPrint> out;
    if (!list.is_array()) return out;
    for (const Json& element : list) {
        const auto row = ::macro::MacroLatestRow::from_json(element);
        // A row that does not read is dropped alone; the others keep the served order, which
        // decides the match when a key occurs twice.
        if (!row) continue;
        CbqPrint print{*row, {}};
        // The served text is filled only beside a value that was read, so a print without a value
        // has no text either.
        if (row->value) print.served = wire::text_or_number(element, "value").value_or(QString());
        out.push_back(std::move(print));
    }
    return out;
}

}  // namespace

MarketWiring market_wiring(const Json* meta, const QString& exchange)
{
    MarketWiring w;
    // The empty exchange must stop here: an entry lacking its exchange reads as empty text below
    // and would otherwise match it.
    if (!meta || exchange.isEmpty()) return w;
    for (const Json& m : wire::list(*meta, "markets")) {
        // The comparison is exact and the first matching entry wins; a field that entry lacks
        // stays empty.
        if (wire::text_or_number(m, "exchange").value_or(QString()) != exchange) continue;
        w.exchange = exchange;
        w.market = wire::text_or_number(m, "market").value_or(QString());
        w.market_name = wire::text_or_number(m, "market_name").value_or(QString());
        w.currency = wire::text_or_number(m, "currency").value_or(QString());
        w.benchmark_index = wire::text_or_number(m, "benchmark_index").value_or(QString());
        w.policy_rate_key = wire::text_or_number(m, "policy_rate_key").value_or(QString());
        w.curve_country = wire::text_or_number(m, "curve_country").value_or(QString());
        w.events_country = wire::text_or_number(m, "events_country").value_or(QString());
        break;
    }
    return w;
}

QString exchange_of_country(const Json* meta, const QString& country)
{
    if (!meta || country.isEmpty()) return {};
    QString found;
    for (const Json& m : wire::list(*meta, "markets")) {
        if (wire::text_or_number(m, "market").value_or(QString()) != country) continue;
        if (!found.isEmpty()) return {};  // two exchanges of one country: the code names neither
        found = wire::text_or_number(m, "exchange").value_or(QString());
    }
    return found;
}

bool CbqParts::any_pending() const
{
    // With nothing requested the hash is empty and the answer is false, the same as when every
    // part has landed.
    return std::any_of(landed.cbegin(), landed.cend(), [](bool done) { return !done; });
}

// Picks the shape check and reader by part name. The check runs before the assignment, so a
// refused answer leaves the earlier content in place. The landed and errors fields are not touched
// here.
bool CbqParts::accept(const QString& part, const Json& answer)
{
    // An empty answer is an empty list of any part.
    const bool empty = answer.is_null();
    if (part == P_INDICES) {
        if (!empty && !rows_keyed(answer, "indices", "code")) return false;
        indices = empty ? IndexReturns{} : read_index_returns(answer);
    } else if (part == P_FX) {
        if (!empty && !rows_keyed(answer, "currencies", "currency")) return false;
        fx = empty ? FxReturns{} : read_fx_returns(answer);
    } else if (part == P_ACTIVE) {
        if (!empty && !rows_keyed(answer, "rows", "ticker")) return false;
        active = empty ? MostActivePayload{} : read_most_active(answer);
    } else if (part == P_NEWS) {
        if (!empty && !rows_keyed(answer, "articles", "title")) return false;
        news = empty ? QList<NewsArticle>{} : read_news(answer);
    } else if (part == P_RATES || part == P_MACRO) {
        // These two parts arrive as a bare list, whereas the others wrap theirs in an object under
        // a name, hence the separate check.
        if (!empty && !list_keyed(answer, "key")) return false;
        (part == P_RATES ? rates_series : macro) = read_prints(answer);
    } else if (part == P_SPREADS) {
        if (!empty && !rows_keyed(answer, "countries", "country")) return false;
        spreads = empty ? CurveSpreadsPayload{} : read_curve_spreads(answer);
    } else if (part == P_DECISION) {
        if (!empty && !rows_keyed(answer, "events", "event")) return false;
        decision = empty ? QList<EconomicEvent>{} : read_economic_events(answer);
    } else {
        return false;
    }
    return true;
}

std::optional<double> cbq_series_value(const CbqParts& parts, const QString& key)
{
    // The first row with the key ends the search even when its value is missing, so a rates row
    // without a value hides a macro row that has one.
    for (const QList<CbqPrint>* rows : {&parts.rates_series, &parts.macro})
        for (const CbqPrint& p : *rows)
            if (p.row.key == key) return p.row.value;
    return std::nullopt;
}

}  // namespace functions::markets
