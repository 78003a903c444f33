#include "server/routes/stats_routes.h"

#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int MAX_IDS = 24;

// Fewest shared returns behind a coefficient, and the rolling window of the pair chart.
int min_obs(bool weekly) { return weekly ? 12 : 20; }
int roll_length(bool weekly) { return weekly ? 26 : 63; }
QString roll_label(bool weekly) { return weekly ? QStringLiteral("26w") : QStringLiteral("63d"); }

std::optional<QDate> window_start(const QString& window, QDate today)
{
    if (window == QLatin1String("3M")) return today.addMonths(-3);
    if (window == QLatin1String("6M")) return today.addMonths(-6);
    if (window == QLatin1String("1Y")) return today.addYears(-1);
    if (window == QLatin1String("3Y")) return today.addYears(-3);
    if (window == QLatin1String("5Y")) return today.addYears(-5);
    return std::nullopt;
}

// Closes by day; weekly keeps each week's last close, dated on its day.
std::map<QDate, double> closes_of(qint64 id, QDate from, QDate to, bool weekly)
{
    std::map<QDate, double> out;
    const std::vector<DailyBar> bars = price_series::daily_bars(id, from, to, to);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (!(bars[i].close > 0)) continue;
        if (weekly && i + 1 < bars.size()) {
            int y1 = 0, y2 = 0;
            if (bars[i].date.weekNumber(&y1) == bars[i + 1].date.weekNumber(&y2) && y1 == y2) continue;
        }
        out.emplace(bars[i].date, bars[i].close);
    }
    return out;
}

struct Returns {
    std::vector<QDate> dates;  // the later day of each return
    std::vector<double> a, b;
};

// Log returns of both legs over the days they share: the days are intersected first.
Returns shared_returns(const std::map<QDate, double>& a, const std::map<QDate, double>& b)
{
    Returns r;
    std::optional<std::pair<double, double>> prev;
    for (const auto& [day, ca] : a) {
        const auto it = b.find(day);
        if (it == b.end()) continue;
        if (prev) {
            r.dates.push_back(day);
            r.a.push_back(std::log(ca / prev->first));
            r.b.push_back(std::log(it->second / prev->second));
        }
        prev = std::pair{ca, it->second};
    }
    return r;
}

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
    if (!(sxx > 0) || !(syy > 0)) return std::nullopt;
    return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

Json rounded(std::optional<double> v)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    return Json(std::round(*v * 10000.0) / 10000.0);
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

std::optional<qint64> parse_id(const QString& text)
{
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit()) return std::nullopt;
    return text.toLongLong();
}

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
    if (!window_start(window, QDate(2000, 1, 1))) return unprocessable("window must be 3M, 6M, 1Y, 3Y or 5Y");
    const QString frequency = query_param(call.request, QStringLiteral("frequency")).value_or(QStringLiteral("daily"));
    if (frequency != QLatin1String("daily") && frequency != QLatin1String("weekly"))
        return unprocessable("frequency must be daily or weekly");
    std::optional<std::pair<qint64, qint64>> pair;
    if (const auto p = query_param(call.request, QStringLiteral("pair"))) {
        const auto two = parse_ids(*p, 2);
        if (!two || two->size() != 2) return unprocessable("pair must be two ids joined by ','");
        if (std::find(ids->begin(), ids->end(), (*two)[0]) == ids->end() ||
            std::find(ids->begin(), ids->end(), (*two)[1]) == ids->end())
            return unprocessable("pair must be two of the ids");
        pair = std::pair{(*two)[0], (*two)[1]};
    }
    return json_response(
        stats::correlation_payload(*ids, window, frequency, pair, QDateTime::currentDateTimeUtc().date()));
}

void register_stats_routes(ServerContext& ctx)
{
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
        const int own = std::max(0, int(closes[i].size()) - 1);
        overlap[i][i] = own;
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
            const Returns r = shared_returns(closes[i], closes[j]);
            overlap[i][j] = overlap[j][i] = int(r.a.size());
            if (int(r.a.size()) < least) {
                ++below;
                continue;
            }
            grid[i][j] = grid[j][i] = pearson(r.a, r.b, 0, r.a.size());
            if (grid[i][j]) ++resolved;
        }

    Json securities = Json::array();
    std::set<QString> currencies;
    for (std::size_t i = 0; i < n; ++i) {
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
    Json ccy = Json::array();
    for (const QString& c : currencies) ccy.push_back(c.toStdString());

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
            const Returns r = shared_returns(closes_of(a->id, early, today, weekly), closes_of(b->id, early, today, weekly));
            const std::size_t len = std::size_t(roll_length(weekly));
            for (std::size_t end = len; end <= r.a.size(); ++end) {
                if (r.dates[end - 1] < from) continue;
                points.push_back({{"date", iso(r.dates[end - 1])}, {"value", rounded(pearson(r.a, r.b, end - len, end))}});
            }
        }
        out["pair"] = {{"a", {{"ticker", a ? a->ticker.toStdString() : std::string()}}},
                       {"b", {{"ticker", b ? b->ticker.toStdString() : std::string()}}},
                       {"roll", roll_label(weekly).toStdString()},
                       {"points", std::move(points)}};
    }
    return out;
}

}  // namespace stats
