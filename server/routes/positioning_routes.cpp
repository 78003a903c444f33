/*
 * Computes weekly futures-positioning figures from a fixed table of markets, sine cycles and
 * seeded noise, and serves them as JSON; nothing is stored. The clock gives the newest released
 * report, report_dates lists the weeks up to it, and week_values works out one market's figures
 * for one week. Those figures depend only on the market and the week number, so both routes give
 * the same numbers for the same report. Date steps run on Tuesdays and are converted to report
 * days last, because release times are counted from the Tuesday.
 */
#include "server/routes/positioning_routes.h"

#include "server/exchange_calendar.h"
#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace positioning_archive {
namespace {

// One row of the table. `report` and `code` together identify a market, and `report` also selects
// its categories, so it must be one of the names categories_of knows.
struct Market {
    const char* report;
    const char* code;
    const char* label;
    const char* name;
    const char* board_group;  // nullptr: only the source's own group is sent
    const char* group;
    const char* units;
    const char* link;         // nullptr: no catalogue link
    double scale;             // a typical open interest
    double spec_share;        // the speculative net's swing as a share of the scale
    // Added to the long side of the last category only, so total longs exceed total shorts by this
    // amount.
    int residual;             // contracts the category nets miss zero by
};

// The table is built once on first use and never changes, so the pointers find_market hands out
// stay valid while requests run.
const std::vector<Market>& markets()
{
    static const std::vector<Market> m{
        {"disaggregated", "067651", "WTI crude", "WTI-PHYSICAL - NEW YORK MERCANTILE EXCHANGE", "Energy", "NATURAL RESOURCES",
         "(CONTRACTS OF 1,000 BARRELS)", "commodity:WTI", 1900000, 0.12, 0},
        {"disaggregated", "023651", "Natural gas", "NAT GAS NYME (CONSOLIDATED) - NEW YORK MERCANTILE EXCHANGE", "Energy",
         "NATURAL RESOURCES", "(CONTRACTS OF 10,000 MMBTU)", "commodity:NG", 1500000, 0.09, 2},
        {"disaggregated", "088691", "Gold", "GOLD - COMMODITY EXCHANGE INC.", "Metals", "NATURAL RESOURCES",
         "(CONTRACTS OF 100 TROY OUNCES)", "commodity:XAUUSD", 520000, 0.35, 0},
        {"disaggregated", "084691", "Silver", "SILVER - COMMODITY EXCHANGE INC.", "Metals", "NATURAL RESOURCES",
         "(CONTRACTS OF 5,000 TROY OUNCES)", "commodity:XAGUSD", 160000, 0.30, 0},
        {"disaggregated", "085692", "Copper", "COPPER- #1 - COMMODITY EXCHANGE INC.", "Metals", "NATURAL RESOURCES",
         "(CONTRACTS OF 25,000 POUNDS)", "commodity:HG", 230000, 0.22, 0},
        {"legacy", "002602", "Corn", "CORN - CHICAGO BOARD OF TRADE", "Grains", "AGRICULTURE", "(CONTRACTS OF 5,000 BUSHELS)",
         nullptr, 1550000, 0.18, 0},
        {"legacy", "001602", "Wheat (SRW)", "WHEAT-SRW - CHICAGO BOARD OF TRADE", "Grains", "AGRICULTURE",
         "(CONTRACTS OF 5,000 BUSHELS)", nullptr, 420000, 0.20, 0},
        {"tff", "13874A", "E-mini S&P 500", "E-MINI S&P 500 - CHICAGO MERCANTILE EXCHANGE", "Financials", "FINANCIAL",
         "($50 X S&P 500 INDEX)", "index:GSPC", 2200000, 0.10, 0},
        {"tff", "209742", "E-mini Nasdaq-100", "NASDAQ MINI - CHICAGO MERCANTILE EXCHANGE", "Financials", "FINANCIAL",
         "($20 X NASDAQ 100 INDEX)", "index:NDX.INDX", 260000, 0.15, 0},
        {"tff", "043602", "10-year Treasury note", "UST 10Y NOTE - CHICAGO BOARD OF TRADE", "Financials", "FINANCIAL",
         "(CONTRACTS OF $100,000 FACE VALUE)", "macro:US.DGS10", 4400000, 0.14, 0},
        {"tff", "099741", "Euro FX", "EURO FX - CHICAGO MERCANTILE EXCHANGE", "Financials", "FINANCIAL",
         "(CONTRACTS OF EUR 125,000)", nullptr, 690000, 0.16, 0},
    };
    return m;
}

// One trader category. Its prefix begins the value names, as in "swap_long", "swap_short" and
// "swap_spread".
struct Cat {
    const char* prefix;
    bool spread;
    double gross;  // the category's gross as a share of the scale
};

// Order carries meaning: the first entry balances the others, the last takes the residual, and
// spec_index picks the speculative one by position. Reordering a list changes the figures.
const std::vector<Cat>& categories_of(const QString& report)
{
    static const std::vector<Cat> disagg{
        {"prod_merc", false, 0.20}, {"swap", true, 0.14}, {"m_money", true, 0.12}, {"other_rept", true, 0.07}, {"nonrept", false, 0.04}};
    static const std::vector<Cat> tff{
        {"dealer", true, 0.10}, {"asset_mgr", true, 0.22}, {"lev_money", true, 0.12}, {"other_rept", true, 0.05}, {"nonrept", false, 0.05}};
    static const std::vector<Cat> legacy{{"comm", false, 0.32}, {"noncomm", true, 0.16}, {"nonrept", false, 0.06}};
    static const std::vector<Cat> none;
    if (report == QLatin1String("disaggregated")) return disagg;
    if (report == QLatin1String("tff")) return tff;
    if (report == QLatin1String("legacy")) return legacy;
    return none;
}

// The spec category is the third of a five-category family and the second of legacy.
int spec_index(const QString& report) { return report == QLatin1String("legacy") ? 1 : 2; }

// qHash is called with its default seed and not the per-process one QHash uses, so a market keeps
// its seed, and its figures, after a restart.
quint32 seed_of(const Market& m) { return qHash(QByteArray(m.code)) ^ qHash(QByteArray(m.report)); }

// The week number of a report date, counted on its Tuesday so that a holiday Monday keeps it.
qint64 week_of(QDate day) { return (QDate(1970, 1, 6).daysTo(day) + 1) / 7; }

const double TAU = 2.0 * std::numbers::pi;

// A present name with an empty optional is a withheld figure, and an absent name one that is not
// produced. The map sorts by name, which sets the member order in the latest answer.
struct Week {
    std::map<std::string, std::optional<double>> values;
};

// Builds the nets first, then lays them over a gross position to get longs and shorts, then sums
// the totals. The category list must not be empty, since the first net is written without a check.
Week week_values(const Market& m, QDate day)
{
    const QString report = QString::fromLatin1(m.report);
    const std::vector<Cat>& cats = categories_of(report);
    const quint32 seed = seed_of(m);
    // Tuesday 1970-01-13 is 7 days from the base and gives (7 + 1) / 7 = 1; the Monday before
    // gives (6 + 1) / 7 = 1 as well. A report moved to Monday thus keeps its week's figures.
    const double w = double(week_of(day));
    const int spec = spec_index(report);
    // Drawn from the seed alone, so it is constant over time for a market and sets its cycles
    // apart from those of other markets.
    const double phase = TAU * stable_noise::unit(seed, 1);
    std::vector<double> nets(cats.size(), 0.0);
    double rest = 0.0;
    // Starts at 1 because the first category gets no cycle of its own; its net is whatever
    // balances the rest.
    for (std::size_t i = 1; i < cats.size(); ++i) {
        double net = 0.0;
        if (int(i) == spec) {
            // Two cycles of 83 and 19 weeks around a long bias. For gold the swing is 0.35 *
            // 520000 = 182000, so the net centres on 0.35 * 182000 = 63700 and, before noise,
            // stays between -0.65 and 1.35 times the swing.
            net = m.spec_share * m.scale *
                  (0.35 + 0.75 * std::sin(TAU * w / 83.0 + phase) + 0.25 * std::sin(TAU * w / 19.0 + 2.0 * phase) +
                   0.08 * (stable_noise::unit(seed, quint32(w), 7) - 0.5));
        } else {
            const double share = cats[i].gross * 0.3;
            // The period grows with the index, 58 weeks for 1, 80 for 3 and 91 for 4, so the
            // categories drift against each other instead of moving together.
            net = share * m.scale *
                  (std::sin(TAU * w / (47.0 + 11.0 * double(i)) + phase * double(i)) +
                   0.2 * (stable_noise::unit(seed, quint32(w), quint32(i)) - 0.5));
        }
        // Rounding comes before summing. Nets of 100 and -30 leave -70 for the first category, and
        // the total is exactly zero; rounding afterwards could leave a stray contract.
        nets[i] = std::round(net);
        rest += nets[i];
    }
    nets[0] = -rest;  // the hedgers hold the other side

    Week out;
    double longs = 0.0, spreads = 0.0, traders = 0.0;
    // A yearly cycle that moves the gross positions between 0.92 and 1.08 times their usual size
    // without touching the nets.
    const double breathe = 1.0 + 0.08 * std::sin(TAU * w / 52.0 + phase);
    for (std::size_t i = 0; i < cats.size(); ++i) {
        const std::string p = cats[i].prefix;
        const double gross = std::round(cats[i].gross * m.scale * breathe);
        // The same gross stands on both sides and the net is added to one of them. With a gross of
        // 1000 and a net of -200, long is 1000 and short 1200, so long minus short is the net
        // again and neither side falls below the gross.
        double lng = gross + std::max(nets[i], 0.0);
        const double sht = gross + std::max(-nets[i], 0.0);
        if (i + 1 == cats.size()) lng += m.residual;
        out.values[p + "_long"] = lng;
        out.values[p + "_short"] = sht;
        longs += lng;
        if (cats[i].spread) {
            // About a quarter of the category's gross. The noise index offsets 40, 60 and 80 keep
            // these draws apart from each other and from the net's; reusing an index would tie two
            // figures together.
            const double spread = std::round(cats[i].gross * 0.25 * m.scale * (0.8 + 0.4 * stable_noise::unit(seed, quint32(w), 40 + quint32(i))));
            out.values[p + "_spread"] = spread;
            spreads += spread;
        }
        if (p != "nonrept") {
            const double tl = std::round(8 + 60 * cats[i].gross * (1.0 + stable_noise::unit(seed, quint32(w), 60 + quint32(i))));
            const double ts = std::round(8 + 50 * cats[i].gross * (1.0 + stable_noise::unit(seed, quint32(w), 80 + quint32(i))));
            out.values["traders_" + p + "_long"] = tl;
            out.values["traders_" + p + "_short"] = ts;
            traders += tl + ts;
        }
    }
    // Spreads count once, as they stand on both sides. The sum is taken before a short leg may be
    // withheld below, so a withheld figure leaves the total unchanged.
    out.values["open_interest"] = longs + spreads;
    out.values["traders_total"] = std::round(traders * 0.8);
    // The source withholds the speculative short leg of silver now and then.
    if (QByteArray(m.code) == "084691" && stable_noise::unit(seed, quint32(w), 99) < 0.03)
        out.values["m_money_short"] = std::nullopt;
    return out;
}

// Both texts must match exactly, including case. A missing query value arrives as empty text,
// matches no row and gives nullptr.
const Market* find_market(const QString& report, const QString& code)
{
    for (const Market& m : markets())
        if (report == QLatin1String(m.report) && code == QLatin1String(m.code)) return &m;
    return nullptr;
}

// Every category name a family publishes.
QStringList known_categories(const QString& report)
{
    // This is both the list that requested names are checked against and the default selection, so
    // its order is the order of the series when none are asked for.
    QStringList out{QStringLiteral("open_interest"), QStringLiteral("traders_total")};
    for (const Cat& c : categories_of(report)) {
        const QString p = QString::fromLatin1(c.prefix);
        out << p + QStringLiteral("_long") << p + QStringLiteral("_short") << QStringLiteral("traders_") + p + QStringLiteral("_long")
            << QStringLiteral("traders_") + p + QStringLiteral("_short");
        if (c.spread) out << p + QStringLiteral("_spread");
    }
    return out;
}

Json number_or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// The report date of the week whose Tuesday is `tuesday`.
QDate report_day(QDate tuesday)
{
    // Steps back one day without testing the Monday. Tuesday 4 July 2023 gives Monday 3 July.
    return exchange_calendar::is_trading_day(QStringLiteral("US"), tuesday) ? tuesday : tuesday.addDays(-1);
}

// Expects the week's Tuesday, not its report day: three days are added to reach Friday, and a
// Monday would land on Thursday.
QDateTime release_of(QDate tuesday)
{
    const QDate friday = exchange_calendar::trading_day_on_or_after(QStringLiteral("US"), tuesday.addDays(3));
    return QDateTime(friday, QTime(15, 30), exchange_calendar::time_zone(QStringLiteral("US")));
}

// Qt counts Monday as 1 and Sunday as 7. Monday gives (1 - 2 + 7) % 7 = 6 days back and Tuesday 0;
// without the added 7, Monday would move forward to the next day.
QDate tuesday_on_or_before(QDate day) { return day.addDays(-((day.dayOfWeek() - Qt::Tuesday + 7) % 7)); }

}  // namespace

QDate latest_report(const QDateTime& now)
{
    // The day is taken in New York, since near midnight another zone's date could fall in a
    // different week. On Wednesday 10 January 2024 the loop starts at the 9th, whose release is
    // still ahead, and steps back to the 2nd. A release at exactly `now` counts as out.
    QDate tuesday = tuesday_on_or_before(now.toTimeZone(exchange_calendar::time_zone(QStringLiteral("US"))).date());
    while (release_of(tuesday) > now) tuesday = tuesday.addDays(-7);
    return report_day(tuesday);
}

std::vector<QDate> report_dates(QDate start, QDate last)
{
    std::vector<QDate> out;
    QDate tuesday = tuesday_on_or_before(start);
    // Compares the report day, not the Tuesday. A start on Monday 3 July 2023 goes back to 27
    // June, then on to 4 July, whose report day is the 3rd, so it is included.
    if (report_day(tuesday) < start) tuesday = tuesday.addDays(7);
    // Gives an empty list when `start` lies after `last`.
    for (; report_day(tuesday) <= last; tuesday = tuesday.addDays(7)) out.push_back(report_day(tuesday));
    return out;
}

Json latest_json(const QDateTime& now)
{
    const QDate day = latest_report(now);
    Json rows = Json::array();
    for (const Market& m : markets()) {
        Json row{{"report", m.report}, {"code", m.code}, {"label", m.label}, {"name", m.name}};
        // Without a board group the member is left out, whereas a missing link is sent as null;
        // clients can tell the two apart.
        if (m.board_group) row["board_group"] = m.board_group;
        row["group"] = m.group;
        row["contract_units"] = m.units;
        row["link"] = m.link ? Json(m.link) : Json(nullptr);
        Json values = Json::object();
        for (const auto& [name, v] : week_values(m, day).values) values[name] = number_or_null(v);
        row["values"] = values;
        rows.push_back(row);
    }
    return Json{{"report_date", to_std(day.toString(Qt::ISODate))}, {"markets", rows}};
}

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

HttpResponse series_route(const ServerContext::Call& c)
{
    const QString report = query_param(c.request, QStringLiteral("report")).value_or(QString());
    const QString code = query_param(c.request, QStringLiteral("code")).value_or(QString());
    const Market* m = find_market(report, code);
    if (!m) return error_response(HttpStatus::NotFound, QStringLiteral("no such market in the archive"));
    const QDateTime now = server_clock::now();
    const QDate last = latest_report(now);
    QDate start = last.addDays(-1460);
    if (const auto text = query_param(c.request, QStringLiteral("start"))) {
        start = QDate::fromString(*text, Qt::ISODate);
        // Must come before the limit below: an invalid QDate sorts before valid ones, so the limit
        // would silently replace it.
        if (!start.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("start must be an ISO day"));
    }
    // Caps the work of one request at 7300 days before the newest report. An older start is moved
    // up without an error.
    start = std::max(start, last.addDays(-20 * 365));
    const QStringList known = known_categories(report);
    QStringList wanted = c.request.query().allQueryItemValues(QStringLiteral("categories"), QUrl::FullyDecoded);
    // No `categories` at all means every known name, while "?categories=" holds one empty name and
    // is refused below.
    if (wanted.isEmpty()) wanted = known;
    for (const QString& name : wanted)
        if (!known.contains(name))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("categories must be names this report publishes"));
    wanted.removeDuplicates();

    const std::vector<QDate> days = report_dates(start, last);
    Json dates = Json::array();
    std::vector<Week> weeks;
    weeks.reserve(days.size());
    // Each week is computed once and kept, because the loop below turns weeks into one list per
    // name.
    for (const QDate& d : days) {
        dates.push_back(to_std(d.toString(Qt::ISODate)));
        weeks.push_back(week_values(*m, d));
    }
    Json series = Json::object();
    for (const QString& name : wanted) {
        const std::string key = to_std(name);
        Json list = Json::array();
        for (const Week& w : weeks) {
            const auto it = w.values.find(key);
            // A withheld figure and an absent name, such as traders_nonrept_long, both become
            // null, so each list stays as long as `dates` and an index means the same week in
            // both.
            list.push_back(it == w.values.end() ? Json(nullptr) : number_or_null(it->second));
        }
        series[key] = list;
    }
    return json_response(Json{{"dates", dates}, {"series", series}});
}

void register_positioning_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/cot/latest"), A::Bearer,
              [](const ServerContext::Call&) { return json_response(latest_json(server_clock::now())); });
    // The handlers capture nothing: the figures need no database, and `ctx` serves only to
    // register the routes.
    ctx.route(M::Get, QStringLiteral("/v1/cot/series"), A::Bearer, [](const ServerContext::Call& c) { return series_route(c); });
}

const RouteRegistrar registrar("positioning", register_positioning_routes);

}  // namespace
}  // namespace positioning_archive
