/*
 * Builds the end-of-day board of one watchlist afresh at each read. The handler checks the id and
 * the hours, seeds the demo lists, loads the list and calls row_json for each item it can resolve,
 * up to the row cap. Each row is computed from the security's closes, its earnings report and its
 * tagged news. While doing so row_json also adds to totals the handler owns, and these become the
 * asof and coverage blocks once the last row is done.
 */
#include "server/routes/watchlist_analytics_routes.h"

#include "server/company_reports.h"
#include "server/news_feed.h"
#include "server/priced_history.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/user_lists.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using priced_history::Close;

Json number_or_null(std::optional<double> v)
{
    // JSON has no form for NaN or infinity, so both are served as null.
    if (!v || !std::isfinite(*v)) return nullptr;
    return *v;
}

// The close on or before `anchor`, unless the newest such close is more than the slack older.
std::optional<double> close_near(const std::vector<Close>& closes, QDate anchor)
{
    // The binary search needs the closes in ascending date order. It finds the first close after
    // the anchor, and the one before it is the answer; at the beginning there is none.
    auto it = std::upper_bound(closes.begin(), closes.end(), anchor,
                               [](QDate d, const Close& c) { return d < c.date; });
    if (it == closes.begin()) return std::nullopt;
    --it;
    // For an anchor on 15 June a close of 5 June, 10 days older, still counts; one of 4 June does
    // not.
    if (it->date.daysTo(anchor) > watchlist_analytics::ANCHOR_SLACK_DAYS) return std::nullopt;
    return it->value;
}

// The change as a fraction: 110 over a base of 100 gives 0.1. A missing, zero or negative base
// gives none, which also keeps the division defined.
std::optional<double> ratio_less_one(double last, std::optional<double> base)
{
    if (!base || *base <= 0) return std::nullopt;
    return last / *base - 1.0;
}

// Running totals over the rows built for one request; each request starts from zero.
struct Coverage {
    int names = 0, priced = 0, range = 0, vol = 0, earnings = 0, with_news = 0;
    qint64 articles = 0;
};

// Besides returning the row, this updates cov, both dates and stale in place, so it must run
// exactly once per row shown.
Json row_json(const Security& s, QDate today, const QDateTime& now, int hours, Coverage& cov, QDate& first_date,
              QDate& last_date, int& stale)
{
    Json r = Json::object();
    r["security_id"] = s.id;
    r["ticker"] = to_std(s.ticker);
    r["exchange"] = to_std(s.exchange);
    r["name"] = to_std(s.name);
    // 800 days back leaves ample room for the 12-month anchor, its slack and the 52-week test when
    // the last close is recent.
    const std::vector<Close> closes = priced_history::closes(s.id, false, s.currency, today.addDays(-800), today);
    ++cov.names;
    if (closes.empty()) {
        // The same keys as the branch below, in the same order, so that a row without prices keeps
        // its shape. A price figure added there belongs in this list too.
        for (const char* k : {"last_close", "return_1d", "return_1w", "return_1m", "return_3m", "return_6m", "return_12m",
                              "return_ytd", "pct_from_52w_high", "pct_from_52w_low", "pct_of_52w_range", "volatility_30d"})
            r[k] = nullptr;
    } else {
        const Close& last = closes.back();
        // Alternate rows carry the close as decimal text, as the wire may.
        r["last_close"] = s.id % 2 ? Json(QString::number(last.value, 'f', 4).toStdString()) : Json(last.value);
        r["return_1d"] = number_or_null(closes.size() > 1 ? ratio_less_one(last.value, closes[closes.size() - 2].value)
                                                          : std::nullopt);
        // Anchors count back from the last close, not from today, so a security that stopped
        // trading keeps returns over its own final periods. Month steps settle on a valid day: one
        // month before 31 March is the last day of February.
        const QDate d = last.date;
        r["return_1w"] = number_or_null(ratio_less_one(last.value, close_near(closes, d.addDays(-7))));
        r["return_1m"] = number_or_null(ratio_less_one(last.value, close_near(closes, d.addMonths(-1))));
        r["return_3m"] = number_or_null(ratio_less_one(last.value, close_near(closes, d.addMonths(-3))));
        r["return_6m"] = number_or_null(ratio_less_one(last.value, close_near(closes, d.addMonths(-6))));
        r["return_12m"] = number_or_null(ratio_less_one(last.value, close_near(closes, d.addYears(-1))));
        // For a last close in 2025 the base is the close on or shortly before 31 December 2024.
        r["return_ytd"] = number_or_null(ratio_less_one(last.value, close_near(closes, QDate(d.year() - 1, 12, 31))));
        const QDate year_ago = d.addYears(-1);
        if (closes.front().date <= year_ago) {
            // Starting both ends at the last close keeps them defined and the last close inside
            // the range. With a high of 120, a low of 80 and a last close of 100 the row gets
            // -0.1667, 0.25 and 0.5.
            double hi = last.value, lo = last.value;
            for (const Close& c : closes)
                if (c.date > year_ago) {
                    hi = std::max(hi, c.value);
                    lo = std::min(lo, c.value);
                }
            r["pct_from_52w_high"] = number_or_null(ratio_less_one(last.value, hi));
            r["pct_from_52w_low"] = number_or_null(ratio_less_one(last.value, lo));
            // A flat year has no width to divide by, so the place in the range is null.
            r["pct_of_52w_range"] = hi > lo ? Json((last.value - lo) / (hi - lo)) : Json(nullptr);
            ++cov.range;
        } else {
            r["pct_from_52w_high"] = nullptr;
            r["pct_from_52w_low"] = nullptr;
            r["pct_of_52w_range"] = nullptr;
        }
        // Thirty returns need 31 closes; the loop reads closes[i - 1], which this test keeps in
        // bounds.
        if (closes.size() > 30) {
            std::vector<double> returns;
            for (std::size_t i = closes.size() - 30; i < closes.size(); ++i)
                if (closes[i - 1].value > 0 && closes[i].value > 0) returns.push_back(std::log(closes[i].value / closes[i - 1].value));
            double mean = 0;
            for (double x : returns) mean += x;
            mean /= double(returns.size());
            double ss = 0;
            for (double x : returns) ss += (x - mean) * (x - mean);
            // A pair with a non-positive close was skipped above, and fewer than 30 returns give
            // null. Otherwise this is the sample deviation (30 - 1 = 29) scaled to a year of 252
            // trading days: 0.01 a day becomes about 0.159.
            r["volatility_30d"] = returns.size() == 30 ? Json(std::sqrt(ss / 29.0) * std::sqrt(252.0)) : Json(nullptr);
            if (returns.size() == 30) ++cov.vol;
        } else {
            r["volatility_30d"] = nullptr;
        }
        // Counts as priced only when the last close is at most 30 days old, so a row can show
        // prices and still not be counted.
        if (d.daysTo(today) <= 30) ++cov.priced;
        if (!first_date.isValid() || d < first_date) first_date = d;
        if (!last_date.isValid() || d > last_date) last_date = d;
    }
    // Set first so that the key is present on each row; it stays null for a non-stock, without a
    // next report or with a date that does not parse.
    r["next_earnings"] = nullptr;
    if (s.asset_class == AssetClass::Stock)
        if (const auto e = company_reports::earnings_json(s, today)) {
            const auto next = e->find("next_report");
            if (next != e->end() && next->is_object() && next->contains("date")) {
                const QDate day = QDate::fromString(QString::fromStdString((*next)["date"].get<std::string>()), Qt::ISODate);
                if (day.isValid()) {
                    Json n = Json::object();
                    n["date"] = (*next)["date"];
                    n["days_away"] = today.daysTo(day);
                    const std::string timing = next->contains("timing") && (*next)["timing"].is_string()
                                                   ? (*next)["timing"].get<std::string>()
                                                   : std::string();
                    // Only the beginning of the text matters; anything else, or no timing, is
                    // served as an empty string.
                    n["timing"] = timing.rfind("before", 0) == 0  ? "BeforeMarket"
                                  : timing.rfind("after", 0) == 0 ? "AfterMarket"
                                                                  : "";
                    r["next_earnings"] = std::move(n);
                    ++cov.earnings;
                }
            }
        }
    news_feed::Query q;
    q.limit = 2000;
    q.symbol = news_feed::tag_of(s.id);
    const QDateTime since = now.addSecs(-qint64(hours) * 3600);
    q.since = since.date();
    int count = 0, scored = 0;
    double polarity = 0;
    for (const news_feed::Article& a : news_feed::articles(q, now)) {
        // The query was given only the day of since. With a 24-hour window read at 06:00 on the
        // 10th, this drops what was published before 06:00 on the 9th.
        if (a.published < since) continue;
        ++count;
        if (a.polarity) {
            ++scored;
            polarity += *a.polarity;
        }
    }
    r["news_articles"] = count;
    // Averages over scored articles alone: five articles with two scored 0.4 and -0.2 give 0.1.
    // With none scored it is null, not 0, which would read as neutral.
    r["news_polarity"] = scored ? Json(polarity / scored) : Json(nullptr);
    cov.articles += count;
    if (count > 0) ++cov.with_news;
    if (closes.empty()) {
        r["date"] = nullptr;
        r["metrics_asof"] = nullptr;
    } else {
        const QDate d = closes.back().date;
        r["date"] = d.toString(Qt::ISODate).toStdString();
        // The nightly pass stamps the derived figures at 03:50 UTC: before it, a close of the
        // day before has figures one session behind.
        const bool behind = closes.size() > 1 && d.daysTo(now.date()) <= 1 && now.time() < QTime(3, 50) ;
        // With closes on the 9th and 10th, a read at 02:00 on the 11th gives the 9th, and from
        // 03:50 on it gives the 10th. A single close has no earlier bar to name, so it is not
        // counted as behind.
        r["metrics_asof"] = (behind ? closes[closes.size() - 2].date : d).toString(Qt::ISODate).toStdString();
        if (behind) ++stale;
    }
    return r;
}

void register_watchlist_analytics_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/watchlists/<arg>/analytics"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        int hours = 24;
        if (const auto text = query_param(c.request, QStringLiteral("hours"))) {
            const auto h = parse_id(text->trimmed());
            // The range is checked on the wide integer, before the narrowing to int below.
            if (!h || *h < 1 || *h > 720) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("hours must be a whole number from 1 to 720"));
            hours = int(*h);
        }
        const qint64 account = c.session->account_id;
        if (!user_lists::seed_demo_lists(ctx.db(), account))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the lists"));
        // Starts as Failed, so a read that fails without setting a reason answers 500 and not 404.
        user_lists::Miss miss = user_lists::Miss::Failed;
        const std::optional<Json> list = user_lists::watchlist_json(ctx.db(), account, *id, &miss);
        if (!list)
            return miss == user_lists::Miss::NotFound ? error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"))
                                                      : error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the lists"));
        // The clock is read once, so all rows share the same day and news window.
        const QDateTime now = server_clock::now();
        const QDate today = now.date();
        Json rows = Json::array();
        Coverage cov;
        QDate first, last;
        int stale = 0;
        int names = 0;
        const auto items = list->find("items");
        if (items != list->end() && items->is_array())
            for (const Json& item : *items) {
                ++names;
                // Goes on instead of stopping, so that names still counts the whole list: 250
                // known securities give 200 rows and names 250. An item that resolves to no
                // security takes no place under the cap.
                if (int(rows.size()) >= watchlist_analytics::MAX_ROWS) continue;
                const auto sid = item.find("security_id");
                const Security* s = sid != item.end() && sid->is_number_integer() ? find_security(sid->get<qint64>()) : nullptr;
                if (s) rows.push_back(row_json(*s, today, now, hours, cov, first, last, stale));
            }
        Json out = Json::object();
        // The size must be read before rows is moved into the answer two lines below.
        out["shown"] = rows.size();
        out["names"] = names;
        out["rows"] = std::move(rows);
        Json asof = Json::object();
        asof["from"] = first.isValid() ? Json(first.toString(Qt::ISODate).toStdString()) : Json(nullptr);
        asof["to"] = last.isValid() ? Json(last.toString(Qt::ISODate).toStdString()) : Json(nullptr);
        asof["stale_metrics"] = stale;
        out["asof"] = std::move(asof);
        Json coverage = Json::object();
        coverage["names"] = cov.names;
        coverage["priced"] = cov.priced;
        coverage["with_range_52w"] = cov.range;
        coverage["with_volatility"] = cov.vol;
        coverage["with_earnings_date"] = cov.earnings;
        coverage["news_articles"] = cov.articles;
        coverage["with_news"] = cov.with_news;
        out["coverage"] = std::move(coverage);
        return json_response(out);
    });
}

const RouteRegistrar registrar("watchlist_analytics", register_watchlist_analytics_routes);

}  // namespace
