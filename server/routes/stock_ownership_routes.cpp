/*
 * Builds the JSON answers of three bearer-token routes about one stock: its holders, its insiders'
 * trades and its weekly ownership. Every handler goes through stock_route, which resolves the id
 * in the path before a builder runs. Holder rows are reshaped from the holder-history payload,
 * while trades come from the stored insider legs. A ledger replays those legs over drawn opening
 * holdings, and it supplies both the holding after each trade and the insider percentage of US
 * snapshots. Other snapshot figures start from noise keyed by the stock's id.
 */
#include "server/routes/stock_ownership_routes.h"

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/routes/holder_history_routes.h"
#include "server/routes/insider_flow_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace stock_ownership {
namespace {

using stable_noise::unit;

QString iso(QDate d) { return d.toString(Qt::ISODate); }
bool us(const Security& s) { return s.exchange == QLatin1String("US"); }
// Qt numbers the weekdays from 1 for Monday to 7 for Sunday, so a Thursday steps back 3 days and a
// Monday stays where it is.
QDate monday_of(QDate d) { return d.addDays(-(d.dayOfWeek() - 1)); }

// What each insider held before the first stored leg: the officers and a ten-percent owner
// hold most, the directors less.
double opening_holding(const Security& s, int owner, const QString& role)
{
    const quint32 id = quint32(s.id);
    // The draw is keyed by stock and insider number. A draw of 0.5 gives a ten-percent owner 11%
    // of the shares outstanding, an officer 3.25 million shares and any other role 1.2 million.
    const double u = unit(id, 500, quint32(owner));
    if (role == QLatin1String("ten_percent")) return std::round(holder_history::shares_outstanding(s) * (0.10 + 0.02 * u));
    if (role == QLatin1String("officer")) return std::round(1.5e6 + 3.5e6 * u);
    return std::round(4.0e5 + 1.6e6 * u);
}

// The legs up to and including `day` applied to the opening holdings: each leg's holding
// after it, and every insider's holding at the end.
struct Ledger {
    std::vector<double> after;  // per leg, in stored order
    // Indexed by the insider's number; an entry stays 0 while that insider has no leg up to the
    // cut-off day.
    std::vector<double> held;   // per insider
};

// Replays the legs in the order given, so they must come oldest first. Each leg's owner must lie
// between 0 and insider_count - 1, because it indexes the vectors directly.
Ledger ledger_of(const Security& s, const std::vector<insider_flow::StoredLeg>& legs, QDate day)
{
    Ledger out;
    const int owners = insider_flow::insider_count(s);
    out.held.assign(std::size_t(owners), 0.0);
    std::vector<bool> opened(std::size_t(owners), false);
    for (const insider_flow::StoredLeg& l : legs) {
        if (l.date > day) {
            // A leg after the cut-off changes no holding but still takes a slot, so that after[i]
            // keeps matching legs[i].
            out.after.push_back(0);
            continue;
        }
        const std::size_t k = std::size_t(l.owner);
        // The opening holding is set at the insider's first applied leg, from the role on that
        // leg. A flag records this because a holding of 0 may also be the result of sales.
        if (!opened[k]) out.held[k] = opening_holding(s, l.owner, l.role), opened[k] = true;
        // A disposal cannot push the holding below zero: 1,000 shares less a sale of 1,500 leaves
        // 0, and a later purchase of 200 then makes 200.
        out.held[k] = std::max(0.0, out.held[k] + (l.acquired ? l.shares : -l.shares));
        out.after.push_back(out.held[k]);
    }
    return out;
}

double insider_shares(const Security& s, const std::vector<insider_flow::StoredLeg>& legs, QDate day)
{
    const Ledger ledger = ledger_of(s, legs, day);
    double total = 0;
    for (double v : ledger.held) total += v;
    return total;
}

// The top-20 institutions' share of the stock (percent), as the holder lists report it.
double listed_institutions_pct(const Json& history)
{
    // The first numeric top-20 entry of an institution group wins. Without one the result is 0,
    // and ownership() then builds on its drawn tail alone.
    for (const Json& g : history.value("kinds", Json::array()))
        if (g.value("kind", std::string()) == "institution")
            for (const Json& t : g.value("concentration", Json::array()))
                if (t.value("tier", 0) == 20 && t["pct_out"].is_number()) return t["pct_out"].get<double>();
    return 0;
}

// Figures the feed sends now as numbers, now as decimal text.
Json figure(std::optional<double> v, int decimals, bool text)
{
    // JSON has no NaN or infinity, so these become null just as an absent value does.
    if (!v || !std::isfinite(*v)) return nullptr;
    const double f = std::pow(10.0, decimals);
    // With two decimals, 12.3 gives the number 12.3 or the text "12.30": only the text form keeps
    // trailing zeros.
    const double r = std::round(*v * f) / f;
    return text ? Json(QString::number(r, 'f', decimals).toStdString()) : Json(r);
}

// How many weekly snapshots a stock has stored: a few names were added at the last sweep.
int snapshots_of(const Security& s) { return s.id % 5 == 4 ? 1 : 8 + int(s.id % 20); }

}  // namespace

Json holders(const Security& s, const QString& kind, QDate today)
{
    const Json history = holder_history::payload(s, today);
    Json rows = Json::array();
    int institutions = 0, funds = 0;
    for (const Json& g : history.value("kinds", Json::array())) {
        const std::string group = g.value("kind", std::string());
        // value() returns a copy; binding it to a const reference keeps that copy alive for the
        // whole loop body. The count below is taken before the filter, so coverage does not depend
        // on `kind`.
        const Json& listed = g.value("holders", Json::array());
        (group == "fund" ? funds : institutions) += int(listed.size());
        // Both sides ask "is it funds?", so the singular group name and the plural query value
        // need no mapping. Any group other than "fund" passes as an institution, here and in the
        // count.
        const bool wanted = kind.isEmpty() || (kind == QLatin1String("funds")) == (group == "fund");
        if (!wanted) continue;
        for (const Json& h : listed)
            rows.push_back({{"name", h.value("name", Json())}, {"kind", group}, {"shares", h.value("shares", Json())},
                            {"pct_out", h.value("pct_out", Json())}, {"change", h.value("change", Json())},
                            {"change_pct", h.value("change_pct", Json())}, {"report_date", h.value("report_date", Json())}});
    }
    // The date the lists stand at: the latest capture.
    std::string asof;
    // Comparing as text works because ISO dates sort chronologically, and the empty starting
    // string sorts before all of them.
    for (const Json& c : history.value("capture_rows", Json::array())) asof = std::max(asof, c.value("asof", std::string()));
    return {{"holders", std::move(rows)},
            {"coverage", {{"institutions", institutions}, {"funds", funds}}},
            {"asof", asof.empty() ? Json(nullptr) : Json(asof)}};
}

Json insider_transactions(const Security& s, QDate today)
{
    const std::vector<insider_flow::StoredLeg> legs = insider_flow::stored_legs(s, today);
    // Every stored leg, a leg dated ahead of today too: the holdings run over them all.
    const Ledger ledger = ledger_of(s, legs, QDate(9999, 12, 31));
    Json rows = Json::array();
    QSet<int> owners;
    // Walks backwards for newest first. Testing before decrementing keeps the unsigned index valid
    // and skips the loop when there are no legs; `i` remains the stored position, which
    // ledger.after needs.
    for (std::size_t i = legs.size(); i-- > 0;) {
        const insider_flow::StoredLeg& l = legs[i];
        owners.insert(l.owner);
        // A leg without a positive price reports a null price. The number-or-text form follows the
        // stored index: leg 1 has its price as text, leg 2 its value, and leg 5 both.
        const bool priced = l.price > 0;
        rows.push_back({{"transaction_date", iso(l.date).toStdString()},
                        {"owner_name", l.owner_name.toStdString()},
                        {"owner_title", l.owner_title.toStdString()},
                        {"is_director", l.role == QLatin1String("director")},
                        {"is_ten_percent_owner", l.role == QLatin1String("ten_percent")},
                        {"is_officer", l.role == QLatin1String("officer")},
                        {"code", l.code.toStdString()},
                        {"acquired_disposed", l.acquired ? "A" : "D"},
                        {"shares", l.shares},
                        {"price", priced ? figure(l.price, 2, i % 4 == 1) : Json(nullptr)},
                        {"value", figure(l.shares * l.price, 2, i % 3 == 2)},
                        {"shares_owned_after", ledger.after[i]}});
    }
    // `first` and `last` are the two ends of the stored order, so they are the earliest and latest
    // dates only while stored_legs returns its legs by date.
    Json coverage = {{"transactions", legs.size()},
                     {"owners", owners.size()},
                     {"first", legs.empty() ? Json(nullptr) : Json(iso(legs.front().date).toStdString())},
                     {"last", legs.empty() ? Json(nullptr) : Json(iso(legs.back().date).toStdString())}};
    return {{"transactions", std::move(rows)}, {"coverage", std::move(coverage)}};
}

Json ownership(const Security& s, QDate today)
{
    const quint32 id = quint32(s.id);
    const double outstanding = holder_history::shares_outstanding(s);
    const std::vector<insider_flow::StoredLeg> legs = insider_flow::stored_legs(s, today);
    // Above the top 20 the institutions hold a tail the lists do not show.
    const double listed = us(s) ? listed_institutions_pct(holder_history::payload(s, today)) : 0.0;
    // With a draw of 0.5, a US stock gets its listed share plus 13 points, and any other stock
    // 47.5 percent.
    const double institutions_now = us(s) ? listed + 8.0 + 10.0 * unit(id, 600) : 25.0 + 45.0 * unit(id, 601);
    const double short_now = 0.006 + 0.04 * unit(id, 602);
    const double ratio_now = 0.8 + 4.0 * unit(id, 603);

    // Stock 14 has a single snapshot, since 14 % 5 is 4; stock 27 has 8 + 7 = 15.
    const int n = snapshots_of(s);
    const QDate latest_day = monday_of(today);
    Json history = Json::array();
    // The drifts add up from week to week, so each series is a random walk going back in time.
    // They are still zero at k = 0, which leaves the latest snapshot at the `_now` figures.
    double drift_inst = 0, drift_short = 0, drift_ratio = 0;
    std::vector<Json> newest_first;
    for (int k = 0; k < n; ++k) {
        const QDate day = latest_day.addDays(-7 * k);
        if (k > 0) {
            drift_inst += (unit(id, 610, quint32(k)) - 0.5) * 0.5;
            drift_short += (unit(id, 611, quint32(k)) - 0.5) * 0.003;
            drift_ratio += (unit(id, 612, quint32(k)) - 0.5) * 0.3;
        }
        // Outstanding shrinks with buy-backs: older snapshots count a little more.
        const double shares = std::round(outstanding * (1.0 + 0.0006 * k));
        // The ledger is replayed up to each snapshot's own Monday, so a trade shows only from the
        // next snapshot on or after its date.
        const double insiders = us(s) ? insider_shares(s, legs, day) / shares * 100.0 : 0.05 + 0.6 * unit(id, 604);
        // Insider shares come off first, then a further 0.5 to 1.5 percent or so. With 100 million
        // shares, 5% insiders and a draw of 0.5, the float is 100 × 0.95 × 0.98 = 93.1 million.
        const double free_float = std::round(shares * (1.0 - insiders / 100.0) * (0.985 - 0.01 * unit(id, 605)));
        // One flag sets the form of several fields in a snapshot: for stock 7 the snapshot at k =
        // 2 sends text, since 9 % 3 is 0. Readers must accept both forms within one history.
        const bool text = (id + quint32(k)) % 3 == 0;
        Json snap = {{"asof", iso(day).toStdString()},
                     {"pct_institutions", figure(std::clamp(institutions_now + drift_inst, 0.0, 99.0), 2, text)},
                     {"pct_insiders", figure(insiders, 3, false)},
                     {"shares_outstanding", figure(shares, 0, false)},
                     {"shares_float", figure(free_float, 0, text)}};
        if (us(s)) {
            // The floor keeps the drift from taking short interest to zero or below. This is a
            // fraction, so 0.026 means 2.6% of the float, unlike the holder percentages above.
            const double fraction = std::max(0.001, short_now + drift_short);
            snap["shares_short"] = figure(std::round(fraction * free_float), 0, false);
            snap["short_pct_float"] = figure(fraction, 4, text);
            snap["short_ratio"] = figure(std::max(0.2, ratio_now + drift_ratio), 2, false);
        } else {
            snap["shares_short"] = nullptr;
            snap["short_pct_float"] = nullptr;
            snap["short_ratio"] = nullptr;
        }
        newest_first.push_back(std::move(snap));
    }
    // Copies the snapshots into oldest-first order; newest_first must stay intact, as `latest` is
    // read from its front afterwards.
    for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) history.push_back(*it);
    const Json latest = newest_first.empty() ? Json(nullptr) : newest_first.front();
    return {{"asof", iso(latest_day).toStdString()}, {"latest", latest}, {"history", std::move(history)}};
}

}  // namespace stock_ownership

namespace {

// Wraps a builder so that it always receives a resolved stock. The handler keeps its own copy of
// `read`, and `read` must return the same type as no_stock, because the lambda's return type is
// deduced from both.
template <class Read>
ServerContext::Handler stock_route(Read read)
{
    return [read](const ServerContext::Call& c) {
        const QString id = c.args.value(0);
        const Security* s = stock_reads::stock_of(id);
        if (!s) return stock_reads::no_stock(id);
        return read(*s, c);
    };
}

void register_stock_ownership_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/holders"), ServerContext::Access::Bearer,
              stock_route([](const Security& s, const ServerContext::Call& c) {
                  HttpResponse error;
                  // An absent `kind` falls back to the empty string, which holders() takes as both
                  // kinds; no value at all means the response is already in `error`.
                  const std::optional<QString> kind = stock_reads::choice(
                      c.request, QStringLiteral("kind"), {QStringLiteral("institutions"), QStringLiteral("funds")}, QString(), &error);
                  if (!kind) return error;
                  return json_response(stock_ownership::holders(s, *kind, server_clock::today()));
              }));
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/insider-transactions"), ServerContext::Access::Bearer,
              stock_route([](const Security& s, const ServerContext::Call&) {
                  return json_response(stock_ownership::insider_transactions(s, server_clock::today()));
              }));
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/ownership"), ServerContext::Access::Bearer,
              stock_route([](const Security& s, const ServerContext::Call&) {
                  return json_response(stock_ownership::ownership(s, server_clock::today()));
              }));
}

// The constructor of this namespace-scope object hands over the registration function; nothing
// else here calls it.
const RouteRegistrar registrar("stock-ownership", register_stock_ownership_routes);

}  // namespace
