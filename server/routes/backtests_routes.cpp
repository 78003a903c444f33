/*
 * Simulates a portfolio day by day over stored closes and answers its equity curve, trades and
 * statistics. The request is checked in full first; any refusal is thrown and turned into the
 * detail of a 422. The run then loads closes for the universe, derives the trading days from them
 * and walks those days in ascending order: revalue what is held, pick a target if one is due,
 * trade into it at that day's prices, record the equity. The three modes differ in how the target
 * is picked and share the rest. The price walks move forward only, so the day loop must not go
 * back.
 */
#include "server/routes/backtests_routes.h"

#include "server/fx_rates.h"
#include "server/market_data.h"
#include "server/priced_history.h"
#include "server/route_registry.h"
#include "server/routes/index_routes.h"
#include "server/routes/metrics_routes.h"
#include "server/routes/valuation_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using priced_history::Close;

constexpr int MAX_LEGS = 30;
constexpr int MAX_YEARS = 30;
// The curve starts from this amount and the benchmark is scaled to it, so the two can be drawn on
// one axis.
constexpr double START_EQUITY = 100.0;

// Metrics of the nightly snapshot that depend on the prices up to their day alone, so the
// snapshot of a past day is what was known then; the valuation ratios have their own daily
// history. Metrics from the statements are not kept through time and cannot be ranked on.
const QStringList& SNAPSHOT_KEYS()
{
    static const QStringList keys = {QStringLiteral("market_cap"), QStringLiteral("rsi_14"),
                                     QStringLiteral("volatility_30d"), QStringLiteral("return_12m")};
    return keys;
}

// The ratio keys come first, then the snapshot keys. Both kinds are accepted as a factor metric,
// but they are read by different paths in run, which tells them apart by SNAPSHOT_KEYS.
QStringList factor_keys() { return valuation::RATIO_KEYS() + SNAPSHOT_KEYS(); }

// The checked request. The mode decides which of the later fields are filled: legs for a basket,
// security to skip for timing, index to lag for a factor. The others keep their defaults.
struct Request {
    QString mode, base, rebalance;
    double cost_bps = 0;
    QDate from, to;
    std::optional<qint64> benchmark;
    std::vector<std::pair<qint64, double>> legs;  // basket
    qint64 security = 0;                           // timing
    QString rule;
    int fast = 50, slow = 200, lookback = 252, skip = 21;
    qint64 index = 0;  // factor
    QString metric, select;
    int count = 20, lag = 90;
};

// Thrown by the readers below and caught in run, which hands the detail to the caller. A reader
// can therefore return a plain value without an error path of its own.
struct Refusal {
    QString detail;
};

const Json& need_object(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_object()) throw Refusal{QStringLiteral("%1 must be an object").arg(QLatin1String(key))};
    return *it;
}

QString need_text(const Json& body, const char* key, std::initializer_list<const char*> allowed)
{
    const std::optional<QString> text = text_member(body, key);
    QStringList words;
    for (const char* a : allowed) words << QString::fromLatin1(a);
    if (!text || !words.contains(*text))
        throw Refusal{QStringLiteral("%1 must be %2").arg(QLatin1String(key), words.join(QStringLiteral(", ")))};
    return *text;
}

// A number written with a fraction, such as 50.0, is refused because JSON reads it as a float. The
// range is tested in 64 bits before the value is narrowed to int.
int need_int(const Json& body, const char* key, int lo, int hi)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer() || it->get<qint64>() < lo || it->get<qint64>() > hi)
        throw Refusal{QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(lo).arg(hi)};
    return int(it->get<qint64>());
}

const Security& need_security(const Json& body, const char* key)
{
    const auto it = body.find(key);
    const Security* s = it != body.end() && it->is_number_integer() ? find_security(it->get<qint64>()) : nullptr;
    if (!s) throw Refusal{QStringLiteral("%1 must be a known security").arg(QLatin1String(key))};
    return *s;
}

// An absent key and a null both mean "not given" and leave the default to the caller. The length
// test refuses longer text, such as a date followed by a time of day.
std::optional<QDate> date_member(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    const QDate d = it->is_string() ? QDate::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODate) : QDate();
    if (!d.isValid() || !it->is_string() || it->get<std::string>().size() != 10)
        throw Refusal{QStringLiteral("%1 must be a date YYYY-MM-DD").arg(QLatin1String(key))};
    return d;
}

// The index's current members with a stored security.
std::vector<qint64> members_of(qint64 index_id)
{
    std::vector<qint64> out;
    const std::optional<Json> board = index_members::returns_payload(index_id, QStringLiteral("1d"), server_clock::now());
    if (!board) return out;
    for (const Json& row : (*board)["returns"])
        if (row["security_id"].is_number_integer()) out.push_back(row["security_id"].get<qint64>());
    // Sorting by id makes the universe independent of the order of the board, which is ranked by
    // something else or may change.
    std::sort(out.begin(), out.end());
    return out;
}

Request read_request(const Json& body, QDate today)
{
    Request r;
    r.mode = need_text(body, "mode", {"basket", "timing", "factor"});
    const std::optional<QString> base = text_member(body, "base_currency");
    if (!base || !fx_rates::is_currency(*base))
        throw Refusal{QStringLiteral("base_currency must be one of %1").arg(fx_rates::currencies().join(QStringLiteral(", ")))};
    r.base = *base;
    r.rebalance = need_text(body, "rebalance", {"monthly", "quarterly", "yearly", "none"});
    const auto cost = body.find("cost_bps");
    if (cost != body.end()) {
        if (!cost->is_number() || !std::isfinite(cost->get<double>()) || cost->get<double>() < 0 || cost->get<double>() > 1000)
            throw Refusal{QStringLiteral("cost_bps must be a number from 0 to 1000")};
        r.cost_bps = cost->get<double>();
    }
    // The end is settled before the start, because the default start counts back from it: five
    // years for a factor, ten for the other modes. An end in the future is cut to today, and a
    // start before the market data begins is moved up to its first day.
    r.to = date_member(body, "to").value_or(today);
    if (r.to > today) r.to = today;
    const QDate first = market_data::epoch();
    const std::optional<QDate> from = date_member(body, "from");
    r.from = from.value_or(r.to.addYears(r.mode == QLatin1String("factor") ? -5 : -10));
    if (r.from < first) r.from = first;
    if (r.from >= r.to) throw Refusal{QStringLiteral("from must come before to")};
    // Tested after the cuts above, so a far too early start is judged by where it was moved to. A
    // span of exactly MAX_YEARS passes.
    if (r.from.addYears(MAX_YEARS) < r.to) throw Refusal{QStringLiteral("a backtest spans at most %1 years").arg(MAX_YEARS)};
    if (body.contains("benchmark_security_id") && !body["benchmark_security_id"].is_null())
        r.benchmark = need_security(body, "benchmark_security_id").id;

    if (r.mode == QLatin1String("basket")) {
        const Json& basket = need_object(body, "basket");
        const auto legs = basket.find("legs");
        if (legs == basket.end() || !legs->is_array() || legs->empty()) throw Refusal{QStringLiteral("basket needs at least one leg")};
        if (legs->size() > std::size_t(MAX_LEGS)) throw Refusal{QStringLiteral("basket takes at most %1 legs").arg(MAX_LEGS)};
        int n = 0;
        for (const Json& leg : *legs) {
            ++n;
            if (!leg.is_object()) throw Refusal{QStringLiteral("leg %1 must be an object").arg(n)};
            const Security& s = need_security(leg, "security_id");
            const auto w = leg.find("weight");
            if (w == leg.end() || !w->is_number() || !std::isfinite(w->get<double>()) || w->get<double>() <= 0 ||
                w->get<double>() > 1e6)
                throw Refusal{QStringLiteral("leg %1: weight must be a number above 0").arg(n)};
            // Weights are relative and need not add up to 1; run divides them by their sum.
            // Weights of 3 and 1 become 0.75 and 0.25. The same security may appear in several
            // legs, which run merges.
            r.legs.emplace_back(s.id, w->get<double>());
        }
    } else if (r.mode == QLatin1String("timing")) {
        const Json& timing = need_object(body, "timing");
        r.security = need_security(timing, "security_id").id;
        r.rule = need_text(timing, "rule", {"sma_cross", "momentum"});
        // All four numbers are required whichever rule is chosen, including the two the rule does
        // not use. The fast and slow order matters only to sma_cross, while skip below lookback is
        // demanded for both.
        r.fast = need_int(timing, "fast", 2, 400);
        r.slow = need_int(timing, "slow", 3, 400);
        r.lookback = need_int(timing, "lookback_days", 20, 400);
        r.skip = need_int(timing, "skip_days", 0, 60);
        if (r.rule == QLatin1String("sma_cross") && r.fast >= r.slow) throw Refusal{QStringLiteral("fast must be below slow")};
        if (r.skip >= r.lookback) throw Refusal{QStringLiteral("skip_days must be below lookback_days")};
    } else {
        const Json& factor = need_object(body, "factor");
        const Security& index = need_security(factor, "index_security_id");
        // The members are looked up here just to refuse an index without any; run looks them up
        // again for its universe.
        if (index.asset_class != AssetClass::Index || members_of(index.id).empty())
            throw Refusal{QStringLiteral("index_security_id must be an index whose members are kept")};
        r.index = index.id;
        const std::optional<QString> metric = text_member(factor, "metric");
        if (!metric || !factor_keys().contains(*metric))
            throw Refusal{QStringLiteral("metric must be one with a history through time: %1")
                              .arg(factor_keys().join(QStringLiteral(", ")))};
        r.metric = *metric;
        r.select = need_text(factor, "select", {"bottom", "top"});
        r.count = need_int(factor, "count", 1, 50);
        r.lag = need_int(factor, "lag_days", 0, 365);
    }
    return r;
}

// A security's closes with a walk that answers the newest one on or before each day asked,
// days asked in ascending order.
struct Walk {
    // Closes must be in ascending date order. next counts the closes already passed, so
    // closes[next - 1] is the newest one known. With closes on Friday and Monday, a Sunday answers
    // Friday's, and after the last close its value is carried on. Asking the same day twice is
    // fine; an earlier day would get a price from its future.
    std::vector<Close> closes;
    std::size_t next = 0;
    std::optional<double> at(const QDate& day)
    {
        while (next < closes.size() && closes[next].date <= day) ++next;
        if (next == 0) return std::nullopt;
        return closes[next - 1].value;
    }
};

// True on the first trading day of a new period, whatever its date, since it compares with the
// trading day before. Quarters are numbered 0 to 3, so March to April goes from 0 to 1. The year
// is compared too, as the same month can recur a year later. "none" leaves only the purchase on
// the first day.
bool new_period(const QString& rebalance, const QDate& prev, const QDate& day)
{
    if (rebalance == QLatin1String("monthly")) return day.month() != prev.month() || day.year() != prev.year();
    if (rebalance == QLatin1String("quarterly")) return (day.month() - 1) / 3 != (prev.month() - 1) / 3 || day.year() != prev.year();
    if (rebalance == QLatin1String("yearly")) return day.year() != prev.year();
    return false;
}

// What the book should hold after a trade: a share of the total per security, and the signal value
// that led to each choice. Empty weights mean everything goes to cash.
struct Target {
    std::vector<std::pair<qint64, double>> weights;
    std::map<qint64, std::optional<double>> chosen_on;
};

// Rounds to the given decimals, so 0.1234567 at 6 becomes 0.123457. A missing or non-finite value
// turns into null, since JSON has no way to write one.
Json number_or_null(std::optional<double> v, int decimals)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double f = std::pow(10.0, decimals);
    return std::round(*v * f) / f;
}

std::string iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

}  // namespace

namespace backtests {

// Runs one backtest. On a refusal or a lack of prices it returns nothing and sets *detail, so
// detail must not be null; on success detail is left alone.
std::optional<Json> run(const Json& body, QDate today, QString* detail)
{
    Request r;
    try {
        r = read_request(body, today);
    } catch (const Refusal& refusal) {
        *detail = refusal.detail;
        return std::nullopt;
    }
    const bool timing = r.mode == QLatin1String("timing");
    const bool factor = r.mode == QLatin1String("factor");

    // The universe and its closes, from early enough for the timing rule's history.
    std::vector<qint64> universe;
    if (timing) universe = {r.security};
    else if (factor) universe = members_of(r.index);
    else
        for (const auto& [id, w] : r.legs)
            if (std::find(universe.begin(), universe.end(), id) == universe.end()) universe.push_back(id);
    // Counted in calendar days, while the timing rule counts closes, of which there are about five
    // a week. With slow 200 and lookback 252 this is 252 * 2 + 30 = 534 days, or some 380
    // weekdays, enough for 252 closes. The other modes need just a recent price to carry into the
    // first day.
    const int warmup = timing ? std::max(r.slow, r.lookback) * 2 + 30 : 10;
    std::map<qint64, Walk> walks;
    int with_prices = 0;
    std::set<QDate> day_set;
    for (qint64 id : universe) {
        Walk w{priced_history::closes(id, true, r.base, r.from.addDays(-warmup), r.to), 0};
        bool priced = false;
        for (const Close& c : w.closes)
            if (c.date >= r.from) {
                // Only closes from the start date on make a trading day; the earlier ones serve as
                // history. The set merges the dates of all securities, so a day counts if at least
                // one of them traded.
                day_set.insert(c.date);
                priced = true;
            }
        if (priced) ++with_prices;
        walks.emplace(id, std::move(w));
    }
    // A basket starts on the first day every leg has a price.
    std::vector<QDate> days(day_set.begin(), day_set.end());
    if (!factor && !timing) {
        QDate start = r.from;
        for (const auto& [id, w] : walks) {
            const auto it = std::find_if(w.closes.begin(), w.closes.end(), [&](const Close& c) { return c.date >= r.from; });
            if (it == w.closes.end()) {
                *detail = QStringLiteral("security %1 has no stored prices in the window").arg(id);
                return std::nullopt;
            }
            start = std::max(start, it->date);
        }
        // If one leg's first close in the window is in January and another's in March, the days
        // before the March one are dropped. Otherwise the first purchase would leave out a leg.
        days.erase(days.begin(), std::lower_bound(days.begin(), days.end(), start));
    }
    // One return needs two days. The statistics below also rely on this when they take the front
    // and back of the curve.
    if (days.size() < 2) {
        *detail = QStringLiteral("no stored prices in the window");
        return std::nullopt;
    }

    // The factor's metric per member, as (date, value) ascending.
    std::map<qint64, std::vector<std::pair<QDate, double>>> metric;
    const bool from_snapshot = factor && SNAPSHOT_KEYS().contains(r.metric);
    // A snapshot metric as it stood on a day, read once per name and day.
    std::map<std::pair<qint64, QDate>, std::optional<double>> snapshots;
    // A missing value is remembered as well, so the same snapshot is not asked for twice.
    // Non-finite numbers are dropped because a NaN would break the ordering when the names are
    // ranked.
    auto snapshot_value = [&](qint64 id, const QDate& day) -> std::optional<double> {
        const auto key = std::make_pair(id, day);
        if (const auto it = snapshots.find(key); it != snapshots.end()) return it->second;
        std::optional<double> v;
        if (const std::optional<Json> snap = metrics::snapshot(id, QStringLiteral("effective"), day)) {
            const Json& x = (*snap)["metrics"][r.metric.toStdString()];
            if (x.is_number()) v = x.get<double>();
            else if (x.is_string()) v = QString::fromStdString(x.get<std::string>()).toDouble();
            if (v && !std::isfinite(*v)) v.reset();
        }
        snapshots.emplace(key, v);
        return v;
    };
    if (factor && !from_snapshot) {
        for (qint64 id : universe) {
            // The series is loaded once up to today, but factor_target reads it only up to its own
            // lagged day. Null entries are skipped, so a lookup falls back to the last number
            // before the gap.
            const std::optional<Json> ratios = valuation::ratios_json(id, {r.metric}, today);
            if (!ratios) continue;
            const Json& dates = (*ratios)["dates"];
            const Json& values = (*ratios)["series"][r.metric.toStdString()];
            auto& out = metric[id];
            for (std::size_t i = 0; i < dates.size() && i < values.size(); ++i) {
                const Json& v = values[i];
                double x = 0;
                if (v.is_number()) x = v.get<double>();
                else if (v.is_string()) x = QString::fromStdString(v.get<std::string>()).toDouble();
                else continue;
                if (!std::isfinite(x)) continue;
                out.emplace_back(QDate::fromString(QString::fromStdString(dates[i].get<std::string>()), Qt::ISODate), x);
            }
        }
    }
    // The timing signal on the security's own closes up to `j`: in the market or not.
    const std::vector<Close>& own = timing ? walks[r.security].closes : std::vector<Close>{};
    // Judges the closes up to and including day; j is the index of the newest one, or -1 if there
    // is none. Too little history answers "out of the market" with no value.
    auto timing_signal = [&](const QDate& day) -> std::pair<bool, std::optional<double>> {
        const auto it = std::upper_bound(own.begin(), own.end(), day, [](const QDate& d, const Close& c) { return d < c.date; });
        const long j = long(it - own.begin()) - 1;
        if (r.rule == QLatin1String("sma_cross")) {
            if (j + 1 < r.slow) return {false, std::nullopt};
            double fast = 0, slow = 0;
            // One pass sums the last slow closes and, among them, the last fast ones. Averages of
            // 105 and 100 give a ratio of 0.05, which means in; equal averages give 0, which means
            // out.
            for (long k = j - r.slow + 1; k <= j; ++k) {
                slow += own[std::size_t(k)].value;
                if (k > j - r.fast) fast += own[std::size_t(k)].value;
            }
            const double ratio = (fast / r.fast) / (slow / r.slow) - 1.0;
            return {ratio > 0, ratio};
        }
        if (j < r.lookback) return {false, std::nullopt};
        // Compares the close skip places back with the one lookback places back, leaving out the
        // most recent stretch. With 21 and 252, closes of 120 and 100 give 0.2. The places are
        // closes, not calendar days.
        const double m = own[std::size_t(j - r.skip)].value / own[std::size_t(j - r.lookback)].value - 1.0;
        return {m > 0, m};
    };
    auto factor_target = [&](const QDate& day) {
        Target t;
        QDate seen = day.addDays(-r.lag);
        // Qt numbers Monday 1 to Sunday 7. A Friday goes back 0 days, a Saturday 1, and a Thursday
        // (4 - 5 + 7) % 7 = 6.
        seen = seen.addDays(-((seen.dayOfWeek() - 5 + 7) % 7));  // the Friday on or before
        std::vector<std::pair<double, qint64>> ranked;
        if (from_snapshot)
            for (qint64 id : universe) {
                if (walks[id].closes.empty() || walks[id].closes.front().date > day) continue;
                if (const std::optional<double> v = snapshot_value(id, seen)) ranked.emplace_back(*v, id);
            }
        // This map is empty for a snapshot metric, so ranked is filled by just one of the two
        // loops.
        for (const auto& [id, values] : metric) {
            const auto it = std::upper_bound(values.begin(), values.end(), seen,
                                             [](const QDate& d, const std::pair<QDate, double>& v) { return d < v.first; });
            if (it == values.begin()) continue;
            // Only names priced on the day can be bought.
            if (walks[id].closes.empty() || walks[id].closes.front().date > day) continue;
            ranked.emplace_back(std::prev(it)->second, id);
        }
        // Pairs sort by value and then by id, so ties have a fixed order and a repeated run picks
        // the same names. For "top" the whole order is reversed, ties included.
        std::sort(ranked.begin(), ranked.end());
        if (r.select == QLatin1String("top")) std::reverse(ranked.begin(), ranked.end());
        const std::size_t n = std::min(ranked.size(), std::size_t(r.count));
        for (std::size_t i = 0; i < n; ++i) {
            // The names share equally, by the number found rather than the number asked for: 12
            // ranked names with a count of 20 get 1/12 each. No ranked names leave the target
            // empty, which moves the book to cash.
            t.weights.emplace_back(ranked[i].second, 1.0 / double(n));
            t.chosen_on[ranked[i].second] = ranked[i].first;
        }
        return t;
    };
    double leg_sum = 0;
    for (const auto& [id, w] : r.legs) leg_sum += w;

    // The book: the value held in each security, and cash.
    std::map<qint64, double> held;
    double cash = START_EQUITY;
    std::map<qint64, double> last_price;
    bool in_market = false;
    std::optional<double> pending_signal_value;
    std::optional<bool> pending;  // timing: the signal of the day before

    Json dates = Json::array(), equity = Json::array(), holdings = Json::array();
    std::vector<double> curve;
    std::vector<double> turnovers;
    Walk bench_walk;
    // Starts ten days early so that a benchmark closed on the first day can still have a price
    // from just before it.
    if (r.benchmark) bench_walk.closes = priced_history::closes(*r.benchmark, true, r.base, r.from.addDays(-10), r.to);
    std::optional<double> bench_start;
    Json bench = Json::array();
    bool bench_any = false;

    for (std::size_t k = 0; k < days.size(); ++k) {
        const QDate& day = days[k];
        // The day's moves on what is held.
        for (auto& [id, value] : held) {
            const std::optional<double> p = walks[id].at(day);
            // Holdings are kept as money, not units, so they grow by the price ratio: 50 held
            // while the price goes from 10 to 11 becomes 55. This must come before last_price is
            // overwritten, or the ratio would be 1.
            if (p && last_price.count(id) && last_price[id] > 0) value *= *p / last_price[id];
            if (p) last_price[id] = *p;
        }
        // Prices of names not held are kept current too. A name bought today is then measured from
        // today's price tomorrow, not from an old one.
        for (auto& [id, w] : walks)
            if (!held.count(id))
                if (const auto p = w.at(day)) last_price[id] = *p;

        std::optional<Target> target;
        if (timing) {
            // Yesterday's signal is acted on before today's is computed, so a trade does not use
            // the close that it is made at. Nothing can trade on the first day, as no signal is
            // pending. Only a change of the signal trades; the rebalance setting plays no part in
            // this mode.
            if (pending && *pending != in_market) {
                target = Target{};
                if (*pending) target->weights.emplace_back(r.security, 1.0);
                target->chosen_on[r.security] = pending_signal_value;
                in_market = *pending;
            }
            const auto [want, value] = timing_signal(day);
            pending = want;
            pending_signal_value = value;
        } else if (k == 0 || new_period(r.rebalance, days[k - 1], day)) {
            if (factor) {
                target = factor_target(day);
            } else {
                target = Target{};
                for (const auto& [id, w] : r.legs) {
                    bool merged = false;
                    for (auto& [tid, tw] : target->weights)
                        if (tid == id) {
                            // A second leg in the same security adds to the first, since the
                            // weights become one holding.
                            tw += w / leg_sum;
                            merged = true;
                        }
                    if (!merged) target->weights.emplace_back(id, w / leg_sum);
                    target->chosen_on[id] = std::nullopt;
                }
            }
        }
        double total = cash;
        for (const auto& [id, value] : held) total += value;
        // No target means no trade today. A total of zero is skipped because the steps below
        // divide by it.
        if (target && total > 0) {
            std::map<qint64, double> next;
            for (const auto& [id, w] : target->weights)
                if (last_price.count(id)) next[id] += w * total;
            double invested = 0;
            for (const auto& [id, v] : next) invested += v;
            // Whatever the target does not invest stays in cash, including the share of a name
            // without a price.
            const double next_cash = total - invested;
            double traded = std::abs(next_cash - cash);
            std::set<qint64> ids;
            for (const auto& [id, v] : held) ids.insert(id);
            for (const auto& [id, v] : next) ids.insert(id);
            double securities_traded = 0;
            for (qint64 id : ids) {
                const double before = held.count(id) ? held[id] : 0.0;
                const double after = next.count(id) ? next[id] : 0.0;
                securities_traded += std::abs(after - before);
            }
            traded += securities_traded;
            // The cash change is counted along with the securities, so each unit moved appears
            // twice and the sum is halved. Going from 100 in cash to 100 in one security gives
            // (100 + 100) / 200 = 1.
            turnovers.push_back(traded / (2.0 * total));
            // Costs fall on securities bought and sold, not on the cash side. Swapping 50 of one
            // name for 50 of another trades 100, which at 10 basis points costs 0.1.
            const double cost = securities_traded * r.cost_bps / 1e4;
            // The cost is taken from every holding and the cash in proportion, so the target
            // weights still hold after it. With a total of 100 and a cost of 0.1, each is scaled
            // by 0.999.
            const double keep = total > 0 ? (total - cost) / total : 1.0;
            held.clear();
            for (const auto& [id, v] : next) held[id] = v * keep;
            cash = next_cash * keep;
            total -= cost;

            Json positions = Json::array();
            for (const auto& [id, w] : target->weights) {
                Json p = Json::object();
                p["security_id"] = id;
                p["weight"] = number_or_null(w, 6);
                const auto s = target->chosen_on.find(id);
                p["signal_value"] = s == target->chosen_on.end() ? Json(nullptr) : number_or_null(s->second, 6);
                positions.push_back(std::move(p));
            }
            // Leaving the market has no weights to list, so a row with weight 0 is added to show
            // the signal value that caused the exit.
            if (timing && target->weights.empty()) {
                Json p = Json::object();
                p["security_id"] = r.security;
                p["weight"] = 0.0;
                p["signal_value"] = number_or_null(target->chosen_on[r.security], 6);
                positions.push_back(std::move(p));
            }
            holdings.push_back({{"date", iso(day)}, {"positions", std::move(positions)}});
        }
        curve.push_back(total);
        dates.push_back(iso(day));
        equity.push_back(number_or_null(total, 4));
        if (r.benchmark) {
            const std::optional<double> p = bench_walk.at(day);
            // The first price found becomes the base, so the benchmark reads 100 on that day: a
            // move from 250 to 275 shows 110. Days before it get null, which keeps the array in
            // step with dates.
            if (p && !bench_start) bench_start = *p;
            bench.push_back(p && bench_start ? number_or_null(START_EQUITY * *p / *bench_start, 4) : Json(nullptr));
            bench_any = bench_any || p.has_value();
        }
    }

    // Statistics of the daily curve.
    std::vector<double> rets;
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (curve[i - 1] > 0) rets.push_back(curve[i] / curve[i - 1] - 1.0);
    double mean = 0, var = 0;
    for (double x : rets) mean += x;
    if (!rets.empty()) mean /= double(rets.size());
    for (double x : rets) var += (x - mean) * (x - mean);
    // The sample deviation divides by one less than the number of returns. With fewer than two it
    // is 0, and the Sharpe ratio below becomes null.
    const double sd = rets.size() > 1 ? std::sqrt(var / double(rets.size() - 1)) : 0.0;
    double peak = curve.front(), max_dd = 0;
    for (double v : curve) {
        // The drawdown is measured from the highest equity so far and is zero or negative: a peak
        // of 120 followed by 90 gives -0.25.
        peak = std::max(peak, v);
        if (peak > 0) max_dd = std::min(max_dd, v / peak - 1.0);
    }
    const double years = double(days.front().daysTo(days.back())) / 365.25;
    const double growth = curve.back() / curve.front();
    double avg_turnover = 0;
    for (double t : turnovers) avg_turnover += t;
    if (!turnovers.empty()) avg_turnover /= double(turnovers.size());

    Json out = Json::object();
    out["dates"] = std::move(dates);
    out["equity"] = std::move(equity);
    out["benchmark"] = r.benchmark && bench_any ? std::move(bench) : Json(nullptr);
    Json stats = Json::object();
    stats["total_return"] = number_or_null(growth - 1.0, 6);
    // Growth is annualized over calendar years, while volatility and the Sharpe ratio use 252
    // trading days. Growth of 1.21 over two years gives 0.1. The Sharpe ratio takes no risk-free
    // rate off the mean.
    stats["cagr"] = years > 0 && growth > 0 ? number_or_null(std::pow(growth, 1.0 / years) - 1.0, 6) : Json(nullptr);
    stats["vol"] = number_or_null(sd * std::sqrt(252.0), 6);
    stats["max_drawdown"] = number_or_null(max_dd, 6);
    stats["avg_turnover"] = number_or_null(avg_turnover, 6);
    stats["sharpe"] = sd > 0 ? number_or_null(mean / sd * std::sqrt(252.0), 4) : Json(nullptr);
    // Counts the trades that were carried out, the first purchase included, because each one added
    // a turnover.
    stats["rebalances"] = int(turnovers.size());
    out["stats"] = std::move(stats);
    out["holdings"] = std::move(holdings);
    Json assumptions = Json::object();
    assumptions["currency"] = to_std(r.base);
    assumptions["basis"] = "total-return";
    assumptions["signal_delay"] = timing ? "next day" : "none";
    if (factor) {
        assumptions["survivorship"] = "current members only";
        assumptions["lag_days"] = r.lag;
        assumptions["metric"] = to_std(r.metric);
        assumptions["stepping"] = "weekly";
    }
    out["assumptions"] = std::move(assumptions);
    // These are the first and last days simulated, which can lie inside the dates asked for when
    // prices start later or end earlier.
    out["from_effective"] = iso(days.front());
    out["to_effective"] = iso(days.back());
    out["coverage"] = {{"universe", int(universe.size())}, {"with_prices", with_prices}};
    return out;
}

}  // namespace backtests

namespace {

// A body that is not a JSON object and a request that run refuses both answer 422. Today's date is
// passed in from the server clock, so run itself does not read it for the window.
void register_backtests_routes(ServerContext& ctx)
{
    ctx.route(M::Post, QStringLiteral("/v1/backtest"), A::Bearer, [](const ServerContext::Call& c) {
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString detail;
        const std::optional<Json> result = backtests::run(*body, server_clock::now().date(), &detail);
        if (!result) return error_response(HttpStatus::UnprocessableEntity, detail);
        return json_response(*result);
    });
}

const RouteRegistrar registrar("backtests", register_backtests_routes);

}  // namespace
