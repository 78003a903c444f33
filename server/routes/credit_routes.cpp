/*
 * Answers with one row of ratings, spreads and equity premia per country, computed at each request
 * from the tables below. The route first works out the dates of the newest edition and the one
 * before, then gives each country one of the two. The Moody's rating alone drives the default
 * spread and both premia; the other two agencies' ratings are only shown. The CDS figure adds a
 * repeatable variation taken from the country code and the edition's year, so it changes between
 * editions but not between requests.
 */
#include "server/routes/credit_routes.h"

#include "server/exchange_calendar.h"
#include "server/fundamentals_model.h"
#include "server/route_registry.h"
#include "server/routes/wacc_routes.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <cmath>

namespace {

// The moodys text must match a rating in DEFAULT_SPREADS exactly, since it is the lookup key.
struct Country {
    const char* name;
    const char* iso3;
    const char* region;
    const char* moodys;
    const char* sp;
    const char* fitch;
    bool has_cds;       // a traded sovereign CDS
    // Not tied to a given year: a country marked false stays one edition behind each time a new
    // edition appears.
    bool in_newest;     // carried in the newest edition
};

// Rows are sent in this order, and a row's position also decides whether its figures travel as
// text. Inserting a country therefore shifts the format of the rows after it.
constexpr Country COUNTRIES[] = {
    {"Canada", "CAN", "North America", "Aaa", "AAA", "AA+", true, true},
    {"United States", "USA", "North America", "Aa1", "AA+", "AA+", true, true},
    {"Austria", "AUT", "Western Europe", "Aa1", "AA+", "AA+", true, true},
    {"Belgium", "BEL", "Western Europe", "Aa3", "AA", "AA-", true, true},
    {"Denmark", "DNK", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"Finland", "FIN", "Western Europe", "Aa1", "AA+", "AA", true, true},
    {"France", "FRA", "Western Europe", "Aa3", "AA-", "AA-", true, true},
    {"Germany", "DEU", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"Greece", "GRC", "Western Europe", "Ba1", "BBB-", "BBB-", true, true},
    {"Ireland", "IRL", "Western Europe", "Aa3", "AA", "AA", true, true},
    {"Italy", "ITA", "Western Europe", "Baa3", "BBB", "BBB", true, true},
    {"Netherlands", "NLD", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"Norway", "NOR", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"Portugal", "PRT", "Western Europe", "A3", "A-", "A-", true, true},
    {"Spain", "ESP", "Western Europe", "Baa1", "A", "A-", true, true},
    {"Sweden", "SWE", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"Switzerland", "CHE", "Western Europe", "Aaa", "AAA", "AAA", true, true},
    {"United Kingdom", "GBR", "Western Europe", "Aa3", "AA", "AA-", true, true},
    {"Czech Republic", "CZE", "Eastern Europe & Russia", "Aa3", "AA-", "AA-", true, true},
    {"Hungary", "HUN", "Eastern Europe & Russia", "Baa2", "BBB-", "BBB", true, true},
    {"North Macedonia", "MKD", "Eastern Europe & Russia", "Ba3", "BB-", "BB+", false, true},
    {"Poland", "POL", "Eastern Europe & Russia", "A2", "A-", "A-", true, true},
    {"Romania", "ROU", "Eastern Europe & Russia", "Baa3", "BBB-", "BBB-", true, true},
    {"Turkey", "TUR", "Eastern Europe & Russia", "B1", "B+", "BB-", true, true},
    {"Israel", "ISR", "Middle East", "A2", "A", "A+", true, true},
    {"Saudi Arabia", "SAU", "Middle East", "Aa3", "A+", "A+", true, true},
    {"United Arab Emirates", "ARE", "Middle East", "Aa2", "AA", "AA-", false, true},
    {"China", "CHN", "Asia", "A1", "A+", "A+", true, true},
    {"India", "IND", "Asia", "Baa3", "BBB", "BBB-", true, true},
    {"Indonesia", "IDN", "Asia", "Baa2", "BBB", "BBB", true, true},
    {"Japan", "JPN", "Asia", "A1", "A+", "A", true, true},
    {"Korea", "KOR", "Asia", "Aa2", "AA", "AA-", true, true},
    {"Australia", "AUS", "Australia & New Zealand", "Aaa", "AAA", "AAA", true, true},
    {"New Zealand", "NZL", "Australia & New Zealand", "Aaa", "AA+", "AA+", true, true},
    {"Argentina", "ARG", "Central and South America", "Ca", "CCC", "CCC", true, false},
    {"Brazil", "BRA", "Central and South America", "Ba2", "BB", "BB", true, true},
    {"Chile", "CHL", "Central and South America", "A2", "A", "A-", true, true},
    {"Colombia", "COL", "Central and South America", "Baa2", "BB+", "BB+", true, true},
    {"Mexico", "MEX", "Central and South America", "Baa2", "BBB", "BBB-", true, true},
    {"Egypt", "EGY", "Africa", "Caa1", "B-", "B-", true, true},
    {"Nigeria", "NGA", "Africa", "Caa1", "B-", "B-", false, false},
    {"South Africa", "ZAF", "Africa", "Ba2", "BB-", "BB-", true, true},
};

// Default spread per Moody's rating (fractions).
struct Spread {
    const char* rating;
    double spread;
};
// Fractions, not percent: 0.0232 is 2.32%. A change here moves the default spread, the CDS and
// both premia of each country with that rating.
constexpr Spread DEFAULT_SPREADS[] = {
    {"Aaa", 0.0},     {"Aa1", 0.0040},  {"Aa2", 0.0046},  {"Aa3", 0.0053},  {"A1", 0.0074},
    {"A2", 0.0089},   {"A3", 0.0124},   {"Baa1", 0.0166}, {"Baa2", 0.0199}, {"Baa3", 0.0232},
    {"Ba1", 0.0271},  {"Ba2", 0.0321},  {"Ba3", 0.0387},  {"B1", 0.0481},   {"B2", 0.0587},
    {"B3", 0.0694},   {"Caa1", 0.0801}, {"Caa2", 0.0962}, {"Caa3", 0.1068}, {"Ca", 0.1282},
};

// Equity markets are more volatile than government bonds: the premium scales the spread.
constexpr double EQUITY_TO_BOND_VOL = 1.3;
// Switzerland's CDS, the floor of the net spreads.
constexpr double SWISS_CDS = 0.0010;

// Compares the characters, not the pointers. A rating without a row yields 0.0, the same as Aaa,
// so a new rating used in COUNTRIES needs its own row.
double default_spread(const char* rating)
{
    for (const Spread& s : DEFAULT_SPREADS)
        if (qstrcmp(s.rating, rating) == 0) return s.spread;
    return 0.0;
}

// An edition is published on the first US trading day on or after 5 January.
QDate edition_date(int year)
{
    // When the 5th falls on a Sunday, for instance, the edition is dated the 6th if that Monday is
    // a trading day.
    return exchange_calendar::trading_day_on_or_after(QStringLiteral("US"), QDate(year, 1, 5));
}

// Halves round away from zero, as std::round does.
double rounded(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// Every third country's figures travel as decimal text.
Json fraction(double v, bool as_text)
{
    // Rounding comes before the choice of form, so both forms carry the same value: 0.03016 as a
    // number, "0.030160" as text. A client has to accept either.
    const double r = rounded(v, 6);
    if (as_text) return Json(to_std(QString::number(r, 'f', 6)));
    return Json(r);
}

// Derives the whole row from the rating, the country code and the edition. A Baa3 country has a
// default spread of 0.0232 and so a country premium of 0.0232 * 1.3 = 0.03016.
Json country_row(const Country& c, std::size_t index, QDate edition)
{
    const double spread = default_spread(c.moodys);
    // A country's CDS trades near its rating's spread, moved by a fixed premium of its own and
    // by the edition's year.
    const std::uint64_t seed = fundamentals_model::text_hash(c.iso3) ^ std::uint64_t(edition.year());
    // Dropping 11 bits leaves 53, which a double holds exactly; dividing by 2^53 gives u from 0 up
    // to but not including 1.
    const double u = double(fundamentals_model::mix(seed) >> 11) / 9007199254740992.0;
    const bool swiss = qstrcmp(c.iso3, "CHE") == 0;
    // With a spread of 0.0232 and u = 0.5 this is 0.0232 * 0.95 + 0.0010 + 0.0009 = 0.02394.
    // Adding the Swiss level keeps other countries from falling below it, even at a spread of
    // zero.
    const double cds = swiss ? SWISS_CDS : spread * (0.7 + 0.5 * u) + SWISS_CDS + 0.0018 * u;
    const double crp = spread * EQUITY_TO_BOND_VOL;
    // Picks indices 2, 5, 8 and so on, starting with Austria.
    const bool as_text = index % 3 == 2;
    Json row = Json::object();
    row["country_name"] = c.name;
    row["country_iso3"] = c.iso3;
    row["region"] = c.region;
    row["moodys_rating"] = c.moodys;
    row["sp_rating"] = c.sp;
    row["fitch_rating"] = c.fitch;
    // A country without a traded CDS gets null in both CDS fields, not zero, while its
    // rating-based figures are still filled in.
    row["cds_spread"] = c.has_cds ? fraction(cds, as_text) : Json(nullptr);
    // Switzerland comes out at exactly zero. The example above gives 0.02294.
    row["cds_spread_net_of_switzerland"] = c.has_cds ? fraction(std::max(0.0, cds - SWISS_CDS), as_text) : Json(nullptr);
    row["adj_default_spread"] = fraction(spread, as_text);
    row["country_risk_premium"] = fraction(crp, as_text);
    // A country with a zero spread gets the base premium unchanged. The base is the constant from
    // the cost-of-capital header, so the two stay in step.
    row["equity_risk_premium"] = fraction(wacc_inputs::BASE_ERP + crp, as_text);
    row["as_of_date"] = to_std(edition.toString(Qt::ISODate));
    return row;
}

HttpResponse sovereign_route()
{
    const QDate today = server_clock::now().date();
    // In the first days of January, before this year's edition is out, last year's is still the
    // newest.
    const int year = today >= edition_date(today.year()) ? today.year() : today.year() - 1;
    const QDate newest = edition_date(year);
    const QDate previous = edition_date(year - 1);
    Json countries = Json::array();
    // Each row carries the date of its own edition, so it can be older than the date at the top of
    // the answer.
    for (std::size_t i = 0; i < std::size(COUNTRIES); ++i)
        countries.push_back(country_row(COUNTRIES[i], i, COUNTRIES[i].in_newest ? newest : previous));
    return json_response(Json{{"as_of_date", to_std(newest.toString(Qt::ISODate))}, {"countries", countries}});
}

void register_credit_routes(ServerContext& ctx)
{
    // The handler needs neither the context nor the call, as the answer depends only on the clock
    // and the tables.
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/credit/sovereign"), ServerContext::Access::Bearer,
              [](const ServerContext::Call&) { return sovereign_route(); });
}

// Constructing this object at program start hands the registration function to the route registry.
const RouteRegistrar registrar("credit", register_credit_routes);

}  // namespace
