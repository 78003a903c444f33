/*
 * Scores reported earnings against estimates by calendar quarter. The reports() function gathers
 * the listings' past and expected reports once per day into a mutex-guarded cache, and
 * scorecard_json() picks one season and scope from it. The picked rows pass through stats_of() for
 * the summary, market, sector and trend figures, and through rail() for the largest beats and
 * misses. Reports still expected are kept apart from the scored ones and appear only in the weekly
 * report counts. Percentages and per-share figures go out through figure(), which alternates
 * between JSON numbers and decimal text, so readers must accept both.
 */
#include "server/routes/season_routes.h"

#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/cross_listings.h"
#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace seasons {
namespace {

// One listing's report for one period. In the cached list a past report has an actual figure,
// while an expected one has future set and neither estimate nor actual. The security is borrowed
// from the security list, which must outlive the cache.
struct Report {
    const Security* security = nullptr;
    std::optional<QString> sector;
    QDate period_end;
    QDate report_date;
    std::optional<double> estimate;
    std::optional<double> actual;
    bool future = false;  // expected, not yet out
};

// A calendar quarter that collects the fiscal periods ending in it. For 2024 and 3 the key is
// 2024Q3, the span runs from 2024-07-01 to 2024-09-30, and a period ending in August belongs to
// it.
struct Season {
    int year = 0;
    int quarter = 0;
    QString key() const { return QStringLiteral("%1Q%2").arg(year).arg(quarter); }
    QDate first_end() const { return QDate(year, quarter * 3 - 2, 1); }  // the span's first day
    QDate last_end() const { return QDate(year, quarter * 3, 1).addMonths(1).addDays(-1); }
    bool holds(QDate end) const { return end.year() == year && (end.month() - 1) / 3 + 1 == quarter; }
};

// The stored seasons, newest first: the calendar quarters that have ended by `today`.
std::vector<Season> stored(QDate today)
{
    std::vector<Season> out;
    // Starts at the running quarter, which the test below drops because its last day is not yet
    // past. On 30 September the third quarter is still left out; on 1 October it comes first.
    Season s{today.year(), (today.month() - 1) / 3 + 1};
    while (out.size() < std::size_t(STORED_SEASONS)) {
        if (s.last_end() < today) out.push_back(s);
        // Stepping back from the first quarter lands on the fourth of the year before.
        if (--s.quarter == 0) {
            s.quarter = 4;
            --s.year;
        }
    }
    return out;
}

// Searches just the stored seasons, so a well-formed key for the running quarter or one too far
// back gives none.
std::optional<Season> season_of(const QString& key, QDate today)
{
    for (const Season& s : stored(today))
        if (s.key() == key) return s;
    return std::nullopt;
}

// Takes a number or numeric text under the key. An absent key, null, unparsable text and
// non-finite values all give none, so callers have a single case to handle.
std::optional<double> number_of(const Json& parent, const char* key)
{
    const auto it = parent.find(key);
    if (it == parent.end()) return std::nullopt;
    double v = 0;
    if (it->is_number()) v = it->get<double>();
    else if (it->is_string()) {
        bool ok = false;
        v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// Gives an invalid date when the key is absent, is not a string or does not parse; callers must
// test isValid().
QDate day_of(const Json& parent, const char* key)
{
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_string()) return {};
    return QDate::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODate);
}

// Every listing's reports in the stored seasons, and those still expected in them.
std::shared_ptr<const std::vector<Report>> reports(QDate today)
{
    static std::mutex mutex;
    static QDate built_for;
    static std::shared_ptr<const std::vector<Report>> cached;
    // Held while the list is built, so simultaneous first requests of a day cause one build.
    // Callers share ownership of the result and can go on reading it after a later day replaces
    // it.
    const std::lock_guard lock(mutex);
    if (cached && built_for == today) return cached;
    const std::vector<Season> seasons = stored(today);
    // Reads the last stored season, so STORED_SEASONS must be at least 1.
    const QDate oldest = seasons.back().first_end();
    auto out = std::make_shared<std::vector<Report>>();
    for (const Security& s : all_securities()) {
        if (s.asset_class != AssetClass::Stock) continue;
        const std::optional<Json> history = company_reports::earnings_json(s, today);
        if (!history) continue;
        const cross_listings::Leg* leg = cross_listings::leg_of(s.id);
        std::optional<QString> sector;
        // The sector is left empty for a cross-listing leg on another venue, even when a company
        // profile exists. Such rows still count as reports, which lowers the classified share of
        // their market.
        if (const auto company = company_profiles::company_of(s); company && !(leg && !leg->same_venue))
            sector = company->sector;
        std::set<QDate> reported;
        const auto quarters = history->find("quarters");
        if (quarters != history->end() && quarters->is_array())
            for (const Json& q : *quarters) {
                Report r;
                r.security = &s;
                r.sector = sector;
                r.period_end = day_of(q, "period_end");
                // Only the older bound is tested here; holds() later decides which season a period
                // falls in.
                if (!r.period_end.isValid() || r.period_end < oldest) continue;
                r.actual = number_of(q, "eps_actual");
                if (!r.actual) continue;  // nothing was reported for the period
                r.estimate = number_of(q, "eps_estimate");
                r.report_date = day_of(q, "report_date");
                // A stored report date wins; the computed one stands in when it is absent or
                // unreadable.
                if (!r.report_date.isValid()) r.report_date = company_reports::report_date(s, r.period_end);
                // Reached only by periods with an actual figure, so a quarter listed without one
                // can still be added below as expected.
                reported.insert(r.period_end);
                out->push_back(std::move(r));
            }
        // The newest quarter end not yet reported, when its report lies ahead.
        const Season newest = seasons.front();
        const QDate end = newest.last_end();
        // A semi-annual filer is expected only for quarters ending in June or December, the months
        // divisible by 6.
        const bool files_this_quarter = !company_profiles::semi_annual(s) || end.month() % 6 == 0;
        if (files_this_quarter && !reported.count(end)) {
            const QDate due = company_reports::report_date(s, end);
            // A report due today or earlier adds no row: it is neither reported nor ahead.
            if (due > today) {
                Report r;
                r.security = &s;
                r.sector = sector;
                r.period_end = end;
                r.report_date = due;
                r.future = true;
                out->push_back(std::move(r));
            }
        }
    }
    cached = std::move(out);
    built_for = today;
    return cached;
}

// Counts for one group of reports. The scored ones split into beat, miss and met, and surprises
// has one entry for each of them. Among past reports, scored, no_estimate and zero_estimate add up
// to reports.
struct Stats {
    int reports = 0;
    int scored = 0;
    int beat = 0;
    int miss = 0;
    int met = 0;
    int no_estimate = 0;
    int zero_estimate = 0;
    int with_sector = 0;
    std::vector<double> surprises;  // sorted ascending
};

// Percent of the estimate's size; needs a row that passes is_scored(). Dividing by the absolute
// value keeps the sign right for losses: -0.10 against an estimate of -0.20 is +50.
double surprise_of(const Report& r) { return (*r.actual - *r.estimate) / std::abs(*r.estimate) * 100.0; }
// A zero estimate is left out because the surprise would divide by it.
bool is_scored(const Report& r) { return r.actual && r.estimate && *r.estimate != 0; }

// Expects past reports; callers filter out the expected ones, which would otherwise be counted as
// having no estimate.
Stats stats_of(const std::vector<const Report*>& rows)
{
    Stats s;
    for (const Report* r : rows) {
        ++s.reports;
        if (r->sector) ++s.with_sector;
        if (!r->estimate) ++s.no_estimate;
        else if (*r->estimate == 0) ++s.zero_estimate;
        if (!is_scored(*r)) continue;
        ++s.scored;
        const double surprise = surprise_of(*r);
        s.surprises.push_back(surprise);
        if (*r->actual > *r->estimate) ++s.beat;
        else if (*r->actual < *r->estimate) ++s.miss;
        else ++s.met;
    }
    // The ascending order is what quantile() requires.
    std::sort(s.surprises.begin(), s.surprises.end());
    return s;
}

// The value at fraction `q` of sorted values, interpolated; none when empty.
std::optional<double> quantile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty()) return std::nullopt;
    // A fractional position between neighbours: for 2, 4, 10, 20 the 0.25 quantile sits at 0.75
    // and gives 3.5, and the median sits at 1.5 and gives 7.
    const double at = q * double(sorted.size() - 1);
    const std::size_t lo = std::size_t(std::floor(at));
    // Clamped so that the last position, or a list of one, does not read past the end.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - double(lo));
}

// None for an empty whole, which figure() turns into null rather than 0 percent. With 7 of 16 the
// share is 43.75, shown as 43.8 at one decimal.
std::optional<double> share(int part, int whole)
{
    return whole > 0 ? std::optional(100.0 * part / whole) : std::nullopt;
}

// A percent figure as a JSON number or, when `as_text`, as decimal text.
Json figure(const std::optional<double>& v, bool as_text, int decimals = 2)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double p = std::pow(10.0, decimals);
    const double r = std::round(*v * p) / p;
    if (as_text) return QString::number(r, 'f', decimals).toStdString();
    return r;
}

// Formats one market or sector. Neighbouring figures take opposite forms, and as_text flips the
// whole pattern. With as_text false, scored_pct is a number and beat_pct is text.
Json group_row(const QString& label, const std::vector<const Report*>& rows, bool market, bool as_text)
{
    const Stats s = stats_of(rows);
    double mean = 0;
    for (double v : s.surprises) mean += v;
    Json row = Json::object();
    row["label"] = label.toStdString();
    row["reports"] = s.reports;
    row["scored"] = s.scored;
    row["beat"] = s.beat;
    row["miss"] = s.miss;
    row["met"] = s.met;
    row["scored_pct"] = figure(share(s.scored, s.reports), as_text, 1);
    row["beat_pct"] = figure(share(s.beat, s.scored), !as_text, 1);
    row["median_surprise"] = figure(quantile(s.surprises, 0.5), as_text);
    row["p25_surprise"] = figure(quantile(s.surprises, 0.25), !as_text);
    row["p75_surprise"] = figure(quantile(s.surprises, 0.75), as_text);
    row["mean_surprise"] = figure(s.surprises.empty() ? std::nullopt : std::optional(mean / double(s.surprises.size())), !as_text);
    // Shown for markets only: the sector groups hold just rows that have a sector, so theirs would
    // be 100.
    if (market) row["classified_pct"] = figure(share(s.with_sector, s.reports), as_text, 1);
    return row;
}

// ALL leaves out cross-listing legs, while a single exchange includes them. The counts of the
// single exchanges can therefore add up to more than ALL.
bool in_scope(const Security& s, const QString& scope)
{
    if (scope == QLatin1String("ALL")) return cross_listings::leg_of(s.id) == nullptr;
    return s.exchange == scope;
}

// Qt numbers Monday 1 to Sunday 7, so a Thursday moves back 3 days and a Sunday 6.
QDate monday_of(QDate d) { return d.addDays(1 - d.dayOfWeek()); }

// Takes the rows by value because it erases from and sorts its own copy; the caller passes one
// list for both rails. The rows must be scored, since surprise_of() reads both figures.
Json rail(std::vector<const Report*> rows, bool beats)
{
    std::erase_if(rows, [&](const Report* r) {
        const double s = surprise_of(*r);
        // Tiny estimates give outsized percentages: 0.02 against 0.004 is a 400 percent surprise.
        // They are dropped here but stay in the statistics. Exact matches are dropped from both
        // rails.
        return std::abs(*r->estimate) < 0.005 || (beats ? !(s > 0) : !(s < 0));
    });
    // Largest beat or deepest miss first; equal surprises keep the order in which they came in.
    std::stable_sort(rows.begin(), rows.end(), [&](const Report* a, const Report* b) {
        return beats ? surprise_of(*a) > surprise_of(*b) : surprise_of(*a) < surprise_of(*b);
    });
    if (rows.size() > std::size_t(RAIL_LENGTH)) rows.resize(RAIL_LENGTH);
    Json out = Json::array();
    int n = 0;
    for (const Report* r : rows) {
        const bool text = n++ % 2 == 1;
        out.push_back({{"ticker", r->security->ticker.toStdString()},
                       {"exchange", r->security->exchange.toStdString()},
                       {"eps_estimate", figure(r->estimate, text)},
                       {"eps_actual", figure(r->actual, !text)},
                       {"surprise_pct", figure(surprise_of(*r), text)}});
    }
    return out;
}

}  // namespace

// Checks the shape only. Whether the season is stored is decided by season_of().
bool is_season_key(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}Q[1-4]$"));
    return pattern.match(key).hasMatch();
}

Json index_json(QDate today)
{
    Json list = Json::array();
    const std::vector<Season> seasons = stored(today);
    for (const Season& s : seasons)
        list.push_back({{"key", s.key().toStdString()},
                        {"period_end_from", s.first_end().toString(Qt::ISODate).toStdString()},
                        {"period_end_to", s.last_end().toString(Qt::ISODate).toStdString()}});
    // The set removes duplicates and gives the codes in sorted order.
    std::set<QString> exchanges;
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Stock) exchanges.insert(s.exchange);
    Json codes = Json::array();
    for (const QString& e : exchanges) codes.push_back(e.toStdString());
    return Json{{"seasons", std::move(list)}, {"exchanges", std::move(codes)}, {"default", seasons.front().key().toStdString()}};
}

// None covers two cases, a season that is not stored and an exchange without stocks. A known
// exchange with no reports in the season still gets a scorecard, with zero counts and null
// percentages.
std::optional<Json> scorecard_json(const QString& key, const QString& scope, QDate today)
{
    const std::optional<Season> season = season_of(key, today);
    if (!season) return std::nullopt;
    if (scope != QLatin1String("ALL") &&
        std::none_of(all_securities().begin(), all_securities().end(),
                     [&](const Security& s) { return s.asset_class == AssetClass::Stock && s.exchange == scope; }))
        return std::nullopt;
    // Must stay in scope to the end, because rows, future and the group maps hold pointers into
    // this list.
    const std::shared_ptr<const std::vector<Report>> all = reports(today);

    std::vector<const Report*> rows;
    std::vector<const Report*> future;
    std::map<QString, std::vector<const Report*>> by_market, by_sector;
    for (const Report& r : *all) {
        if (!season->holds(r.period_end) || !in_scope(*r.security, scope)) continue;
        if (r.future) {
            future.push_back(&r);
            continue;
        }
        rows.push_back(&r);
        by_market[r.security->exchange].push_back(&r);
        // Reports without a sector appear in no sector group, so the sector counts can add up to
        // less than the summary.
        if (r.sector) by_sector[*r.sector].push_back(&r);
    }
    const Stats s = stats_of(rows);

    const QDate settles = season->last_end().addDays(SETTLE_DAYS);
    // On the settling day itself the season is already settled, so days_to_settle is at least 1
    // whenever it is present.
    const bool filling = today < settles;
    Json head = Json::object();
    head["key"] = season->key().toStdString();
    head["period_end_from"] = season->first_end().toString(Qt::ISODate).toStdString();
    head["period_end_to"] = season->last_end().toString(Qt::ISODate).toStdString();
    head["status"] = filling ? "filling" : "settled";
    if (filling) head["days_to_settle"] = today.daysTo(settles);

    Json summary = Json::object();
    summary["reports"] = s.reports;
    summary["scored"] = s.scored;
    summary["no_estimate"] = s.no_estimate;
    summary["zero_estimate"] = s.zero_estimate;
    summary["beat_pct"] = figure(share(s.beat, s.scored), false, 1);
    summary["miss_pct"] = figure(share(s.miss, s.scored), true, 1);
    summary["median_surprise"] = figure(quantile(s.surprises, 0.5), false);

    // Counts distinct securities, since one listing may have more than one period ending in the
    // quarter.
    std::set<qint64> securities;
    int rail_excluded = 0, future_dated = 0;
    for (const Report* r : rows) {
        securities.insert(r->security->id);
        // Must use the same 0.005 bound as rail(), or this count would not match what the rails
        // leave out.
        if (is_scored(*r) && std::abs(*r->estimate) < 0.005) ++rail_excluded;
        // Counts reports that have an actual figure but a report date after today; the expected
        // ones are not in rows.
        if (r->report_date > today) ++future_dated;
    }
    Json coverage = Json::object();
    coverage["securities"] = int(securities.size());
    coverage["exchanges"] = int(by_market.size());
    coverage["no_estimate"] = s.no_estimate;
    coverage["zero_estimate"] = s.zero_estimate;
    coverage["with_sector"] = s.with_sector;
    coverage["rail_excluded"] = rail_excluded;
    coverage["future_dated"] = future_dated;

    // Markets and sectors, the most reports first.
    const auto groups = [](const std::map<QString, std::vector<const Report*>>& by, bool market) {
        std::vector<std::pair<QString, const std::vector<const Report*>*>> order;
        for (const auto& [label, list] : by) order.push_back({label, &list});
        // The input comes from a map in label order and the sort is stable, so groups of equal
        // size stay alphabetical.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second->size() > b.second->size(); });
        Json out = Json::array();
        int n = 0;
        for (const auto& [label, list] : order) out.push_back(group_row(label, *list, market, n++ % 2 == 1));
        return out;
    };

    Json trend = Json::array();
    const std::vector<Season> seasons = stored(today);
    int n = 0;
    // Walks the newest-first list backwards, so the trend runs from oldest to newest. It covers
    // the stored seasons whichever one was asked for, in the same scope.
    for (auto it = seasons.rbegin(); it != seasons.rend(); ++it) {
        std::vector<const Report*> in;
        for (const Report& r : *all)
            if (!r.future && it->holds(r.period_end) && in_scope(*r.security, scope)) in.push_back(&r);
        const Stats t = stats_of(in);
        const bool text = n++ % 2 == 1;
        trend.push_back({{"label", it->key().toStdString()},
                         {"scored", t.scored},
                         {"beat_pct", figure(share(t.beat, t.scored), text, 1)},
                         {"median_surprise", figure(quantile(t.surprises, 0.5), !text)}});
    }

    std::vector<const Report*> scored;
    for (const Report* r : rows)
        if (is_scored(*r)) scored.push_back(r);

    // Keyed by week and then by the expected flag, so the list is in date order and a week with
    // both kinds gives two entries, past reports first.
    std::map<std::pair<QDate, bool>, int> weeks;
    for (const Report* r : rows) ++weeks[{monday_of(r->report_date), false}];
    for (const Report* r : future) ++weeks[{monday_of(r->report_date), true}];
    Json report_weeks = Json::array();
    for (const auto& [week, count] : weeks)
        report_weeks.push_back({{"week", week.first.toString(Qt::ISODate).toStdString()}, {"reports", count}, {"future", week.second}});

    Json out = Json::object();
    out["season"] = std::move(head);
    out["scope"] = scope.toStdString();
    out["summary"] = std::move(summary);
    out["coverage"] = std::move(coverage);
    out["markets"] = groups(by_market, true);
    out["sectors"] = groups(by_sector, false);
    out["trend"] = std::move(trend);
    out["beats"] = rail(scored, true);
    out["misses"] = rail(scored, false);
    out["report_weeks"] = std::move(report_weeks);
    return out;
}

}  // namespace seasons

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Malformed keys and scopes are refused with 422 before any lookup; well-formed ones that match
// nothing stored give 404. A request without a scope gets ALL.
void register_season_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/earnings/seasons"), A::Bearer, [](const ServerContext::Call&) {
        return json_response(seasons::index_json(server_clock::now().date()));
    });
    ctx.route(M::Get, QStringLiteral("/v1/earnings/seasons/<arg>"), A::Bearer, [](const ServerContext::Call& c) {
        static const QRegularExpression code(QStringLiteral("^(ALL|[A-Z0-9-]{1,16})$"));
        const QString key = c.args.value(0);
        if (!seasons::is_season_key(key))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("season must read YYYYQn"));
        const QString scope = query_param(c.request, QStringLiteral("scope")).value_or(QStringLiteral("ALL"));
        if (!code.match(scope).hasMatch())
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("scope must be ALL or an exchange code"));
        const std::optional<Json> answer = seasons::scorecard_json(key, scope, server_clock::now().date());
        if (!answer) return error_response(HttpStatus::NotFound, QStringLiteral("no stored season %1 on %2").arg(key, scope));
        return json_response(*answer);
    });
}

// Hands over the registration function during static initialization.
const RouteRegistrar registrar("seasons", register_season_routes);

}  // namespace
