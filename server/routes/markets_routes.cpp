#include "server/routes/markets_routes.h"

#include "server/http_json.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace markets {
namespace {

double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// A figure as a JSON number or, on every other line, as decimal text: the wire carries both.
Json figure(double v, int decimals, bool as_text)
{
    if (!std::isfinite(v)) return nullptr;
    const double r = round_to(v, decimals);
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    return Json(r);
}

struct Line {
    const Security* security = nullptr;
    double close = 0;
    std::optional<double> change_pct;
    qint64 volume = 0;
    double turnover = 0;
    std::vector<double> closes;  // oldest first, ending on the ranked day
};

}  // namespace

bool is_ranking(const QString& by)
{
    return by == QLatin1String("turnover") || by == QLatin1String("volume") || by == QLatin1String("gainers") ||
           by == QLatin1String("losers");
}

std::optional<Json> most_active(const QString& exchange, const QString& by, int limit, std::optional<int> closes_days,
                                QDate today)
{
    std::vector<const Security*> listed;
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Stock && s.exchange == exchange) listed.push_back(&s);
    if (listed.empty()) return std::nullopt;

    // Enough calendar days back for the closes asked for and a previous close.
    const int back = 20 + closes_days.value_or(0) * 3 / 2;
    std::vector<std::pair<const Security*, std::vector<DailyBar>>> series;
    std::optional<QDate> day;
    for (const Security* s : listed) {
        std::vector<DailyBar> bars = price_series::daily_bars(s->id, today.addDays(-back), today, today);
        if (!bars.empty()) day = day ? std::max(*day, bars.back().date) : bars.back().date;
        series.emplace_back(s, std::move(bars));
    }

    std::vector<Line> lines;
    for (const auto& [s, bars] : series) {
        if (bars.empty() || bars.back().date != *day) continue;  // no session on the ranked day
        Line l;
        l.security = s;
        const DailyBar& last = bars.back();
        l.close = last.close;
        l.volume = last.volume;
        l.turnover = last.close * double(last.volume);
        if (bars.size() >= 2 && bars[bars.size() - 2].close > 0)
            l.change_pct = (last.close / bars[bars.size() - 2].close - 1.0) * 100.0;
        if (closes_days) {
            const std::size_t first = bars.size() > std::size_t(*closes_days) ? bars.size() - *closes_days : 0;
            for (std::size_t i = first; i < bars.size(); ++i) l.closes.push_back(bars[i].close);
        }
        lines.push_back(std::move(l));
    }

    auto by_turnover = [](const Line& a, const Line& b) { return a.turnover > b.turnover; };
    if (by == QLatin1String("volume")) {
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.volume > b.volume; });
    } else {
        std::stable_sort(lines.begin(), lines.end(), by_turnover);
        if (by == QLatin1String("gainers") || by == QLatin1String("losers")) {
            if (lines.size() > std::size_t(MOVER_UNIVERSE)) lines.resize(MOVER_UNIVERSE);
            const bool up = by == QLatin1String("gainers");
            std::stable_sort(lines.begin(), lines.end(), [up](const Line& a, const Line& b) {
                if (a.change_pct && b.change_pct) return up ? *a.change_pct > *b.change_pct : *a.change_pct < *b.change_pct;
                return a.change_pct.has_value() && !b.change_pct.has_value();
            });
        }
    }
    if (lines.size() > std::size_t(limit)) lines.resize(limit);

    Json rows = Json::array();
    int n = 0;
    for (const Line& l : lines) {
        const bool text = n++ % 2 == 1;
        const int decimals = l.close < 10 ? 4 : 2;
        Json r = Json::object();
        r["ticker"] = l.security->ticker.toStdString();
        r["name"] = l.security->name.toStdString();
        r["last"] = figure(l.close, decimals, text);
        r["currency"] = l.security->currency.toStdString();
        r["change_pct"] = l.change_pct ? figure(*l.change_pct, 4, text) : Json(nullptr);
        r["volume"] = text ? Json(std::to_string(l.volume)) : Json(l.volume);
        r["turnover"] = figure(l.turnover, 0, text);
        if (closes_days) {
            Json closes = Json::array();
            for (double c : l.closes) closes.push_back(round_to(c, decimals));
            r["closes"] = std::move(closes);
        }
        rows.push_back(std::move(r));
    }
    Json out = Json::object();
    out["exchange"] = exchange.toStdString();
    out["date"] = day ? Json(day->toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["by"] = by.toStdString();
    out["rows"] = std::move(rows);
    return out;
}

}  // namespace markets

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// A whole number in [low, high] from the query, `fallback` when absent; none when malformed.
std::optional<int> bounded(const HttpRequest& request, const QString& key, int low, int high, std::optional<int> fallback,
                           bool* bad)
{
    const std::optional<QString> text = query_param(request, key);
    if (!text) return fallback;
    bool ok = false;
    const int v = text->toInt(&ok);
    if (!ok || v < low || v > high) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}

void register_markets_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/markets/<arg>/active"), A::Bearer, [](const ServerContext::Call& c) {
        static const QRegularExpression code(QStringLiteral("^[A-Z0-9-]{1,16}$"));
        const QString exchange = c.args.value(0);
        if (!code.match(exchange).hasMatch())
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("exchange must be an exchange code"));
        const QString by = query_param(c.request, QStringLiteral("by")).value_or(QStringLiteral("turnover"));
        if (!markets::is_ranking(by))
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("by must be turnover, volume, gainers or losers"));
        bool bad = false;
        const std::optional<int> limit =
            bounded(c.request, QStringLiteral("limit"), 1, markets::MAX_ACTIVE_LIMIT, 25, &bad);
        if (bad)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("limit must be 1 to %1").arg(markets::MAX_ACTIVE_LIMIT));
        const std::optional<int> closes =
            bounded(c.request, QStringLiteral("closes_days"), 1, markets::MAX_CLOSES_DAYS, std::nullopt, &bad);
        if (bad)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("closes_days must be 1 to %1").arg(markets::MAX_CLOSES_DAYS));
        const std::optional<Json> answer =
            markets::most_active(exchange, by, *limit, closes, QDateTime::currentDateTimeUtc().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no listings on exchange %1").arg(exchange));
        return json_response(*answer);
    });
}

const RouteRegistrar registrar("markets", register_markets_routes);

}  // namespace
