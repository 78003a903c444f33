/*
 * Answers three questions about an index: how its members moved over a window, who they are and
 * with what weight, and what the group's trailing P/E is. Each handler turns the path's id into an
 * index through index_of and hands it with the server's time to a payload builder in
 * index_members. The builders take members from the index's composition, which holds stored
 * securities and outside members that carry just their own text and weight. Closed sessions of the
 * index set the dates, and members' prices are read against those dates. The builders repeat the
 * index check themselves, so they can also be called without the routes.
 */
#include "server/routes/index_routes.h"

#include "server/company_profiles.h"
#include "server/fundamentals_model.h"
#include "server/http_json.h"
#include "server/index_composition.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using index_composition::Composition;
using index_composition::OutsideMember;
using Membership = Composition;

// Null when there is no composition for the index; the payload builders then answer with an empty
// member list.
const Membership* membership_of(qint64 index_id) { return index_composition::composition_of(index_id); }

// A member's market value in USD: the company's size, as its share count and caps follow it.
double market_value_usd(qint64 id)
{
    // An unknown id gives 0, not an empty value.
    const Security* s = find_security(id);
    return s ? fundamentals_model::market_value_usd(*s) : 0.0;
}

// The published weight of each stored member, as the index's own level is built from it.
struct WeightBasis {
    // Borrowed, not owned: the composition has to outlive the basis, and weight_of follows the
    // pointer without a null check.
    const Composition* index = nullptr;
};

WeightBasis weight_basis(const Membership& m) { return WeightBasis{&m}; }

double weight_of(qint64 id, const WeightBasis& basis) { return index_composition::weight_of(*basis.index, id); }

double round_to(double v, int decimals)
{
    // Scales, rounds halves away from zero and scales back: 1.23456 at 4 decimals becomes 1.2346.
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// The last bar on or before `day`, or nullptr.
const DailyBar* bar_on_or_before(const std::vector<DailyBar>& bars, QDate day)
{
    // The bars must be in ascending date order, since the loop stops at the first later one. For a
    // Saturday it gives Friday's bar. The pointer reaches into the caller's vector and ends with
    // it.
    const DailyBar* found = nullptr;
    for (const DailyBar& b : bars) {
        if (b.date > day) break;
        found = &b;
    }
    return found;
}

// The window's start: a stored close of the index on or before the window's reach. The year
// to date reaches back to the last day of the year before the clock's.
std::optional<QDate> window_start(const std::vector<DailyBar>& index_bars, QDate end, const QString& window,
                                  QDate today)
{
    // A single bar leaves no earlier close to measure from.
    if (index_bars.size() < 2) return std::nullopt;
    QDate reach;
    // One day means the previous session, not the calendar day before: with the end on a Monday
    // the search starts at Sunday and finds Friday's bar.
    if (window == QLatin1String("1d")) {
        const DailyBar* before = bar_on_or_before(index_bars, end.addDays(-1));
        return before ? std::optional<QDate>(before->date) : std::nullopt;
    }
    // Anything that is not 1w or 1m falls through to the year to date, so the caller has to check
    // the window's name first. A month back from 31 March is the last day of February, as Qt clips
    // the day.
    if (window == QLatin1String("1w"))
        reach = end.addDays(-7);
    else if (window == QLatin1String("1m"))
        reach = end.addMonths(-1);
    else
        reach = QDate(today.year() - 1, 12, 31);
    // The reach may fall on a day without trading, so the start becomes the date of the bar
    // actually found, which can lie earlier.
    const DailyBar* b = bar_on_or_before(index_bars, reach);
    return b ? std::optional<QDate>(b->date) : std::nullopt;
}

// Turns an empty text into null, so that a missing sector or industry is not served as "".
Json nullable(const QString& text) { return text.isEmpty() ? Json(nullptr) : Json(text.toStdString()); }

// The day the membership and the snapshot stand at: the index's last closed session, else
// the day of `now`.
QDate asof_day(qint64 index_id, const QDateTime& now)
{
    // Asks for one session, so the vector holds the latest closed one or nothing.
    const std::vector<DailyBar> last = market_data::closed_sessions(index_id, 1, now);
    return last.empty() ? now.date() : last.back().date;
}

// A member in the metric snapshot at `asof`: its market value in US dollars at the close
// and its trailing P/E (market value over trailing net income, none on a loss), as the
// metrics snapshot reports them.
struct SnapshotFigures {
    // The two figures are filled independently: a loss leaves the P/E empty but keeps the market
    // value, and a missing exchange rate does the reverse.
    std::optional<double> cap_usd;
    std::optional<double> pe_ttm;
};

SnapshotFigures snapshot_figures(const Security& s, QDate asof, QDate today)
{
    SnapshotFigures out;
    // The 30 days before the day let a member whose market was shut on it use its latest earlier
    // close. With no bar in that span both figures stay empty.
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, asof.addDays(-30), asof, today);
    const DailyBar* close = bar_on_or_before(bars, asof);
    if (!close || !(close->close > 0)) return out;
    const fundamentals_model::Fundamentals f = fundamentals_model::fundamentals_of(s, QStringLiteral("effective"));
    const double cap = close->close * f.shares;
    const double per_usd = fundamentals_model::fx_per_usd(s.currency);
    // The rate is units of the local currency per dollar, hence the division: a value of 50
    // billion at 1.25 per dollar is 40 billion dollars.
    if (per_usd > 0 && std::isfinite(cap) && cap > 0) out.cap_usd = cap / per_usd;
    // Takes the value before conversion: 50 billion over a net income of 2 billion is 25. A zero
    // or negative income gives no ratio.
    if (f.net_income > 0 && std::isfinite(cap) && cap > 0) out.pe_ttm = cap / f.net_income;
    return out;
}

}  // namespace

namespace index_members {

std::optional<KeptMembers> membership(qint64 index_id)
{
    const Membership* m = membership_of(index_id);
    if (!m) return std::nullopt;
    // Passes on the ids of the stored members and just the number of the outside ones, which have
    // no id.
    return KeptMembers{m->members, static_cast<int>(m->outside.size())};
}

// An empty result means that the id is no index or that the window is unknown. A valid index
// without sessions or without members still gets an answer, with nulls or an empty list.
std::optional<Json> returns_payload(qint64 index_id, const QString& window, const QDateTime& now)
{
    const Security* index = find_security(index_id);
    if (!index || index->asset_class != AssetClass::Index) return std::nullopt;
    if (window != QLatin1String("1d") && window != QLatin1String("1w") && window != QLatin1String("1m") &&
        window != QLatin1String("ytd"))
        return std::nullopt;

    const QDate today = now.date();
    const std::vector<DailyBar> last = market_data::closed_sessions(index_id, 1, now);
    std::optional<QDate> end = last.empty() ? std::nullopt : std::optional<QDate>(last.back().date);
    std::optional<QDate> start;
    if (end) {
        // The 400 days have to cover the longest window. With the end on 31 December of a leap
        // year the year to date reaches back 366 days, which leaves 34 more to find a bar in.
        const std::vector<DailyBar> index_bars = price_series::daily_bars(index_id, end->addDays(-400), *end, today);
        start = window_start(index_bars, *end, window, today);
    }

    // Keeps the unrounded change beside the finished row, so sorting does not have to read it back
    // from the JSON.
    struct Member {
        Json row;
        std::optional<double> change;
    };
    std::vector<Member> members;
    const Membership* m = membership_of(index_id);
    if (m) {
        const WeightBasis basis = weight_basis(*m);
        for (qint64 id : m->members) {
            const Security* s = find_security(id);
            // A stored id that no longer resolves is left out of the rows, and so out of the
            // coverage count below as well.
            if (!s) continue;
            Member out;
            std::optional<double> close_end;
            if (start && end) {
                // The 10 extra days find a close for members whose market was shut on the start
                // date. A member first traded after the start has no opening bar and gets no
                // change.
                const std::vector<DailyBar> bars = price_series::daily_bars(id, start->addDays(-10), *end, today);
                const DailyBar* b0 = bar_on_or_before(bars, *start);
                const DailyBar* b1 = bar_on_or_before(bars, *end);
                // Set apart from the change, so a member without an opening bar still shows its
                // last price.
                if (b1) close_end = b1->close;
                // An empty window (the year to date before its first session) is no change.
                if (b0 && b1 && b0->close > 0 && (b0->date < b1->date || *start == *end))
                    out.change = (b1->close / b0->close - 1.0) * 100.0;
            }
            const std::optional<company_profiles::Company> company = company_profiles::company_of(*s);
            out.row = Json::object();
            out.row["ticker"] = s->ticker.toStdString();
            out.row["exchange"] = s->exchange.toStdString();
            out.row["name"] = s->name.toStdString();
            out.row["sector"] = nullable(company ? company->sector : QString());
            out.row["change_pct"] = out.change ? Json(round_to(*out.change, 4)) : Json(nullptr);
            // The weight is null for an index without weights, which keeps it distinct from a
            // weight of 0.
            out.row["weight"] = m->weighted ? Json(round_to(weight_of(id, basis), 6)) : Json(nullptr);
            out.row["market_cap_usd"] = Json(std::round(market_value_usd(id)));
            out.row["last"] = close_end ? Json(round_to(*close_end, 4)) : Json(nullptr);
            out.row["currency"] = s->currency.toStdString();
            out.row["security_id"] = static_cast<long long>(s->id);
            members.push_back(std::move(out));
        }
        // Outside members have no stored prices, so their change, market value and last price are
        // null. They still count as members in the coverage.
        for (const OutsideMember& o : m->outside) {
            Member out;
            out.row = Json::object();
            out.row["ticker"] = o.ticker;
            out.row["exchange"] = o.exchange;
            out.row["name"] = o.name;
            out.row["sector"] = o.sector;
            out.row["change_pct"] = nullptr;
            out.row["weight"] = m->weighted ? Json(o.weight_share) : Json(nullptr);
            out.row["market_cap_usd"] = nullptr;
            out.row["last"] = nullptr;
            out.row["currency"] = o.currency;
            out.row["security_id"] = nullptr;
            members.push_back(std::move(out));
        }
    }
    // Best change first, members without one at the end. The sort is stable, so equal changes and
    // the members without data keep the order of the composition.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.change && b.change) return *a.change > *b.change;
        return a.change.has_value() && !b.change.has_value();
    });
    Json rows = Json::array();
    int with_data = 0;
    for (Member& member : members) {
        // Counts the members with a change while moving the rows out; the vector keeps its length,
        // so its size can still be read for the coverage.
        if (member.change) ++with_data;
        rows.push_back(std::move(member.row));
    }
    Json out = Json::object();
    out["index_id"] = static_cast<long long>(index_id);
    out["window"] = window.toStdString();
    out["returns"] = std::move(rows);
    // Both dates are null when the index has no closed session, as the start is looked for once an
    // end is known.
    out["start"] = start ? Json(start->toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["end"] = end ? Json(end->toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["coverage"] = {{"with_data", with_data}, {"members", static_cast<int>(members.size())}};
    return out;
}

std::optional<Json> members_payload(qint64 index_id, const QDateTime& now)
{
    const Security* index = find_security(index_id);
    if (!index || index->asset_class != AssetClass::Index) return std::nullopt;

    // Holds the sort keys next to the row, because the row itself is moved into the answer
    // afterwards.
    struct Member {
        Json row;
        std::optional<double> weight;
        QString ticker;
    };
    std::vector<Member> members;
    int resolved = 0;
    if (const Membership* m = membership_of(index_id)) {
        const WeightBasis basis = weight_basis(*m);
        for (qint64 id : m->members) {
            const Security* s = find_security(id);
            if (!s) continue;
            const std::optional<company_profiles::Company> company = company_profiles::company_of(*s);
            Member out;
            out.ticker = s->ticker;
            // Rounded before the sort, so weights that look equal in the answer also tie there:
            // 0.0123451 and 0.0123454 both become 0.012345 and go by ticker.
            if (m->weighted) out.weight = round_to(weight_of(id, basis), 6);
            out.row = Json::object();
            out.row["ticker"] = s->ticker.toStdString();
            out.row["exchange"] = s->exchange.toStdString();
            out.row["name"] = s->name.toStdString();
            out.row["sector"] = nullable(company ? company->sector : QString());
            out.row["industry"] = nullable(company ? company->industry : QString());
            out.row["weight"] = out.weight ? Json(*out.weight) : Json(nullptr);
            out.row["security_id"] = static_cast<long long>(s->id);
            members.push_back(std::move(out));
            // Counts stored members that were found; outside members add to the total but not to
            // this.
            ++resolved;
        }
        for (const OutsideMember& o : m->outside) {
            Member out;
            out.ticker = QString::fromLatin1(o.ticker);
            // Either each member of an index has a weight or none has, since the same flag decides
            // it for both loops. The sort needs this: with a mix, its two rules could contradict
            // each other.
            if (m->weighted) out.weight = o.weight_share;
            out.row = Json::object();
            out.row["ticker"] = o.ticker;
            out.row["exchange"] = o.exchange;
            out.row["name"] = o.name;
            out.row["sector"] = o.sector;
            out.row["industry"] = nullptr;
            out.row["weight"] = out.weight ? Json(*out.weight) : Json(nullptr);
            out.row["security_id"] = nullptr;
            members.push_back(std::move(out));
        }
    }
    // The heaviest first; without weights, by ticker.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.weight && b.weight && *a.weight != *b.weight) return *a.weight > *b.weight;
        return a.ticker < b.ticker;
    });
    Json rows = Json::array();
    for (Member& member : members) rows.push_back(std::move(member.row));
    Json out = Json::object();
    out["index_id"] = static_cast<long long>(index_id);
    out["members"] = std::move(rows);
    out["coverage"] = {{"members", static_cast<int>(members.size())}, {"resolved", resolved}};
    out["asof"] = asof_day(index_id, now).toString(Qt::ISODate).toStdString();
    return out;
}

// Joins the members' figures into one ratio for the index and a median. Members without a usable
// P/E still add to the market value, so that total can cover more companies than the ratio does.
std::optional<Json> pe_payload(qint64 index_id, const QDateTime& now)
{
    const Security* index = find_security(index_id);
    if (!index || index->asset_class != AssetClass::Index) return std::nullopt;

    const QDate asof = asof_day(index_id, now);
    int members = 0;
    double cap_sum = 0, pe_cap_sum = 0, earnings_sum = 0;
    // Tells a missing market value from a sum of 0, so the answer can be null when no member had a
    // price.
    bool any_cap = false;
    std::vector<double> pes;
    if (const Membership* m = membership_of(index_id)) {
        // The full membership, including ids that do not resolve and outside members, so with_pe
        // shows how much of the index the ratio rests on.
        members = static_cast<int>(m->members.size() + m->outside.size());
        for (qint64 id : m->members) {
            const Security* s = find_security(id);
            if (!s) continue;
            const SnapshotFigures f = snapshot_figures(*s, asof, now.date());
            if (f.cap_usd) {
                cap_sum += *f.cap_usd;
                any_cap = true;
            }
            // The ratio needs both figures, since the earnings are derived from the dollar value.
            if (!f.pe_ttm || !f.cap_usd) continue;
            // The harmonic mean weighted by market value: the members' value over their earnings.
            pe_cap_sum += *f.cap_usd;
            // Value over P/E gives earnings in dollars, so members in different currencies can be
            // added. Values of 300 at 30 and 100 at 10 both earn 10, and the ratio is 400 / 20 =
            // 20.
            earnings_sum += *f.cap_usd / *f.pe_ttm;
            pes.push_back(*f.pe_ttm);
        }
    }
    std::optional<double> pe, median;
    if (!pes.empty() && earnings_sum > 0) {
        pe = pe_cap_sum / earnings_sum;
        std::sort(pes.begin(), pes.end());
        const std::size_t n = pes.size();
        // Needs the sorted list: of three values it takes the middle one, of four the mean of the
        // second and third. The non-empty check above keeps n / 2 - 1 from wrapping below zero.
        median = n % 2 ? pes[n / 2] : (pes[n / 2 - 1] + pes[n / 2]) / 2.0;
    }
    Json out = Json::object();
    out["index_id"] = static_cast<long long>(index_id);
    out["pe_ttm"] = pe ? Json(round_to(*pe, 2)) : Json(nullptr);
    // The median as decimal text, as the metric snapshot serves its multiples.
    out["pe_ttm_median"] = median ? Json(QString::number(*median, 'f', 2).toStdString()) : Json(nullptr);
    out["market_cap_usd"] = any_cap ? Json(std::round(cap_sum)) : Json(nullptr);
    out["coverage"] = {{"with_pe", static_cast<int>(pes.size())}, {"members", members}};
    out["asof"] = asof.toString(Qt::ISODate).toStdString();
    return out;
}

}  // namespace index_members

namespace {

// The index of the path's id, or none (404) for an id that is no index.
const Security* index_of(const ServerContext::Call& c)
{
    bool ok = false;
    // Text that is not a number clears ok and ends in the same null as an unknown id or a security
    // of another class.
    const qint64 id = c.args.value(0).toLongLong(&ok);
    const Security* s = ok ? find_security(id) : nullptr;
    return s && s->asset_class == AssetClass::Index ? s : nullptr;
}

void register_index_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/indices/<arg>/returns"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) {
                  const Security* s = index_of(c);
                  if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such index"));
                  // Without the parameter the window is one day; an empty or unknown value is
                  // refused by returns_payload.
                  const QString window = query_param(c.request, QStringLiteral("window")).value_or(QStringLiteral("1d"));
                  // The index was checked just before, so an empty result here can only come from
                  // the window, which is why it is answered with 422 and not 404.
                  const auto payload = index_members::returns_payload(s->id, window, server_clock::now());
                  if (!payload)
                      return error_response(HttpStatus::UnprocessableEntity,
                                            QStringLiteral("window must be 1d, 1w, 1m or ytd"));
                  return json_response(*payload);
              });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/indices/<arg>/members"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) {
                  const Security* s = index_of(c);
                  if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such index"));
                  // Dereferenced without a test because index_of has already checked both
                  // conditions under which members_payload comes back empty. A new empty case in
                  // the builder would need a check here.
                  return json_response(*index_members::members_payload(s->id, server_clock::now()));
              });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/indices/<arg>/pe"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) {
                  const Security* s = index_of(c);
                  if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such index"));
                  // Rests on the same agreement: pe_payload returns empty just for what index_of
                  // refuses.
                  return json_response(*index_members::pe_payload(s->id, server_clock::now()));
              });
}

// Constructed during static initialization, so nothing in this source calls the registration
// function by name.
const RouteRegistrar registrar("indices", register_index_routes);

}  // namespace
