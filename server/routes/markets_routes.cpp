/*
 * Builds three exchange boards as JSON and registers the routes that check the query and serve
 * them. The active board loads bars for an exchange's stocks, finds the latest day among them and
 * ranks the lines with a session on that day. The sector rollup and the listings share
 * listed_lines, which turns securities into priced, classified lines; one groups them, the other
 * filters, sorts and cuts them. A builder returns none when there are no listings, which the
 * routes answer with 404. The handlers validate the query, so the builders expect arguments
 * already checked.
 */
#include "server/routes/markets_routes.h"

#include "server/company_profiles.h"
#include "server/cross_listings.h"
#include "server/fundamentals_model.h"
#include "server/http_json.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace markets {
namespace {

double round_to(double v, int decimals)
{
    // Scales, rounds half away from zero and scales back: 1.23456 at 4 decimals goes through
    // 12345.6 and 12346 to 1.2346.
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// A figure as a JSON number or, on every other line, as decimal text: the wire carries both.
Json figure(double v, int decimals, bool as_text)
{
    // JSON has no infinity or NaN, so these go out as null.
    if (!std::isfinite(v)) return nullptr;
    const double r = round_to(v, decimals);
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    return Json(r);
}

// A candidate row of the active board. security points at an entry of all_securities and is not
// owned, so that list must outlive the line. change_pct stays empty without a usable previous
// close.
struct Line {
    const Security* security = nullptr;
    double close = 0;
    std::optional<double> change_pct;
    qint64 volume = 0;
    double turnover = 0;
    std::vector<double> closes;  // oldest first, ending on the ranked day
};

}  // namespace

// most_active ranks an unknown name by turnover without complaint, so callers check the name here
// first.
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
    // None means that no stock is listed. An exchange with listings but no bars still gets a
    // payload, with a null date and no rows.
    if (listed.empty()) return std::nullopt;

    // Enough calendar days back for the closes asked for and a previous close.
    const int back = 20 + closes_days.value_or(0) * 3 / 2;
    // The bars are kept for a second pass, because the ranked day is known only once the bars of
    // all lines have been loaded.
    std::vector<std::pair<const Security*, std::vector<DailyBar>>> series;
    std::optional<QDate> day;
    for (const Security* s : listed) {
        // With closes_days of 30 the window is 20 + 30 * 3 / 2 = 65 calendar days; without it, 20.
        std::vector<DailyBar> bars = price_series::daily_bars(s->id, today.addDays(-back), today, today);
        if (!bars.empty()) day = day ? std::max(*day, bars.back().date) : bars.back().date;
        series.emplace_back(s, std::move(bars));
    }

    std::vector<Line> lines;
    for (const auto& [s, bars] : series) {
        // The empty test must come first: it guards back(), and when no line has bars, day is
        // unset and must not be dereferenced. Dropping lines whose last bar is older keeps the
        // board to a single day.
        if (bars.empty() || bars.back().date != *day) continue;  // no session on the ranked day
        Line l;
        l.security = s;
        const DailyBar& last = bars.back();
        l.close = last.close;
        l.volume = last.volume;
        l.turnover = last.close * double(last.volume);
        // Compares with the preceding bar, whatever its date: 51 after 50 gives 2 percent. A
        // single bar or a previous close of zero leaves the move empty.
        if (bars.size() >= 2 && bars[bars.size() - 2].close > 0)
            l.change_pct = (last.close / bars[bars.size() - 2].close - 1.0) * 100.0;
        if (closes_days) {
            // Of 40 bars with 30 asked for, the copy starts at index 10. The size test keeps the
            // unsigned subtraction from wrapping when there are fewer bars than asked for; then
            // all of them are used.
            const std::size_t first = bars.size() > std::size_t(*closes_days) ? bars.size() - *closes_days : 0;
            for (std::size_t i = first; i < bars.size(); ++i) l.closes.push_back(bars[i].close);
        }
        lines.push_back(std::move(l));
    }

    auto by_turnover = [](const Line& a, const Line& b) { return a.turnover > b.turnover; };
    if (by == QLatin1String("volume")) {
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.volume > b.volume; });
    } else {
        // Movers are sorted by turnover first as well, since the cut below must keep the
        // most-traded lines. The stable sort by move then leaves equal moves in turnover order.
        std::stable_sort(lines.begin(), lines.end(), by_turnover);
        if (by == QLatin1String("gainers") || by == QLatin1String("losers")) {
            // This cut comes before limit, so a gainers or losers board has at most 40 rows even
            // when limit is 200.
            if (lines.size() > std::size_t(MOVER_UNIVERSE)) lines.resize(MOVER_UNIVERSE);
            const bool up = by == QLatin1String("gainers");
            std::stable_sort(lines.begin(), lines.end(), [up](const Line& a, const Line& b) {
                if (a.change_pct && b.change_pct) return up ? *a.change_pct > *b.change_pct : *a.change_pct < *b.change_pct;
                // Reached when at least one move is missing. Two lines without a move compare as
                // equal, which the sort needs for a consistent order.
                return a.change_pct.has_value() && !b.change_pct.has_value();
            });
        }
    }
    if (lines.size() > std::size_t(limit)) lines.resize(limit);

    Json rows = Json::array();
    int n = 0;
    for (const Line& l : lines) {
        const bool text = n++ % 2 == 1;
        // Small prices keep more places: 9.8765 stays as it is, while 12.3456 becomes 12.35. The
        // row's closes use the same number of places.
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


namespace {

// One listed line of the sector boards.
struct Listed {
    const Security* security = nullptr;
    QString sector;
    bool classified = false;  // false: the line carries no sector
    QString industry;
    std::optional<double> last;        // none when untraded for STALE_DAYS
    std::optional<double> change_pct;  // percent
    // Stays 0 when last is empty; the listings then write null rather than 0.
    double turnover = 0;
    // Held in dollars so that lines in different currencies can be summed and ranked together; 0
    // when the rate or the share count is unusable.
    double cap_usd = 0;
};

constexpr int STALE_DAYS = 30;

std::vector<Listed> listed_lines(const QString& exchange, QDate today)
{
    const bool all = exchange == QLatin1String("ALL");
    std::vector<Listed> out;
    for (const Security& s : all_securities()) {
        if (s.asset_class != AssetClass::Stock) continue;
        const cross_listings::Leg* leg = cross_listings::leg_of(s.id);
        // For ALL, a security with a leg is skipped so its company is not counted again. For a
        // single exchange the code must match, and lines with a leg stay in.
        if (all ? leg != nullptr : s.exchange != exchange) continue;
        Listed l;
        l.security = &s;
        if (const auto company = company_profiles::company_of(s); company && !(leg && !leg->same_venue)) {
            l.sector = company->sector;
            l.classified = true;
            l.industry = company->industry;
        }
        // Fetches 45 days, 15 more than the stale limit, so a last close that is 30 days old can
        // still have an earlier bar to compare with.
        const std::vector<DailyBar> bars = price_series::daily_bars(s.id, today.addDays(-(STALE_DAYS + 15)), today, today);
        // Fallback price for the market cap when the window holds no bar. A close past STALE_DAYS
        // still feeds the cap: a last bar 40 days old gives a cap but no price, turnover or move.
        double close = s.level;
        if (!bars.empty()) {
            const DailyBar& last = bars.back();
            close = last.close;
            if (last.date.daysTo(today) <= STALE_DAYS) {
                l.last = last.close;
                l.turnover = last.close * double(last.volume);
                if (bars.size() >= 2 && bars[bars.size() - 2].close > 0)
                    l.change_pct = (last.close / bars[bars.size() - 2].close - 1.0) * 100.0;
            }
        }
        const double shares = fundamentals_model::fundamentals_of(s, QStringLiteral("effective")).shares;
        const double per_usd = fundamentals_model::fx_per_usd(s.currency);
        // The rate is currency units per dollar, hence the division: 1000 shares at 30 with a rate
        // of 1.5 make 20000 dollars. Unusable input gives 0, so a NaN share count cannot spread
        // into the totals and the sort.
        l.cap_usd = per_usd > 0 && std::isfinite(shares) ? shares * close / per_usd : 0;
        out.push_back(std::move(l));
    }
    return out;
}

Json sector_text(const std::optional<QString>& sector) { return sector ? Json(sector->toStdString()) : Json(nullptr); }

}  // namespace

bool is_listing_sort(const QString& sort)
{
    static const QStringList sorts{QStringLiteral("market_cap"), QStringLiteral("change_pct"), QStringLiteral("turnover"),
                                   QStringLiteral("ticker"), QStringLiteral("name")};
    return sorts.contains(sort);
}

bool is_listing_limit(int limit) { return limit == 250 || limit == 500 || limit == 1000 || limit == 2000; }

std::optional<Json> sector_rollup(const QString& exchange, QDate today)
{
    const std::vector<Listed> lines = listed_lines(exchange, today);
    if (lines.empty()) return std::nullopt;
    struct Group {
        QString sector;
        bool classified = false;
        int names = 0;
        double cap = 0;
        // Cap of the members that have a move. It is the divisor of the average move, so names
        // without one do not pull the average towards zero.
        double moved_cap = 0;
        double weighted_move = 0;
        int advancing = 0;
        int declining = 0;
    };
    std::vector<Group> groups;
    double total_cap = 0;
    int classified = 0;
    for (const Listed& l : lines) {
        // classified is part of the key, so lines without a sector form their own group and never
        // join a classified line whose sector text is empty.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.classified == l.classified && g.sector == l.sector; });
        if (it == groups.end()) {
            Group g;
            g.sector = l.sector;
            g.classified = l.classified;
            groups.push_back(std::move(g));
            // push_back can reallocate the vector and invalidate iterators, so it is taken again
            // from the end.
            it = groups.end() - 1;
        }
        ++it->names;
        it->cap += l.cap_usd;
        total_cap += l.cap_usd;
        if (l.classified) ++classified;
        if (l.change_pct) {
            it->moved_cap += l.cap_usd;
            it->weighted_move += l.cap_usd * *l.change_pct;
            // A move of exactly zero counts on neither side, so advancing plus declining can be
            // less than names.
            if (*l.change_pct > 0) ++it->advancing;
            if (*l.change_pct < 0) ++it->declining;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.cap > b.cap; });
    Json sectors = Json::array();
    int n = 0;
    for (const Group& g : groups) {
        const bool text = n++ % 2 == 1;
        Json e = Json::object();
        e["sector"] = g.classified ? Json(g.sector.toStdString()) : Json(nullptr);
        e["names"] = g.names;
        e["weight_pct"] = figure(total_cap > 0 ? g.cap / total_cap * 100.0 : 0.0, 2, text);
        // Weighted by cap: 300 at +2 percent and 100 at -2 percent give (600 - 200) / 400 = 1
        // percent. Null when no cap stands behind a move.
        e["change_pct"] = g.moved_cap > 0 ? figure(g.weighted_move / g.moved_cap, 4, text) : Json(nullptr);
        e["advancing"] = g.advancing;
        e["declining"] = g.declining;
        sectors.push_back(std::move(e));
    }
    Json out = Json::object();
    out["exchange"] = exchange.toStdString();
    out["names"] = int(lines.size());
    out["classified"] = classified;
    out["market_cap_usd"] = figure(total_cap, 0, true);
    out["cross_listing_dedup"] = true;
    out["sectors"] = std::move(sectors);
    return out;
}

std::optional<Json> listings(const QString& exchange, const std::optional<QString>& sector, const QString& sort,
                             int limit, QDate today)
{
    std::vector<Listed> lines = listed_lines(exchange, today);
    if (lines.empty()) return std::nullopt;
    if (sector) {
        const bool unclassified = *sector == QLatin1String(UNCLASSIFIED);
        // The filter runs after the check for listings, so a sector that matches nothing yields a
        // payload with no rows instead of none. Sector labels must match exactly, including case.
        std::erase_if(lines, [&](const Listed& l) { return unclassified ? l.classified : !l.classified || l.sector != *sector; });
    }
    const auto by = [&](const Listed& a, const Listed& b) {
        if (sort == QLatin1String("ticker")) return a.security->ticker < b.security->ticker;
        if (sort == QLatin1String("name")) return a.security->name < b.security->name;
        if (sort == QLatin1String("turnover")) return a.turnover > b.turnover;
        if (sort == QLatin1String("change_pct")) {
            if (a.change_pct && b.change_pct) return *a.change_pct > *b.change_pct;
            return a.change_pct.has_value() && !b.change_pct.has_value();
        }
        // Handles market_cap, and also any name not matched above, which is why the route checks
        // the sort first.
        return a.cap_usd > b.cap_usd;
    };
    std::stable_sort(lines.begin(), lines.end(), by);
    // Counted after the sector filter but before the cut: 620 matches with a limit of 250 give
    // total 620 and count 250.
    const int total = int(lines.size());
    if (lines.size() > std::size_t(limit)) lines.resize(limit);
    Json rows = Json::array();
    int n = 0;
    for (const Listed& l : lines) {
        const bool text = n++ % 2 == 1;
        const int decimals = l.last && *l.last < 10 ? 4 : 2;
        Json r = Json::object();
        r["ticker"] = l.security->ticker.toStdString();
        r["exchange"] = l.security->exchange.toStdString();
        r["name"] = l.security->name.toStdString();
        r["sector"] = l.classified ? Json(l.sector.toStdString()) : Json(nullptr);
        r["industry"] = l.classified ? Json(l.industry.toStdString()) : Json(nullptr);
        r["currency"] = l.security->currency.toStdString();
        r["last"] = l.last ? figure(*l.last, decimals, text) : Json(nullptr);
        r["change_pct"] = l.change_pct ? figure(*l.change_pct, 4, text) : Json(nullptr);
        r["turnover"] = l.last ? figure(l.turnover, 0, text) : Json(nullptr);
        // Takes the opposite form to the row's other figures, so a row with a price mixes numbers
        // and decimal text.
        r["market_cap_usd"] = figure(l.cap_usd, 0, !text);
        rows.push_back(std::move(r));
    }
    Json out = Json::object();
    out["sector"] = sector_text(sector);
    out["sort"] = sort.toStdString();
    out["limit"] = limit;
    out["count"] = int(rows.size());
    out["total"] = total;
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
    // bad is raised on failure but never cleared here, so the caller must set it to false first.
    // The fallback is returned without a range check.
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
        // Past this check limit holds a value, because an absent parameter falls back to 25; the
        // dereference below depends on that.
        if (bad)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("limit must be 1 to %1").arg(markets::MAX_ACTIVE_LIMIT));
        const std::optional<int> closes =
            bounded(c.request, QStringLiteral("closes_days"), 1, markets::MAX_CLOSES_DAYS, std::nullopt, &bad);
        if (bad)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("closes_days must be 1 to %1").arg(markets::MAX_CLOSES_DAYS));
        const std::optional<Json> answer =
            markets::most_active(exchange, by, *limit, closes, server_clock::now().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no listings on exchange %1").arg(exchange));
        return json_response(*answer);
    });

    // The sector boards take an exchange code or "ALL".
    const auto exchange_of = [](const ServerContext::Call& c, HttpResponse* error) -> std::optional<QString> {
        // error is filled only when none is returned. ALL fits the pattern too and needs no case
        // of its own; lower-case codes are refused, not converted.
        static const QRegularExpression code(QStringLiteral("^[A-Z0-9-]{1,16}$"));
        const QString exchange = c.args.value(0);
        if (code.match(exchange).hasMatch()) return exchange;
        *error = error_response(HttpStatus::UnprocessableEntity, QStringLiteral("exchange must be an exchange code or ALL"));
        return std::nullopt;
    };
    // exchange_of is captured by copy, because the local lambda is gone by the time a request
    // arrives.
    ctx.route(M::Get, QStringLiteral("/v1/markets/<arg>/sectors"), A::Bearer, [exchange_of](const ServerContext::Call& c) {
        HttpResponse error;
        const std::optional<QString> exchange = exchange_of(c, &error);
        if (!exchange) return error;
        const std::optional<Json> answer = markets::sector_rollup(*exchange, server_clock::now().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no listings on exchange %1").arg(*exchange));
        return json_response(*answer);
    });
    ctx.route(M::Get, QStringLiteral("/v1/markets/<arg>/listings"), A::Bearer, [exchange_of](const ServerContext::Call& c) {
        HttpResponse error;
        const std::optional<QString> exchange = exchange_of(c, &error);
        if (!exchange) return error;
        const QString sort = query_param(c.request, QStringLiteral("sort")).value_or(QStringLiteral("market_cap"));
        if (!markets::is_listing_sort(sort))
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("sort must be market_cap, change_pct, turnover, ticker or name"));
        bool ok = true;
        // An absent limit is parsed from the default text, so ok ends up true. Text that is not a
        // number, or overflows an int, sets it to false.
        const int limit = query_param(c.request, QStringLiteral("limit")).value_or(QStringLiteral("250")).toInt(&ok);
        if (!ok || !markets::is_listing_limit(limit))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("limit must be 250, 500, 1000 or 2000"));
        const std::optional<QString> sector = query_param(c.request, QStringLiteral("sector"));
        if (sector && (sector->isEmpty() || sector->size() > 64))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("sector must be 1 to 64 characters"));
        const std::optional<Json> answer =
            markets::listings(*exchange, sector, sort, limit, server_clock::now().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no listings on exchange %1").arg(*exchange));
        return json_response(*answer);
    });
}

// Constructed during static initialisation, which is how the routes get registered without a call
// from this code.
const RouteRegistrar registrar("markets", register_markets_routes);

}  // namespace
