/*
 * Builds three JSON answers about one portfolio: its risk, its factor tilts against a benchmark,
 * and its expected dividend income. Each entry point first calls owned(), which ties the portfolio
 * to the account, then fetches the served positions; an empty result from either step ends the
 * call with nothing returned. Positions link to the security master by integer id, and their
 * figures are read leniently, so an absent value becomes a JSON null or a skipped row, not an
 * error. The work is done in local variables, and the only lasting state is a constant table of
 * factor definitions. Every answer carries coverage counts, so a reader can see how much of the
 * book stands behind the numbers.
 */
#include "server/portfolio_analytics.h"

#include "server/company_profiles.h"
#include "server/corporate_actions.h"
#include "server/fundamentals_model.h"
#include "server/fx_rates.h"
#include "server/portfolio_performance.h"
#include "server/price_series.h"
#include "server/risk_measures.h"
#include "server/routes/index_routes.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace portfolio_analytics {
namespace {

using stock_reads::rounded;

// The portfolio row the three answers need. An empty benchmark means the column was NULL, and
// callers then serve null benchmark fields.
struct Owned {
    QString name;
    QString base;
    std::optional<qint64> benchmark;
};

// The account id is part of the WHERE clause, so another account's portfolio looks the same as one
// that does not exist: both give NotFound. A failed statement gives Failed instead. A null `miss`
// is allowed, and the caller then learns only that there is no result.
std::optional<Owned> owned(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, user_lists::Miss* miss)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name, base_currency, benchmark_id FROM portfolios WHERE id = ? AND account_id = ?"));
    q.addBindValue(portfolio_id);
    q.addBindValue(account_id);
    if (!q.exec()) {
        if (miss) *miss = user_lists::Miss::Failed;
        return std::nullopt;
    }
    if (!q.next()) {
        if (miss) *miss = user_lists::Miss::NotFound;
        return std::nullopt;
    }
    Owned o;
    o.name = q.value(0).toString();
    o.base = q.value(1).toString();
    if (!q.value(2).isNull()) o.benchmark = q.value(2).toLongLong();
    return o;
}

// A served figure: a JSON number, or decimal text as some answers carry it.
std::optional<double> figure(const Json& parent, const char* key)
{
    // Text must parse in full to a finite number: "12.5" gives 12.5, while "n/a", a JSON null or a
    // missing key gives none. Callers can therefore tell an absent figure from a real zero.
    const auto it = parent.find(key);
    if (it == parent.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// A missing or non-string field comes back as an empty QString, so callers need only test
// isEmpty().
QString text_of(const Json& parent, const char* key)
{
    const auto it = parent.find(key);
    return it != parent.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// The first day each security of the ledger was bought.
std::map<qint64, QDate> first_held(const QSqlDatabase& db, qint64 portfolio_id)
{
    std::map<qint64, QDate> out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT security_id, MIN(trade_date) FROM trades WHERE portfolio_id = ? GROUP BY security_id"));
    q.addBindValue(portfolio_id);
    // A failed query yields an empty map, not an error. risk_json then treats each position as
    // held from the first day it looks at.
    if (!q.exec()) return out;
    while (q.next()) out[q.value(0).toLongLong()] = QDate::fromString(q.value(1).toString(), Qt::ISODate);
    return out;
}

// A security's close in the base currency, carried forward over ascending dates.
struct BaseCloses {
    // Must be set before at() is called, because at() dereferences it without a check.
    const Security* security = nullptr;
    QString base;
    std::vector<DailyBar> bars;
    // Index of the first bar not yet consumed. Together with `close`, the last consumed price in
    // the security's own currency, it forms a cursor that only moves forward.
    size_t next = 0;
    std::optional<double> close;

    // Call with dates that never go back: an earlier date after a later one would return the later
    // close. The bars must be ascending too. With closes on days 1 and 4, asking for day 3 gives
    // day 1's close. The result is none before the first bar, or when the currency pair has no
    // rate for that date; the cursor keeps its place in the second case.
    std::optional<double> at(QDate date)
    {
        while (next < bars.size() && bars[next].date <= date) close = bars[next++].close;
        if (!close) return std::nullopt;
        if (security->currency == base) return close;
        const auto fx = fx_rates::rate(security->currency, base, date);
        if (!fx) return std::nullopt;
        return *close * *fx;
    }
};

}  // namespace

std::optional<Json> risk_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                              std::optional<QDate> from, user_lists::Miss* miss)
{
    const std::optional<Owned> portfolio = owned(db, account_id, portfolio_id, miss);
    if (!portfolio) return std::nullopt;
    // `from` is not passed on here. The window is cut below, so that the level of the day before
    // it is still at hand for the first return.
    const auto perf = portfolio_performance::performance_json(db, account_id, portfolio_id, today, std::nullopt, miss);
    if (!perf) return std::nullopt;
    const auto positions = user_lists::positions_json(db, account_id, portfolio_id, today, miss);
    if (!positions) return std::nullopt;

    // The book's dates and levels, and the benchmark's, inside the window.
    std::vector<QDate> dates;
    std::vector<std::optional<double>> levels, bench;
    const Json& all_dates = perf->at("dates");
    const Json& twr = perf->at("twr");
    const Json& bench_twr = perf->at("benchmark_twr");
    // The three arrays are read by the same index without bounds checks, so `twr`, and
    // `benchmark_twr` when it is an array, must be at least as long as `dates`. Null entries
    // become empty optionals, which keeps the positions aligned.
    for (size_t i = 0; i < all_dates.size(); ++i) {
        const QDate d = QDate::fromString(QString::fromStdString(all_dates[i].get<std::string>()), Qt::ISODate);
        dates.push_back(d);
        levels.push_back(twr[i].is_number() ? std::optional<double>(twr[i].get<double>()) : std::nullopt);
        bench.push_back(bench_twr.is_array() && bench_twr[i].is_number() ? std::optional<double>(bench_twr[i].get<double>())
                                                                       : std::nullopt);
    }
    // Without `from` the window starts at index 0. If `from` lies after the last date, start ends
    // up equal to dates.size() and the loops below have nothing to do.
    size_t start = 0;
    while (start < dates.size() && from && dates[start] < *from) ++start;

    // Daily returns of the window: each day against the day before (which may lie just
    // before the window), with the benchmark's move over the same interval.
    std::vector<size_t> at;  // the index of each return's day
    // `returns` runs parallel to `at`. The paired vectors run parallel to each other but can be
    // shorter, since a day enters them only when the benchmark also has both levels.
    std::vector<double> returns, paired_book, paired_bench;
    // Index 0 has no day before it, hence the lower bound of 1. A window starting at index 5 takes
    // its first return from level 5 over level 4.
    for (size_t i = std::max<size_t>(start, 1); i < dates.size(); ++i) {
        // A gap is not bridged: levels 1.00, none, 1.10 give no return at all. Writing the test as
        // !(x > 0) also rejects NaN, which x <= 0 would let through.
        if (!levels[i] || !levels[i - 1] || !(*levels[i - 1] > 0)) continue;
        const double r = *levels[i] / *levels[i - 1] - 1.0;
        at.push_back(i);
        returns.push_back(r);
        if (bench[i] && bench[i - 1] && *bench[i - 1] > 0) {
            paired_book.push_back(r);
            paired_bench.push_back(*bench[i] / *bench[i - 1] - 1.0);
        }
    }

    // The underwater curve over the window's levels.
    std::vector<double> window_levels;
    // Kept in step with window_levels. Drawdown positions are indexes into this compacted list,
    // not into `dates`, so they must be turned into days through this vector.
    std::vector<QDate> window_dates;
    for (size_t i = start; i < dates.size(); ++i)
        if (levels[i]) {
            window_levels.push_back(*levels[i]);
            window_dates.push_back(dates[i]);
        }
    const risk_measures::Drawdown dd = risk_measures::drawdown(window_levels);

    // Each open position's returns over the same days, from the day it was first bought.
    const std::map<qint64, QDate> bought = first_held(db, portfolio_id);
    // The day before the window is included because the first return is measured from it. When no
    // date falls in the window, today serves as a harmless end point for the bar query.
    const QDate first_day = start < dates.size() ? dates[start > 0 ? start - 1 : 0] : today;
    Json budget = Json::array();
    // Holds the unrounded contribution beside the finished row, because the percentage needs the
    // sum over all rows and so has to wait for a second pass.
    struct Row {
        Json json;
        std::optional<double> contribution;
    };
    std::vector<Row> rows;
    double contribution_sum = 0;
    bool any_contribution = false;
    int securities = 0;
    for (const Json& p : positions->at("positions")) {
        const auto id = p.find("id");
        // Positions without an integer id, or whose id the security master does not know, get no
        // row and are not counted in `securities`.
        if (id == p.end() || !id->is_number_integer()) continue;
        const Security* s = find_security(id->get<qint64>());
        if (!s) continue;
        ++securities;
        const double weight = figure(p, "weight").value_or(0.0);
        BaseCloses closes;
        closes.security = s;
        closes.base = portfolio->base;
        // The ten extra days before first_day give the cursor an earlier close to carry forward
        // when first_day itself has no bar, as after a weekend or holiday.
        closes.bars = price_series::daily_bars(s->id, first_day.addDays(-10), today, today);
        // A security absent from the ledger map counts as held from first_day, so none of its
        // returns are cut off by the purchase date.
        const QDate held = bought.count(s->id) ? bought.at(s->id) : first_day;
        std::vector<double> own, book;
        for (size_t k = 0; k < at.size(); ++k) {
            const size_t i = at[k];
            // Both lookups run before the row can be skipped, and the earlier date goes first,
            // which gives the cursor in BaseCloses the ascending order it needs. The next k never
            // asks for a date before the current dates[i].
            const auto p0 = closes.at(dates[i - 1]);
            const auto p1 = closes.at(dates[i]);
            // The interval must begin on or after the purchase day: a name first bought on day 5
            // gets its first return from day 5 to day 6, not from day 4 to day 5.
            if (dates[i - 1] < held || !p0 || !p1 || !(*p0 > 0)) continue;
            own.push_back(*p1 / *p0 - 1.0);
            // Takes the book's return for the same interval, so `own` and `book` stay equal in
            // length and matched by day.
            book.push_back(returns[k]);
        }
        const int obs = int(own.size());
        risk_measures::Contribution c;
        // With 19 paired returns the contribution is not computed and `c` stays as constructed;
        // with 20 it is. The row's volatility does not depend on this threshold.
        if (obs >= 20) c = risk_measures::contribution(weight, own, book);
        if (c.contribution) {
            contribution_sum += *c.contribution;
            any_contribution = true;
        }
        Json row = Json::object();
        row["ticker"] = text_of(p, "ticker").toStdString();
        row["name"] = text_of(p, "name").toStdString();
        row["symbol"] = text_of(p, "symbol").toStdString();
        row["weight"] = rounded(weight, 6);
        row["volatility"] = rounded(risk_measures::annualized_vol(own), 6);
        row["contribution"] = rounded(c.contribution, 6);
        row["contribution_pct"] = nullptr;  // set once the sum is known
        row["beta_to_portfolio"] = rounded(c.beta, 4);
        row["obs"] = obs;
        rows.push_back({std::move(row), c.contribution});
    }
    for (Row& r : rows) {
        // Contributions of 0.06 and 0.02 sum to 0.08 and become 0.75 and 0.25. If they cancel to
        // almost nothing, the share would blow up, so the null set earlier stays.
        if (r.contribution && std::abs(contribution_sum) > 1e-12)
            r.json["contribution_pct"] = rounded(*r.contribution / contribution_sum, 6);
        budget.push_back(std::move(r.json));
    }

    Json out = Json::object();
    out["name"] = portfolio->name.toStdString();
    out["from"] = window_dates.empty() ? Json(nullptr) : Json(iso(window_dates.front()));
    out["to"] = window_dates.empty() ? Json(nullptr) : Json(iso(window_dates.back()));
    // `returns` can equal `days` or fall below it. Five complete days with a level before them
    // give five returns, while the same five days from inception give four.
    out["coverage"] = {{"days", int(window_dates.size())}, {"returns", int(returns.size())}, {"securities", securities}};
    const Security* benchmark = portfolio->benchmark ? find_security(*portfolio->benchmark) : nullptr;
    out["benchmark"] = benchmark ? Json{{"ticker", benchmark->ticker.toStdString()}} : Json(nullptr);
    out["risk_budget"] = {{"positions", std::move(budget)},
                          {"portfolio_volatility", rounded(risk_measures::annualized_vol(returns), 6)},
                          {"contribution_sum", any_contribution ? rounded(contribution_sum, 6) : Json(nullptr)}};
    Json tails = Json::array();
    for (double confidence : {0.95, 0.99}) {
        const risk_measures::Tail t = risk_measures::empirical_tail(returns, confidence);
        tails.push_back({{"confidence", confidence},
                         {"var", rounded(t.var, 6)},
                         {"cvar", rounded(t.cvar, 6)},
                         {"tail_obs", t.tail_obs}});
    }
    out["tail_risk"] = std::move(tails);
    // Turns a drawdown index into a date. A negative or out-of-range index gives null, so an empty
    // window cannot read past the vector.
    auto day_at = [&](int i) { return i >= 0 && size_t(i) < window_dates.size() ? Json(iso(window_dates[size_t(i)])) : Json(nullptr); };
    out["drawdown_stats"] = {{"max_drawdown", rounded(dd.max_drawdown, 6)},
                             {"current", rounded(dd.current, 6)},
                             {"peak_on", dd.max_drawdown ? day_at(dd.peak) : Json(nullptr)},
                             {"trough_on", dd.max_drawdown ? day_at(dd.trough) : Json(nullptr)},
                             {"recovered_on", dd.recovered ? day_at(*dd.recovered) : Json(nullptr)}};
    risk_measures::Tracking tr;
    // Without a resolved benchmark the tracking figures stay as default-constructed, and the block
    // keeps its keys either way.
    if (benchmark) tr = risk_measures::tracking(paired_book, paired_bench);
    out["tracking"] = {{"tracking_error", rounded(tr.tracking_error, 6)},
                       {"information_ratio", rounded(tr.information_ratio, 4)},
                       {"active_return_annualized", rounded(tr.active_return_annualized, 6)}};
    Json served_dates = Json::array(), curve = Json::array();
    for (size_t i = 0; i < window_dates.size(); ++i) {
        served_dates.push_back(iso(window_dates[i]));
        // Relies on drawdown() returning one curve point for each level it was given, in the same
        // order.
        curve.push_back(rounded(dd.curve[i], 6));
    }
    out["dates"] = std::move(served_dates);
    out["drawdown"] = std::move(curve);
    return out;
}

}  // namespace portfolio_analytics

// ---- Factor tilts ----------------------------------------------------------------------------

namespace portfolio_analytics {
namespace {

// How names combine into one figure. Harmonic is sum(w) / sum(w/x): two equal weights at P/E 10
// and 30 give 1 / (0.05 + 0.01667) = 15, not 20. Arithmetic is the weighted mean. Aggregate
// divides summed numerators by summed denominators, each scaled by weight over market cap, as if
// the side were one company.
enum class Rule { Harmonic, Aggregate, Arithmetic };

// One row of the factor table. `key` is the metric's name in the map built by metrics_of, and
// `kind` also decides rounding: "size" rows have no decimals, the rest six. An Aggregate entry
// must set both numerator and denominator, because side_factors looks them up without a null
// check.
struct FactorDef {
    const char* key;
    const char* label;
    const char* kind;
    Rule rule;
    const char* numerator = nullptr;    // aggregate rule: the stored quantities, per unit of cap
    const char* denominator = nullptr;
};

const std::vector<FactorDef>& factor_defs()
{
    // Built once, on first use. The order here is the order of the served rows.
    static const std::vector<FactorDef> defs = {
        {"pe_ttm", "P/E", "multiple", Rule::Harmonic},
        {"pb", "P/B", "multiple", Rule::Harmonic},
        {"ev_ebitda", "EV/EBITDA", "multiple", Rule::Harmonic},
        {"roe", "ROE", "rate", Rule::Aggregate, "net_income_ttm", "total_equity"},
        {"roic", "ROIC", "rate", Rule::Arithmetic},
        {"net_margin", "Net margin", "rate", Rule::Aggregate, "net_income_ttm", "revenue_ttm"},
        {"dividend_yield", "Dividend yield", "rate", Rule::Arithmetic},
        {"momentum_12_1", "Momentum 12-1", "rate", Rule::Arithmetic},
        {"volatility_1y", "Volatility 1Y", "rate", Rule::Arithmetic},
        {"market_cap", "Avg mkt cap $", "size", Rule::Arithmetic},
    };
    return defs;
}

const char* rule_name(Rule r)
{
    switch (r) {
    case Rule::Harmonic: return "harmonic";
    case Rule::Aggregate: return "aggregate";
    case Rule::Arithmetic: return "arithmetic";
    }
    return "arithmetic";
}

// One name on one side: its weight and its metrics (market cap in US dollars).
struct Name {
    double weight = 0;
    std::map<std::string, double> m;
};

// The metrics of a stock from its nightly snapshot; empty for anything else.
std::map<std::string, double> metrics_of(const Security& s, QDate today, QString* asof)
{
    // A metric is in the map only if it was present and finite, so finding a key is enough to use
    // its value.
    std::map<std::string, double> out;
    const auto snap = metrics::snapshot(s.id, QStringLiteral("effective"), today);
    if (!snap) return out;
    // Keeps the latest snapshot day over all calls that share `asof`. This is a text comparison,
    // which matches date order only for text that sorts by date, as ISO dates do.
    if (const auto day = text_of(*snap, "as_of"); !day.isEmpty() && (asof->isEmpty() || day > *asof)) *asof = day;
    const Json& values = snap->at("metrics");
    for (auto it = values.begin(); it != values.end(); ++it)
        if (const auto v = figure(values, it.key().c_str()); v && std::isfinite(*v)) out[it.key()] = *v;
    const auto cap = out.find("market_cap");
    if (cap != out.end()) {
        // The rate is units of currency per dollar, hence the division: 1000 at 10 per dollar is
        // 100. The unconverted cap is kept for the aggregate rule. With no usable rate only the
        // dollar figure is dropped, so aggregates still work but a benchmark member loses its
        // weight. Inserting into a std::map leaves `cap` valid.
        const double per_usd = fundamentals_model::fx_per_usd(s.currency);
        out["market_cap_local"] = cap->second;
        if (per_usd > 0) cap->second /= per_usd;
        else out.erase(cap);
    }
    const auto ni = out.find("net_income_ttm"), eq = out.find("total_equity");
    // Replaces any stored value with the ratio of the same two quantities the aggregate rule sums,
    // so the median and each holding's figure rest on the same basis as the side's total. Without
    // positive equity the snapshot's own value, if there is one, stays.
    if (ni != out.end() && eq != out.end() && eq->second > 0) out["roe"] = ni->second / eq->second;
    return out;
}

// Takes its argument by value because it sorts it. An even count averages the middle two: 1, 3, 5,
// 10 gives 4. An empty list gives none.
std::optional<double> median(std::vector<double> xs)
{
    if (xs.empty()) return std::nullopt;
    std::sort(xs.begin(), xs.end());
    const size_t n = xs.size();
    return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2.0;
}

// Each factor is worked out over only the names that have it, and the coverage fields say how many
// that was. A name that is skipped adds nothing to the sums, the covered weight or the median, so
// these always describe the same set.
Json side_factors(const std::vector<Name>& names)
{
    Json out = Json::array();
    double total = 0;
    for (const Name& n : names) total += n.weight;
    for (const FactorDef& f : factor_defs()) {
        double covered = 0, num = 0, den = 0;
        int covered_names = 0;
        std::vector<double> values;
        for (const Name& n : names) {
            const auto it = n.m.find(f.key);
            if (it == n.m.end()) continue;
            const double x = it->second;
            if (f.rule == Rule::Harmonic) {
                if (!(x > 0)) continue;  // a loss-maker drops out rather than looking cheap
                num += n.weight;
                den += n.weight / x;
            } else if (f.rule == Rule::Aggregate) {
                // The name must hold the ratio itself (checked above) as well as its two parts and
                // a local cap. Take two equal weights: income 10, equity 100, cap 200, and income
                // 30, equity 100, cap 600. The sums are 0.05 and 0.3333, so ROE is 0.15, where a
                // plain mean of 0.10 and 0.30 would say 0.20.
                const auto a = n.m.find(f.numerator), b = n.m.find(f.denominator), cap = n.m.find("market_cap_local");
                if (a == n.m.end() || b == n.m.end() || cap == n.m.end() || !(b->second > 0) || !(cap->second > 0))
                    continue;
                num += n.weight * a->second / cap->second;
                den += n.weight * b->second / cap->second;
            } else {
                num += n.weight * x;
                den += n.weight;
            }
            covered += n.weight;
            ++covered_names;
            // Unweighted, so the median shows the typical name while the value follows the big
            // weights.
            values.push_back(x);
        }
        std::optional<double> value;
        if (f.rule == Rule::Harmonic && den > 0) value = num / den;
        else if (f.rule != Rule::Harmonic && den > 0) value = num / den;
        Json row = Json::object();
        row["key"] = f.key;
        row["label"] = f.label;
        row["kind"] = f.kind;
        row["value"] = rounded(value, std::string(f.kind) == "size" ? 0 : 6);
        row["median"] = rounded(median(values), std::string(f.kind) == "size" ? 0 : 6);
        row["method"] = rule_name(f.rule);
        // Share of this side's weight behind the value: names of weight 0.3 and 0.2 covered out of
        // a total of 0.8 give 0.625.
        row["covered_weight"] = rounded(total > 0 ? std::optional<double>(covered / total) : std::nullopt, 6);
        row["covered_names"] = covered_names;
        row["names"] = int(names.size());
        out.push_back(std::move(row));
    }
    return out;
}

// Unknown sectors share one label on both sides, so they meet in a single row of the comparison.
QString sector_of(const Security& s)
{
    const auto c = company_profiles::company_of(s);
    return c && !c->sector.isEmpty() ? c->sector : QStringLiteral("Other");
}

}  // namespace

std::optional<Json> factors_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                 user_lists::Miss* miss)
{
    const std::optional<Owned> portfolio = owned(db, account_id, portfolio_id, miss);
    if (!portfolio) return std::nullopt;
    const auto positions = user_lists::positions_json(db, account_id, portfolio_id, today, miss);
    if (!positions) return std::nullopt;
    QString asof;

    // The book: every priced holding at its weight.
    std::vector<Name> book;
    std::map<QString, double> book_sectors, bench_sectors;
    Json holdings = Json::array();
    int count = 0, priced = 0;
    for (const Json& p : positions->at("positions")) {
        // Counted before any filter, so the coverage block can show positions that are then left
        // out for want of a known security or a positive weight.
        ++count;
        const auto id = p.find("id");
        const Security* s = id != p.end() && id->is_number_integer() ? find_security(id->get<qint64>()) : nullptr;
        const std::optional<double> weight = figure(p, "weight");
        if (figure(p, "value")) ++priced;
        if (!s || !weight || !(*weight > 0)) continue;
        Name n{*weight, metrics_of(*s, today, &asof)};
        const QString sector = sector_of(*s);
        // Book weights are used as served and not rescaled after positions are left out, so the
        // sector column can sum to less than one.
        book_sectors[sector] += *weight;
        Json values = Json::object();
        for (const char* key : {"pe_ttm", "pb", "ev_ebitda", "roe", "roic", "momentum_12_1", "dividend_yield", "market_cap"}) {
            const auto it = n.m.find(key);
            values[key] = it == n.m.end() ? Json(nullptr) : rounded(it->second, std::string(key) == "market_cap" ? 0 : 6);
        }
        holdings.push_back({{"ticker", text_of(p, "ticker").toStdString()},
                            {"name", text_of(p, "name").toStdString()},
                            {"sector", sector.toStdString()},
                            {"weight", rounded(*weight, 6)},
                            {"symbol", text_of(p, "symbol").toStdString()},
                            {"values", std::move(values)}});
        // Has to come last in the loop, since the values above are read from n.m before it is
        // moved away.
        book.push_back(std::move(n));
    }

    // The benchmark: its members in the security master, weighted by their market cap.
    const Security* benchmark = portfolio->benchmark ? find_security(*portfolio->benchmark) : nullptr;
    std::vector<Name> members;
    // Each member ends up either resolved or unresolved, so the two add up to member_count. With
    // 498 ids, 2 outside and 3 ids the master lacks, the counts are 500, 495 and 5.
    int member_count = 0, resolved = 0, unresolved = 0;
    if (benchmark)
        if (const auto kept = index_members::membership(benchmark->id)) {
            member_count = int(kept->members.size()) + kept->outside;
            unresolved = kept->outside;
            for (qint64 id : kept->members) {
                const Security* s = find_security(id);
                if (!s) {
                    ++unresolved;
                    continue;
                }
                ++resolved;
                Name n{0, metrics_of(*s, today, &asof)};
                const auto cap = n.m.find("market_cap");
                // A member without a dollar market cap cannot be weighted. It still counts as
                // resolved, which is why members_weighted can be the smaller number.
                if (cap == n.m.end() || !(cap->second > 0)) continue;
                n.weight = cap->second;
                bench_sectors[sector_of(*s)] += n.weight;
                members.push_back(std::move(n));
            }
        }
    double bench_total = 0;
    for (const Name& n : members) bench_total += n.weight;
    // Each weight kept is above zero, so the total can be zero only when there are no members, and
    // then neither loop divides. Sector sums were built from the same weights and share the
    // divisor.
    for (Name& n : members) n.weight /= bench_total;
    for (auto& [sector, w] : bench_sectors) w /= bench_total;

    struct Sector {
        QString name;
        double book = 0, bench = 0;
    };
    std::vector<Sector> sectors;
    // Joins the two sides by sector name. A sector found on one side only keeps the default 0 on
    // the other.
    std::map<QString, Sector> by_name;
    for (const auto& [sector, w] : book_sectors) by_name[sector].book = w;
    for (const auto& [sector, w] : bench_sectors) by_name[sector].bench = w;
    for (auto& [sector, row] : by_name) {
        row.name = sector;
        sectors.push_back(row);
    }
    // Largest gap first, whichever its sign: -0.12 comes before +0.05. The rows arrive in name
    // order from the map, and the stable sort keeps that order for ties.
    std::stable_sort(sectors.begin(), sectors.end(), [](const Sector& a, const Sector& b) {
        return std::abs(a.book - a.bench) > std::abs(b.book - b.bench);
    });
    Json sector_rows = Json::array();
    for (const Sector& s : sectors)
        sector_rows.push_back({{"sector", s.name.toStdString()},
                               {"portfolio", rounded(s.book, 6)},
                               {"benchmark", benchmark ? rounded(s.bench, 6) : Json(nullptr)},
                               {"active", benchmark ? rounded(s.book - s.bench, 6) : Json(nullptr)}});

    Json out = Json::object();
    out["name"] = portfolio->name.toStdString();
    out["portfolio"] = side_factors(book);
    // With no weighted member this is an empty array, not a full set of rows holding nulls.
    out["benchmark_factors"] = members.empty() ? Json::array() : side_factors(members);
    out["sectors"] = std::move(sector_rows);
    out["positions"] = std::move(holdings);
    out["coverage"] = {{"positions", count},
                       {"priced", priced},
                       {"weighted", int(book.size())},
                       {"members", member_count},
                       {"members_resolved", resolved},
                       {"members_weighted", int(members.size())},
                       {"unresolved", unresolved}};
    out["benchmark"] = benchmark ? Json{{"ticker", benchmark->ticker.toStdString()}} : Json(nullptr);
    out["asof"] = asof.isEmpty() ? Json(nullptr) : Json(asof.toStdString());
    out["membership_asof"] = benchmark ? Json(iso(QDate(today.year(), today.month(), 1))) : Json(nullptr);
    return out;
}

}  // namespace portfolio_analytics

// ---- Income calendar ------------------------------------------------------------------------

namespace portfolio_analytics {
namespace {

// Mixes an id into a repeatable number: the same id and salt give the same result on every call.
// Unsigned arithmetic matters here, since overflow simply wraps and the remainders taken from it
// cannot be negative.
std::uint64_t scramble(qint64 id, std::uint64_t salt)
{
    std::uint64_t h = static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL ^ salt;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

// The median days from ex-date to payment on a venue.
int venue_lag(const QString& exchange)
{
    if (exchange == QLatin1String("OL")) return 10;
    if (exchange == QLatin1String("US")) return 14;
    if (exchange == QLatin1String("LSE")) return 29;
    if (exchange == QLatin1String("XETRA")) return 3;
    return 14;
}

// How a security's payments are dated: its own median lag over its dated payments, its
// venue's, or none at all (a London name that never filed a payment date).
struct PayLag {
    std::optional<int> days;
    int obs = 0;
    int spread = 0;
    bool own = false;
    bool filed = false;  // the vendor files its announced payment dates
};

PayLag pay_lag(const Security& s)
{
    const std::uint64_t h = scramble(s.id, 0x5eed1a6ULL);
    PayLag lag;
    lag.filed = s.exchange == QLatin1String("US");
    if (s.exchange == QLatin1String("LSE") && h % 3 == 0) return lag;
    lag.days = venue_lag(s.exchange);
    if (h % 5 < 3) {
        lag.own = true;
        // Shifts the venue's figure by -3 to +3 days. The floor of 1 takes effect when a venue lag
        // of 3 meets a shift of -3, which would otherwise put payment on the ex-date itself.
        lag.days = std::max(1, *lag.days + int((h >> 8) % 7) - 3);
        lag.obs = 3 + int((h >> 16) % 10);
        lag.spread = 1 + int((h >> 24) % 6);
    } else {
        lag.obs = 40 + int((h >> 16) % 200);
        lag.spread = 4 + int((h >> 24) % 12);
    }
    return lag;
}

}  // namespace

std::optional<Json> income_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today, int months,
                                user_lists::Miss* miss)
{
    const std::optional<Owned> portfolio = owned(db, account_id, portfolio_id, miss);
    if (!portfolio) return std::nullopt;
    const auto positions = user_lists::positions_json(db, account_id, portfolio_id, today, miss);
    if (!positions) return std::nullopt;
    // addMonths clamps to the end of a shorter month, so one month after 31 January is the last
    // day of February. The horizon limits ex-dates, so a payment can fall a little beyond it.
    const QDate horizon_end = today.addMonths(months);

    struct Event {
        QDate ex, pay;
        Json json;
    };
    std::vector<Event> events;
    // The first two count positions; the others count events. Announced and projected together
    // equal the number of events.
    int holdings = 0, paying = 0, announced = 0, projected = 0, estimated = 0, unknown = 0, no_fx = 0, venue = 0;
    for (const Json& p : positions->at("positions")) {
        const auto id = p.find("id");
        const Security* s = id != p.end() && id->is_number_integer() ? find_security(id->get<qint64>()) : nullptr;
        const std::optional<double> quantity = figure(p, "quantity");
        if (!s || !quantity || !(*quantity > 0)) continue;
        ++holdings;
        const std::vector<corporate_actions::Dividend> paid = corporate_actions::dividends(*s, today);
        // The name's own median payment, against which an amount is unusual.
        std::vector<double> amounts;
        // Ends up as the last non-special payment in list order, which is the newest one only
        // while dividends() lists them by ascending ex-date.
        std::optional<double> last_regular;
        for (const auto& d : paid)
            if (d.ex_date <= today && d.ex_date > today.addYears(-3)) {
                amounts.push_back(d.amount_adj);
                if (!d.special) last_regular = d.amount_adj;
            }
        const std::optional<double> typical = median(amounts);
        // Announced dividends, then last year's shifted a year (or two) on, inside the horizon.
        struct Planned {
            QDate ex;
            double amount;
            bool announced;
            bool special;
        };
        std::vector<Planned> planned;
        for (const auto& d : paid)
            if (d.ex_date > today && d.ex_date <= horizon_end) planned.push_back({d.ex_date, d.amount_adj, true, d.special});
        // Only payments of the past year are shifted, so one year on fills the first year ahead
        // and two years on the second; a longer horizon gets no projections beyond that. An
        // ex-date last March appears next March and, if the horizon reaches it, the March after.
        for (int shift = 1; shift <= 2; ++shift)
            for (const auto& d : paid) {
                if (d.ex_date > today || d.ex_date <= today.addYears(-1)) continue;
                const QDate ex = d.ex_date.addYears(shift);
                // The first test looks redundant but catches leap days: 29 February moved on a
                // year becomes 28 February, which can be today itself.
                if (ex <= today || ex > horizon_end) continue;
                // An announced payment of the same month stands for it.
                bool covered = false;
                // Only announced entries count as cover, so two payments that fell in the same
                // month last year are both projected.
                for (const Planned& a : planned)
                    if (a.announced && a.ex.year() == ex.year() && a.ex.month() == ex.month()) covered = true;
                if (covered) continue;
                // Regular payments are projected at the latest regular amount, not last year's:
                // 0.20, 0.20, 0.22, 0.22 becomes four times 0.22. A special keeps its own amount
                // and its flag.
                planned.push_back({ex, d.special ? d.amount_adj : last_regular.value_or(d.amount_adj), false, d.special});
            }
        if (planned.empty()) continue;
        ++paying;
        const PayLag lag = pay_lag(*s);
        // Today's rate converts every future payment of the name. With no rate the event is still
        // listed, but its base amount is null and it adds nothing to the totals.
        const std::optional<double> fx = s->currency == portfolio->base
                                             ? std::optional<double>(1.0)
                                             : fx_rates::rate(s->currency, portfolio->base, today);
        for (const Planned& e : planned) {
            Json row = Json::object();
            row["ex_date"] = iso(e.ex);
            row["ex_source"] = e.announced ? "announced" : "projected";
            // Starts as an invalid date and stays so when no lag is known. The row then shows
            // null, and the sort and month totals below test for it.
            QDate pay;
            std::string pay_source = "filed";
            Json lag_days = nullptr;
            if (e.announced && lag.filed) {
                pay = e.ex.addDays(venue_lag(s->exchange));
            } else if (lag.days) {
                pay = e.ex.addDays(*lag.days);
                pay_source = "estimated";
                lag_days = *lag.days;
                ++estimated;
                if (!lag.own) ++venue;
            } else {
                pay_source = "unknown";
                ++unknown;
            }
            e.announced ? ++announced : ++projected;
            row["pay_date"] = pay.isValid() ? Json(iso(pay)) : Json(nullptr);
            row["pay_source"] = pay_source;
            row["amount"] = rounded(e.amount, 4);
            // Beyond the special flag, this means more than double the median: with a typical
            // 0.50, a payment of 1.10 is marked, while 1.00 and 0.90 are not.
            row["unusual"] = e.special || (typical && *typical > 0 && std::abs(e.amount - *typical) > *typical);
            row["ticker"] = s->ticker.toStdString();
            row["exchange"] = s->exchange.toStdString();
            row["name"] = s->name.toStdString();
            row["currency"] = s->currency.toStdString();
            row["quantity"] = rounded(*quantity, 4);
            if (fx) {
                row["gross_base"] = rounded(e.amount * *quantity * *fx, 2);
            } else {
                row["gross_base"] = nullptr;
                ++no_fx;
            }
            row["lag_days"] = lag_days;
            row["lag_obs"] = lag.obs;
            row["lag_spread"] = lag.spread;
            row["lag_source"] = lag.own ? "security" : "exchange";
            events.push_back({e.ex, pay, std::move(row)});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        // Events without a payment date are placed by ex-date, so every event has a sort key.
        // Equal days keep the order in which positions were read.
        const QDate ka = a.pay.isValid() ? a.pay : a.ex, kb = b.pay.isValid() ? b.pay : b.ex;
        return ka < kb;
    });

    Json rows = Json::array();
    std::map<QString, double> by_month;
    std::set<std::string> names;
    double total = 0;
    for (Event& e : events) {
        // A reference into e.json, so it and the names below must be read before the row is moved
        // out at the end of the loop.
        const Json& g = e.json["gross_base"];
        if (g.is_number()) {
            total += g.get<double>();
            // The sums use the rounded row amounts, so they agree with what is listed. Income
            // without a payment date enters the total but no month, so the months can add up to
            // less. The "yyyy-MM" keys sort in time order.
            if (e.pay.isValid()) by_month[e.pay.toString(QStringLiteral("yyyy-MM"))] += g.get<double>();
        }
        // The exchange is part of the key, so the same ticker on two venues counts as two names.
        names.insert(e.json["ticker"].get<std::string>() + "." + e.json["exchange"].get<std::string>());
        rows.push_back(std::move(e.json));
    }
    Json month_rows = Json::array();
    for (const auto& [month, income] : by_month) month_rows.push_back({{"month", month.toStdString()}, {"gross_base", rounded(income, 2)}});

    Json out = Json::object();
    out["name"] = portfolio->name.toStdString();
    out["base_currency"] = portfolio->base.toStdString();
    out["horizon_end"] = iso(horizon_end);
    out["events"] = std::move(rows);
    out["months"] = std::move(month_rows);
    // events.size() is still right here: the loop moved the JSON out of the elements but left the
    // elements in the vector.
    out["totals"] = {{"events", int(events.size())}, {"names", int(names.size())}, {"gross_base", rounded(total, 2)}};
    out["coverage"] = {{"holdings", holdings},         {"paying_names", paying},   {"ex_announced", announced},
                       {"ex_projected", projected},    {"pay_estimated", estimated}, {"pay_unknown", unknown},
                       {"no_fx", no_fx},               {"lag_from_exchange", venue}};
    return out;
}

}  // namespace portfolio_analytics
