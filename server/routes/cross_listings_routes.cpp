/*
 * Compares the listings of one company by turning their closes into the primary line's currency. A
 * first pass loads each line's bars, converts the closes and averages the traded value; a second
 * writes the lines, which needs the family total from the first. Each other line is then divided
 * by the primary on the dates both have, and those multiples give the median, premium, band and
 * rank. The route only checks the id and the window and passes today's date in.
 */
#include "server/routes/cross_listings_routes.h"

#include "server/cross_listings.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace cross_listing_monitor {
namespace {

using stock_reads::rounded;

// One listing while the answer is built. In the vector the primary is always first, and the pair
// loop relies on that.
struct Line {
    const Security* security = nullptr;
    bool primary = false;
    bool same_venue = false;
    // The map is ordered by date, which keeps the multiples and the history in time order.
    std::map<QDate, double> base_closes;  // the window's closes in the base currency
    std::vector<DailyBar> bars;           // the window's bars
    // Average traded value per session in the base currency, over at most ADV_SESSIONS of the
    // newest bars.
    double adv_base = 0;
};

std::string symbol_of(const Security& s) { return (s.ticker + QLatin1Char('.') + s.exchange).toStdString(); }

// Units of `base` per unit of `currency` on the reference fixing of `day` (the newest by then).
std::optional<double> rate(const QString& currency, const QString& base, QDate day)
{
    // The same currency needs no fixing. An empty result is handled by each caller in its own way:
    // the close is skipped, counted as zero or turned into NaN.
    if (currency == base) return 1.0;
    return fx_rates::rate(currency, base, day);
}

// Sorts its own copy, so the caller's order survives. The input must hold at least one value; an
// even count averages the middle two, so 1.00, 1.02, 1.04 and 1.10 give 1.03.
double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The nearest-rank quantile q (0 to 1) of `v`.
double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    // Returns a value that occurs in the data, with no interpolation: for 25 values and q = 0.9,
    // 22.5 rounds up to the 23rd smallest. The clamp makes q = 0 the smallest value. `v` must not
    // be empty.
    const std::size_t rank = std::size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

}  // namespace

std::optional<Json> payload(const Security& security, int days, QDate today)
{
    if (security.asset_class != AssetClass::Stock) return std::nullopt;
    const cross_listings::Family* family = cross_listings::family_of(security.id);
    std::vector<Line> lines;
    // Any member leads to the family's primary, so opening a leg gives the same comparison. A
    // stock without a family is its own primary and ends up with one line and no pairs.
    const Security* primary = family ? find_security(family->primary) : &security;
    if (!primary) return std::nullopt;
    lines.push_back({primary, true, false, {}, {}, 0});
    if (family)
        for (const cross_listings::Leg& l : family->legs)
            if (const Security* leg = find_security(l.id)) lines.push_back({leg, false, l.same_venue, {}, {}, 0});
    const QString base = primary->currency;
    const QDate from = today.addDays(-days);

    double family_adv = 0;
    for (Line& line : lines) {
        line.bars = price_series::daily_bars(line.security->id, from, today, today);
        for (const DailyBar& b : line.bars)
            if (const auto r = rate(line.security->currency, base, b.date)) line.base_closes[b.date] = b.close * *r;
        // A line with fewer bars than the full span is averaged over what it has. Since n never
        // exceeds the bar count, the start index below cannot wrap.
        const std::size_t n = std::min<std::size_t>(ADV_SESSIONS, line.bars.size());
        double sum = 0;
        for (std::size_t i = line.bars.size() - n; i < line.bars.size(); ++i) {
            const DailyBar& b = line.bars[i];
            // A session without a rate adds nothing but still counts in the divisor.
            sum += b.close * double(b.volume) * rate(line.security->currency, base, b.date).value_or(0.0);
        }
        line.adv_base = n > 0 ? sum / double(n) : 0.0;
        family_adv += line.adv_base;
    }

    // Stays invalid, and is sent as null, when no line has a bar in the window.
    QDate end;
    Json line_json = Json::array();
    for (const Line& line : lines) {
        const Security& s = *line.security;
        Json j = Json::object();
        j["security_id"] = s.id;
        j["symbol"] = symbol_of(s);
        j["exchange"] = s.exchange.toStdString();
        j["currency"] = s.currency.toStdString();
        j["is_primary"] = line.primary;
        j["same_venue"] = line.same_venue;
        if (line.bars.empty()) {
            // The keys are present even without bars, so a line has the same fields either way.
            for (const char* k : {"close", "close_base", "last_day", "traded_last", "age_days"}) j[k] = nullptr;
        } else {
            const DailyBar& last = line.bars.back();
            end = std::max(end, last.date);
            j["close"] = rounded(last.close, 4);
            j["close_base"] = rounded(rate(s.currency, base, last.date).value_or(NAN) * last.close, 4);
            j["last_day"] = last.date.toString(Qt::ISODate).toStdString();
            // A bar can exist for a day without volume, so a close alone does not mean the line
            // traded.
            j["traded_last"] = last.volume > 0;
            j["age_days"] = last.date.daysTo(today);
        }
        j["adv_turnover_base"] = stock_reads::whole(line.adv_base);
        // A family without traded value has no shares, which also avoids dividing by zero.
        j["turnover_share"] = rounded(family_adv > 0 ? std::optional<double>(line.adv_base / family_adv) : std::nullopt, 6);
        line_json.push_back(std::move(j));
    }

    Json pairs = Json::array();
    const Line& prim = lines.front();
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const Line& leg = lines[k];
        std::vector<std::pair<QDate, double>> multiples;  // the leg's close in base over the primary's, by shared date
        for (const auto& [day, value] : leg.base_closes) {
            const auto it = prim.base_closes.find(day);
            // Keeps only dates found in both lines, and a primary close above zero because it is
            // the divisor.
            if (it != prim.base_closes.end() && it->second > 0) multiples.emplace_back(day, value / it->second);
        }
        Json p = Json::object();
        p["security_id"] = leg.security->id;
        p["symbol"] = symbol_of(*leg.security);
        p["shared_days"] = int(multiples.size());
        // The statistics below need at least one multiple, so a pair without shared dates gets
        // nulls and an empty history.
        if (multiples.empty()) {
            for (const char* f : {"par", "premium_pct", "ratio_median", "relative_pct", "band_p90", "percentile",
                                  "extreme_pct", "extreme_day"})
                p[f] = nullptr;
            p["lag_days"] = nullptr;
            p["both_traded"] = false;
            p["history"] = Json::array();
            pairs.push_back(std::move(p));
            continue;
        }
        std::vector<double> values;
        for (const auto& m : multiples) values.push_back(m.second);
        const double median = median_of(values);
        // Decides how the pair is read. A median of 1.03 is par, so the distance from 1 is a
        // premium. A median of 0.5 is not: a multiple of 0.51 is then 2% above its usual level,
        // not a 49% discount. The median depends on the window, so the window can change the
        // answer.
        const bool par = std::abs(median - 1.0) <= PAR_BAND;
        // The newest shared date, which may lie before today.
        const double today_multiple = multiples.back().second;
        std::vector<double> wide;
        Json history = Json::array();
        double extreme = 0;
        QDate extreme_day;
        for (const auto& [day, m] : multiples) {
            const double relative = (m / median - 1.0) * 100.0;
            const double premium = (m - 1.0) * 100.0;
            wide.push_back(std::abs(relative));
            const double reading = par ? premium : relative;
            // The first day always sets the extreme. On a tie the earlier day stays, and the sign
            // is kept.
            if (!extreme_day.isValid() || std::abs(reading) > std::abs(extreme)) {
                extreme = reading;
                extreme_day = day;
            }
            Json h = Json::object();
            h["day"] = day.toString(Qt::ISODate).toStdString();
            h["relative_pct"] = rounded(relative, 4);
            h["premium_pct"] = par ? rounded(premium, 4) : Json(nullptr);
            history.push_back(std::move(h));
        }
        // The last entry is the newest day because `wide` is still in date order; quantile() sorts
        // only a copy.
        const double today_wide = wide.back();
        const auto at_or_below = std::count_if(wide.begin(), wide.end(), [&](double w) { return w <= today_wide; });
        const QDate newest_shared = multiples.back().first;
        // A shared date proves that both lines have bars, so back() is valid on each.
        const QDate pair_end = std::max(prim.bars.back().date, leg.bars.back().date);
        p["par"] = par;
        p["premium_pct"] = par ? rounded((today_multiple - 1.0) * 100.0, 4) : Json(nullptr);
        p["ratio_median"] = rounded(median, 6);
        p["relative_pct"] = rounded((today_multiple / median - 1.0) * 100.0, 4);
        p["band_p90"] = int(multiples.size()) >= MIN_BAND_DAYS ? rounded(quantile(wide, 0.9), 4) : Json(nullptr);
        // The newest day counts itself, so this is never zero: 150 of 200 days at or below it give
        // 75.
        p["percentile"] = rounded(100.0 * double(at_or_below) / double(wide.size()), 2);
        p["extreme_pct"] = rounded(extreme, 4);
        p["extreme_day"] = extreme_day.toString(Qt::ISODate).toStdString();
        // Calendar days: if the last shared close was on Friday and one line also closed on
        // Monday, the lag is 3.
        p["lag_days"] = newest_shared.daysTo(pair_end);
        p["both_traded"] = newest_shared == pair_end;
        p["history"] = std::move(history);
        pairs.push_back(std::move(p));
    }

    Json out = Json::object();
    out["base_currency"] = base.toStdString();
    out["end"] = end.isValid() ? Json(end.toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["lines"] = std::move(line_json);
    out["pairs"] = std::move(pairs);
    return out;
}

}  // namespace cross_listing_monitor

namespace {

HttpResponse listings_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    HttpResponse error;
    const std::optional<QString> days = stock_reads::choice(
        call.request, QStringLiteral("days"), {QStringLiteral("365"), QStringLiteral("730"), QStringLiteral("1825")},
        QStringLiteral("730"), &error);
    // The refusal was already written to `error` by the choice, so it is returned as it stands.
    if (!days) return error;
    const std::optional<Json> body =
        cross_listing_monitor::payload(*s, days->toInt(), server_clock::now().date());
    // Reached when the stock exists but its family's primary cannot be found.
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

void register_cross_listing_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/listings"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return listings_route(c); });
}

const RouteRegistrar registrar("cross-listings", register_cross_listing_routes);

}  // namespace
