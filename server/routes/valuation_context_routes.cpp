/*
 * Ranks a stock's valuation multiples against its own weekly past and against its peers, and
 * serves the result as JSON. valuation_context_route checks the request and calls payload, which
 * runs ratio_walk for the history, gathers and sorts the peers' snapshots, then builds one row per
 * entry of KEYS. The two legs of a row use different sources: the history comes from prices and
 * reported statements, the peer ranking from the metrics snapshot. The order of KEYS binds the
 * parts, since ratio_walk fills its values by the same index.
 */
#include "server/routes/valuation_context_routes.h"

#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/corporate_actions.h"
#include "server/cross_listings.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace valuation_context {
namespace {

using stock_reads::rounded;

struct Key {
    const char* key;
    bool high_is_rich;  // false for a yield: a high yield is cheap
    bool in_snapshot;   // the nightly snapshot carries it
};
// The position of an entry is also its index in Week::values, which ratio_walk fills by number.
// Reordering or inserting here without changing those assignments would put one multiple's history
// under another's name.
constexpr Key KEYS[] = {
    {"pe_ttm", true, true},     {"pb", true, true},      {"ps_ttm", true, false},
    {"ev_ebitda", true, true},  {"ev_ebit", true, true}, {"dividend_yield", false, true},
};
constexpr int KEY_COUNT = int(std::size(KEYS));

// Zero, negative, infinite and NaN values all become empty, so a multiple without meaning never
// enters a ranking.
std::optional<double> positive(std::optional<double> v)
{
    if (!v || !std::isfinite(*v) || !(*v > 0)) return std::nullopt;
    return v;
}

// Both sides must be above zero: a loss gives no earnings multiple, and a numerator of 0 serves
// callers as a mark for "unknown". A NaN fails the comparisons too and gives nothing.
std::optional<double> ratio(double num, std::optional<double> den)
{
    if (!den || !(*den > 0) || !(num > 0)) return std::nullopt;
    return num / *den;
}

// An unknown concept name has a negative index and must be caught before the cast, which would
// turn it into a huge offset.
std::optional<double> line(const company_reports::Values& v, const char* key)
{
    const int i = company_reports::concept_index(QString::fromLatin1(key));
    return i < 0 ? std::nullopt : v[std::size_t(i)];
}

// A member of the snapshot's metrics as a number: a JSON number or decimal text.
std::optional<double> metric(const Json& snapshot, const char* key)
{
    const auto m = snapshot.find("metrics");
    if (m == snapshot.end() || !m->is_object()) return std::nullopt;
    const auto it = m->find(key);
    if (it == m->end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// One week of the ratio walk: its last session and the six multiples.
struct Week {
    QDate day;
    std::optional<double> values[KEY_COUNT];
};

std::vector<Week> ratio_walk(const Security& s, const company_reports::Model& model, QDate from, QDate today)
{
    // The trailing twelve months of each reported quarter, from the day its report came out.
    struct Reported {
        QDate from;
        company_reports::Values ttm;
    };
    // Filled from quarter 48 back down to 0, so the list runs from the oldest to the newest, which
    // the forward-only index r below depends on. The 49 entries span twelve years, more than the
    // ten the route allows as a window.
    std::vector<Reported> reports;
    for (int i = 48; i >= 0; --i)
        reports.push_back({company_reports::report_date(s, model.quarter_end(i)), model.span(i, 4)});
    const std::vector<corporate_actions::Dividend> dividends = corporate_actions::dividends(s, today);
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, from, today, today);

    std::vector<Week> out;
    std::size_t r = 0;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const DailyBar& bar = bars[b];
        // The week's last session: the next bar falls in another ISO week, or there is none.
        int year = 0, next_year = 0;
        // The ISO year is compared along with the week number because the two cross the calendar
        // year together: 30 December 2024 and 3 January 2025 are both in week 1 of 2025, so only
        // the later one yields a point. The newest bar has no successor and is kept even in
        // mid-week.
        const int week = bar.date.weekNumber(&year);
        if (b + 1 < bars.size() && bars[b + 1].date.weekNumber(&next_year) == week && next_year == year) continue;
        while (r + 1 < reports.size() && reports[r + 1].from <= bar.date) ++r;
        // True only while r is still 0 and the oldest report was not out yet; using it would give
        // the day figures nobody had.
        if (reports[r].from > bar.date) continue;
        const company_reports::Values& v = reports[r].ttm;
        // A missing share count makes the market value 0, and a missing net debt makes the
        // enterprise value 0; ratio then leaves the multiples built on them empty instead of
        // computing them from partial data.
        const double cap = bar.close * line(v, "shares_outstanding").value_or(0.0);
        const std::optional<double> net_debt = line(v, "net_debt_reported");
        const double ev = net_debt ? cap + *net_debt : 0.0;
        // Sums the dividends that went ex in the 365 days ending with this bar. The lower bound is
        // exclusive: for 30 June 2025 an ex-date of 30 June 2024 is left out and 1 July 2024
        // counts.
        double dps = 0;
        for (const corporate_actions::Dividend& d : dividends)
            if (d.ex_date <= bar.date && d.ex_date > bar.date.addDays(-365)) dps += d.amount_adj;
        Week w;
        w.day = bar.date;
        w.values[0] = ratio(cap, line(v, "net_income"));
        w.values[1] = ratio(cap, line(v, "total_equity"));
        w.values[2] = ratio(cap, line(v, "revenue"));
        w.values[3] = ratio(ev, line(v, "ebitda"));
        w.values[4] = ratio(ev, line(v, "ebit"));
        w.values[5] = bar.close > 0 && dps > 0 ? std::optional<double>(dps / bar.close) : std::nullopt;
        out.push_back(w);
    }
    return out;
}

// Takes its own copy because it sorts. The sample must not be empty, as the even branch would
// index before the start; callers check first. For 3, 1, 2, 10 the middle pair is 2 and 3, giving
// 2.5.
double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The share of `sample` at or below `x`.
double percentile_of(const std::vector<double>& sample, double x)
{
    // Ties count as below, so 14 in the sample 10, 12, 14, 16 ranks at 3/4 = 0.75. An empty sample
    // would divide by zero; the callers' minimum sizes rule that out.
    const auto below = std::count_if(sample.begin(), sample.end(), [x](double v) { return v <= x; });
    return double(below) / double(sample.size());
}

Json verdict(std::optional<double> pct, bool high_is_rich)
{
    if (!pct) return nullptr;
    // For a yield the rank is turned round before the thresholds apply: a yield at percentile 0.9
    // scores 0.1 and is "cheap", while a price multiple at 0.9 is "rich". Both thresholds are
    // inclusive.
    const double rich = high_is_rich ? *pct : 1.0 - *pct;
    if (rich >= 0.8) return "rich";
    if (rich <= 0.2) return "cheap";
    return "mid";
}

struct Peer {
    const Security* security;
    Json snapshot;
    double cap_usd;
};

}  // namespace

std::optional<Json> payload(const Security& s, int years, int peer_limit, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(s, today);
    const std::optional<company_profiles::Company> company = company_profiles::company_of(s);
    if (!model || !company) return std::nullopt;
    // Quarter days are rounded to whole ones: five years are 1826.25 days, so the window starts
    // 1826 days back.
    const QDate from = today.addDays(-qint64(std::llround(years * 365.25)));
    const std::vector<Week> weeks = ratio_walk(s, *model, from, today);
    const std::optional<Json> own = metrics::snapshot(s.id, QStringLiteral("effective"), today);

    // The peers: the industry's primary listings (the sector's when the industry has no one
    // else), largest market value in dollars first.
    const qint64 family = cross_listings::primary_of(s.id);
    // Leaves out secondary listings and everything sharing the subject's primary listing, so a
    // company is neither counted twice nor ranked against itself, even when the subject is the
    // secondary line.
    auto candidates = [&](bool sector) {
        std::vector<const Security*> out;
        for (const Security& other : all_securities()) {
            if (other.asset_class != AssetClass::Stock || cross_listings::leg_of(other.id)) continue;
            if (cross_listings::primary_of(other.id) == family) continue;
            const auto c = company_profiles::company_of(other);
            if (!c) continue;
            if (sector ? c->sector == company->sector : c->industry == company->industry) out.push_back(&other);
        }
        return out;
    };
    std::vector<const Security*> chosen = candidates(false);
    // The choice of scope rests on the listings found, before the loop below drops those without a
    // snapshot.
    const bool by_sector = chosen.empty();
    if (by_sector) chosen = candidates(true);
    std::vector<Peer> peers;
    for (const Security* p : chosen) {
        std::optional<Json> snap = metrics::snapshot(p->id, QStringLiteral("effective"), today);
        if (!snap) continue;
        const std::optional<double> usd = fx_rates::rate(p->currency, QStringLiteral("USD"), today);
        // Without a market value or an exchange rate the size is 0, which sorts the peer last but
        // keeps it. This has to be computed before the snapshot is moved into the list on the next
        // line.
        const double cap = metric(*snap, "market_cap").value_or(0.0) * usd.value_or(0.0);
        peers.push_back({p, std::move(*snap), cap});
    }
    std::stable_sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) { return a.cap_usd > b.cap_usd; });
    if (int(peers.size()) > peer_limit) peers.resize(std::size_t(peer_limit));

    Json rows = Json::array();
    for (int k = 0; k < KEY_COUNT; ++k) {
        const Key& key = KEYS[k];
        // A yield is a small fraction such as 0.0312, so it gets six decimals where a multiple
        // gets four.
        const int decimals = key.high_is_rich ? 4 : 6;
        std::vector<double> sample;
        for (const Week& w : weeks)
            if (w.values[k]) sample.push_back(*w.values[k]);
        // Taken from the newest week alone: if that week lacks the multiple, there is no current
        // value and no rank, even when older weeks fill the sample.
        const std::optional<double> current = weeks.empty() ? std::nullopt : positive(weeks.back().values[k]);
        const std::optional<double> snapshot = key.in_snapshot && own ? metric(*own, key.key) : std::nullopt;

        Json history = Json::object();
        Json dist = Json::object();
        if (!sample.empty()) {
            dist["median"] = rounded(median_of(sample), decimals);
            dist["min"] = rounded(*std::min_element(sample.begin(), sample.end()), decimals);
            dist["max"] = rounded(*std::max_element(sample.begin(), sample.end()), decimals);
        } else {
            dist["median"] = nullptr;
            dist["min"] = nullptr;
            dist["max"] = nullptr;
        }
        dist["n"] = int(sample.size());
        history["distribution"] = std::move(dist);
        const bool enough = int(sample.size()) >= MIN_WEEKS;
        std::optional<double> pct;
        if (enough && current) pct = percentile_of(sample, *current);
        history["percentile"] = rounded(pct, 4);
        std::optional<double> z;
        // The z-score needs just two observations, not MIN_WEEKS, so it can be present while the
        // percentile is not. It uses the sample deviation: for 10, 12, 14 with 14 current, the
        // mean is 12, the deviation sqrt(8/2) = 2 and the score 1. A flat history has deviation 0
        // and gets no score.
        if (current && sample.size() >= 2) {
            const double mean = std::accumulate(sample.begin(), sample.end(), 0.0) / double(sample.size());
            double sq = 0;
            for (double x : sample) sq += (x - mean) * (x - mean);
            const double sd = std::sqrt(sq / double(sample.size() - 1));
            if (sd > 0) z = (*current - mean) / sd;
        }
        history["z"] = rounded(z, 3);
        history["verdict"] = verdict(pct, key.high_is_rich);
        history["sufficient"] = enough;

        // Stays empty for a key the snapshot does not carry, such as ps_ttm, so its peer leg
        // reports n = 0 and no verdict.
        std::vector<double> peer_values;
        if (key.in_snapshot)
            for (const Peer& p : peers)
                if (const auto v = positive(metric(p.snapshot, key.key))) peer_values.push_back(*v);
        Json peer_leg = Json::object();
        Json peer_dist = Json::object();
        peer_dist["median"] = peer_values.empty() ? Json(nullptr) : rounded(median_of(peer_values), decimals);
        peer_dist["n"] = int(peer_values.size());
        peer_leg["distribution"] = std::move(peer_dist);
        const bool peer_enough = int(peer_values.size()) >= MIN_PEERS;
        std::optional<double> peer_pct;
        // Ranks the subject's snapshot value, not `current`, so that both sides come from the same
        // source. With peers at 10, 12, 15, 18, 25 and the subject at 20, four of five lie below:
        // 0.8, hence "rich".
        if (peer_enough && positive(snapshot)) peer_pct = percentile_of(peer_values, *snapshot);
        peer_leg["percentile"] = rounded(peer_pct, 4);
        peer_leg["verdict"] = verdict(peer_pct, key.high_is_rich);
        peer_leg["sufficient"] = peer_enough;

        Json row = Json::object();
        row["key"] = key.key;
        row["current"] = rounded(current, decimals);
        // Shown as the snapshot holds it, even at or below zero; only the ranking above filters
        // it.
        row["snapshot"] = rounded(snapshot, decimals);
        row["history"] = std::move(history);
        row["peers"] = std::move(peer_leg);
        rows.push_back(std::move(row));
    }

    Json window = Json::object();
    window["years"] = years;
    // Counts the weeks walked, including those where some multiple is empty, so a row's n can be
    // smaller.
    window["observations"] = int(weeks.size());
    window["first_observation"] = weeks.empty() ? Json(nullptr) : Json(weeks.front().day.toString(Qt::ISODate).toStdString());
    window["last_observation"] = weeks.empty() ? Json(nullptr) : Json(weeks.back().day.toString(Qt::ISODate).toStdString());

    Json names = Json::array();
    for (const Peer& p : peers) {
        Json n = Json::object();
        n["symbol"] = p.security->symbol.toStdString();
        n["name"] = p.security->name.toStdString();
        names.push_back(std::move(n));
    }
    Json peer_block = Json::object();
    peer_block["names"] = std::move(names);
    // The count after the cut to peer_limit. A row's peer n can be lower, since peers without a
    // positive value drop out per key.
    peer_block["count"] = int(peers.size());
    peer_block["scope"] = peers.empty() ? Json(nullptr) : Json(by_sector ? "sector" : "industry");

    Json out = Json::object();
    out["symbol"] = s.symbol.toStdString();
    out["rows"] = std::move(rows);
    out["window"] = std::move(window);
    out["peers"] = std::move(peer_block);
    return out;
}

}  // namespace valuation_context

namespace {

HttpResponse valuation_context_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    // Filled by choice when it returns nothing, and then sent as the answer.
    HttpResponse error;
    const std::optional<QString> years = stock_reads::choice(
        call.request, QStringLiteral("years"), {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("10")},
        QStringLiteral("5"), &error);
    if (!years) return error;
    const std::optional<QString> peers = stock_reads::choice(
        call.request, QStringLiteral("peers"), {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")},
        QStringLiteral("10"), &error);
    if (!peers) return error;
    const std::optional<Json> body =
        valuation_context::payload(*s, years->toInt(), peers->toInt(), server_clock::now().date());
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

void register_valuation_context_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/valuation-context"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return valuation_context_route(c); });
}

const RouteRegistrar registrar("valuation-context", register_valuation_context_routes);

}  // namespace
