/*
 * Measures how easily a stock trades over four trailing windows and how many days a position of a
 * given size would take to sell. The route checks the stock, then the notional, then the
 * participation, and hands them to payload with one date. payload loads the daily bars once,
 * settles the share base, and walks the tail of the same bars for each window, so the windows
 * overlap and share their last day. Measures without usable input are passed on as empty values
 * instead of zeros.
 */
#include "server/routes/liquidity_routes.h"

#include "server/fundamentals_model.h"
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
#include <vector>

namespace liquidity {
namespace {

using stock_reads::rounded;

struct Window {
    const char* label;
    int sessions;
};
// In sessions, not calendar days. The longest one ties in with the 253-bar cap and the 252 in the
// short-history note; change them together.
constexpr Window WINDOWS[] = {{"1M", 21}, {"3M", 63}, {"6M", 126}, {"1Y", 252}};

// The Corwin-Schultz spread of one pair of sessions, floored at zero.
double corwin_schultz(const DailyBar& a, const DailyBar& b)
{
    const double k = 3.0 - 2.0 * std::sqrt(2.0);
    // beta adds the squared log ranges of the two days, while gamma squares the range of both days
    // taken as one. Two days with the same range of 100 to 102 give alpha = ln 1.02 and a spread
    // of about 0.0198. The lows must be above zero, which the caller checks.
    const double beta = std::pow(std::log(a.high / a.low), 2) + std::pow(std::log(b.high / b.low), 2);
    const double gamma = std::pow(std::log(std::max(a.high, b.high) / std::min(a.low, b.low)), 2);
    const double alpha = (std::sqrt(2.0 * beta) - std::sqrt(beta)) / k - std::sqrt(gamma / k);
    const double spread = 2.0 * (std::exp(alpha) - 1.0) / (1.0 + std::exp(alpha));
    // A price jump between the days widens gamma and can push alpha, and with it the estimate,
    // below zero.
    return std::max(spread, 0.0);
}

}  // namespace

std::optional<Json> payload(const Security& s, double notional, double participation, QDate today)
{
    // A year of sessions and one before it (the first return needs a previous close).
    std::vector<DailyBar> bars = price_series::daily_bars(s.id, today.addDays(-400), today, today);
    // 252 sessions plus the earlier close. The oldest bars are dropped, as the list runs oldest
    // first.
    if (int(bars.size()) > 253) bars.erase(bars.begin(), bars.end() - 253);

    // The share base: the free float stored at the last quarter end, or shares outstanding.
    const fundamentals_model::Fundamentals f = fundamentals_model::fundamentals_of(s, QStringLiteral("effective"));
    const double u = fundamentals_model::draw(s.id, fundamentals_model::mix(0x464C4F54ull));
    // A draw below 0.15 means no float is stored; shares outstanding then serve as the base and a
    // note says so.
    const bool has_float = u >= 0.15;
    // A draw of 0.5 gives 0.765, so 1,000,000 shares make a float of 765,000.
    const double float_share = 0.55 + 0.43 * fundamentals_model::draw(s.id, fundamentals_model::mix(0x464C5432ull));
    const double base = has_float ? std::round(f.shares * float_share) : f.shares;
    const QDate float_day = metrics::period_ends(QStringLiteral("ttm"), today, 1).front();

    Json windows = Json::array();
    for (const Window& w : WINDOWS) {
        // A single bar has no previous close, so the windows stay an empty list.
        if (bars.size() < 2) break;
        // Leaves at least one bar before `first`, so bars[i - 1] exists throughout, and keeps n at
        // 1 or more for the divisions below. With 100 bars, 6M and 1Y both cover 99 sessions and
        // report that number.
        const std::size_t n = std::min<std::size_t>(std::size_t(w.sessions), bars.size() - 1);
        const std::size_t first = bars.size() - n;
        double volume = 0, turnover = 0, impact = 0;
        int zero = 0, impact_days = 0, pairs = 0, usable = 0;
        double spread_sum = 0;
        std::vector<double> turnovers;
        for (std::size_t i = first; i < bars.size(); ++i) {
            const DailyBar& b = bars[i];
            const double value = b.close * double(b.volume);
            volume += double(b.volume);
            turnover += value;
            turnovers.push_back(value);
            if (b.volume <= 0) ++zero;
            // A day without turnover would divide by zero; it is also left out of impact_days, so
            // it does not dilute the average.
            if (value > 0 && bars[i - 1].close > 0) {
                impact += std::abs(b.close / bars[i - 1].close - 1.0) / value;
                ++impact_days;
            }
            // Pairs stay inside the window, unlike the return above, which may use the close just
            // before it: n sessions give n - 1 pairs.
            if (i > first) {
                // Counted before the range check, so the gap between pairs and usable shows how
                // many were dropped.
                ++pairs;
                const DailyBar& a = bars[i - 1];
                // A session without a range says nothing about the spread: the pair is dropped.
                if (a.high > a.low && b.high > b.low && a.low > 0 && b.low > 0) {
                    spread_sum += corwin_schultz(a, b);
                    ++usable;
                }
            }
        }
        std::sort(turnovers.begin(), turnovers.end());
        // 21 sessions take index 10; 126 average indices 62 and 63.
        const double median = n % 2 ? turnovers[n / 2] : (turnovers[n / 2 - 1] + turnovers[n / 2]) / 2.0;
        const double adv_turnover = turnover / double(n);
        const double adv_volume = volume / double(n);

        Json j = Json::object();
        j["label"] = w.label;
        j["sessions"] = int(n);
        j["last_day"] = bars.back().date.toString(Qt::ISODate).toStdString();
        j["adv_volume"] = stock_reads::whole(adv_volume);
        // The flag follows the session count, not the label: with 64 bars, 3M, 6M and 1Y all set
        // it.
        j["adv_turnover"] = stock_reads::whole(adv_turnover, n == 63);
        j["median_turnover"] = stock_reads::whole(median);
        // A fraction, not a percentage: one silent day in 21 gives 0.047619.
        j["zero_volume_pct"] = rounded(double(zero) / double(n), 6);
        j["float_turnover"] = rounded(base > 0 ? std::optional<double>(adv_volume / base) : std::nullopt, 8);
        // Scaled to a move per million of turnover: a 2% change on 5,100,000 contributes about
        // 0.0039.
        j["amihud"] = rounded(impact_days > 0 ? std::optional<double>(impact / impact_days * 1e6) : std::nullopt, 8);
        j["spread_proxy"] = rounded(usable > 0 ? std::optional<double>(spread_sum / usable) : std::nullopt, 6);
        j["spread_pairs"] = pairs;
        j["spread_usable"] = usable;
        // Selling 10,000,000 at a participation of 0.1 into 20,000,000 a day takes 5 days. No
        // conversion is done here, so the notional counts in the currency of the prices.
        j["days_to_liquidate"] =
            rounded(adv_turnover > 0 ? std::optional<double>(notional / (participation * adv_turnover)) : std::nullopt, 4);
        windows.push_back(std::move(j));
    }

    Json notes = Json::array();
    if (!has_float) notes.push_back("no free float stored for this line \u2014 shares outstanding stand in");
    // 252 bars yield only 251 sessions with a previous close, so the limit is one below the cap.
    if (!bars.empty() && int(bars.size()) <= 252)
        notes.push_back(QStringLiteral("first session %1: the 1Y window is short").arg(bars.front().date.toString(Qt::ISODate)).toStdString());

    Json out = Json::object();
    out["symbol"] = s.symbol.toStdString();
    out["currency"] = s.currency.toStdString();
    out["shares_source"] = has_float ? "float" : "outstanding";
    out["shares_base"] = stock_reads::whole(base);
    out["float_asof"] = has_float ? Json(float_day.toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["notional"] = notional;
    out["participation"] = participation;
    out["windows"] = std::move(windows);
    out["notes"] = std::move(notes);
    return out;
}

}  // namespace liquidity

namespace {

// The error text in liquidity_route spells out this limit and must change with it.
constexpr double MAX_NOTIONAL = 1e13;

// A finite number in (0, max]; none otherwise.
std::optional<double> positive_param(const HttpRequest& request, const QString& name, double max)
{
    const std::optional<QString> text = query_param(request, name);
    // The length is checked before trimming, so surrounding spaces count towards the 32.
    if (!text || text->size() > 32) return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || !(v > 0) || v > max) return std::nullopt;
    return v;
}

HttpResponse liquidity_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    // Neither parameter has a default: a missing one gets the same 422 as a malformed one.
    const std::optional<double> notional = positive_param(call.request, QStringLiteral("notional"), MAX_NOTIONAL);
    if (!notional)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("notional must be a number above 0 and at most 1e13"));
    const std::optional<double> participation = positive_param(call.request, QStringLiteral("participation"), 1.0);
    if (!participation)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("participation must be a fraction above 0 and at most 1"));
    const std::optional<Json> body = liquidity::payload(*s, *notional, *participation, server_clock::now().date());
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

void register_liquidity_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/liquidity"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return liquidity_route(c); });
}

const RouteRegistrar registrar("liquidity", register_liquidity_routes);

}  // namespace
