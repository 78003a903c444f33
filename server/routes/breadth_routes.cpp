/*
 * Turns stored daily closes into per-session market statistics and serves them as JSON on two
 * bearer-token routes. A request is checked first, then history() resolves the scope to stocks,
 * replays their bars through build() and keeps the result, and breadth_json() cuts the newest rows
 * out of it. The cache inside history() is the mutable state that requests share, and a stored
 * history is not changed afterwards. Sessions have to be counted oldest first, because the running
 * advance/decline line and the cursors of each name only move forward.
 */
#include "server/routes/breadth_routes.h"

#include "server/cross_listings.h"
#include "server/http_json.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/routes/index_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace breadth {
namespace {

// A name without a close in this many days takes no part in a session.
constexpr int STALE_DAYS = 30;
// Calendar days of closes a name needs before it can print a 52-week high or low.
constexpr int YEAR_DAYS = 366;

// One counted trading day, in which names equals advancing plus declining plus unchanged. An empty
// optional means the figure could not be computed that day and reaches the client as null, unlike
// a true zero.
struct Session {
    QDate date;
    int names = 0;
    int advancing = 0;
    int declining = 0;
    int unchanged = 0;
    long long ad_line = 0;
    double advancing_volume = 0;
    double declining_volume = 0;
    std::optional<double> trin;
    int new_high = 0;
    int new_low = 0;
    std::optional<double> pct_above_sma50;
    std::optional<double> pct_above_sma200;
    int with_sma200 = 0;
};

using History = std::vector<Session>;

// The result has to be repeatable, since stored_sessions() derives a scope's depth from it: a
// seeded hash such as qHash could change the depth at a restart. The multiplication wraps modulo
// 2^64, which is well defined for unsigned values.
std::uint64_t fnv(const QString& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

// How many sessions a scope has stored: fixed per scope, some shorter than the longest range.
int stored_sessions(const QString& key) { return 380 + int(fnv(key) % 320); }

// Compares the code exactly, case included, and takes the first match. Null tells members() to
// return an empty list, which ends as a 404.
const Security* index_named(const QString& code)
{
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Index && s.ticker == code) return &s;
    return nullptr;
}

// Ids that no longer resolve, or that resolve to something other than a stock, are dropped
// silently, so the list can be shorter than the kept membership. An index without kept members
// gives an empty list.
std::vector<const Security*> index_members_of(const Security& index)
{
    std::vector<const Security*> out;
    if (const std::optional<index_members::KeptMembers> kept = index_members::membership(index.id))
        for (qint64 id : kept->members)
            if (const Security* s = find_security(id); s && s->asset_class == AssetClass::Stock) out.push_back(s);
    return out;
}

// The returned pointers refer to the security master's own objects and own nothing.
std::vector<const Security*> members(const QString& code, bool index)
{
    std::vector<const Security*> out;
    if (index) {
        if (const Security* ix = index_named(code)) out = index_members_of(*ix);
        return out;
    }
    // For ALL, a stock that leg_of() knows is left out so that its company is not counted twice.
    // For a single exchange only the listing exchange matters, so such a stock does count there.
    const bool all = code == QLatin1String("ALL");
    for (const Security& s : all_securities()) {
        if (s.asset_class != AssetClass::Stock) continue;
        if (all ? cross_listings::leg_of(s.id) != nullptr : s.exchange != code) continue;
        out.push_back(&s);
    }
    return out;
}

// One name's bars in parallel arrays, oldest first, where the same index means the same day. The
// two cursors advance with the session loop in build() and are not reset, so a Series serves one
// pass only.
struct Series {
    std::vector<QDate> dates;
    std::vector<double> closes;
    std::vector<double> volumes;
    std::vector<double> prefix;  // prefix[i] = sum of closes[0 .. i-1]
    int at = -1;                 // the last bar on or before the session being counted
    int year_from = 0;           // the first bar inside the 52-week window
};

// Takes the average of the n closes ending at `at` from two prefix sums instead of a loop. With at
// = 49 and n = 50 it is (prefix[50] - prefix[0]) / 50. The caller must make sure that at + 1 >= n,
// or the index goes below zero.
double sma(const Series& s, int at, int n) { return (s.prefix[at + 1] - s.prefix[at + 1 - n]) / n; }

History build(const std::vector<const Security*>& names, int sessions, QDate today)
{
    // Enough closes behind the first stored session for the year's range and the 200-day average.
    const QDate from = today.addDays(-(sessions * 7 / 5 + 30) - 420);
    std::vector<Series> series;
    std::set<QDate> days;
    for (const Security* s : names) {
        // For 380 sessions the start lies 380 * 7 / 5 + 30 + 420 = 982 calendar days back. The
        // cursors below depend on the bars arriving in ascending date order.
        const std::vector<DailyBar> bars = price_series::daily_bars(s->id, from, today, today);
        if (bars.empty()) continue;
        Series x;
        // The leading zero makes prefix one longer than closes, so sma() needs no special case for
        // a window that starts at the first bar.
        x.prefix.push_back(0);
        for (const DailyBar& b : bars) {
            x.dates.push_back(b.date);
            x.closes.push_back(b.close);
            x.volumes.push_back(double(b.volume));
            x.prefix.push_back(x.prefix.back() + b.close);
            days.insert(b.date);
        }
        series.push_back(std::move(x));
    }
    // The calendar is the union of the days on which some member has a bar, so in a mixed scope
    // one market's holiday can still be a session.
    std::vector<QDate> calendar(days.begin(), days.end());
    // Trimming comes before counting, so the advance/decline line starts at the first stored
    // session. The older bars stay in the series to feed the averages and the yearly range.
    if (calendar.size() > std::size_t(sessions)) calendar.erase(calendar.begin(), calendar.end() - sessions);

    History out;
    long long ad_line = 0;
    for (const QDate& d : calendar) {
        Session day;
        day.date = d;
        int with50 = 0, above50 = 0, above200 = 0;
        for (Series& x : series) {
            while (x.at + 1 < int(x.dates.size()) && x.dates[x.at + 1] <= d) ++x.at;
            // A negative cursor means the name has no bar yet. A gap of exactly 30 days still
            // takes part, 31 does not.
            if (x.at < 0 || x.dates[x.at].daysTo(d) > STALE_DAYS) continue;
            const int p = x.at;
            ++day.names;
            // A name that takes part without a bar today counts as unchanged, as does one on its
            // very first bar. The comparison is with the previous bar, so after a gap the whole
            // move falls on the day trading resumes.
            const bool traded = x.dates[p] == d;
            if (traded && p > 0 && x.closes[p] > x.closes[p - 1]) {
                ++day.advancing;
                day.advancing_volume += x.volumes[p];
            } else if (traded && p > 0 && x.closes[p] < x.closes[p - 1]) {
                ++day.declining;
                day.declining_volume += x.volumes[p];
            } else {
                ++day.unchanged;
            }
            if (traded && x.dates.front() <= d.addDays(-YEAR_DAYS)) {
                // The cursor passes every bar on or before the cutoff, so a session on 2 July 2024
                // looks at bars from 3 July 2023 on. The loop ends because today's own bar is
                // later than the cutoff.
                const QDate cutoff = d.addDays(-YEAR_DAYS);
                while (x.dates[x.year_from] <= cutoff) ++x.year_from;
                double high = x.closes[p], low = x.closes[p];
                for (int i = x.year_from; i < p; ++i) {
                    high = std::max(high, x.closes[i]);
                    low = std::min(low, x.closes[i]);
                }
                // high and low start from today's close, so a tie with an earlier extreme counts
                // as new. A name whose close never moved in the window counts as both.
                if (x.closes[p] >= high) ++day.new_high;
                if (x.closes[p] <= low) ++day.new_low;
            }
            // p + 1 is the number of bars up to this one, which is the precondition of sma(). A
            // recent but untraded name is still judged here, on its last close.
            if (p + 1 >= 50) {
                ++with50;
                if (x.closes[p] > sma(x, p, 50)) ++above50;
            }
            if (p + 1 >= 200) {
                ++day.with_sma200;
                if (x.closes[p] > sma(x, p, 200)) ++above200;
            }
        }
        ad_line += day.advancing - day.declining;
        day.ad_line = ad_line;
        // All four figures must be positive, or a division by zero would follow. With 300 up, 150
        // down and volumes of 4 and 1 million, the result is (300 / 150) / (4 / 1) = 0.5.
        if (day.advancing > 0 && day.declining > 0 && day.advancing_volume > 0 && day.declining_volume > 0)
            day.trin = (double(day.advancing) / day.declining) / (day.advancing_volume / day.declining_volume);
        if (with50 > 0) day.pct_above_sma50 = 100.0 * above50 / with50;
        if (day.with_sma200 > 0) day.pct_above_sma200 = 100.0 * above200 / day.with_sma200;
        out.push_back(day);
    }
    return out;
}

// The scope's stored history, built once per day.
std::shared_ptr<const History> history(const QString& code, bool index, QDate today)
{
    static std::mutex mutex;
    static std::map<QString, std::pair<QDate, std::shared_ptr<const History>>> cache;
    // The prefix keeps an index and an exchange with the same code apart, both in the cache and in
    // the session count drawn from the key.
    const QString key = (index ? QStringLiteral("index:") : QStringLiteral("exchange:")) + code;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = cache.find(key); it != cache.end() && it->second.first == today) return it->second.second;
    }
    const std::vector<const Security*> names = members(code, index);
    if (names.empty()) return nullptr;
    // The lock is not held while building, so other scopes are not blocked. Two requests may build
    // the same history at once; the later one replaces the entry, while the shared pointer keeps
    // the earlier one alive for its reader.
    auto built = std::make_shared<const History>(build(names, stored_sessions(key), today));
    if (built->empty()) return nullptr;
    const std::lock_guard lock(mutex);
    cache[key] = {today, built};
    return built;
}

// A figure as a JSON number or, on every other row, as decimal text.
Json figure(const std::optional<double>& v, int decimals, bool as_text)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double p = std::pow(10.0, decimals);
    const double r = std::round(*v * p) / p;
    if (as_text) return QString::number(r, 'f', decimals).toStdString();
    return r;
}

}  // namespace

bool is_range(int days) { return days == 63 || days == 126 || days == 252 || days == 504; }

Json scopes_json(QDate today)
{
    std::set<QString> exchanges;
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Stock) exchanges.insert(s.exchange);
    exchanges.insert(QStringLiteral("ALL"));
    Json scopes = Json::array();
    for (const QString& e : exchanges) scopes.push_back({{"code", e.toStdString()}, {"kind", "exchange"}});
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Index && !index_members_of(s).empty())
            scopes.push_back({{"code", s.ticker.toStdString()}, {"kind", "index"}});
    Q_UNUSED(today);
    return Json{{"scopes", std::move(scopes)}};
}

std::optional<Json> breadth_json(const QString& code, const QString& kind, int days, QDate today)
{
    const std::shared_ptr<const History> stored = history(code, kind == QLatin1String("index"), today);
    if (!stored) return std::nullopt;
    // With 450 stored sessions and 126 days, rows 324 to 449 are sent. A shorter history is sent
    // whole. The advance/decline line keeps its running value at the cut and does not restart.
    const std::size_t first = stored->size() > std::size_t(days) ? stored->size() - days : 0;
    Json rows = Json::array();
    for (std::size_t i = first; i < stored->size(); ++i) {
        const Session& s = (*stored)[i];
        // Parity follows the position in the stored history, not in the answer. pct_above_sma200
        // takes the opposite form, so each row mixes numbers and text, and clients must accept
        // both.
        const bool text = i % 2 == 1;
        rows.push_back({{"date", s.date.toString(Qt::ISODate).toStdString()},
                        {"names", s.names},
                        {"advancing", s.advancing},
                        {"declining", s.declining},
                        {"unchanged", s.unchanged},
                        {"net_advances", s.advancing - s.declining},
                        {"ad_line", s.ad_line},
                        {"advancing_volume", static_cast<long long>(std::llround(s.advancing_volume))},
                        {"declining_volume", static_cast<long long>(std::llround(s.declining_volume))},
                        {"trin", figure(s.trin, 4, text)},
                        {"new_high_52w", s.new_high},
                        {"new_low_52w", s.new_low},
                        {"pct_above_sma50", figure(s.pct_above_sma50, 2, text)},
                        {"pct_above_sma200", figure(s.pct_above_sma200, 2, !text)},
                        {"with_sma200", s.with_sma200}});
    }
    Json out = Json::object();
    out["scope"] = code.toStdString();
    out["kind"] = kind.toStdString();
    out["count"] = int(rows.size());
    out["stored_sessions"] = int(stored->size());
    out["stored_from"] = stored->front().date.toString(Qt::ISODate).toStdString();
    out["rows"] = std::move(rows);
    return out;
}

}  // namespace breadth

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

void register_breadth_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/markets/breadth/scopes"), A::Bearer, [](const ServerContext::Call&) {
        return json_response(breadth::scopes_json(server_clock::now().date()));
    });
    ctx.route(M::Get, QStringLiteral("/v1/markets/<arg>/breadth"), A::Bearer, [](const ServerContext::Call& c) {
        static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9-]{1,16}$"));
        const QString code = c.args.value(0);
        if (!pattern.match(code).hasMatch())
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("code must be an exchange or index code"));
        const QString kind = query_param(c.request, QStringLiteral("kind")).value_or(QStringLiteral("exchange"));
        if (kind != QLatin1String("exchange") && kind != QLatin1String("index"))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("kind must be exchange or index"));
        bool ok = true;
        const int days = query_param(c.request, QStringLiteral("days")).value_or(QStringLiteral("126")).toInt(&ok);
        // toInt() clears ok for text that is no number. Checking everything before breadth_json()
        // keeps bad queries from starting a costly build.
        if (!ok || !breadth::is_range(days))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("days must be 63, 126, 252 or 504"));
        const std::optional<Json> answer = breadth::breadth_json(code, kind, days, server_clock::now().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no breadth stored for %1").arg(code));
        return json_response(*answer);
    });
}

const RouteRegistrar registrar("breadth", register_breadth_routes);

}  // namespace
