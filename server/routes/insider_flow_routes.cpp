/*
 * Builds a stock's insider trades from its id and the calendar and sums them into one JSON answer.
 * insiders_of makes the roster and legs_of the dated legs; a leg names its insider by position in
 * that roster, so both must come from the same stock and legs_of must be given the roster's size.
 * payload then reads the same sorted legs by window, code, owner, cluster and coverage, while
 * stored_legs joins the owner's details onto them. The route settles the stock and the window
 * first and passes one date down.
 */
#include "server/routes/insider_flow_routes.h"

#include "server/company_profiles.h"
#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace insider_flow {
namespace {

// Calendar days. It has to exceed the longest window, 12M (at most 366 days), or that window would
// silently lose its oldest legs.
constexpr int HISTORY_DAYS = 400;

using stable_noise::mix;
using stable_noise::unit;

struct Insider {
    QString name;
    QString title;  // empty: none filed
    QString role;   // officer, director, ten_percent, other
};

// `owner` is an index into insiders_of, not an id. `shares` carries no sign: the direction of a
// trade follows from `code` alone.
struct Leg {
    QDate date;
    int owner = 0;
    QString code;
    double shares = 0;
    double price = 0;
};

const char* const FIRST[] = {"Maria", "James", "Linda", "Robert", "Susan", "David", "Karen", "Thomas", "Nancy", "Paul"};
const char* const LAST[] = {"Whitfield", "Okafor", "Brennan", "Castillo", "Lindqvist", "Moreau", "Hayes", "Tanaka",
                            "Delgado", "Fairbanks"};

// The officer of the company's profile holding `title`; `fallback` when the profile names none,
// so that the filings and the officers list name the same people.
QString officer_named(const Json* officers, const char* title, const QString& fallback)
{
    // A null pointer or a value that is not an array falls through to `fallback`, and so does a
    // title held without a usable name. The first match wins.
    if (officers && officers->is_array())
        for (const Json& o : *officers)
            if (o.value("title", std::string()) == title && o.contains("name") && o["name"].is_string())
                return QString::fromStdString(o["name"].get<std::string>());
    return fallback;
}

std::vector<Insider> insiders_of(const Security& s)
{
    // Unsigned, so the remainders below cannot turn negative and index before the name tables.
    const quint32 id = quint32(s.id);
    // For id 12 and k 1 the picks are FIRST[15 % 10] and LAST[85 % 10], entry 5 of both. Stepping
    // the first name by 3, which shares no factor with 10, keeps the first names for k 0 to 6
    // apart.
    auto name = [&](int k) {
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(FIRST[(id + quint32(k) * 3) % 10]),
                                           QString::fromLatin1(LAST[(id * 7 + quint32(k)) % 10]));
    };
    // `officers` points into `profile`, so the optional must outlive the roster's construction
    // below.
    const std::optional<Json> profile = company_profiles::profile_json(s);
    const Json* officers = profile && profile->contains("profile") ? &(*profile)["profile"]["officers"] : nullptr;
    // The order is part of the contract: legs_of gives cluster purchases to positions 3, 4 and 5
    // and the future-dated sale to position 0. Inserting an entry in front would move those trades
    // to other people.
    std::vector<Insider> out{
        {officer_named(officers, "Chief Executive Officer", name(0)), QStringLiteral("Chief Executive Officer"), QStringLiteral("officer")},
        {officer_named(officers, "Chief Financial Officer", name(1)), QStringLiteral("Chief Financial Officer"), QStringLiteral("officer")},
        {officer_named(officers, "General Counsel", name(2)), QStringLiteral("General Counsel"), QStringLiteral("officer")},
        {name(3), QStringLiteral("Director"), QStringLiteral("director")},
        {name(4), QStringLiteral("Director"), QStringLiteral("director")},
        {name(5), QString(), QStringLiteral("director")},
    };
    // Ids divisible by 3 get a seventh insider. It goes last so that the fixed positions stay put.
    if (id % 3 == 0) out.push_back({name(6), QString(), QStringLiteral("ten_percent")});
    return out;
}

// The stored legs, oldest first: on each calendar day a leg or none, by the stock and the day,
// so a day's legs stay what they were as the clock moves on; cluster weeks add purchases by
// three directors and officers; some names carry one leg filed with a date a year ahead.
std::vector<Leg> legs_of(const Security& s, int owners, QDate today)
{
    std::vector<Leg> legs;
    if (s.exchange != QLatin1String("US")) return legs;
    const quint32 id = quint32(s.id);
    // Without a positive level the prices would all be zero and each value with them, hence 50.
    const double level = s.level > 0 ? s.level : 50.0;
    // Each draw is keyed by the stock and the day, with a third number telling apart the draws of
    // one day. A new draw needs a number of its own, or it would repeat an existing one and move
    // in step with it.
    for (QDate d = today.addDays(-HISTORY_DAYS); d <= today; d = d.addDays(1)) {
        const quint32 day = quint32(d.toJulianDay());
        if (d.dayOfWeek() > 5) continue;
        const double u = unit(id, day);
        // A draw of 0.25 at level 50 gives 50 * 0.95 = 47.50.
        const double price = std::round(level * (0.9 + 0.2 * unit(id, day, 7)) * 100.0) / 100.0;
        if (u < 0.10) {
            static const char* const CODES[] = {"S", "S", "S", "F", "F", "M", "A", "G", "S", "F"};
            // Repetition sets the weights: four S, three F and one each of M, A and G in ten. P is
            // absent, so purchases come only from the cluster weeks below.
            const QString code = QString::fromLatin1(CODES[int(unit(id, day, 1) * 10) % 10]);
            const double shares = std::round(2000 + 60000 * unit(id, day, 2));
            const bool free = code == QLatin1String("A") || code == QLatin1String("G");
            // The remainder keeps the owner inside the roster even if the draw were exactly 1.
            legs.push_back({d, int(unit(id, day, 3) * owners) % owners, code, shares, free ? 0.0 : price});
        }
        // A cluster week: every Monday of it a chance, rare.
        if (d.dayOfWeek() == 1 && unit(id, day, 11) < 0.06) {
            // Monday, Tuesday and Wednesday each get one purchase, all at Monday's price, by three
            // different owners, which is enough for payload to report a cluster. When today is
            // that Monday, the other two are dated after today and stay out of the windows until
            // their day comes.
            for (int k = 0; k < 3; ++k)
                legs.push_back({d.addDays(k), (3 + k) % owners, QStringLiteral("P"), std::round(1000 + 9000 * unit(id, day, 20 + quint32(k))), price});
        }
    }
    // Id 4 gives 90 + 4 = 94 days ahead. This leg shows up in the coverage but in no window.
    if (id % 3 == 1) legs.push_back({today.addDays(90 + int(id % 200)), 0, QStringLiteral("S"), 12000, level});
    // Needed because a cluster adds Tuesday and Wednesday before the loop reaches them. The
    // cluster scan and the first and last dates of the coverage rely on this order; legs of the
    // same day have no promised order.
    std::sort(legs.begin(), legs.end(), [](const Leg& a, const Leg& b) { return a.date < b.date; });
    return legs;
}

bool open_market(const QString& code) { return code == QLatin1String("P") || code == QLatin1String("S"); }
// Any other code, such as S, F or G, counts as a disposal.
bool acquires(const QString& code) { return code == QLatin1String("P") || code == QLatin1String("M") || code == QLatin1String("A"); }

// "12M" gives 12. Text without a leading number gives 0, which makes an empty window.
int months_of(const QString& label) { return label.chopped(1).toInt(); }

// Also the order in which windows and roles appear in the answer.
const QStringList LABELS = {QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("12M")};
const QStringList ROLES = {QStringLiteral("officer"), QStringLiteral("director"), QStringLiteral("ten_percent"), QStringLiteral("other")};

// Money as a number or, every other call site, as decimal text: the feed mixes both.
Json money(double v, bool text) { return text ? Json(QString::number(v, 'f', 2).toStdString()) : Json(std::round(v * 100.0) / 100.0); }

QString code_label(const QString& code)
{
    static const QMap<QString, QString> labels{{QStringLiteral("P"), QStringLiteral("Open-market purchase")},
                                               {QStringLiteral("S"), QStringLiteral("Open-market sale")},
                                               {QStringLiteral("F"), QStringLiteral("Tax withholding on vesting")},
                                               {QStringLiteral("M"), QStringLiteral("Option exercise")},
                                               {QStringLiteral("A"), QStringLiteral("Grant or award")},
                                               {QStringLiteral("G"), QStringLiteral("Gift")}};
    // A code without an entry is shown as itself.
    return labels.value(code, code);
}

}  // namespace

std::vector<StoredLeg> stored_legs(const Security& s, QDate today)
{
    const std::vector<Insider> insiders = insiders_of(s);
    std::vector<StoredLeg> out;
    // The roster's size goes in so that each `owner` is a valid index on the next line.
    for (const Leg& l : legs_of(s, int(insiders.size()), today)) {
        const Insider& who = insiders[std::size_t(l.owner)];
        out.push_back({l.date, l.owner, who.name, who.title, who.role, l.code, l.shares, l.price, acquires(l.code)});
    }
    return out;
}

// The size of the whole roster, including insiders without a leg, and so the exclusive upper bound
// of StoredLeg::owner.
int insider_count(const Security& s) { return int(insiders_of(s).size()); }

Json payload(const Security& s, const QString& code_window, QDate today)
{
    const std::vector<Insider> insiders = insiders_of(s);
    const std::vector<Leg> legs = legs_of(s, int(insiders.size()), today);
    // Open at the start and closed at the end: with today the 15th, 1M runs from the 16th of the
    // month before through the 15th. The reported "start" adds one day to match.
    auto in_window = [&](const Leg& l, int months) { return l.date > today.addMonths(-months) && l.date <= today; };

    Json windows = Json::array();
    for (const QString& label : LABELS) {
        const int months = months_of(label);
        double bought = 0, sold = 0, other_value = 0;
        int buys = 0, sells = 0, others = 0;
        QSet<int> buyers, sellers;
        // Only P and S legs enter, purchases positive and sales negative. A role that nets to zero
        // is still listed; one without such trades is left out.
        QMap<QString, double> by_role;
        for (const Leg& l : legs) {
            if (!in_window(l, months)) continue;
            const double value = l.shares * l.price;
            const QString& role = insiders[std::size_t(l.owner)].role;
            if (l.code == QLatin1String("P")) {
                ++buys, bought += value, buyers.insert(l.owner);
                by_role[role] += value;
            } else if (l.code == QLatin1String("S")) {
                ++sells, sold += value, sellers.insert(l.owner);
                by_role[role] -= value;
            } else {
                // Grants and gifts have price 0, so they raise the count but not the value.
                ++others, other_value += value;
            }
        }
        Json roles = Json::array();
        for (const QString& role : ROLES)
            if (by_role.contains(role)) roles.push_back({{"role", role.toStdString()}, {"net_value", money(by_role[role], false)}});
        // The ratio is null when nothing was sold, which avoids dividing by zero; 30,000 bought
        // against 80,000 sold gives 0.375.
        windows.push_back({{"label", label.toStdString()},
                           {"start", today.addMonths(-months).addDays(1).toString(Qt::ISODate).toStdString()},
                           {"end", today.toString(Qt::ISODate).toStdString()},
                           {"buys", {{"transactions", buys}, {"value", money(bought, true)}, {"owners", buyers.size()}}},
                           {"sells", {{"transactions", sells}, {"value", money(sold, false)}, {"owners", sellers.size()}}},
                           {"other", {{"transactions", others}, {"value", money(other_value, true)}}},
                           {"net_value", money(bought - sold, false)},
                           {"buy_sell_ratio", sold > 0 ? Json(std::round(bought / sold * 10000.0) / 10000.0) : Json(nullptr)},
                           {"roles", std::move(roles)}});
    }

    // The code breakdown of the chosen window.
    const int months = months_of(code_window);
    Json codes = Json::array();
    // Sets the order of the breakdown. A code missing from this list would still count under
    // "other" above but have no row here.
    for (const char* code : {"P", "S", "F", "M", "A", "G"}) {
        const QString c = QString::fromLatin1(code);
        int n = 0, priced = 0;
        double acquired = 0, disposed = 0, value = 0;
        QSet<int> people;
        for (const Leg& l : legs) {
            if (l.code != c || !in_window(l, months)) continue;
            ++n, people.insert(l.owner), value += l.shares * l.price;
            (acquires(c) ? acquired : disposed) += l.shares;
            // Adds 1 for a leg with a price, so a reader can tell a value of zero from legs that
            // carry no price.
            priced += l.price > 0;
        }
        if (n == 0) continue;
        // The value is text for an even number of transactions and a number for an odd one, so
        // clients must accept both.
        codes.push_back({{"code", code}, {"label", code_label(c).toStdString()}, {"discretionary", open_market(c)},
                         {"transactions", n}, {"owners", people.size()}, {"acquired_shares", acquired},
                         {"disposed_shares", disposed}, {"value", money(value, n % 2 == 0)}, {"priced", priced}});
    }

    // Who traded in the last twelve months, largest net flow first.
    struct Flow {
        double net = 0;
        QDate last;
        // Kept apart from `net`, since someone with only grants or withholdings has a net of 0 and
        // must still be listed.
        bool traded = false;
    };
    std::vector<Flow> flows(insiders.size());
    for (const Leg& l : legs) {
        // Twelve months whatever `code_window` says; that choice affects the code breakdown alone.
        if (!in_window(l, 12)) continue;
        Flow& f = flows[std::size_t(l.owner)];
        f.traded = true;
        // A default QDate sorts before any valid one, so the first leg sets the date.
        f.last = std::max(f.last, l.date);
        if (l.code == QLatin1String("P")) f.net += l.shares * l.price;
        if (l.code == QLatin1String("S")) f.net -= l.shares * l.price;
    }
    std::vector<int> order;
    for (int i = 0; i < int(insiders.size()); ++i)
        if (flows[std::size_t(i)].traded) order.push_back(i);
    // Compares sizes without the sign: a net of -900,000 comes before +40,000. Being stable, it
    // leaves equal nets in roster order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::abs(flows[std::size_t(a)].net) > std::abs(flows[std::size_t(b)].net);
    });
    Json owners = Json::array();
    for (int i : order) {
        const Insider& who = insiders[std::size_t(i)];
        owners.push_back({{"name", who.name.toStdString()},
                          {"title", who.title.isEmpty() ? Json(nullptr) : Json(who.title.toStdString())},
                          {"role", who.role.toStdString()},
                          {"net_value", money(flows[std::size_t(i)].net, false)},
                          {"last_transaction", flows[std::size_t(i)].last.toString(Qt::ISODate).toStdString()}});
    }

    // Cluster buys: purchases by three or more different insiders inside 31 days.
    Json clusters = Json::array();
    // Pointers into `legs`, which must not change while they are in use. The whole stored history
    // is scanned, so a cluster can be older than the 12M window.
    std::vector<const Leg*> purchases;
    for (const Leg& l : legs)
        if (l.code == QLatin1String("P") && l.date <= today) purchases.push_back(&l);
    // The 31 days are measured from purchase i, not from one purchase to the next. Purchase i
    // always fits its own span, so j ends past i and j - 1 is valid. After a cluster the scan
    // resumes at j, so no purchase counts twice: days 0, 1, 2, 35, 36 and 37 by three buyers each
    // time give two clusters.
    for (std::size_t i = 0; i < purchases.size();) {
        std::size_t j = i;
        QSet<int> buyers;
        while (j < purchases.size() && purchases[i]->date.daysTo(purchases[j]->date) <= 31) buyers.insert(purchases[j++]->owner);
        if (buyers.size() >= 3) {
            clusters.push_back({{"buyers", buyers.size()},
                                {"start", purchases[i]->date.toString(Qt::ISODate).toStdString()},
                                {"end", purchases[j - 1]->date.toString(Qt::ISODate).toStdString()}});
            i = j;
        } else {
            ++i;
        }
    }

    // Coverage takes every leg, including those after today, so "last" can lie in the future.
    QSet<int> people;
    int future = 0;
    for (const Leg& l : legs) {
        people.insert(l.owner);
        future += l.date > today;
    }
    // Without legs, as for a listing outside the US, both dates are null and the counts 0.
    Json coverage = {{"transactions", legs.size()},
                     {"owners", people.size()},
                     {"first", legs.empty() ? Json(nullptr) : Json(legs.front().date.toString(Qt::ISODate).toStdString())},
                     {"last", legs.empty() ? Json(nullptr) : Json(legs.back().date.toString(Qt::ISODate).toStdString())},
                     {"future_dated", future}};
    return {{"symbol", s.symbol.toStdString()}, {"windows", std::move(windows)}, {"codes", std::move(codes)},
            {"owners", std::move(owners)},      {"clusters", std::move(clusters)}, {"coverage", std::move(coverage)}};
}

}  // namespace insider_flow

namespace {

void register_insider_flow_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/insider-flow"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) {
                  const QString id = c.args.value(0);
                  const Security* s = stock_reads::stock_of(id);
                  if (!s) return stock_reads::no_stock(id);
                  HttpResponse error;
                  // An absent parameter means 12M. The choices repeat LABELS and must be kept in
                  // step with it, since months_of reads whatever is let through here.
                  const std::optional<QString> window = stock_reads::choice(
                      c.request, QStringLiteral("code_window"),
                      {QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("12M")},
                      QStringLiteral("12M"), &error);
                  if (!window) return error;
                  return json_response(insider_flow::payload(*s, *window, server_clock::today()));
              });
}

const RouteRegistrar registrar("insider-flow", register_insider_flow_routes);

}  // namespace
