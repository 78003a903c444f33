/*
 * Builds the holder history of one security from noise draws keyed by its id and from fixed name
 * tables, without reading stored filings. The route handler resolves the stock and passes it with
 * the server's day to payload, which settles the share count and the number of captures and then
 * runs group_of for institutions and for funds. group_of first generates the moves, then sums them
 * up into JSON, and returns the unrounded total stake beside it so that payload can place the
 * capture rows around that total. Percentages of the company all rest on the one share count from
 * shares_outstanding.
 */
#include "server/routes/holder_history_routes.h"

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace holder_history {
namespace {

// Ranks below this stay on the list, and group_of generates three more as candidates for an exit.
// The 20 tier of the concentration table relies on the same number.
constexpr int LISTED = 20;

using stable_noise::mix;
using stable_noise::unit;

const char* const INSTITUTIONS[] = {
    "Meridian Index Advisors", "Blackridge Fund Management", "State Harbor Global", "Fidelis Capital Research",
    "Northern Ledger Trust", "Geode Point Capital", "Morgan Hill Investment Mgmt", "Capitol Square Group",
    "Norwood Asset Management", "Eastbay Wealth Partners", "Invesco Park Advisers", "Legacy Mutual Holdings",
    "Charter Oak Investment Co", "Wellsford Management LLP", "Dimensional Row Partners", "Bank of Tidewater",
    "Kingsbridge Capital LP", "Franklin Yard Advisers", "Ameriplan Financial", "T. Rowan Associates",
    "Lakeshore Pension Trust", "Summit Peak Quant", "Granite Harbor Advisors"};
const char* const FUNDS[] = {
    "Meridian Total Market Index Fd", "Meridian 500 Index Fund", "Blackridge Core Equity ETF",
    "State Harbor Select Sector Tr", "Fidelis Contrafund", "Invesco Park QQQ Trust", "Meridian Growth Index Fd",
    "Blackridge Large-Cap Growth ETF", "Capitol Square Balanced Fd", "Fidelis 500 Index Fund",
    "Meridian Institutional Index", "Norwood Dividend Growth Fd", "Charter Oak Value Fund", "Wellsford Equity Income",
    "T. Rowan Blue Chip Growth", "Franklin Yard Technology Fd", "Summit Peak Momentum ETF", "Ameriplan Balanced Fund",
    "Lakeshore Index Pension Fd", "Eastbay Focused Equity", "Dimensional Row US Core Eq", "Geode Point Extended Mkt"};

// One holder's position and its latest move. An empty optional means not known and is served as
// null, which differs from a stored zero.
struct Move {
    QString name;
    QString status;
    QString report_date;
    std::optional<double> shares, prior, change;
    // Exited moves keep this 1, because group_of leaves the loop pass before the field is
    // assigned.
    int seen = 1;
};

QString iso(QDate d) { return d.toString(Qt::ISODate); }

// The latest quarter end a 13F for it is due by (45 days after), and the month ends funds report.
QDate quarter_end_before(QDate day)
{
    // The first day of the day's own quarter, so stepping back one day lands on the quarter end
    // before it: 1 April gives 31 March. A quarter end gives the previous one, 31 March to 31
    // December, which is how group_of steps back a further quarter.
    QDate q(day.year(), ((day.month() - 1) / 3) * 3 + 1, 1);
    return q.addDays(-1);
}

// Rounds to the given decimals and gives null for a missing or non-finite value, also when text is
// asked for. As text the trailing zeros stay: 12.5 at 4 decimals is "12.5000", while the plain
// form is the number 12.5.
Json number(const std::optional<double>& v, int decimals, bool text = false)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double f = std::pow(10.0, decimals);
    const double r = std::round(*v * f) / f;
    return text ? Json(QString::number(r, 'f', decimals).toStdString()) : Json(r);
}

struct Group {
    Json json;
    double listed_pct = 0;
};

// Works in two passes: the first fills held and left rank by rank, the second derives counts,
// sums, tiers and dates from them. Outstanding must be above zero, as each percentage divides by
// it.
Group group_of(const Security& s, bool funds, double outstanding, QDate today, int captures)
{
    const quint32 id = quint32(s.id), kind = funds ? 2u : 1u;
    const auto* names = funds ? FUNDS : INSTITUTIONS;
    const int pool = funds ? int(std::size(FUNDS)) : int(std::size(INSTITUTIONS));
    // Filing dates: 13F holders the last due quarter end or the one before; funds month ends.
    const QDate due = quarter_end_before(today.addDays(-45));
    std::vector<Move> held, left;
    // The id picks the starting name and the modulo wraps round the table, so securities with
    // different remainders list the same names in a different order.
    const int start = int(id % quint32(pool));
    double pct = funds ? 3.2 : 8.4;
    for (int k = 0; k < LISTED + 3; ++k) {
        Move m;
        m.name = QString::fromLatin1(names[(start + k) % pool]);
        const double u = unit(id, kind, quint32(k));
        // On 16 May the due quarter end is 31 March, since 45 days earlier is 1 April; on 15 May
        // it is still 31 December. A fund drawn one month back on 16 May goes from 1 May to 1
        // April and then to 31 March.
        QDate report = funds ? QDate(today.year(), today.month(), 1).addMonths(-int(unit(id, kind, 50 + quint32(k)) * 3)).addDays(-1)
                             : unit(id, kind, 80 + quint32(k)) < 0.8 ? due : quarter_end_before(due);
        m.report_date = iso(report);
        const double shares = std::round(outstanding * pct / 100.0);
        // For draws from 0 to 1 each stake is 81 to 86 percent of the one before, so the list
        // comes out in order of size without a sort. From 8.4 a draw of 0.5 gives 8.4 * 0.835 =
        // 7.014.
        pct *= 0.86 - 0.05 * unit(id, kind, 30 + quint32(k));
        m.shares = shares;
        if (k >= LISTED) {
            // Left the reported list: the last position it reported, now gone.
            m.status = QStringLiteral("exited");
            m.prior = shares;
            // The whole position counts as sold, so the change percentage comes out as -100.
            m.change = -shares;
            m.shares = 0.0;
            // A draw below one half keeps the candidate, so a kind shows between none and three
            // exits.
            if (unit(id, kind, 90 + quint32(k)) < 0.5) left.push_back(m);
            continue;
        }
        // One draw picks the status by cumulative bounds: 0.35 added, 0.30 trimmed, 0.10
        // unchanged, 0.10 new and the remaining 0.15 unknown. The order of the tests matters, as
        // each relies on the earlier ones having failed.
        if (u < 0.35) {
            m.status = QStringLiteral("added");
            m.change = std::round(shares * (0.01 + 0.12 * unit(id, kind, 40 + quint32(k))));
        } else if (u < 0.65) {
            m.status = QStringLiteral("trimmed");
            m.change = -std::round(shares * (0.01 + 0.15 * unit(id, kind, 40 + quint32(k))));
        } else if (u < 0.75) {
            m.status = QStringLiteral("unchanged");
            m.change = 0.0;
        } else if (u < 0.85) {
            m.status = QStringLiteral("new");
            m.change = shares;
        } else {
            // Change and prior stay empty here, so both are served as null and the net sum passes
            // the holder over.
            m.status = QStringLiteral("unknown");
        }
        // Works back from the present position: 1,000,000 shares after adding 70,000 gives a prior
        // of 930,000. A new holder's prior becomes 0.
        if (m.change) m.prior = shares - *m.change;
        m.seen = m.status == QLatin1String("new") ? 1 : captures;
        held.push_back(m);
    }

    auto pct_of = [&](const std::optional<double>& v) { return v ? std::optional<double>(*v / outstanding * 100.0) : std::nullopt; };
    Json holders = Json::array(), exited = Json::array();
    int counts[5] = {0, 0, 0, 0, 0};  // added, trimmed, unchanged, new, unknown
    double net = 0, hhi = 0;
    QSet<QString> vintages;
    QString newest, oldest;
    // The rank k also decides which figures go out as text: shares on odd ranks, the change
    // percentage on each third. Readers of the JSON have to accept both forms. Exits pass ranks
    // from LISTED upward.
    auto to_json = [&](const Move& m, int k) {
        // Measured against the prior position: 70,000 on 930,000 is 7.5269. A new holder has a
        // prior of 0 and gets null instead of a division by zero.
        const std::optional<double> change_pct =
            m.change && m.prior && *m.prior > 0 ? std::optional<double>(*m.change / *m.prior * 100.0) : std::nullopt;
        const double assets = 0.05 + 2.5 * unit(id, kind, 60 + quint32(k));
        return Json{{"name", m.name.toStdString()},       {"status", m.status.toStdString()},
                    {"report_date", m.report_date.toStdString()}, {"shares", number(m.shares, 0, k % 2 == 1)},
                    {"pct_out", number(pct_of(m.shares), 4)},    {"prior_shares", number(m.prior, 0)},
                    {"change", number(m.change, 0)},              {"change_pct", number(change_pct, 4, k % 3 == 0)},
                    {"pct_assets", number(assets, 4)},            {"captures", m.seen}};
    };
    for (std::size_t k = 0; k < held.size(); ++k) {
        const Move& m = held[k];
        holders.push_back(to_json(m, int(k)));
        if (m.status == QLatin1String("added")) ++counts[0];
        else if (m.status == QLatin1String("trimmed")) ++counts[1];
        else if (m.status == QLatin1String("unchanged")) ++counts[2];
        else if (m.status == QLatin1String("new")) ++counts[3];
        if (m.change) net += *m.change;
        const double p = *m.shares / outstanding * 100.0;
        // Sums squared percentages, not fractions, over the listed holders: a stake of 8.4 adds
        // 70.56.
        hhi += p * p;
        vintages.insert(m.report_date);
        // ISO dates in text sort as the dates do, so plain string comparison finds the newest and
        // the oldest.
        if (newest.isEmpty() || m.report_date > newest) newest = m.report_date;
        if (oldest.isEmpty() || m.report_date < oldest) oldest = m.report_date;
    }
    for (std::size_t k = 0; k < left.size(); ++k) {
        exited.push_back(to_json(left[k], int(LISTED + k)));
        // Exits lower the net share change but stay out of the index, the dates and the tiers.
        net += *left[k].change;
    }

    Json tiers = Json::array();
    double listed_pct = 0;
    // Each tier compares today's largest holders with the prior stakes of those same holders. With
    // one going from 4 to 5 percent and a new one at 2, now is 7 and before is 4: the change is 3,
    // and 1 without new holders.
    for (int tier : {5, 10, 20}) {
        double now = 0, before = 0, before_ex_new = 0, now_ex_new = 0, new_pct = 0;
        int fresh = 0;
        for (int k = 0; k < tier && k < int(held.size()); ++k) {
            const Move& m = held[std::size_t(k)];
            const double p = *m.shares / outstanding * 100.0;
            now += p;
            const double prior = m.prior ? *m.prior / outstanding * 100.0 : p;  // unknown: no move
            before += prior;
            if (m.status == QLatin1String("new")) {
                ++fresh, new_pct += p;
            } else {
                now_ex_new += p, before_ex_new += prior;
            }
        }
        // The last tier spans the whole list, so its sum is the total that the capture rows start
        // from.
        if (tier == 20) listed_pct = now;
        Json t = {{"tier", tier}, {"pct_out", number(now, 4)}, {"change", number(now - before, 4)},
                  {"change_ex_new", number(now_ex_new - before_ex_new, 4)}, {"new_holders", fresh},
                  {"new_pct_out", number(new_pct, 4)}};
        tiers.push_back(std::move(t));
    }
    // The set has no order of its own, hence the sort, newest first.
    QStringList dates(vintages.begin(), vintages.end());
    std::sort(dates.begin(), dates.end(), std::greater<>());
    Json vintage_list = Json::array();
    for (const QString& d : dates) vintage_list.push_back(d.toStdString());
    Json out = {{"kind", funds ? "fund" : "institution"},
                {"holders", std::move(holders)},
                {"exited", std::move(exited)},
                {"counts", {{"holders", held.size()}, {"added", counts[0]}, {"trimmed", counts[1]}, {"unchanged", counts[2]},
                            {"new", counts[3]}, {"exited", left.size()}}},
                {"concentration", std::move(tiers)},
                {"hhi", number(hhi, 2)},
                {"net_shares", number(net, 0)},
                {"vintages", std::move(vintage_list)},
                {"newest_report", newest.toStdString()},
                {"oldest_report", oldest.toStdString()}};
    return {std::move(out), listed_pct};
}

}  // namespace

// Between 400 million and 15.4 billion shares for draws from 0 to 1, so the divisions in group_of
// have a divisor well above zero.
double shares_outstanding(const Security& s) { return std::round(4.0e8 + 1.5e10 * unit(quint32(s.id), 99)); }

Json payload(const Security& s, QDate today)
{
    Json out = {{"symbol", s.symbol.toStdString()}};
    // The early answer keeps the same keys as the full one, with zero captures and empty arrays,
    // so a reader needs no special case.
    if (s.exchange != QLatin1String("US")) {
        out["captures"] = 0;
        out["kinds"] = Json::array();
        out["capture_rows"] = Json::array();
        return out;
    }
    const quint32 id = quint32(s.id);
    // Two names in three have been captured on the last three Mondays; the rest once.
    const int captures = id % 3 == 2 ? 1 : 3;
    const double outstanding = shares_outstanding(s);
    Json kinds = Json::array(), rows = Json::array();
    // Qt numbers Monday as 1, so a Monday stays itself and a Wednesday goes back two days.
    QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    for (const bool funds : {false, true}) {
        Group g = group_of(s, funds, outstanding, today, captures);
        // Counts down so that the rows run from the oldest capture to the latest, a week apart.
        for (int c = captures - 1; c >= 0; --c) {
            // The latest capture has no drift and so matches the listed total; older ones move by
            // up to 0.6 points either way. The oldest row has no earlier capture to compare with,
            // so its entrants and exits are 0.
            const double drift = c == 0 ? 0.0 : (unit(id, funds ? 7u : 5u, quint32(c)) - 0.5) * 1.2;
            rows.push_back({{"kind", funds ? "fund" : "institution"}, {"asof", iso(monday.addDays(-7 * c)).toStdString()},
                            {"holders", LISTED}, {"pct_out", number(g.listed_pct + drift, 4)},
                            {"entrants", c == captures - 1 ? 0 : int(unit(id, 3, quint32(c)) * 3)},
                            {"exits", c == captures - 1 ? 0 : int(unit(id, 4, quint32(c)) * 3)}});
        }
        kinds.push_back(std::move(g.json));
    }
    out["captures"] = captures;
    out["kinds"] = std::move(kinds);
    out["capture_rows"] = std::move(rows);
    return out;
}

}  // namespace holder_history

namespace {

void register_holder_history_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/holder-history"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) {
                  const QString id = c.args.value(0);
                  const Security* s = stock_reads::stock_of(id);
                  // payload takes a reference, so an id that resolves to no stock has to be
                  // answered before the call.
                  if (!s) return stock_reads::no_stock(id);
                  return json_response(holder_history::payload(*s, server_clock::today()));
              });
}

const RouteRegistrar registrar("holder-history", register_holder_history_routes);

}  // namespace
