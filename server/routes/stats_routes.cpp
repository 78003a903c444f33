/*
 * Computes correlation grids and betas from stored closes and serves them as JSON, along with the
 * list of market benchmarks. The correlation and beta routes check their parameters and hand plain
 * values to a payload function, which finds the start of the window, loads closes keyed by date
 * and pairs two series through shared_returns. Full-window and rolling figures then come from
 * running pearson or ols over index ranges of the paired vectors. Too few observations give null
 * figures with the counts beside them, not an error.
 */
#include "server/routes/stats_routes.h"

#include "server/price_series.h"
#include "server/return_fit.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace return_fit;

constexpr int MAX_IDS = 24;

// The rolling window of the pair chart.
int roll_length(bool weekly) { return weekly ? 26 : 63; }
// Has to name the same length as roll_length, since the payload sends this text as "roll" next to
// points computed with that length.
QString roll_label(bool weekly) { return weekly ? QStringLiteral("26w") : QStringLiteral("63d"); }

// Doubles as the check on the window parameter, where an empty result means an unknown window. Qt
// cuts a day that the target month lacks, so 31 May less three months is the last day of February.
std::optional<QDate> window_start(const QString& window, QDate today)
{
    if (window == QLatin1String("3M")) return today.addMonths(-3);
    if (window == QLatin1String("6M")) return today.addMonths(-6);
    if (window == QLatin1String("1Y")) return today.addYears(-1);
    if (window == QLatin1String("3Y")) return today.addYears(-3);
    if (window == QLatin1String("5Y")) return today.addYears(-5);
    return std::nullopt;
}

// Correlation over the half-open index range [from, to), so the rolling chart can slide along one
// pair of vectors without copying. Both vectors must reach up to `to`. For 1, 2, 3 against 2, 4, 6
// the means are 2 and 4 and the sums sxy 4, sxx 2 and syy 8, so the result is 4 / sqrt(16) = 1.
std::optional<double> pearson(const std::vector<double>& x, const std::vector<double>& y, std::size_t from,
                              std::size_t to)
{
    const std::size_t n = to - from;
    if (n < 2) return std::nullopt;
    double mx = 0, my = 0;
    for (std::size_t i = from; i < to; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = from; i < to; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // A flat series has no variance and so no correlation. Written with !(… > 0), the test also
    // catches NaN sums.
    if (!(sxx > 0) || !(syy > 0)) return std::nullopt;
    // Floating-point rounding can push the quotient a hair past 1 or -1.
    return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

Json rounded(std::optional<double> v)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    return Json(std::round(*v * 10000.0) / 10000.0);
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// All or nothing: one bad part, or too many parts, and no ids come back. Parts are counted before
// duplicates are dropped, so a repeated id uses up a place.
std::optional<std::vector<qint64>> parse_ids(const QString& text, int most)
{
    std::vector<qint64> ids;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() > most) return std::nullopt;
    for (const QString& p : parts) {
        const auto id = parse_id(p.trimmed());
        if (!id) return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

HttpResponse correlation_route(const ServerContext::Call& call)
{
    const auto unprocessable = [](const char* detail) {
        return error_response(HttpStatus::UnprocessableEntity, QString::fromLatin1(detail));
    };
    const auto ids_text = query_param(call.request, QStringLiteral("ids"));
    if (!ids_text) return unprocessable("ids is required");
    const auto ids = parse_ids(*ids_text, MAX_IDS);
    if (!ids || ids->empty()) return unprocessable("ids must be 1 to 24 integers joined by ','");
    const QString window = query_param(call.request, QStringLiteral("window")).value_or(QStringLiteral("1Y"));
    // The date is a throwaway; all that matters is whether a start comes back.
    if (!window_start(window, QDate(2000, 1, 1))) return unprocessable("window must be 3M, 6M, 1Y, 3Y or 5Y");
    const QString frequency = query_param(call.request, QStringLiteral("frequency")).value_or(QStringLiteral("daily"));
    if (frequency != QLatin1String("daily") && frequency != QLatin1String("weekly"))
        return unprocessable("frequency must be daily or weekly");
    std::optional<std::pair<qint64, qint64>> pair;
    if (const auto p = query_param(call.request, QStringLiteral("pair"))) {
        const auto two = parse_ids(*p, 2);
        if (!two || two->size() != 2) return unprocessable("pair must be two ids joined by ','");
        // The pair has to come from the requested ids, so the rolling chart belongs to a cell of
        // the same grid.
        if (std::find(ids->begin(), ids->end(), (*two)[0]) == ids->end() ||
            std::find(ids->begin(), ids->end(), (*two)[1]) == ids->end())
            return unprocessable("pair must be two of the ids");
        pair = std::pair{(*two)[0], (*two)[1]};
    }
    return json_response(
        stats::correlation_payload(*ids, window, frequency, pair, server_clock::now().date()));
}

// Checks the beta window as window_start does for correlation, but without the three and six month
// choices.
std::optional<QDate> beta_start(const QString& window, QDate today)
{
    if (window == QLatin1String("1Y")) return today.addYears(-1);
    if (window == QLatin1String("3Y")) return today.addYears(-3);
    if (window == QLatin1String("5Y")) return today.addYears(-5);
    return std::nullopt;
}

// Works like rounded with the decimals chosen by the caller: -0.0012345678 at six decimals is
// -0.001235.
Json rounded_to(std::optional<double> v, int decimals)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double p = std::pow(10.0, decimals);
    return Json(std::round(*v * p) / p);
}

HttpResponse beta_route(const ServerContext::Call& call)
{
    const auto unprocessable = [](const char* detail) {
        return error_response(HttpStatus::UnprocessableEntity, QString::fromLatin1(detail));
    };
    const auto id_text = query_param(call.request, QStringLiteral("security_id"));
    const std::optional<qint64> id = id_text ? parse_id(*id_text) : std::nullopt;
    if (!id) return unprocessable("security_id must be an integer");
    const QString window = query_param(call.request, QStringLiteral("window")).value_or(QStringLiteral("5Y"));
    if (!beta_start(window, QDate(2000, 1, 1))) return unprocessable("window must be 1Y, 3Y or 5Y");
    const QString frequency = query_param(call.request, QStringLiteral("frequency")).value_or(QStringLiteral("weekly"));
    if (frequency != QLatin1String("daily") && frequency != QLatin1String("weekly"))
        return unprocessable("frequency must be weekly or daily");
    // Left empty when the parameter is absent, which makes beta_payload look for the default
    // benchmark of the security's market.
    std::optional<qint64> benchmark;
    if (const auto b = query_param(call.request, QStringLiteral("benchmark_id"))) {
        benchmark = parse_id(*b);
        if (!benchmark) return unprocessable("benchmark_id must be an integer");
    }
    const auto body = stats::beta_payload(*id, benchmark, window, frequency, server_clock::now().date());
    // The body is also empty when a chosen benchmark is unknown, so that case ends in this 404
    // too.
    if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
    return json_response(*body);
}

void register_stats_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/stats/benchmarks"), ServerContext::Access::Bearer,
              [](const ServerContext::Call&) { return json_response(stats::benchmarks_payload()); });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/stats/beta"), ServerContext::Access::Bearer, beta_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/stats/correlation"), ServerContext::Access::Bearer,
              correlation_route);
}

const RouteRegistrar registrar("stats", register_stats_routes);

}  // namespace

namespace stats {

Json correlation_payload(const std::vector<qint64>& ids, const QString& window, const QString& frequency,
                         std::optional<std::pair<qint64, qint64>> pair, QDate today)
{
    const bool weekly = frequency == QLatin1String("weekly");
    const QDate from = window_start(window, today).value_or(today.addYears(-1));
    const int least = min_obs(weekly);

    std::vector<const Security*> names;
    Json unknown = Json::array();
    std::set<qint64> seen;
    for (qint64 id : ids) {
        // Repeats are dropped at first sight, so the grid keeps the order of the request. An id
        // that is not found is listed under "unknown" and does not fail the request.
        if (!seen.insert(id).second) continue;
        if (const Security* s = find_security(id))
            names.push_back(s);
        else
            unknown.push_back(id);
    }
    std::vector<std::map<QDate, double>> closes;
    closes.reserve(names.size());
    for (const Security* s : names) closes.push_back(closes_of(s->id, from, today, weekly));

    const std::size_t n = names.size();
    std::vector<std::vector<std::optional<double>>> grid(n, std::vector<std::optional<double>>(n));
    std::vector<std::vector<int>> overlap(n, std::vector<int>(n, 0));
    int with_data = 0, resolved = 0, below = 0;
    QDate first, last;
    for (std::size_t i = 0; i < n; ++i) {
        // A series of closes has one return fewer than it has closes; max keeps an empty series at
        // 0 and not -1.
        const int own = std::max(0, int(closes[i].size()) - 1);
        overlap[i][i] = own;
        // A filled diagonal cell marks a name with enough returns of its own, and the pair loop
        // below relies on it to skip the others. Their overlap with other names stays 0.
        if (own >= least) {
            grid[i][i] = 1.0;
            ++with_data;
            const QDate f = closes[i].begin()->first, l = closes[i].rbegin()->first;
            if (!first.isValid() || f < first) first = f;
            if (!last.isValid() || l > last) last = l;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!grid[i][i] || !grid[j][j]) continue;
            // Two names can share fewer returns than either has alone, for instance when their
            // exchanges close on different holidays, so the minimum is tested again for the pair.
            // The overlap is recorded first and is therefore known even when the coefficient stays
            // null.
            const Returns r = shared_returns(closes[i], closes[j]);
            overlap[i][j] = overlap[j][i] = int(r.a.size());
            if (int(r.a.size()) < least) {
                ++below;
                continue;
            }
            grid[i][j] = grid[j][i] = pearson(r.a, r.b, 0, r.a.size());
            // A pair with enough returns but a flat series has no coefficient, so it counts
            // neither as resolved nor as below the minimum.
            if (grid[i][j]) ++resolved;
        }

    Json securities = Json::array();
    std::set<QString> currencies;
    for (std::size_t i = 0; i < n; ++i) {
        // The mean leaves out the diagonal, which would pull it up: 0.2 and 0.6 average 0.4, but
        // 0.6 with the name's own 1.0 included.
        double sum = 0;
        int count = 0;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && grid[i][j]) {
                sum += *grid[i][j];
                ++count;
            }
        currencies.insert(names[i]->currency);
        securities.push_back({{"id", names[i]->id},
                              {"ticker", names[i]->ticker.toStdString()},
                              {"symbol", (names[i]->ticker + QLatin1Char(':') + names[i]->exchange).toStdString()},
                              {"avg_correlation", count ? rounded(sum / count) : Json(nullptr)}});
    }
    Json matrix = Json::array(), counts = Json::array();
    for (std::size_t i = 0; i < n; ++i) {
        Json row = Json::array(), crow = Json::array();
        for (std::size_t j = 0; j < n; ++j) {
            row.push_back(rounded(grid[i][j]));
            crow.push_back(overlap[i][j]);
        }
        matrix.push_back(std::move(row));
        counts.push_back(std::move(crow));
    }
    // The set has already removed repeats and sorted the codes; names with too few returns
    // contribute theirs as well.
    Json ccy = Json::array();
    for (const QString& c : currencies) ccy.push_back(c.toStdString());

    // "requested" counts the ids as sent, repeats included. "from" and "to" are the earliest and
    // latest closes among the names with enough data, and fall back to the window when there are
    // none.
    Json out = {{"securities", std::move(securities)},
                {"matrix", std::move(matrix)},
                {"overlap", std::move(counts)},
                {"coverage",
                 {{"requested", int(ids.size())},
                  {"with_data", with_data},
                  {"pairs_resolved", resolved},
                  {"pairs_below_min", below},
                  {"currencies", std::move(ccy)},
                  {"unknown", std::move(unknown)}}},
                {"from", iso(first.isValid() ? first : from)},
                {"to", iso(last.isValid() ? last : today)},
                {"window", window.toStdString()},
                {"frequency", frequency.toStdString()},
                {"min_obs", least}};

    if (pair) {
        const Security* a = find_security(pair->first);
        const Security* b = find_security(pair->second);
        Json points = Json::array();
        if (a && b) {
            // The rolling window reaches back before the window so its first point is at the start.
            const QDate early = from.addDays(weekly ? -7 * (roll_length(true) + 4) : -(roll_length(false) * 7 / 5 + 14));
            // The early start is 7 * 30 = 210 days back for weekly returns and 63 * 7 / 5 + 14 =
            // 102 calendar days for daily ones, the 7 / 5 turning weekdays into calendar days.
            const Returns r = shared_returns(closes_of(a->id, early, today, weekly), closes_of(b->id, early, today, weekly));
            const std::size_t len = std::size_t(roll_length(weekly));
            // end is one past the last return of a window, so the window is dated by end - 1. With
            // a length of 63 and 70 returns, end runs from 63 to 70 and gives eight windows; with
            // fewer than 63 the loop does not run. Windows that end in the lead-in are skipped.
            for (std::size_t end = len; end <= r.a.size(); ++end) {
                if (r.dates[end - 1] < from) continue;
                points.push_back({{"date", iso(r.dates[end - 1])}, {"value", rounded(pearson(r.a, r.b, end - len, end))}});
            }
        }
        // If either id is not found the pair is still present, with an empty ticker for that side
        // and no points.
        out["pair"] = {{"a", {{"ticker", a ? a->ticker.toStdString() : std::string()}}},
                       {"b", {{"ticker", b ? b->ticker.toStdString() : std::string()}}},
                       {"roll", roll_label(weekly).toStdString()},
                       {"points", std::move(points)}};
    }
    return out;
}

Json benchmarks_payload()
{
    Json markets = Json::array();
    // A market stays in the list with a null security_id when its benchmark has id 0 or is not
    // found.
    for (const MarketBenchmark& b : benchmarks())
        markets.push_back({{"market", b.market}, {"code", b.code}, {"security_id", b.id && find_security(b.id) ? Json(b.id) : Json(nullptr)}});
    return Json{{"markets", std::move(markets)}};
}

std::optional<Json> beta_payload(qint64 security_id, std::optional<qint64> benchmark_id, const QString& window,
                                 const QString& frequency, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s) return std::nullopt;
    const bool weekly = frequency == QLatin1String("weekly");
    const QDate from = beta_start(window, today).value_or(today.addYears(-5));
    const Security* bench = nullptr;
    QString source;
    Json notes = Json::array();
    if (benchmark_id) {
        bench = find_security(*benchmark_id);
        // An unknown chosen benchmark ends the request; quietly taking the market default would
        // show a beta against something the caller did not ask for.
        if (!bench) return std::nullopt;
        source = QStringLiteral("chosen");
    } else {
        const QString market = market_of(*s);
        const MarketBenchmark* b = benchmark_of_market(market);
        // Without a default benchmark the answer is still built: a note says so, the points are
        // empty and the fit is null.
        if (b && b->id) bench = find_security(b->id);
        source = QStringLiteral("market default (%1)").arg(market);
        if (!bench) notes.push_back(QStringLiteral("no benchmark is configured for the market %1").arg(market).toStdString());
    }

    // The stored metric: the 5-year weekly regression clamped to [0, 3], for stocks.
    Json stored_beta = nullptr;
    bool at_clamp = false;
    if (s->asset_class == AssetClass::Stock) {
        // The stored figure takes only the security and the date, so it does not move with the
        // requested window, frequency or benchmark and can differ from the fit beside it.
        if (const std::optional<double> b = return_fit::stored_beta(*s, today)) {
            stored_beta = rounded_to(*b, 3);
            // Tested on the unrounded value: 2.9996 is shown as 3.0 but is not at the clamp.
            at_clamp = *b <= 0.0 || *b >= 3.0;
        }
    }

    Json points = Json::array(), rolling = Json::array();
    std::optional<Fit> fit;
    int obs = 0;
    const int roll = weekly ? 52 : 126;
    if (bench) {
        // The benchmark goes first, which makes it x and the security y. Swapping the two would
        // regress the benchmark on the security and give a different slope.
        const Returns r = shared_returns(closes_of(bench->id, from, today, weekly), closes_of(s->id, from, today, weekly));
        obs = int(r.a.size());
        for (std::size_t i = 0; i < r.a.size(); ++i)
            points.push_back({{"date", iso(r.dates[i])}, {"x", rounded_to(r.a[i], 6)}, {"y", rounded_to(r.b[i], 6)}});
        // Below the minimum the fit stays null, while the points and obs are still served.
        if (obs >= min_obs(weekly)) fit = ols(r.a, r.b, 0, r.a.size());
        // There is no lead-in before the window here, so the first value comes a full roll after
        // its start: 60 weekly returns let end run from 52 to 60, nine points. A window shorter
        // than the roll gives none.
        for (std::size_t end = std::size_t(roll); end <= r.a.size(); ++end) {
            const auto f = ols(r.a, r.b, end - std::size_t(roll), end);
            rolling.push_back({{"date", iso(r.dates[end - 1])}, {"value", f ? rounded_to(f->beta, 4) : Json(nullptr)}});
        }
    }
    Json fit_json = nullptr;
    if (fit) {
        const double per_year = weekly ? 52.0 : 252.0;
        // The adjusted beta draws the estimate a third of the way towards 1: a beta of 1.5 becomes
        // 1.0 + 0.3333 = 1.3333. The yearly alpha is a plain multiple and not compounded, so 0.001
        // a week becomes 0.052.
        fit_json = {{"beta", rounded_to(fit->beta, 4)},
                    {"alpha", rounded_to(fit->alpha, 6)},
                    {"r2", rounded_to(fit->r2, 4)},
                    {"stderr", rounded_to(fit->stderr_, 4)},
                    {"adjusted_beta", rounded_to(2.0 / 3.0 * fit->beta + 1.0 / 3.0, 4)},
                    {"alpha_annual", rounded_to(fit->alpha * per_year, 6)},
                    {"correlation", rounded_to(fit->correlation, 4)},
                    {"obs", fit->obs}};
    }
    return Json{{"points", std::move(points)},
                {"fit", std::move(fit_json)},
                {"rolling", std::move(rolling)},
                {"roll", (weekly ? QStringLiteral("52w") : QStringLiteral("126d")).toStdString()},
                {"stored",
                 {{"beta", stored_beta},
                  {"window", "5Y"},
                  {"frequency", "weekly"},
                  {"clamp", Json::array({0, 3})},
                  {"at_clamp", at_clamp}}},
                {"benchmark", bench ? Json{{"symbol", bench->symbol.toStdString()}, {"currency", bench->currency.toStdString()}}
                                    : Json(nullptr)},
                {"security", {{"currency", s->currency.toStdString()}}},
                {"benchmark_source", source.toStdString()},
                {"from", iso(from)},
                {"to", iso(today)},
                {"window", window.toStdString()},
                {"frequency", frequency.toStdString()},
                {"obs", obs},
                {"notes", std::move(notes)}};
}

}  // namespace stats
