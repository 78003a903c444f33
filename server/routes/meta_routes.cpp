/*
 * Answers a health check with the server version and gives signed-in clients the fixed lists of
 * markets, currencies, curves, metrics and languages. server_meta_json puts the constant tables
 * and the codes from curve_data into one object, which the /v1/meta handler builds once and
 * reuses. Json is the ordered type that the header declares, so members go out in the order they
 * are set.
 */
#include "server/routes/meta_routes.h"

#include "server/curve_data.h"
#include "server/route_registry.h"
#include "server/server_context.h"
#include "server/version.h"

#include <nlohmann/json.hpp>

namespace {

// The exchange, its name and the currency are passed on without a null test and must be set in
// each row. The later columns go through text_or_null, so a nullptr there becomes a JSON null.
struct MarketRow {
    const char* exchange;
    const char* exchange_name;
    const char* currency;
    const char* market;
    const char* market_name;
    const char* benchmark_index;  // ticker of an INDX security
    const char* policy_rate_key;  // nullptr: none
    const char* curve_country;    // nullptr: none
    const char* events_country;   // the economic calendar's own code ("UK" for the United Kingdom)
};

// Picker order: the markets in the order panels list them.
constexpr MarketRow MARKETS[] = {
    {"OL", "Oslo Børs", "NOK", "NO", "Norway", "OSEBX", "NO.POLICY_RATE", "NO", "NO"},
    {"US", "NYSE / Nasdaq", "USD", "US", "United States", "GSPC", "US.POLICY_RATE", "US", "US"},
    {"LSE", "London Stock Exchange", "GBP", "GB", "United Kingdom", "FTSE", "GB.POLICY_RATE", "GB", "UK"},
    {"XETRA", "Deutsche Börse Xetra", "EUR", "DE", "Germany", "GDAXI", "EA.POLICY_RATE", "DE", "DE"},
    {"STO", "Nasdaq Stockholm", "SEK", "SE", "Sweden", "OMXS30", nullptr, "SE", "SE"},
    {"CPH", "Nasdaq Copenhagen", "DKK", "DK", "Denmark", "OMXC25", nullptr, nullptr, "DK"},
};

constexpr const char* FX_CURRENCIES[] = {"NOK", "USD", "EUR", "GBP", "SEK", "DKK", "JPY", "CHF", "CAD", "AUD"};
constexpr const char* METRIC_HISTORY_KEYS[] = {
    "pe_ttm",     "ev_ebitda",  "pb",         "dividend_yield", "roic",           "net_margin",
    "market_cap", "rsi_14",     "volatility_30d", "return_12m", "operating_margin", "fcf_ttm",
};

// Building a JSON text from a null char pointer is undefined behaviour, so the null case has to be
// caught here.
Json text_or_null(const char* text) { return text ? Json(text) : Json(nullptr); }

}  // namespace

Json server_meta_json()
{
    Json markets = Json::array();
    for (const MarketRow& m : MARKETS) {
        Json j = Json::object();
        j["exchange"] = m.exchange;
        j["exchange_name"] = m.exchange_name;
        j["currency"] = m.currency;
        j["market"] = text_or_null(m.market);
        j["market_name"] = text_or_null(m.market_name);
        j["benchmark_index"] = text_or_null(m.benchmark_index);
        j["policy_rate_key"] = text_or_null(m.policy_rate_key);
        j["curve_country"] = text_or_null(m.curve_country);
        j["events_country"] = text_or_null(m.events_country);
        markets.push_back(std::move(j));
    }
    Json meta = Json::object();
    meta["markets"] = std::move(markets);
    // A C array of strings converts to a JSON array in the same order.
    meta["fx_currencies"] = FX_CURRENCIES;
    // Every stored curve, in the order the curve routes list them.
    Json curves = Json::array();
    for (const QString& code : curve_data::curve_codes()) curves.push_back(to_std(code));
    meta["curve_countries"] = std::move(curves);
    meta["metric_history_keys"] = METRIC_HISTORY_KEYS;
    Json languages = Json::object();
    languages["en"] = "English";
    languages["nb"] = "Norsk bokmål";
    meta["languages"] = std::move(languages);
    return meta;
}

namespace {

void register_meta_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    ctx.route(M::Get, QStringLiteral("/health"), A::Public, [](const ServerContext::Call&) {
        Json out = Json::object();
        out["status"] = "ok";
        out["version"] = SERVER_VERSION;
        return json_response(out);
    });
    ctx.route(M::Get, QStringLiteral("/v1/meta"), A::Bearer, [](const ServerContext::Call&) {
        // Built on the first request and kept until the process ends, so a curve code that appears
        // later is not served before a restart. The language guards the initialisation when two
        // threads arrive at once.
        static const Json meta = server_meta_json();
        return json_response(meta);
    });
}

const RouteRegistrar registrar("meta", register_meta_routes);

}  // namespace
