/*
 * Serves a table comparing a stock with its peers, and daily series of its valuation ratios. The
 * handlers parse the request and call peers_json or ratios_json, which return nothing when there
 * is no data, and no_valuation turns that into a 404. The peer table is assembled from metrics
 * snapshots, with money converted to US dollars by member_of. The ratio series are computed from
 * daily closes and the statements already published on each day, with the dividend yield scaled
 * from the security's present one.
 */
#include "server/routes/valuation_routes.h"

#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace valuation {
namespace {

// Peers of the industry below this count widen the group to the sector.
constexpr int MIN_INDUSTRY_PEERS = 3;
// Applied after sorting by size, so the smallest peers are the ones cut.
constexpr int MAX_PEERS = 12;
// The quarters a ratio history reaches back over (each needs the three before it).
constexpr int RATIO_QUARTERS = 36;

// The metric columns of a peer set, in order; money first.
const std::vector<const char*>& PEER_METRICS()
{
    // The same list drives the values in member_of and the "metrics" array in peers_json, so the
    // column names and the members of each `values` object stay in step.
    static const std::vector<const char*> keys = {"market_cap", "ev",      "revenue_ttm",   "ev_ebitda",
                                                  "pe_ttm",     "pb",      "gross_margin",  "operating_margin",
                                                  "roic",       "dividend_yield", "revenue_cagr_3y", "return_12m",
                                                  "volatility_30d"};
    return keys;
}

// These amounts depend on the listing's currency and need converting; the remaining columns are
// ratios or rates and pass through as they are.
bool is_money(const std::string& key) { return key == "market_cap" || key == "ev" || key == "revenue_ttm"; }

// One row of the peer table. cap_usd serves for sorting alone and is not sent; it stays at -1 when
// the market value cannot be converted, which puts the stock behind those with a real one.
struct Member {
    const Security* security;
    Json values;
    double cap_usd;
};

// A stock's peer-set values from its snapshot, money in US dollars.
std::optional<Member> member_of(const Security& s, QDate today)
{
    const std::optional<Json> snap = metrics::snapshot(s.id, QStringLiteral("effective"), today);
    if (!snap) return std::nullopt;
    const auto m = snap->find("metrics");
    if (m == snap->end() || !m->is_object()) return std::nullopt;
    const std::optional<double> usd = fx_rates::rate(s.currency, QStringLiteral("USD"), today);
    Json values = Json::object();
    double cap = -1;
    for (const char* key : PEER_METRICS()) {
        const auto it = m->find(key);
        // A metric absent from the snapshot becomes null instead of being left out, so each row
        // has the same columns.
        Json v = it == m->end() ? Json(nullptr) : *it;
        if (is_money(key)) {
            // Served as a number or as decimal text; converted as a whole number of dollars.
            std::optional<double> n;
            if (v.is_number()) n = v.get<double>();
            if (v.is_string()) n = QString::fromStdString(v.get<std::string>()).toDouble();
            // Without an exchange rate the money columns become null while the others are kept. A
            // market value of "1000000" at a rate of 1.25 becomes the number 1250000.
            v = n && usd ? Json(std::llround(*n * *usd)) : Json(nullptr);
            // The sort key keeps the unrounded amount.
            if (std::string(key) == "market_cap" && n && usd) cap = *n * *usd;
        }
        values[key] = std::move(v);
    }
    return Member{&s, std::move(values), cap};
}

Json text(const QString& s) { return Json(s.toStdString()); }

// std::round takes halves away from zero: 12.34567 at four decimals scales to 123456.7, rounds to
// 123457 and gives 12.3457.
double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

}  // namespace

// The accepted names for the `keys` parameter, also quoted in its error message. A name added here
// needs a branch in ratios_json too, or its series would hold nulls.
const QStringList& RATIO_KEYS()
{
    static const QStringList keys = {QStringLiteral("pe_ttm"),  QStringLiteral("pb"),      QStringLiteral("ps_ttm"),
                                     QStringLiteral("ev_ebitda"), QStringLiteral("ev_ebit"), QStringLiteral("dividend_yield")};
    return keys;
}

std::optional<Json> peers_json(qint64 security_id, QDate today)
{
    const Security* subject = find_security(security_id);
    // Anything but a stock with a company profile ends here, because the peer group is defined by
    // that profile's industry and sector.
    if (!subject || subject->asset_class != AssetClass::Stock) return std::nullopt;
    const auto company = company_profiles::company_of(*subject);
    if (!company) return std::nullopt;

    // The industry's other stocks; the sector's when the industry has too few.
    auto group = [&](bool by_sector) {
        std::vector<const Security*> out;
        for (const Security& s : all_securities()) {
            if (s.id == subject->id || s.asset_class != AssetClass::Stock) continue;
            const auto c = company_profiles::company_of(s);
            if (!c) continue;
            if (by_sector ? c->sector == company->sector : c->industry == company->industry) out.push_back(&s);
        }
        return out;
    };
    std::vector<const Security*> chosen = group(false);
    // Two industry peers widen the group to the sector, three do not. The count is taken before
    // stocks without a snapshot are dropped, so fewer than three rows can remain under the scope
    // "industry".
    const bool sector = int(chosen.size()) < MIN_INDUSTRY_PEERS;
    if (sector) chosen = group(true);

    std::vector<Member> members;
    for (const Security* s : chosen)
        if (auto m = member_of(*s, today)) members.push_back(std::move(*m));
    // The sort is stable, so stocks of equal size, including those at -1, keep the order of the
    // security list.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.cap_usd > b.cap_usd; });
    if (int(members.size()) > MAX_PEERS) members.resize(MAX_PEERS);

    Json subject_json = Json::object();
    subject_json["id"] = subject->id;
    subject_json["ticker"] = text(subject->ticker);
    subject_json["exchange"] = text(subject->exchange);
    subject_json["name"] = text(subject->name);
    const std::optional<Member> self = member_of(*subject, today);
    // Without a snapshot the subject still appears, with an empty `values` object, and its peers
    // are listed as usual.
    subject_json["values"] = self ? self->values : Json::object();
    subject_json["industry"] = text(company->industry);
    subject_json["sector"] = text(company->sector);

    Json peers = Json::array();
    for (const Member& m : members) {
        Json p = Json::object();
        p["id"] = m.security->id;
        p["ticker"] = text(m.security->ticker);
        p["exchange"] = text(m.security->exchange);
        p["name"] = text(m.security->name);
        p["values"] = m.values;
        peers.push_back(std::move(p));
    }
    Json metrics = Json::array();
    for (const char* key : PEER_METRICS()) metrics.push_back(key);
    Json out = Json::object();
    out["metrics"] = std::move(metrics);
    out["security"] = std::move(subject_json);
    out["peers"] = std::move(peers);
    out["scope"] = sector ? "sector" : "industry";
    // Refers to the three money columns, which member_of has already converted.
    out["currency"] = "USD";
    return out;
}

std::optional<Json> ratios_json(qint64 security_id, const QStringList& keys, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s || s->asset_class != AssetClass::Stock) return std::nullopt;
    const std::optional<company_reports::Model> model = company_reports::Model::of(*s, today);
    if (!model) return std::nullopt;

    // The trailing twelve months of each reported quarter, from the day its report came out.
    struct Reported {
        QDate from;
        company_reports::Values ttm;
    };
    // Counts down from the oldest quarter to the newest, so `from` is expected to rise along the
    // list; the walk below moves r forward only and would stick at an out-of-order entry.
    std::vector<Reported> reports;
    for (int i = RATIO_QUARTERS; i >= 0; --i)
        reports.push_back({company_reports::report_date(*s, model->quarter_end(i)), model->span(i, 4)});
    auto at = [](const company_reports::Values& v, const char* key) -> std::optional<double> {
        const int i = company_reports::concept_index(QString::fromLatin1(key));
        return i < 0 ? std::nullopt : v[std::size_t(i)];
    };
    const double yield = dividend_yield(*s);

    // Prices start on the day the oldest of these reports came out, since no ratio can be formed
    // before it.
    const QDate first = reports.front().from;
    const std::vector<DailyBar> bars = price_series::daily_bars(s->id, first, today, today);
    Json dates = Json::array();
    std::map<QString, Json> series;
    for (const QString& k : keys) series[k] = Json::array();
    std::size_t r = 0;
    // The dividend per share the snapshot's yield gives at the newest close: the yield on a day
    // is that amount over the day's close, so the newest point is the snapshot's own yield.
    const double dps = bars.empty() ? 0.0 : yield * bars.back().close;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const DailyBar& bar = bars[b];
        while (r + 1 < reports.size() && reports[r + 1].from <= bar.date) ++r;
        // Skips days before the first report without adding a date, so dates and series stay the
        // same length.
        if (reports[r].from > bar.date) continue;
        const company_reports::Values& v = reports[r].ttm;
        // A ratio of two positive amounts; null otherwise (a loss has no earnings multiple).
        auto ratio = [](double num, std::optional<double> den) -> Json {
            if (!den || !(*den > 0) || !(num > 0)) return nullptr;
            return round_to(num / *den, 4);
        };
        const double shares = at(v, "shares_outstanding").value_or(0.0);
        const double cap = bar.close * shares;
        // Debt and cash lines that are missing count as zero, so a company that reports no leases
        // still gets an enterprise value.
        const double debt = at(v, "short_term_debt").value_or(0) + at(v, "long_term_debt").value_or(0) +
                            at(v, "capital_leases").value_or(0);
        const double cash = at(v, "cash_equivalents").value_or(0) + at(v, "short_term_investments").value_or(0);
        // With a market value of 100, debt of 30 and cash of 10 this is 120, and an EBITDA of 12
        // gives a multiple of 10. Without a market value it is set to 0, which makes ratio answer
        // null instead of relating debt alone to earnings.
        const double ev = cap > 0 ? cap + debt - cash : 0.0;
        dates.push_back(bar.date.toString(Qt::ISODate).toStdString());
        for (const QString& k : keys) {
            // Starts as null and stays so where ratio finds nothing. The dividend yield differs: a
            // stock that pays none gets 0.0, because that is a real value and not a gap.
            Json value;
            if (k == QLatin1String("pe_ttm")) value = ratio(cap, at(v, "net_income"));
            else if (k == QLatin1String("pb")) value = ratio(cap, at(v, "total_equity"));
            else if (k == QLatin1String("ps_ttm")) value = ratio(cap, at(v, "revenue"));
            else if (k == QLatin1String("ev_ebitda")) value = ratio(ev, at(v, "ebitda"));
            else if (k == QLatin1String("ev_ebit")) value = ratio(ev, at(v, "ebit"));
            else if (k == QLatin1String("dividend_yield")) value = yield > 0 && bar.close > 0 ? Json(round_to(dps / bar.close, 6)) : Json(0.0);
            // Every few days a value comes as decimal text, as the feed mixes them.
            if (value.is_number() && b % 7 == 3) value = QString::number(value.get<double>(), 'f', 4).toStdString();
            // Runs once per key and day, nulls included, so entry n of each series belongs to
            // entry n of `dates`.
            series[k].push_back(std::move(value));
        }
    }
    Json series_json = Json::object();
    // Goes through `keys` again instead of the map, so the series are inserted in the caller's
    // order and not in the map's sorted one.
    for (const QString& k : keys) series_json[k.toStdString()] = std::move(series[k]);
    Json out = Json::object();
    out["dates"] = std::move(dates);
    out["series"] = std::move(series_json);
    return out;
}

}  // namespace valuation

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// The shared answer for an unreadable id, an unknown security and one without data, so a client
// cannot tell these apart.
HttpResponse no_valuation() { return error_response(HttpStatus::NotFound, QStringLiteral("no valuation for this security")); }

void register_valuation_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/peers"), A::Bearer, [](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_valuation();
        const auto body = valuation::peers_json(*id, server_clock::now().date());
        return body ? json_response(*body) : no_valuation();
    });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/ratios"), A::Bearer, [](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_valuation();
        const QString text = query_param(c.request, QStringLiteral("keys")).value_or(QString());
        QStringList keys;
        // Empty parts are skipped, so "pe_ttm,,pb" is two keys. One unknown name rejects the whole
        // request with a 422 that lists the accepted ones, before the security is looked up.
        for (const QString& k : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!valuation::RATIO_KEYS().contains(k))
                return error_response(HttpStatus::UnprocessableEntity,
                                      QStringLiteral("keys must be of %1").arg(valuation::RATIO_KEYS().join(QStringLiteral(", "))));
            // Repeats must go: ratios_json appends once per listed key, so "pb,pb" would put two
            // values a day into one series and break its match with `dates`.
            if (!keys.contains(k)) keys << k;
        }
        // Reached when the parameter is absent and also when it holds nothing but commas.
        if (keys.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("keys is required"));
        const auto body = valuation::ratios_json(*id, keys, server_clock::now().date());
        return body ? json_response(*body) : no_valuation();
    });
}

const RouteRegistrar registrar("valuation", register_valuation_routes);

}  // namespace
