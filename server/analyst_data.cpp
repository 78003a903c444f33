/*
 * Builds three JSON documents for a security: consensus estimates by horizon, the way those
 * estimates moved over recent months, and monthly rating snapshots. Variation comes from draws
 * keyed by the security id and a salt, so the documents agree because they go through the same
 * helpers with the same salts. horizons() picks the periods, figures() turns the company model
 * into a consensus for each, and revisions() walks back from it. snapshot_json() writes both the
 * current analyst block and the monthly rows. Without a company model, each of the three documents
 * is nullopt.
 */
#include "server/analyst_data.h"

#include "server/company_reports.h"
#include "server/fundamentals_model.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace analyst_data {
namespace {

using fundamentals_model::Consensus;
using fundamentals_model::consensus_of;
using fundamentals_model::draw;
using fundamentals_model::mix;
using fundamentals_model::text_hash;

constexpr int HISTORY_DAYS = 180;
constexpr int RATING_MONTHS = 36;
constexpr int WALL_STREET_MONTHS = 24;

double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// Decides whether a number is served as a string, for about one key in four. The choice hangs on
// the id, the key and extra, not on the value, so a field keeps one form across the horizons and
// history rows, where extra stays 0. Monthly snapshots pass the months back as extra, so there the
// form can change from row to row.
bool as_text(qint64 id, const char* key, std::uint64_t extra = 0)
{
    return mix(text_hash(key) ^ static_cast<std::uint64_t>(id) * 0xA11ull ^ extra) % 4 == 0;
}

Json number_json(qint64 id, const char* key, std::optional<double> v, int decimals, std::uint64_t extra = 0)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = round_to(*v, decimals);
    // The string keeps its trailing zeros: 2.5 at 2 decimals is sent as "2.50", while the number
    // form is 2.5. With 0 decimals the number form is an integer.
    if (as_text(id, key, extra)) return QString::number(r, 'f', decimals).toStdString();
    if (decimals == 0) return static_cast<long long>(std::llround(r));
    return r;
}

// A horizon of the consensus: its period and the model's figures for it.
struct Horizon {
    const char* code;
    QDate end;
    int first = 0;      // the newest quarter of the span
    int quarters = 1;   // 1 for a quarter, 4 for a year
    std::optional<double> year_ago_eps;
};

// Draw for one purpose, picked by the salt. For a horizon, k ^ 1 to k ^ 3 are used in figures()
// and k ^ 4 to k ^ 9 in estimates_json(); a reused number would tie two figures to the same draw.
double u(const Security& s, std::uint64_t salt) { return draw(s.id, mix(0x414E4100ull + salt)); }

struct Revision {
    QDate day;
    bool stamped = false;  // served as a date-time
    double eps = 0;
    double revenue = 0;
    int analysts = 0;
};

// The consensus of a horizon as it changed over the last HISTORY_DAYS, ending at the
// current figures: a random walk pinned to today's consensus.
std::vector<Revision> revisions(const Security& s, const char* code, double eps, double revenue, int analysts,
                                QDate today)
{
    const std::uint64_t salt = text_hash(code);
    const QDate start = today.addDays(-HISTORY_DAYS);
    struct Step {
        QDate day;
        double eps_walk;
        double revenue_walk;
    };
    std::vector<Step> steps;
    double eps_walk = 0, revenue_walk = 0;
    // The starting step is unconditional, so the result is never empty and estimates_json() can
    // call front() on it.
    steps.push_back({start, 0, 0});
    for (QDate d = start.addDays(1); d <= today; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5) continue;
        // The salt comes from the calendar day, not from the loop position, so a given day keeps
        // its step when today moves on. About 7% of weekdays get one, or roughly 9 in the 180
        // days.
        const auto day_salt = mix(salt ^ static_cast<std::uint64_t>(d.toJulianDay()));
        if (draw(s.id, mix(day_salt)) >= 0.07) continue;
        eps_walk += 0.03 * (draw(s.id, mix(day_salt + 1)) - 0.45);
        revenue_walk += 0.012 * (draw(s.id, mix(day_salt + 2)) - 0.45);
        steps.push_back({d, eps_walk, revenue_walk});
    }
    const double gained = std::floor(4 * draw(s.id, mix(salt + 3)));  // analysts who took up coverage
    std::vector<Revision> out;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& st = steps[k];
        Revision r;
        r.day = st.day;
        r.stamped = k % 5 == 3;
        // Subtracting the final walk brings the last factor back to 1, so EPS and revenue end on
        // the figures passed in. If the EPS walk ends at 0.02, the first row is 0.98 times today's
        // EPS.
        r.eps = eps * (1.0 + st.eps_walk - eps_walk);
        r.revenue = revenue * (1.0 + st.revenue_walk - revenue_walk);
        // The analyst count follows the date, not the walk. With 3 gained and a step 90 days back,
        // 1.5 rounds to 2 and the row shows two fewer; it never drops below 1.
        const double behind = static_cast<double>(st.day.daysTo(today)) / HISTORY_DAYS;
        r.analysts = std::max(1, analysts - static_cast<int>(std::round(gained * behind)));
        out.push_back(r);
    }
    return out;
}

std::vector<Horizon> horizons(const company_reports::Model& model)
{
    // Quarter indexes grow into the past and the estimated quarters are negative, so the year-ago
    // quarter is the index plus 4: -1 pairs with 3, and -2 with 2. The last concept slot is read
    // as EPS. Both years are calendar years counted from the year of q0; +1y has no year-ago
    // figure, which is served as null.
    const QDate q0 = model.quarter_end(-1);
    const QDate q1 = model.quarter_end(-2);
    const QDate y0(q0.year(), 12, 31);
    const QDate y1(q0.year() + 1, 12, 31);
    const QDate prior_year(q0.year() - 1, 12, 31);
    std::vector<Horizon> out = {
        {"0q", q0, -1, 1, model.quarter(3)[company_reports::CONCEPT_COUNT - 1]},
        {"+1q", q1, -2, 1, model.quarter(2)[company_reports::CONCEPT_COUNT - 1]},
        {"0y", y0, model.quarter_index(y0), 4,
         model.span(model.quarter_index(prior_year), 4)[company_reports::CONCEPT_COUNT - 1]},
        {"+1y", y1, model.quarter_index(y1), 4, std::nullopt},
    };
    return out;
}

Json snapshot_json(const Security& s, const Consensus& c, QDate day, double close, int months_back)
{
    // The months back go into the salts, so month 0 gets the same draws here whether the caller is
    // current_snapshot() or ratings_json().
    const auto extra = static_cast<std::uint64_t>(months_back);
    const bool us = s.exchange == QLatin1String("US");
    Json a = Json::object();
    a["rating"] = number_json(s.id, "rating", c.rating, 2, extra);
    auto count = [&](const char* key, int n) {
        // Some providers leave an empty bucket out rather than send 0.
        if (n == 0 && !us && u(s, text_hash(key) ^ extra) < 0.5) a[key] = nullptr;
        else a[key] = number_json(s.id, key, n, 0, extra);
    };
    count("strong_buy", c.strong_buy);
    count("buy", c.buy);
    count("hold", c.hold);
    count("sell", c.sell);
    count("strong_sell", c.strong_sell);
    a["target_price"] = number_json(s.id, "target_price", c.target_price, 2, extra);
    // The second published target covers US listings only, and not back to the start.
    if (us && months_back <= WALL_STREET_MONTHS)
        a["wall_street_target"] =
            number_json(s.id, "wall_street_target", c.target_price * (0.96 + 0.08 * u(s, 0x5753ull ^ extra)), 2, extra);
    else
        a["wall_street_target"] = nullptr;
    a["forward_pe"] = c.eps_fwd > 0 ? number_json(s.id, "forward_pe", close / c.eps_fwd, 2, extra) : Json(nullptr);
    a["asof"] = iso(day);
    return a;
}

Json current_snapshot(const Security& s, QDate today)
{
    const QDate day = snapshot_day(today);
    const double close = snapshot_close(s, day);
    const Consensus c = consensus_of(s, fundamentals_model::fundamentals_of(s, QStringLiteral("effective")), close);
    return snapshot_json(s, c, day, close, 0);
}

struct HorizonFigures {
    Horizon horizon;
    double eps = 0;
    double revenue = 0;
    int eps_analysts = 0;
    int revenue_analysts = 0;
};

std::vector<HorizonFigures> figures(const Security& s, const company_reports::Model& model)
{
    // Only the analyst count is read from this consensus; EPS and revenue come from the model's
    // spans, nudged by up to 2% and 1% either way. A value the model lacks counts as 0.
    const Consensus c = consensus_of(s, fundamentals_model::fundamentals_of(s, QStringLiteral("effective")), s.level);
    std::vector<HorizonFigures> out;
    for (const Horizon& h : horizons(model)) {
        const company_reports::Values v = model.span(h.first, h.quarters);
        const std::uint64_t k = text_hash(h.code);
        HorizonFigures f;
        f.horizon = h;
        const double eps = v[company_reports::CONCEPT_COUNT - 1].value_or(0.0);
        f.eps = eps * (1.0 + 0.04 * (u(s, k ^ 1) - 0.5));
        f.revenue = v[0].value_or(0.0) * (1.0 + 0.02 * (u(s, k ^ 2) - 0.5));
        // The second character tells "+1y" from "0y". With 20 analysts, either quarter gets 15,
        // "0y" 20 and "+1y" 17; revenue then has up to two fewer, but at least one.
        const double share = h.quarters == 1 ? 0.75 : (h.code[1] == '1' ? 0.85 : 1.0);
        f.eps_analysts = std::max(1, static_cast<int>(std::round(c.analysts * share)));
        f.revenue_analysts = std::max(1, f.eps_analysts - static_cast<int>(std::floor(3 * u(s, k ^ 3))));
        out.push_back(f);
    }
    return out;
}

}  // namespace

QDate snapshot_day(QDate today) { return QDate(today.year(), today.month(), 1); }

double snapshot_close(const Security& security, QDate day)
{
    // Fourteen days of bars bridge weekends and holidays around the first of the month. The last
    // bar is taken as the newest, so this needs bars in ascending date order.
    const std::vector<DailyBar> bars = price_series::daily_bars(security.id, day.addDays(-14), day, day);
    return bars.empty() ? security.level : bars.back().close;
}

std::optional<Json> estimates_json(const Security& s, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(s, today);
    if (!model) return std::nullopt;
    Json horizons_out = Json::object();
    for (const HorizonFigures& f : figures(s, *model)) {
        const Horizon& h = f.horizon;
        const std::uint64_t k = text_hash(h.code);
        // The spread is applied to the absolute EPS so that low stays below the average for a
        // loss: -2.00 with a spread of 0.10 gives a low of -2.20.
        const double spread_low = (h.quarters == 1 ? 0.04 : 0.06) + 0.1 * u(s, k ^ 4);
        const double spread_high = (h.quarters == 1 ? 0.04 : 0.06) + 0.1 * u(s, k ^ 5);
        const std::vector<Revision> history = revisions(s, h.code, f.eps, f.revenue, f.eps_analysts, today);
        // The consensus as it stood 30 days ago, and the moves since.
        const QDate month_ago = today.addDays(-30);
        // Ends as the newest EPS dated at least 30 days back. Moves after that day are counted
        // against the row before them, which may itself be older.
        double trend = history.front().eps;
        int up = 0, down = 0;
        for (std::size_t n = 0; n < history.size(); ++n) {
            if (history[n].day <= month_ago) trend = history[n].eps;
            if (n > 0 && history[n].day > month_ago) {
                if (history[n].eps > history[n - 1].eps) ++up;
                else if (history[n].eps < history[n - 1].eps) ++down;
            }
        }
        const int per_move = 1 + static_cast<int>(std::floor(2 * u(s, k ^ 6)));
        Json r = Json::object();
        r["period_end"] = iso(h.end);
        r["eps_avg"] = number_json(s.id, "eps_avg", f.eps, 2);
        r["eps_low"] = number_json(s.id, "eps_low", f.eps - std::abs(f.eps) * spread_low, 2);
        r["eps_high"] = number_json(s.id, "eps_high", f.eps + std::abs(f.eps) * spread_high, 2);
        r["eps_year_ago"] = number_json(s.id, "eps_year_ago", h.year_ago_eps, 2);
        r["eps_analysts"] = number_json(s.id, "eps_analysts", f.eps_analysts, 0);
        r["revenue_avg"] = number_json(s.id, "revenue_avg", f.revenue, 0);
        const bool ranged = h.quarters == 1 || u(s, k ^ 7) < 0.7;
        r["revenue_low"] = ranged ? number_json(s.id, "revenue_low", f.revenue * (0.94 + 0.04 * u(s, k ^ 8)), 0) : Json(nullptr);
        r["revenue_high"] = ranged ? number_json(s.id, "revenue_high", f.revenue * (1.02 + 0.04 * u(s, k ^ 9)), 0) : Json(nullptr);
        r["revenue_analysts"] = number_json(s.id, "revenue_analysts", f.revenue_analysts, 0);
        r["eps_trend_30d"] = number_json(s.id, "eps_trend_30d", trend, 2);
        r["eps_rev_up_30d"] = up * per_move;
        r["eps_rev_down_30d"] = down * per_move;
        horizons_out[h.code] = std::move(r);
    }
    Json out = Json::object();
    out["id"] = s.id;
    out["currency"] = s.currency.toStdString();
    out["horizons"] = std::move(horizons_out);
    out["analyst"] = current_snapshot(s, today);
    return out;
}

std::optional<Json> estimates_history_json(const Security& s, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(s, today);
    if (!model) return std::nullopt;
    Json horizons_out = Json::object();
    for (const HorizonFigures& f : figures(s, *model)) {
        Json rows = Json::array();
        for (const Revision& r : revisions(s, f.horizon.code, f.eps, f.revenue, f.eps_analysts, today)) {
            Json row = Json::object();
            row["asof"] = r.stamped ? (iso(r.day) + "T14:00:00Z") : iso(r.day);
            row["eps_avg"] = number_json(s.id, "eps_avg", r.eps, 2);
            row["revenue_avg"] = number_json(s.id, "revenue_avg", r.revenue, 0);
            row["eps_analysts"] = r.analysts;
            rows.push_back(std::move(row));
        }
        horizons_out[f.horizon.code] = std::move(rows);
    }
    Json out = Json::object();
    out["id"] = s.id;
    out["horizons"] = std::move(horizons_out);
    return out;
}

std::optional<Json> ratings_json(const Security& s, QDate today)
{
    if (!company_reports::Model::of(s, today)) return std::nullopt;
    const fundamentals_model::Fundamentals f = fundamentals_model::fundamentals_of(s, QStringLiteral("effective"));
    const QDate newest = snapshot_day(today);
    // Both ends count, hence the 1: with today in March 2025, the 36 months run from 1 April 2022
    // to 1 March 2025.
    const QDate oldest = newest.addMonths(-(RATING_MONTHS - 1));
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, oldest.addDays(-14), newest, today);
    Json ratings = Json::array();
    // The cursor only moves forward, so bars must be in ascending date order. A month without new
    // bars keeps the close of an earlier one.
    std::size_t next_bar = 0;
    std::optional<double> close;
    for (int back = RATING_MONTHS - 1; back >= 0; --back) {
        const QDate day = newest.addMonths(-back);
        while (next_bar < bars.size() && bars[next_bar].date <= day) close = bars[next_bar++].close;
        if (!close) continue;  // not listed yet
        const Consensus c = consensus_of(s, f, *close, back);
        ratings.push_back(snapshot_json(s, c, day, *close, back));
    }
    Json out = Json::object();
    out["id"] = s.id;
    out["ratings"] = std::move(ratings);
    return out;
}

}  // namespace analyst_data
