/*
 * Builds a fixed table of macroeconomic series definitions and makes up a history for a series
 * when it is asked for. A lookup by key finds the definition, and generate picks a generator by
 * its shape; derived shapes call generate again for the series they are based on, so a chain of
 * bases has to end in a series that has none. Random draws are seeded from fixed strings and
 * series keys, not from the clock. The tables are built once on first use and then stay unchanged,
 * so pointers into them can be handed out. The per-day result cache does change while running and
 * sits behind a mutex.
 */
#include "server/macro_catalogue.h"

#include "server/economic_calendar.h"
#include "server/server_clock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// How a series is generated. Level: a positive quantity growing at `growth` a year with a
// relative business cycle; Rate: an additive level around `level`; Step: a policy rate that
// moves in 0.25 steps at meetings six weeks apart; Flag: the 0/1 recession indicator;
// Offset: another series shifted by a constant; Diff: one series less another; Money: a
// money-market rate that trades around another series (its policy rate, or another fixing):
// the base plus a spread, a persistent wobble, pressure on month ends (more on quarter and
// year ends) and the odd dated squeeze; Mean4: the average of another series' last four prints.
enum class Shape { Level, Rate, Step, Flag, Offset, Diff, Money, Vol, Mean4 };

// Calendar letters: D business days, C calendar days, W weekly (on `weekday`), M first of
// the month, Q first of the quarter, A 1 January, Y 31 December up to three years ahead
// (projections), S mid-month of each quarter's last month (projection meetings).
struct Def {
    // The text pointers are borrowed and are read for as long as the table lives. String literals
    // meet that by themselves; a composed key or title has to be stored in one of the static name
    // lists in build_defs first.
    const char* key = "";
    const char* title = "";
    const char* category = "";
    char cal = 'M';
    const char* unit = "";
    Shape shape = Shape::Level;
    // The meaning depends on the shape: the value a Level, Rate or Step series is anchored to at
    // its newest date, the stated level an Offset series is shifted to, and for Money the spread
    // over the base. A Money row with 0.08 on a base of 4.25 prints around 4.33.
    double level = 0.0;
    double growth = 0.0;
    // Cycle and noise are fractions of the level for a Level series but plain units for Rate and
    // Step. A cycle of 0.15 on a level of 1400 is worth 210 per unit of the sine, while 1.2 on a
    // rate of 4.1 is worth 1.2 points. Changing a row's shape means rescaling both.
    double cycle = 0.0;
    double noise = 0.0;
    // An ISO date. Monthly and quarterly calendars move it back to the first day of its month or
    // quarter, weekly ones move it forward to the first matching weekday.
    const char* start = "1990-01-01";
    int decimals = 2;
    // Lower clamp for Rate and Step values. Minus infinity leaves it inactive, as inflation and
    // growth rates need, since they may go negative.
    double lo = -std::numeric_limits<double>::infinity();
    double season = 0.0;
    // Read by the weekly calendar only. It must stay within 1 to 7, because calendar searches day
    // by day for a match and would not stop for another number.
    int weekday = 3;  // 1 = Monday
    bool stale = false;
    // Looked up when the series is generated, not when the table is built, so a row may name a
    // base that is added after it, as US.FED_TARGET_UPPER does. An unknown key gives an empty
    // series rather than an error.
    QString base;   // Offset, Diff and Money
    QString base2;  // Diff
    // Money: the wobble's memory in prints and its bound (0: none), and the month-end push.
    double memory = 10.0;
    double bound = 0.0;
    double month_end = 0.0;
};

const double NO_FLOOR = -std::numeric_limits<double>::infinity();

// Shared core of the builders: sets what a row cannot do without and leaves the rest at the
// defaults of Def, such as two decimals, a 1990 start and no lower bound.
Def make(const char* key, const char* title, const char* category, char cal, const char* unit, Shape shape,
         double lvl)
{
    Def d;
    d.key = key;
    d.title = title;
    d.category = category;
    d.cal = cal;
    d.unit = unit;
    d.shape = shape;
    d.level = lvl;
    return d;
}

// `lvl` is the value at the newest date, not at `start`. History is worked out backwards from it,
// so raising `growth` lowers the past and leaves the present where it is.
Def level(const char* key, const char* title, const char* category, char cal, const char* unit,
          double lvl, double growth, double cycle, double noise, const char* start, int decimals)
{
    Def d = make(key, title, category, cal, unit, Shape::Level, lvl);
    d.growth = growth;
    d.cycle = cycle;
    d.noise = noise;
    d.start = start;
    d.decimals = decimals;
    d.lo = 0.0;
    return d;
}

// As with level, `lvl` anchors the newest date, but cycle and noise are added in the unit of the
// series. With `lo` left out the value may fall below zero.
Def rate(const char* key, const char* title, const char* category, char cal, const char* unit,
         double lvl, double cycle, double noise, const char* start, int decimals, double lo = NO_FLOOR)
{
    Def d = make(key, title, category, cal, unit, Shape::Rate, lvl);
    d.cycle = cycle;
    d.noise = noise;
    d.start = start;
    d.decimals = decimals;
    d.lo = lo;
    return d;
}

// Fixes the calendar to business days and the unit to percent. Decisions are rounded to 0.25, so
// noise has to pass 0.125 to move one by itself; 0.15 adds irregular single steps around the long
// swings that `cycle` sets. `lo` may be negative for a rate that went below zero.
Def step(const char* key, const char* title, const char* category, double lvl, double cycle,
         const char* start = "2000-01-01", double lo = 0.0)
{
    Def d = make(key, title, category, 'D', "%", Shape::Step, lvl);
    d.cycle = cycle;
    d.noise = 0.15;
    d.start = start;
    d.decimals = 2;
    d.lo = lo;
    return d;
}

// Takes a finished row and turns it into a shifted copy of `base`. Title, unit, decimals and level
// are kept, while growth, cycle and noise are no longer read, which is why callers pass zeros.
// Dates come from the base except for a monthly average, so the calendar letter should agree with
// the base to give the right frequency label.
Def offset(Def d, const QString& base)
{
    d.shape = Shape::Offset;
    d.base = base;
    return d;
}

Def stale(Def d)
{
    d.stale = true;
    return d;
}

// `amplitude` follows the shape: 0.3 on a Level row is 30 percent of its level, 3.0 on a Rate row
// is three units.
Def seasonal(Def d, double amplitude)
{
    d.season = amplitude;
    return d;
}

Def on_weekday(Def d, int weekday)
{
    d.weekday = weekday;
    return d;
}

// Computes `a` less `b` on the days both have. Level and start stay at neutral values, since dates
// and values come from the two bases.
Def diff(const char* key, const char* title, const char* category, char cal, const char* unit,
         const QString& a, const QString& b, int decimals)
{
    Def d = make(key, title, category, cal, unit, Shape::Diff, 0.0);
    d.base = a;
    d.base2 = b;
    d.decimals = decimals;
    return d;
}

// A money-market rate: `base` plus `spread` (percent), a wobble of long-run spread `noise`,
// and `month_end` added on the last weekday of each month (twice that at quarter ends,
// three times at year end). A calendar-day series ('C') repeats Friday's print through the
// weekend, as the effective fed funds feed does.
Def money(const char* key, const char* title, const char* category, char cal, const QString& base, double spread,
          double noise, double memory, double month_end, const char* start, int decimals)
{
    // The spread goes into `level`, and the absolute rate comes from the base at generation.
    // Offset subtracts the stated level of its base, so an Offset row placed on a Money row would
    // be shifted against the spread instead of the rate.
    Def d = make(key, title, category, cal, "%", Shape::Money, spread);
    d.base = base;
    d.noise = noise;
    d.memory = memory;
    d.month_end = month_end;
    d.start = start;
    d.decimals = decimals;
    return d;
}

// Limits the wobble before the month-end push and the dated squeezes are added, so those can still
// carry a print past the bound.
Def bounded(Def d, double bound)
{
    d.bound = bound;
    return d;
}

std::vector<Def> build_defs()
{
    std::vector<Def> v;
    // Takes the row by value and moves it in, so rows built in place and named rows that are
    // adjusted first go through the same call. The order of the calls becomes the order of the
    // catalogue.
    auto add = [&v](Def d) { v.push_back(std::move(d)); };

    // United States: activity, labour and prices.
    add(rate("US.UNRATE", "Unemployment rate", "labour", 'M', "%", 4.1, 1.2, 0.15, "1990-01-01", 1, 3.0));
    add(level("US.PAYEMS", "Nonfarm payrolls", "labour", 'M', "thousands", 159000, 0.012, 0.01, 0.003, "1990-01-01", 0));
    add(level("US.CPIAUCSL", "Consumer price index, all items", "cpi", 'M', "index", 321.5, 0.028, 0.0, 0.002, "1990-01-01", 3));
    add(level("US.GDPC1", "Real gross domestic product", "gdp", 'Q', "bn chained 2017 USD", 23500, 0.021, 0.01, 0.004, "1990-01-01", 1));
    // This row and the next three republish earlier series under a second key. Their levels repeat
    // those of the bases, so the shift is 159000 less 159000, or 0. Changing the level on one side
    // only would move the alias off its base.
    add(offset(level("US.PAYROLLS", "Nonfarm payrolls", "labour", 'M', "thousands", 159000, 0, 0, 0, "1990-01-01", 0), "US.PAYEMS"));
    add(offset(rate("US.UNEMP", "Unemployment rate", "labour", 'M', "%", 4.1, 0, 0, "1990-01-01", 1), "US.UNRATE"));
    add(offset(level("US.CPI", "Consumer price index", "cpi", 'M', "index", 321.5, 0, 0, 0, "1990-01-01", 3), "US.CPIAUCSL"));
    add(offset(level("US.GDP", "Real GDP", "gdp", 'Q', "bn chained 2017 USD", 23500, 0, 0, 0, "1990-01-01", 1), "US.GDPC1"));
    add(level("US.GDP.POTENTIAL", "Real potential GDP", "gdp", 'Q', "bn chained 2017 USD", 23650, 0.02, 0.0, 0.001, "1990-01-01", 1));
    add(rate("US.NAIRU", "Noncyclical rate of unemployment", "labour", 'Q', "%", 4.3, 0.3, 0.02, "1990-01-01", 2, 3.5));
    add(level("US.CPI.CORE", "Core CPI, less food and energy", "cpi", 'M', "index", 327.0, 0.027, 0.0, 0.0015, "1990-01-01", 3));
    add(level("US.PCE.CORE", "Core PCE price index", "prices", 'M', "index", 125.4, 0.022, 0.0, 0.0012, "1990-01-01", 3));
    add(level("US.PPI", "Producer price index, final demand", "prices", 'M', "index", 147.0, 0.024, 0.02, 0.006, "1990-01-01", 3));
    add(level("US.WAGES.AHE", "Average hourly earnings", "labour", 'M', "USD/hour", 36.2, 0.033, 0.0, 0.002, "2006-03-01", 2));
    add(rate("US.CPI.YOY", "CPI inflation", "cpi", 'M', "% y/y", 2.8, 1.5, 0.4, "1990-01-01", 1));
    add(rate("US.GDP.GROWTH", "Real GDP growth", "gdp", 'Q', "% q/q saar", 2.3, 1.2, 1.2, "1990-01-01", 1));

    // Recession dashboard.
    add(rate("US.SAHM", "Sahm rule indicator", "recession", 'M', "pp", 0.3, 0.35, 0.08, "1990-01-01", 2, 0.0));
    add(rate("US.SAHM.REALTIME", "Sahm rule, real-time", "recession", 'M', "pp", 0.37, 0.35, 0.08, "1990-01-01", 2, 0.0));
    // Publishes about two months behind: overdue.
    add(stale(rate("US.RECPROB", "Smoothed recession probability", "recession", 'M', "%", 1.6, 4.0, 3.0, "1990-01-01", 2, 0.0)));
    {
        // Flags have no builder of their own, so decimals is set to 0 by hand here and for the
        // daily flag; make leaves it at 2.
        Def flag = make("US.RECESSION", "NBER recession indicator", "recession", 'M', "0/1", Shape::Flag, 0.0);
        flag.decimals = 0;
        add(flag);
        Def daily = make("US.RECESSION.DAILY", "NBER recession indicator, daily", "recession", 'C', "0/1", Shape::Flag, 0.0);
        daily.decimals = 0;
        add(daily);
    }
    add(rate("US.GDPNOW", "GDPNow nowcast", "gdp", 'Q', "% saar", 2.3, 1.0, 1.0, "2011-07-01", 1));
    add(level("US.PERMITS", "Building permits", "housing", 'M', "thousands", 1400, 0.0, 0.15, 0.04, "1990-01-01", 0));

    // Rates: Treasury curve, real yields, breakevens and spreads (shared business days).
    add(rate("US.DGS3MO", "3-month Treasury bill", "rates", 'D', "%", 4.35, 1.8, 0.25, "2005-01-03", 2, 0.0));
    add(rate("US.DGS2", "2-year Treasury yield", "rates", 'D', "%", 3.9, 1.6, 0.3, "2005-01-03", 2, 0.1));
    add(rate("US.DGS10", "10-year Treasury yield", "rates", 'D', "%", 4.3, 1.0, 0.3, "2005-01-03", 2, 0.5));
    // Both legs share start date, business-day calendar and gap days, so the join by date loses
    // nothing. The row after this one has the same legs and gives equal numbers under another
    // category.
    add(diff("US.T10Y2Y", "10-year less 2-year Treasury", "rates", 'D', "%", "US.DGS10", "US.DGS2", 2));
    add(diff("US.SPREAD.10Y2Y", "10-year less 2-year spread", "recession", 'D', "%", "US.DGS10", "US.DGS2", 2));
    add(diff("US.SPREAD.10Y3M", "10-year less 3-month spread", "recession", 'D', "%", "US.DGS10", "US.DGS3MO", 2));
    {
        struct Leg { const char* tenor; double nominal; double real; };
        const Leg legs[] = {{"5Y", 4.0, 1.5}, {"7Y", 4.15, 1.7}, {"10Y", 4.3, 1.9}, {"20Y", 4.8, 2.2}, {"30Y", 4.85, 2.4}};
        for (const Leg& leg : legs) {
            static std::vector<QByteArray> names;  // keeps the generated texts alive
            names.push_back(QByteArray("US.YIELD.") + leg.tenor);
            // The pointer stays valid when the list grows, because moving a QByteArray hands over
            // its heap buffer without copying the characters. Storing the texts in std::string
            // could break this, since short strings may live inside the object itself.
            const char* ykey = names.back().constData();
            names.push_back(QByteArray("Treasury yield ") + leg.tenor);
            const char* ytitle = names.back().constData();
            names.push_back(QByteArray("US.REAL.") + leg.tenor);
            const char* rkey = names.back().constData();
            names.push_back(QByteArray("TIPS real yield ") + leg.tenor);
            const char* rtitle = names.back().constData();
            // The 10-year yield copies US.DGS10 instead of drawing a path of its own, so the two
            // keys cannot disagree. The other tenors are seeded by their own keys and move
            // independently of each other.
            if (QByteArray(leg.tenor) == "10Y")
                add(offset(rate(ykey, ytitle, "rates", 'D', "%", leg.nominal, 0, 0, "2005-01-03", 2), "US.DGS10"));
            else
                add(rate(ykey, ytitle, "rates", 'D', "%", leg.nominal, 1.0, 0.3, "2005-01-03", 2, 0.3));
            // No floor is passed, so a real yield can go below zero, unlike the nominal ones
            // above.
            add(rate(rkey, rtitle, "rates", 'D', "%", leg.real, 1.1, 0.3, "2005-01-03", 2));
        }
    }
    add(rate("US.BREAKEVEN.5Y", "5-year breakeven inflation", "inflation_expectations", 'D', "%", 2.4, 0.4, 0.15, "2005-01-03", 2));
    add(rate("US.BREAKEVEN.10Y", "10-year breakeven inflation", "inflation_expectations", 'D', "%", 2.3, 0.3, 0.12, "2005-01-03", 2));
    add(rate("US.BREAKEVEN.5Y5Y", "5-year, 5-year forward inflation", "inflation_expectations", 'D', "%", 2.2, 0.25, 0.1, "2005-01-03", 2));
    add(rate("US.EXPINF.1Y", "Expected inflation, 1 year", "inflation_expectations", 'M', "%", 3.0, 0.8, 0.3, "1990-01-01", 2));
    add(rate("US.EXPINF.10Y", "Expected inflation, 10 years", "inflation_expectations", 'M', "%", 2.4, 0.3, 0.1, "1990-01-01", 2));
    add(stale(rate("US.EXPINF.MICH", "Michigan inflation expectations", "inflation_expectations", 'M', "%", 3.5, 0.6, 0.3, "1990-01-01", 1)));
    add(rate("EA.EXPINF.SPF.LT", "ECB SPF long-term inflation expectations", "inflation_expectations", 'Q', "%", 2.0, 0.1, 0.05, "1999-01-01", 2));
    add(on_weekday(rate("US.FCI.NFCI", "Chicago Fed financial conditions", "financial_conditions", 'W', "index", -0.5, 0.3, 0.1, "1990-01-05", 3), 5));
    add(on_weekday(rate("US.FCI.ANFCI", "Adjusted financial conditions", "financial_conditions", 'W', "index", -0.4, 0.3, 0.1, "1990-01-05", 3), 5));
    for (const auto& [cc, country] : {std::pair{"US", "United States"}, std::pair{"GB", "United Kingdom"},
                                      std::pair{"KR", "Korea"}, std::pair{"CA", "Canada"}}) {
        static std::vector<QByteArray> names;
        names.push_back(QByteArray(cc) + ".CLI");
        const char* key = names.back().constData();
        names.push_back(QByteArray("Composite leading indicator, ") + country);
        const char* title = names.back().constData();
        Def cli = rate(key, title, "leading", 'M', "index", 100.2, 1.5, 0.3, "1990-01-01", 2);
        add(QByteArray(cc) == "KR" ? stale(cli) : cli);  // the Korean release runs late
    }

    // Policy and overnight rates. The Fed's corridor is set by its floor: the upper limit
    // sits 25 bp above it, reserves earn 15 bp above it, and the effective rate trades about
    // 8 bp above it (0.08 at the zero lower bound, as it did). Secured repo (SOFR, and the
    // tri-party and broad general-collateral rates under it) trades around the effective
    // rate, with the month-end squeezes and the September 2019 spike of the real fixings.
    add(bounded(money("US.POLICY_RATE", "Effective federal funds rate", "policy_rate", 'C', "US.FED_TARGET_LOWER", 0.08,
                      0.005, 25.0, 0.0, "2000-01-03", 2), 0.02));
    // 4.5 less the base's 4.25 gives the constant 0.25 between the two limits. The row starts out
    // as a step, but offset replaces the shape, so it makes no decisions itself and moves on the
    // same days as the lower limit.
    add(offset(step("US.FED_TARGET_UPPER", "Federal funds target, upper limit", "policy_rate", 4.5, 0), "US.FED_TARGET_LOWER"));
    // Root of the dollar overnight rates: the effective rate, the rate on reserves, SOFR and,
    // through SOFR, the two collateral rates are built on this series. A change to its level moves
    // them together.
    add(step("US.FED_TARGET_LOWER", "Federal funds target, lower limit", "policy_rate", 4.25, 2.2, "2000-01-03", 0.0));
    // With no noise and no month-end push this is the floor plus exactly 0.15, so 4.25 gives 4.40.
    add(money("US.IORB", "Interest rate on reserve balances", "policy_rate", 'D', "US.FED_TARGET_LOWER", 0.15, 0.0, 1.0,
              0.0, "2008-10-09", 2));
    // The ending `.M` is not part of a key here: generate strips it and averages the daily
    // US.POLICY_RATE by month. The values come from that average, and the 4.33 does not shift
    // them.
    add(offset(rate("US.FEDFUNDS", "Federal funds rate, monthly", "policy_rate", 'M', "%", 4.33, 0, 0, "2000-01-01", 2), "US.POLICY_RATE.M"));
    add(step("EA.POLICY_RATE", "ECB deposit facility rate", "policy_rate", 2.0, 1.6, "2000-01-03", -0.5));
    add(step("GB.POLICY_RATE", "Bank Rate", "policy_rate", 4.25, 2.0, "2000-01-03", 0.1));
    add(offset(step("GB.BANK_RATE", "Bank of England Bank Rate", "policy_rate", 4.25, 0), "GB.POLICY_RATE"));
    add(step("NO.POLICY_RATE", "Norges Bank policy rate", "policy_rate", 4.25, 1.8, "2000-01-03", 0.0));
    add(step("CA.POLICY_RATE", "Bank of Canada overnight target", "policy_rate", 2.75, 1.6, "2000-01-03", 0.25));
    add(step("SE.POLICY_RATE", "Riksbank policy rate", "policy_rate", 2.25, 1.6, "2000-01-03", -0.5));
    add(bounded(money("US.SOFR", "Secured overnight financing rate", "reference_rate", 'D', "US.FED_TARGET_LOWER", 0.07,
                      0.01, 5.0, 0.05, "2018-04-03", 2), 0.03));
    // Built on SOFR rather than on the target, so SOFR's month-end pushes and dated squeezes carry
    // over without entries of their own. The push of -0.01 widens the gap to SOFR a little on
    // those days.
    add(money("US.TGCR", "Tri-party general collateral rate", "reference_rate", 'D', "US.SOFR", -0.02, 0.004, 4.0, -0.01,
              "2018-04-03", 2));
    add(bounded(money("US.BGCR", "Broad general collateral rate", "reference_rate", 'D', "US.TGCR", 0.0, 0.004, 2.0, 0.0,
                      "2018-04-03", 2), 0.01));
    // The negative spread puts the rate under its policy rate: 2.0 less 0.085 is about 1.915,
    // which is why three decimals are kept.
    add(money("EA.ESTR", "Euro short-term rate", "reference_rate", 'D', "EA.POLICY_RATE", -0.085, 0.004, 20.0, -0.004,
              "2019-10-01", 3));
    add(money("GB.SONIA", "Sterling overnight index average", "reference_rate", 'D', "GB.POLICY_RATE", -0.035, 0.006,
              15.0, -0.003, "2000-01-03", 4));
    add(money("NO.NOWA", "Norwegian overnight weighted average", "reference_rate", 'D', "NO.POLICY_RATE", -0.085, 0.015,
              8.0, -0.03, "2011-01-03", 2));
    add(money("NO.NIBOR.3M", "NIBOR, 3 months", "reference_rate", 'D', "NO.POLICY_RATE", 0.22, 0.06, 60.0, 0.0,
              "2000-01-03", 2));
    add(money("CA.CORRA", "Canadian overnight repo rate average", "reference_rate", 'D', "CA.POLICY_RATE", -0.005, 0.01,
              6.0, 0.02, "2000-01-03", 2));
    add(stale(money("SE.SWESTR", "Swedish krona short-term rate", "reference_rate", 'D', "SE.POLICY_RATE", -0.09, 0.006,
                    10.0, 0.0, "2021-09-01", 3)));
    // The domestic facility swelled through its cycle and has drained to about zero since.
    add(rate("US.RRPONTSYD", "Overnight reverse repurchase agreements", "liquidity", 'D', "bn USD", 1.5, 600, 2, "2015-01-02", 3, 0.0));
    add(offset(rate("US.RRP.ON", "Overnight reverse repo facility", "liquidity", 'D', "bn USD", 1.5, 0, 0, "2015-01-02", 3), "US.RRPONTSYD"));

    // Federal Reserve balance sheet (weekly, Wednesday, millions of USD).
    add(level("US.WALCL", "Fed total assets", "liquidity", 'W', "mn USD", 6700000, 0.04, 0.0, 0.006, "2015-01-07", 0));
    add(offset(level("US.FED.ASSETS", "Fed total assets", "liquidity", 'W', "mn USD", 6700000, 0, 0, 0, "2015-01-07", 0), "US.WALCL"));
    add(level("US.FED.SECURITIES", "Securities held outright", "liquidity", 'W', "mn USD", 6100000, 0.04, 0.0, 0.006, "2015-01-07", 0));
    add(level("US.FED.MBS", "Mortgage-backed securities held", "liquidity", 'W', "mn USD", 2200000, 0.04, 0.0, 0.006, "2015-01-07", 0));
    add(stale(level("US.FED.DISCOUNT", "Discount window lending", "liquidity", 'W', "mn USD", 3000, 0.0, 0.3, 0.15, "2015-01-07", 0)));
    add(level("US.FED.RESERVES", "Reserve balances", "liquidity", 'W', "mn USD", 3300000, 0.04, 0.0, 0.01, "2015-01-07", 0));
    add(level("US.WTREGEN", "Treasury General Account", "liquidity", 'W', "mn USD", 750000, 0.04, 0.0, 0.05, "2015-01-07", 0));
    add(offset(level("US.FED.TGA", "Treasury General Account", "liquidity", 'W', "mn USD", 750000, 0, 0, 0, "2015-01-07", 0), "US.WTREGEN"));
    add(level("US.FED.RRP", "Reverse repurchase agreements", "liquidity", 'W', "mn USD", 200000, 0.04, 0.0, 0.1, "2015-01-07", 0));

    // Volatility indices (daily, annualised percentage points): one family driven by a shared
    // stress factor (generate_vol), each index from the day its real counterpart began.
    {
        struct Vol { const char* key; const char* title; const char* start; };
        const Vol vols[] = {{"US.VIX", "CBOE volatility index", "1990-01-02"},
                            {"US.VIX.3M", "CBOE 3-month volatility index", "2007-12-04"},
                            {"US.VIX.NDX", "Nasdaq-100 volatility index", "2001-02-02"},
                            {"US.VIX.DJIA", "DJIA volatility index", "1997-10-07"},
                            {"US.VIX.RUT", "Russell 2000 volatility index", "2004-01-02"},
                            {"US.VIX.OIL", "Crude oil volatility index", "2007-05-10"},
                            {"US.VIX.GOLD", "Gold volatility index", "2008-06-03"}};
        // The level stays 0 and no noise or cycle is set, because generate_vol picks its formula
        // by key. A row added here without a branch there would print the same numbers as US.VIX.
        for (const Vol& vol : vols) {
            Def d = make(vol.key, vol.title, "volatility", 'D', "pp", Shape::Vol, 0.0);
            d.start = vol.start;
            d.decimals = 2;
            add(d);
        }
    }

    // Energy (EIA): daily prices, Friday-dated weekly stocks.
    add(level("US.OIL.WTI", "WTI crude oil spot", "energy", 'D', "USD/bbl", 70.0, 0.0, 0.3, 0.15, "2012-01-03", 2));
    add(level("US.OIL.BRENT", "Brent crude oil spot", "energy", 'D', "USD/bbl", 74.0, 0.0, 0.3, 0.15, "2012-01-03", 2));
    add(stale(level("US.NG.HH", "Henry Hub natural gas spot", "energy", 'D', "USD/MMBtu", 3.2, 0.0, 0.3, 0.25, "2012-01-03", 2)));
    // Weekly rows default to Wednesday; the 5 moves this one to Friday, which is also the weekday
    // of its start date. The season of 0.03 swings stocks of 440000 by about 13200 either way.
    add(on_weekday(seasonal(level("US.OIL.STOCKS", "Commercial crude oil stocks", "energy", 'W', "thousand bbl", 440000, 0, 0.05, 0.02, "2012-01-06", 0), 0.03), 5));
    add(on_weekday(seasonal(level("US.OIL.CUSHING", "Crude oil stocks at Cushing", "energy", 'W', "thousand bbl", 25000, 0, 0.2, 0.08, "2012-01-06", 0), 0.05), 5));
    add(on_weekday(level("US.OIL.SPR", "Strategic petroleum reserve", "energy", 'W', "thousand bbl", 400000, -0.02, 0.05, 0.01, "2012-01-06", 0), 5));
    add(on_weekday(seasonal(level("US.GASOLINE.STOCKS", "Motor gasoline stocks", "energy", 'W', "thousand bbl", 230000, 0, 0.02, 0.015, "2012-01-06", 0), 0.05), 5));
    add(on_weekday(seasonal(level("US.DISTILLATE.STOCKS", "Distillate fuel oil stocks", "energy", 'W', "thousand bbl", 120000, 0, 0.05, 0.02, "2012-01-06", 0), 0.07), 5));
    add(on_weekday(level("US.OIL.PROD", "Crude oil field production", "energy", 'W', "thousand b/d", 13400, 0.04, 0.02, 0.01, "2012-01-06", 0), 5));
    // This row is a Rate, so the season of 3.0 is added to the level of 90 as points rather than
    // multiplied in.
    add(on_weekday(seasonal(rate("US.REFINERY.UTIL", "Refinery utilisation", "energy", 'W', "%", 90.0, 2.0, 1.5, "2012-01-06", 1, 60.0), 3.0), 5));
    add(on_weekday(seasonal(level("US.NG.STORAGE", "Natural gas in storage", "energy", 'W', "Bcf", 3000, 0.0, 0.05, 0.03, "2012-01-06", 0), 0.3), 5));

    // Labour dashboard: weekly claims (Saturday) and monthly JOLTS and participation.
    add(on_weekday(level("US.CLAIMS.INITIAL", "Initial jobless claims", "labour", 'W', "claims", 230000, 0, 0.15, 0.05, "2000-01-01", 0), 6));
    {
        // Built with level for its labels and then switched to Mean4. The values come from the
        // claims series, so the level, cycle and noise given here play no part. Calendar and
        // weekday repeat those of the base.
        Def ma4 = on_weekday(level("US.CLAIMS.INITIAL.MA4", "Initial claims, 4-week average", "labour", 'W', "claims", 228000, 0, 0.15, 0.03, "2000-01-01", 0), 6);
        ma4.shape = Shape::Mean4;
        ma4.base = QStringLiteral("US.CLAIMS.INITIAL");
        add(ma4);
    }
    add(on_weekday(level("US.CLAIMS.CONTINUED", "Continued claims", "labour", 'W', "claims", 1900000, 0, 0.2, 0.03, "2000-01-01", 0), 6));
    add(level("US.JOLTS.OPENINGS", "Job openings", "labour", 'M', "thousands", 7400, 0.01, 0.15, 0.04, "2000-12-01", 0));
    add(rate("US.JOLTS.OPENINGS.RATE", "Job openings rate", "labour", 'M', "%", 4.4, 0.8, 0.15, "2000-12-01", 1, 2.0));
    add(rate("US.JOLTS.HIRES.RATE", "Hires rate", "labour", 'M', "%", 3.4, 0.4, 0.1, "2000-12-01", 1, 2.0));
    add(rate("US.JOLTS.QUITS.RATE", "Quits rate", "labour", 'M', "%", 2.0, 0.4, 0.08, "2000-12-01", 1, 1.0));
    add(rate("US.JOLTS.LAYOFFS.RATE", "Layoffs and discharges rate", "labour", 'M', "%", 1.1, 0.2, 0.08, "2000-12-01", 1, 0.7));
    add(rate("US.PARTICIPATION", "Labour force participation rate", "labour", 'M', "%", 62.5, 0.8, 0.15, "1990-01-01", 1, 60.0));
    add(rate("US.PARTICIPATION.PRIME", "Prime-age participation rate", "labour", 'M', "%", 83.4, 0.7, 0.15, "1990-01-01", 1, 80.0));
    add(rate("US.EMPRATIO", "Employment-population ratio", "labour", 'M', "%", 60.0, 1.0, 0.15, "1990-01-01", 1, 55.0));
    add(rate("US.UNEMP.U6", "U-6 underemployment rate", "labour", 'M', "%", 7.8, 2.0, 0.2, "1994-01-01", 1, 6.5));
    add(stale(rate("US.UNEMP.DURATION", "Mean duration of unemployment", "labour", 'M', "weeks", 21.0, 4.0, 1.0, "1990-01-01", 1, 10.0)));
    add(rate("US.HOURS.WEEKLY", "Average weekly hours", "labour", 'M', "hours", 34.3, 0.2, 0.08, "2006-03-01", 1, 33.5));

    // Fed projections: year keys dated 31 December of the projected year, long-run keys
    // dated by meeting.
    {
        struct Sep { const char* key; const char* title; double lvl; char cal; };
        const Sep seps[] = {{"US.SEP.FFR.MEDIAN", "FOMC projection, fed funds median", 3.6, 'Y'},
                            {"US.SEP.FFR.CT.LOW", "FOMC projection, fed funds central tendency low", 3.4, 'Y'},
                            {"US.SEP.FFR.CT.HIGH", "FOMC projection, fed funds central tendency high", 3.9, 'Y'},
                            {"US.SEP.FFR.RANGE.LOW", "FOMC projection, fed funds range low", 2.9, 'Y'},
                            {"US.SEP.FFR.RANGE.HIGH", "FOMC projection, fed funds range high", 4.4, 'Y'},
                            {"US.SEP.GDP.MEDIAN", "FOMC projection, real GDP growth median", 1.8, 'Y'},
                            {"US.SEP.UNEMP.MEDIAN", "FOMC projection, unemployment median", 4.4, 'Y'},
                            {"US.SEP.PCE.MEDIAN", "FOMC projection, PCE inflation median", 2.6, 'Y'},
                            {"US.SEP.PCE.CORE.MEDIAN", "FOMC projection, core PCE inflation median", 2.7, 'Y'},
                            {"US.SEP.FFR.MEDIAN.LR", "FOMC projection, longer-run fed funds median", 3.0, 'S'},
                            {"US.SEP.GDP.MEDIAN.LR", "FOMC projection, longer-run GDP growth median", 1.8, 'S'},
                            {"US.SEP.UNEMP.MEDIAN.LR", "FOMC projection, longer-run unemployment median", 4.2, 'S'},
                            {"US.SEP.PCE.MEDIAN.LR", "FOMC projection, longer-run PCE inflation median", 2.0, 'S'}};
        // The central tendency and the range bracket the median: offsets from it.
        const struct { const char* key; const char* title; double spread; } brackets[] = {
            {"US.SEP.FFR.CT.LOW", "FOMC projection, fed funds central tendency low", -0.25},
            {"US.SEP.FFR.CT.HIGH", "FOMC projection, fed funds central tendency high", 0.25},
            {"US.SEP.FFR.RANGE.LOW", "FOMC projection, fed funds range low", -0.75},
            {"US.SEP.FFR.RANGE.HIGH", "FOMC projection, fed funds range high", 0.75}};
        // Rows named in `brackets` become the fed funds median plus a fixed spread without noise,
        // so low and high cannot cross as independent random paths could. A median of 3.60 gives
        // 3.35 and 3.85 for the central tendency and 2.85 and 4.35 for the range.
        for (const Sep& s : seps) {
            bool bracket = false;
            for (const auto& b : brackets)
                if (QByteArray(b.key) == s.key) {
                    add(money(b.key, b.title, "projections", 'Y', QStringLiteral("US.SEP.FFR.MEDIAN"), b.spread, 0.0, 1.0,
                              0.0, "2015-12-31", 2));
                    bracket = true;
                }
            if (bracket) continue;
            // The start matters for the 'S' rows, which reach back to 2012. The yearly calendar
            // begins at the current year once that is past the start, so 2015 has no effect on it
            // later on.
            Def d = rate(s.key, s.title, "projections", s.cal, "%", s.lvl, 0.4, 0.1, s.cal == 'Y' ? "2015-12-31" : "2012-03-15", 2, 0.0);
            add(d);
        }
    }

    // International: CPI index, inflation, unemployment, GDP growth, 10-year yields, REER.
    {
        struct Country {
            const char* cc;
            double cpi, infl, unemp, growth;
            const char* growth_unit;
            double y10;
            bool stale_unemp;
        };
        const Country cs[] = {{"EA", 128.0, 2.2, 6.3, 1.1, "% y/y", 2.6, false},
                              {"GB", 137.0, 3.5, 4.6, 1.0, "% y/y", 4.6, false},
                              {"NO", 137.5, 3.0, 4.4, 1.5, "% y/y", 3.9, false},
                              {"SE", 124.0, 2.0, 8.6, 1.8, "% y/y", 2.5, true},
                              {"DE", 130.0, 2.2, 3.5, 0.3, "% y/y", 2.6, false},
                              {"JP", 111.0, 3.0, 2.5, 0.8, "% q/q saar", 1.5, false},
                              {"CA", 162.0, 2.0, 6.9, 1.4, "% y/y", 3.2, false}};
        static std::vector<QByteArray> names;
        // Stores a composed text and returns its pointer. The list is static, so the lambda needs
        // no capture and the rows can go on using the pointer after build_defs has returned.
        auto text = [](const QByteArray& s) {
            names.push_back(s);
            return names.back().constData();
        };
        for (const Country& c : cs) {
            const QByteArray cc = c.cc;
            if (cc != "NO" && cc != "EA")  // NO.CPI and EA.HICP below carry their own titles
                add(level(text(cc + ".CPI"), "Consumer price index", "cpi", 'M', "index", c.cpi, 0.025, 0.0, 0.002, "1990-01-01", 2));
            add(rate(text(cc + ".CPI.YOY"), "CPI inflation", "cpi", 'M', "% y/y", c.infl, 1.5, 0.4, "1990-01-01", 1));
            Def u = rate(text(cc + ".UNEMP"), "Unemployment rate", "labour", 'M', "%", c.unemp, 1.0, 0.15, "1990-01-01", 1, 1.5);
            add(c.stale_unemp ? stale(u) : u);
            Def g = rate(text(cc + ".GDP.GROWTH"), "Real GDP growth", "gdp", 'Q', c.growth_unit, c.growth, 1.2, 0.8, "1990-01-01", 1);
            add(cc == "JP" ? stale(g) : g);
            add(rate(text(cc + ".YIELD.10Y.M"), "10-year government bond yield, monthly", "rates", 'M', "%", c.y10, 1.2, 0.2, "1990-01-01", 2));
        }
        add(rate("US.YIELD.10Y.M", "10-year Treasury yield, monthly", "rates", 'M', "%", 4.3, 1.0, 0.2, "1990-01-01", 2, 0.5));
        add(level("NO.CPI", "Consumer price index (2015=100)", "cpi", 'M', "index", 137.5, 0.028, 0.0, 0.002, "1990-01-01", 1));
        add(level("EA.HICP", "Harmonised index of consumer prices", "cpi", 'M', "index", 128.0, 0.022, 0.0, 0.002, "1996-01-01", 2));
        add(offset(level("EA.CPI", "Harmonised index of consumer prices", "cpi", 'M', "index", 128.0, 0, 0, 0, "1996-01-01", 2), "EA.HICP"));
        add(rate("NO.UNEMPLOYMENT", "Unemployment rate (LFS)", "labour", 'M', "%", 4.4, 0.8, 0.15, "1990-01-01", 1, 2.0));

        struct Reer { const char* cc; double lvl; };
        const Reer reers[] = {{"US", 120}, {"EA", 95}, {"GB", 100}, {"NO", 90}, {"SE", 88},
                              {"DK", 102}, {"CA", 97}, {"KR", 105}, {"JP", 70}};
        for (const Reer& r : reers) {
            const Def d = level(text(QByteArray(r.cc) + ".REER"), "Real effective exchange rate", "fx", 'M', "index", r.lvl, 0.0, 0.08, 0.02, "1994-01-01", 2);
            add(QByteArray(r.cc) == "KR" ? stale(d) : d);  // the Korean index publishes late
        }
    }

    // Norway: housing.
    {
        static std::vector<QByteArray> names;
        auto text = [](const QByteArray& s) {
            names.push_back(s);
            return names.back().constData();
        };
        const char* zones[] = {"OSLO", "STAVANGER", "BERGEN", "TRONDHEIM", "AKERSHUS", "SOROST",
                               "INNLANDET", "AGDERROG", "VESTLAND", "TRONDELAG", "NORDNORGE"};
        add(level("NO.HP.IDX", "House price index, whole country", "housing", 'Q', "index", 150, 0.045, 0.04, 0.01, "2005-01-01", 1));
        // Staggers the zones' levels: 130, 133, 136 and so on, up to 160 for the eleventh. `z`
        // advances inside the argument list, once per zone.
        int z = 0;
        for (const char* zone : zones)
            add(level(text(QByteArray("NO.HP.") + zone), text(QByteArray("House price index, ") + zone), "housing", 'Q', "index",
                      130 + 3 * (z++ % 12), 0.045, 0.04, 0.012, "2005-01-01", 1));
        add(level("NO.HP.IDX.DET", "House price index, detached", "housing", 'Q', "index", 148, 0.045, 0.04, 0.01, "2005-01-01", 1));
        add(level("NO.HP.IDX.ROW", "House price index, row houses", "housing", 'Q', "index", 152, 0.045, 0.04, 0.01, "2005-01-01", 1));
        add(level("NO.HP.IDX.FLAT", "House price index, flats", "housing", 'Q', "index", 155, 0.045, 0.04, 0.01, "2005-01-01", 1));
        add(level("NO.HP.NEW", "Price index, new dwellings", "housing", 'Q', "index", 135, 0.04, 0.03, 0.008, "2005-01-01", 1));
        add(level("NO.HP.NEW.FLAT", "Price index, new flats", "housing", 'Q', "index", 140, 0.04, 0.03, 0.008, "2011-01-01", 1));
        add(level("NO.HP.IDX.SA", "House price index, seasonally adjusted", "housing", 'Q', "index", 150, 0.045, 0.04, 0.006, "2005-01-01", 1));
        add(level("NO.HP.BIS.REAL", "Real residential property prices", "housing", 'Q', "index", 110, 0.02, 0.1, 0.01, "1970-01-01", 1));
        add(level("NO.HP.BIS", "Residential property prices (2010=100)", "housing", 'Q', "index", 190, 0.05, 0.05, 0.01, "1970-01-01", 1));
        add(level("NO.HP.EU", "House price index (Eurostat)", "housing", 'Q', "index", 150, 0.045, 0.04, 0.01, "2010-01-01", 1));
        add(level("NO.HP.EU.NEW", "House price index, new dwellings (Eurostat)", "housing", 'Q', "index", 150, 0.04, 0.04, 0.01, "2010-01-01", 1));
        add(level("NO.HP.EU.EXST", "House price index, existing dwellings (Eurostat)", "housing", 'Q', "index", 150, 0.045, 0.04, 0.01, "2010-01-01", 1));
        add(level("NO.TRF.COUNT", "Sales of dwellings", "housing", 'Q', "count", 21000, 0, 0.1, 0.06, "2005-01-01", 0));
        add(level("NO.TRF.AVGPRICE", "Average dwelling price", "housing", 'Q', "kNOK", 4800, 0.045, 0.04, 0.02, "2005-01-01", 0));
        add(level("NO.CABIN.COUNT", "Sales of holiday homes", "housing", 'Q', "count", 1800, 0, 0.1, 0.08, "2005-01-01", 0));
        add(level("NO.CABIN.AVGPRICE", "Average holiday home price", "housing", 'Q', "kNOK", 2600, 0.04, 0.05, 0.03, "2005-01-01", 0));
        add(level("NO.RENT.CPI", "CPI, actual rentals", "housing", 'M', "index", 135, 0.033, 0.0, 0.002, "1990-01-01", 1));
        add(level("NO.SQM.FLAT", "Price per m2, flats", "housing", 'Q', "NOK/m2", 62000, 0.04, 0.0, 0.01, "2025-01-01", 0));
        add(level("NO.SQM.DET", "Price per m2, detached", "housing", 'Q', "NOK/m2", 40000, 0.04, 0.0, 0.01, "2025-01-01", 0));
        add(level("NO.SQM.ROW", "Price per m2, row houses", "housing", 'Q', "NOK/m2", 45000, 0.04, 0.0, 0.01, "2025-01-01", 0));
        add(level("NO.SQM.SALES", "Sales with m2 price", "housing", 'Q', "count", 20000, 0, 0.0, 0.06, "2025-01-01", 0));
        add(level("NO.SQM.NEWDET", "Price per m2, new detached", "housing", 'A', "NOK/m2", 33000, 0.04, 0.0, 0.02, "2012-01-01", 0));
        add(level("NO.SQM.NEWDET.SALES", "Sales of new detached", "housing", 'A', "count", 3000, 0, 0.1, 0.05, "2012-01-01", 0));
        add(level("NO.RENT", "Average monthly rent", "housing", 'A', "NOK/month", 13500, 0.035, 0.0, 0.01, "2012-01-01", 0));
        add(level("NO.RENT.COMM", "Commercial rent, retail", "housing", 'A', "NOK/m2/year", 2400, 0.03, 0.0, 0.02, "2012-01-01", 0));
        add(stale(level("NO.RENT.OFFICE", "Commercial rent, offices", "housing", 'A', "NOK/m2/year", 4300, 0.03, 0.0, 0.02, "2012-01-01", 0)));
        add(level("NO.DWELLINGS", "Dwelling stock", "housing", 'A', "count", 2700000, 0.01, 0.0, 0.001, "2006-01-01", 0));
        struct City { const char* name; double sqm; double rent; double newdet; };
        const City cities[] = {{"OSLO", 98000, 18500, 60000}, {"BERGEN", 60000, 14000, 42000},
                               {"TRONDHEIM", 58000, 14200, 40000}, {"STAVANGER", 48000, 13500, 36000}};
        for (const City& c : cities) {
            const QByteArray n = c.name;
            add(level(text("NO.SQM." + n + ".FLAT"), text("Price per m2, flats, " + n), "housing", 'Q', "NOK/m2", c.sqm, 0.04, 0, 0.012, "2025-01-01", 0));
            // The sales count takes its scale from the price, 98000 / 15 or about 6533 for the
            // first city, so editing a price changes the count as well.
            add(level(text("NO.SQM." + n + ".SALES"), text("Sales with m2 price, " + n), "housing", 'Q', "count", c.sqm / 15, 0, 0, 0.07, "2025-01-01", 0));
            add(level(text("NO.RENT." + n), text("Average monthly rent, " + n), "housing", 'A', "NOK/month", c.rent, 0.035, 0, 0.01, "2012-01-01", 0));
            add(level(text("NO.SQM.NEWDET." + n), text("Price per m2, new detached, " + n), "housing", 'A', "NOK/m2", c.newdet, 0.04, 0, 0.02, "2012-01-01", 0));
            add(level(text("NO.SQM.NEWDET." + n + ".SALES"), text("Sales of new detached, " + n), "housing", 'A', "count", 300, 0, 0.1, 0.08, "2012-01-01", 0));
        }

        // Construction costs, materials and producer prices.
        const char* monthly_idx[] = {"NO.MAT.TIMBER", "NO.MAT.CONCRETE", "NO.MAT.ELEMENTS", "NO.MAT.REBAR", "NO.MAT.STEEL",
                                     "NO.BKI", "NO.BKI.LABOUR", "NO.BKI.MATERIALS", "NO.BKI.DET.CEMENT", "NO.BKI.DET.CARP",
                                     "NO.BKI.BLOCKS", "NO.BKI.BLOCKS.MAT", "NO.PPI.SAWMILL", "NO.PPI.WOOD", "NO.PPI.CONCART",
                                     "NO.PPI.METALS", "NO.PPI.FABMETAL", "NO.RETAIL.HARDWARE", "NO.MAT.PROD"};
        // Levels run through seven values, 140 to 164 in steps of 4. Two rows seven places apart
        // share a level but not a path, because the path is seeded by the key. Inserting a key in
        // the middle of the list shifts the levels of those after it.
        int i = 0;
        for (const char* key : monthly_idx)
            add(level(key, text(QByteArray("Cost index ") + key), "construction", 'M', "index", 140 + 4 * (i++ % 7), 0.04, 0.05, 0.008, "2000-01-01", 1));
        const char* quarterly_idx[] = {"NO.RCI", "NO.RCI.SURFACE", "NO.RCI.BRIDGE", "NO.RCI.BRIDGE.MAT", "NO.RCI.TUNNEL",
                                       "NO.RCI.MAT", "NO.RCI.MACH", "NO.RCI.LABOUR", "NO.RMI", "NO.RMI.ASPHALT",
                                       "NO.RMI.ASPHALT.MAT", "NO.RMI.WINTER", "NO.TKI", "NO.TKI.XFUEL", "NO.TKI.NEAR",
                                       "NO.TKI.LONG", "NO.TKI.CONSTR"};
        // Restarts the stagger, so the first quarterly row is at 140 again whatever the length of
        // the monthly list.
        i = 0;
        for (const char* key : quarterly_idx) {
            const Def d = level(key, text(QByteArray("Cost index ") + key), "construction", 'Q', "index", 140 + 5 * (i++ % 6), 0.04, 0.04, 0.01, "2000-01-01", 1);
            add(QByteArray(key) == "NO.RMI.WINTER" ? stale(d) : d);  // the winter-operations survey runs late
        }
        for (const char* key : {"NO.CPI.RENOV", "NO.CPI.RENOV.MAT", "NO.CPI.RENOV.SVC"})
            add(level(key, text(QByteArray("CPI, maintenance and repair ") + key), "construction", 'M', "index", 101, 0.03, 0.0, 0.004, "2015-01-01", 1));
        add(level("NO.SAWLOG.SPRUCE", "Sawlog price, spruce", "construction", 'M', "NOK/m3", 600, 0.03, 0.08, 0.02, "2005-01-01", 0));
        add(level("NO.SAWLOG.PINE", "Sawlog price, pine", "construction", 'M', "NOK/m3", 560, 0.03, 0.08, 0.02, "2005-01-01", 0));
        add(level("NO.PULPWOOD.SPRUCE", "Pulpwood price, spruce", "construction", 'M', "NOK/m3", 330, 0.03, 0.08, 0.02, "2005-01-01", 0));
        add(seasonal(level("NO.DIESEL.VOL", "Sales of auto diesel", "construction", 'M', "mn litres", 280, 0, 0.03, 0.03, "2005-01-01", 0), 0.1));
        add(level("NO.FUEL.DIESEL", "Pump price, auto diesel", "construction", 'M', "NOK/l", 20.5, 0.03, 0.15, 0.03, "2005-01-01", 2));
        add(level("NO.FUEL.PETROL", "Pump price, petrol", "construction", 'M', "NOK/l", 21.0, 0.03, 0.12, 0.03, "2005-01-01", 2));
        add(seasonal(level("NO.POWER.HH", "Electricity price, households", "construction", 'Q', "øre/kWh", 110, 0.02, 0.4, 0.15, "2005-01-01", 1), 0.2));
        add(stale(seasonal(level("NO.POWER.MFG", "Electricity price, manufacturing", "construction", 'Q', "øre/kWh", 80, 0.02, 0.4, 0.15, "2005-01-01", 1), 0.2)));
        add(level("US.PPI.LUMBER", "PPI, lumber and wood products", "construction", 'M', "index", 250, 0.02, 0.15, 0.04, "2000-01-01", 1));
        add(level("US.PPI.READYMIX", "PPI, ready-mixed concrete", "construction", 'M', "index", 330, 0.035, 0.02, 0.005, "2000-01-01", 1));
        add(level("US.PPI.SCRAP", "PPI, iron and steel scrap", "construction", 'M', "index", 400, 0.02, 0.2, 0.06, "2000-01-01", 1));
        add(level("NO.PPI.SAWMILL.EU", "PPI, sawmilling (Eurostat)", "construction", 'M', "index", 105, 0.02, 0.12, 0.03, "2005-01-01", 1));
        add(level("SE.PPI.SAWMILL", "PPI, sawmilling, Sweden", "construction", 'M', "index", 150, 0.03, 0.12, 0.03, "2005-01-01", 1));
        add(level("NO.PPI.CONCART.EU", "PPI, concrete articles (Eurostat)", "construction", 'M', "index", 120, 0.03, 0.03, 0.008, "2005-01-01", 1));
        add(level("SE.PPI.CONCART", "PPI, concrete articles, Sweden", "construction", 'M', "index", 145, 0.03, 0.03, 0.008, "2005-01-01", 1));

        // Building activity.
        struct Flow { const char* key; const char* title; const char* unit; double lvl; };
        const Flow flows[] = {{"NO.BYGG.PIPE.START", "Dwellings started", "dwellings", 2200},
                              {"NO.BYGG.PIPE.DONE", "Dwellings completed", "dwellings", 2500},
                              {"NO.BYGG.PIPE.UNDER", "Dwellings under construction", "dwellings", 33000},
                              {"NO.BYGG.OSLO.START", "Dwellings started, Oslo", "dwellings", 300},
                              {"NO.BYGG.OSLO.DONE", "Dwellings completed, Oslo", "dwellings", 400},
                              {"NO.BYGG.OSLO.UNDER", "Dwellings under construction, Oslo", "dwellings", 5500},
                              {"NO.BYGG.NONRES", "Non-residential floor space started", "1000 m2", 550},
                              {"NO.BYGG.NONRES.SA", "Non-residential floor space started, SA", "1000 m2", 550},
                              {"NO.BYGG.NONRES.DONE", "Non-residential floor space completed", "1000 m2", 520},
                              {"NO.BYGG.OFFICE", "Office floor space started", "1000 m2", 80},
                              {"NO.BYGG.RETAIL", "Retail floor space started", "1000 m2", 60},
                              {"NO.BYGG.WAREHOUSE", "Warehouse floor space started", "1000 m2", 90},
                              {"NO.BYGG.PERMITS.SA", "Dwelling permits, SA", "dwellings", 2100},
                              {"NO.BYGG.PERMITS.TREND", "Dwelling permits, trend", "dwellings", 2100},
                              {"NO.CONSTR.PROD", "Construction production index", "index", 100},
                              {"NO.CONSTR.PROD.BLDG", "Construction production, buildings", "index", 100},
                              {"NO.CONSTR.PROD.CIVIL", "Construction production, civil engineering", "index", 100},
                              {"NO.CONSTR.PROD.SPEC", "Construction production, specialised", "index", 100},
                              {"NO.CONSTR.JOBS", "Construction employment", "persons", 260000},
                              {"NO.K2.HH.STOCK", "Household credit stock (C2)", "mn NOK", 4500000}};
        // One loop covers flows, stocks and indices, so the exceptions are read from the key: a
        // key starting with NO.K2 is filed under credit, the household credit stock alone grows by
        // 5 percent a year, and keys containing UNDER get a noise of 0.01 instead of 0.06.
        for (const Flow& f : flows)
            add(level(f.key, f.title, QByteArray(f.key).startsWith("NO.K2") ? "credit" : "construction", 'M', f.unit, f.lvl, QByteArray(f.key) == "NO.K2.HH.STOCK" ? 0.05 : 0.0,
                      0.1, QByteArray(f.key).contains("UNDER") ? 0.01 : 0.06, "2000-01-01", 0));
        add(level("NO.CONSTR.WAGE", "Construction monthly earnings", "construction", 'M', "NOK/month", 52000, 0.04, 0, 0.004, "2000-01-01", 0));
        for (const char* key : {"NO.BANKR.BLDG", "NO.BANKR.CIVIL", "NO.BANKR.SPEC"})
            add(level(key, text(QByteArray("Bankruptcies ") + key), "construction", 'Q', "count", QByteArray(key).endsWith("CIVIL") ? 20 : 180, 0, 0.2, 0.12, "2005-01-01", 0));
        add(level("NO.INV.HOUSING", "Housing investment", "construction", 'Q', "mn NOK", 40000, 0.03, 0.1, 0.03, "2000-01-01", 0));
        add(level("NO.INV.CONSTR", "Construction investment", "construction", 'Q', "mn NOK", 30000, 0.03, 0.08, 0.03, "2000-01-01", 0));
        add(level("NO.CONSTR.VAC.SA", "Construction vacancies, SA", "construction", 'Q', "count", 6000, 0, 0.2, 0.05, "2010-01-01", 0));
        add(level("NO.CONSTR.VAC", "Construction vacancies", "construction", 'Q', "count", 6200, 0, 0.2, 0.07, "2010-01-01", 0));
        add(level("NO.CONSTR.HOURS.EU", "Construction hours worked (Eurostat)", "construction", 'Q', "index", 100, 0.005, 0.05, 0.02, "2005-01-01", 1));
        add(level("NO.CONSTR.LCI.EU", "Construction labour cost index (Eurostat)", "construction", 'Q', "index", 125, 0.035, 0, 0.008, "2005-01-01", 1));
        add(rate("NO.CONSTR.VACRATE", "Construction vacancy rate", "construction", 'Q', "%", 2.3, 0.6, 0.2, "2010-01-01", 1, 0.5));
        add(rate("NO.REGNET.CONSTR", "Regional network: construction output", "construction", 'Q', "% q/q", 0.5, 0.8, 0.4, "2005-01-01", 2));
        add(level("NO.CONSTR.TURNOVER", "Construction turnover", "construction", 'A', "mn NOK", 650000, 0.04, 0.05, 0.02, "2000-01-01", 0));
        add(level("NO.BYGG.PERMITS.LR", "Dwelling permits, annual", "construction", 'A', "dwellings", 28000, 0.0, 0.2, 0.08, "1951-01-01", 0));
        add(level("NO.BYGG.DONE.LR", "Dwellings completed, annual", "construction", 'A', "dwellings", 30000, 0.0, 0.2, 0.08, "1967-01-01", 0));

        // Credit, mortgages and households.
        add(rate("NO.K2.HH", "Household credit growth (C2)", "credit", 'M', "% 12m", 3.5, 1.5, 0.2, "2000-01-01", 1));
        add(rate("NO.K2.CORP", "Corporate credit growth (C2)", "credit", 'M', "% 12m", 2.5, 3.0, 0.4, "2000-01-01", 1));
        add(rate("NO.K2.TOTAL", "Total credit growth (C2)", "credit", 'M', "% 12m", 3.2, 2.0, 0.3, "2000-01-01", 1));
        add(rate("NO.MORT.NEW", "Mortgage rate, new loans", "credit", 'M', "%", 5.6, 1.5, 0.1, "2013-12-01", 2, 1.5));
        add(rate("NO.MORT.NEW.FLOAT", "Mortgage rate, new floating-rate loans", "credit", 'M', "%", 5.7, 1.5, 0.1, "2013-12-01", 2, 1.5));
        add(rate("NO.MORT.NEW.FIXED", "Mortgage rate, new fixed-rate loans", "credit", 'M', "%", 5.2, 1.2, 0.1, "2013-12-01", 2, 1.5));
        add(rate("NO.MORT.OUT", "Mortgage rate, outstanding loans", "credit", 'M', "%", 5.5, 1.4, 0.08, "2013-12-01", 2, 1.5));
        add(rate("NO.DEBT.RATIO", "Household debt ratio", "credit", 'Q', "%", 230, 8, 1.5, "2000-01-01", 1, 150));
        add(level("NO.MORT.VOL.FLOAT", "Floating-rate mortgage volume", "credit", 'Q', "mn NOK", 3000000, 0.05, 0, 0.005, "2013-10-01", 0));
        add(level("NO.MORT.VOL", "Mortgage volume", "credit", 'Q', "mn NOK", 3400000, 0.05, 0, 0.005, "2013-10-01", 0));
        add(level("NO.HB.STARTLOAN", "Start-up loans granted", "credit", 'A', "NOK", 14000000000.0, 0.03, 0.1, 0.05, "2010-01-01", 0));
        add(level("NO.HB.STARTLOAN.N", "Start-up loans granted, count", "credit", 'A', "count", 9000, 0, 0.1, 0.05, "2010-01-01", 0));
        add(level("NO.HB.ALLOW", "Housing allowance paid", "credit", 'A', "NOK", 3400000000.0, 0.03, 0.1, 0.05, "2010-01-01", 0));
        add(level("NO.HB.ALLOW.HH", "Households receiving housing allowance", "credit", 'A', "count", 100000, 0, 0.1, 0.04, "2010-01-01", 0));
        add(level("NO.HH", "Private households", "population", 'A', "count", 2550000, 0.01, 0, 0.001, "2005-01-01", 0));
        add(level("NO.POP", "Population", "population", 'Q', "persons", 5600000, 0.008, 0, 0.0005, "2000-01-01", 0));
        add(rate("NO.FCI.HOUSING", "Housing financial conditions, deviation", "credit", 'D', "deviation", 0.0, 1.0, 0.3, "2010-01-04", 2));
        // The bound is a literal. A city added to `cities` needs the 4 raised as well, or it would
        // get the price and rent rows above but no loan, migration or population rows here.
        const City* end = cities + 4;
        for (const City* c = cities; c != end; ++c) {
            const QByteArray n = c->name;
            add(level(text("NO.HB.STARTLOAN." + n), text("Start-up loans granted, " + n), "credit", 'A', "NOK", 900000000.0, 0.03, 0.1, 0.06, "2010-01-01", 0));
            add(level(text("NO.MIG." + n + ".IN"), text("Domestic in-migration, " + n), "population", 'Q', "persons", 5000, 0, 0.05, 0.05, "2000-01-01", 0));
            add(level(text("NO.MIG." + n + ".OUT"), text("Domestic out-migration, " + n), "population", 'Q', "persons", 4800, 0, 0.05, 0.05, "2000-01-01", 0));
            // Population also takes its scale from the price: 98000 * 5 gives 490000.
            add(level(text("NO.POP." + n), text("Population, " + n), "population", 'Q', "persons", c->sqm * 5, 0.01, 0, 0.0005, "2000-01-01", 0));
        }
    }
    return v;
}

// The first call builds the table; C++ makes that initialisation thread-safe. The vector is not
// resized afterwards, which keeps the row addresses stored by def_index valid.
const std::vector<Def>& defs()
{
    static const std::vector<Def> all = build_defs();
    return all;
}

// Maps keys to rows inside defs(). Keys must be unique: a second insert replaces the first, which
// would leave two entries in the catalogue but only the later row reachable.
const QHash<QString, const Def*>& def_index()
{
    static const QHash<QString, const Def*> index = [] {
        QHash<QString, const Def*> h;
        for (const Def& d : defs()) h.insert(QString::fromLatin1(d.key), &d);
        return h;
    }();
    return index;
}

// Reduces the internal calendar letters to the published frequencies. Calendar days count as daily
// and projection meetings as quarterly, while A and Y reach the default, as an unlisted letter
// would.
QString frequency_letter(char cal)
{
    switch (cal) {
    case 'D': case 'C': return QStringLiteral("D");
    case 'W': return QStringLiteral("W");
    case 'M': return QStringLiteral("M");
    case 'Q': case 'S': return QStringLiteral("Q");
    default: return QStringLiteral("A");
    }
}

// Turns a key into the seed of its random stream. Unsigned overflow wraps by definition, so the
// result does not depend on the platform. Renaming a key redraws its history, and changing a
// constant here redraws those of all seeded series.
std::uint64_t fnv1a(const QByteArray& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte above 127 would otherwise widen to a value
        // with its upper bits set and give a different hash there.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Scrambles a 64-bit value in reversible steps, so distinct inputs give distinct outputs. The
// addition at the start keeps an input of 0 from staying 0. Besides driving Rng, it is used
// without state to choose gap days.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// splitmix64: the same stream on every machine, unlike the standard distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // Keeps the top 53 bits, as many as a double holds exactly, and adds 1 so that the result is
    // above 0. normal() takes its logarithm, which would be infinite at 0.
    double uniform() { return static_cast<double>((next() >> 11) + 1) / 9007199254740993.0; }
    double normal()
    {
        // Box-Muller transform using the cosine half only, so a call uses up exactly two draws.
        // They are taken in separate statements because the order of evaluation inside one
        // expression is not fixed and could differ between compilers.
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t next()
    {
        state_ += 0x9e3779b97f4a7c15ull;
        // mix adds the same increment itself, so it is taken off again here; what goes in is the
        // previous state plus 1.
        return mix(state_ - 0x9e3779b97f4a7c15ull + 1);
    }
    std::uint64_t state_;
};

// Integer division groups the months in threes: for May, (5 - 1) / 3 is 1, and 1 * 3 + 1 gives
// April.
QDate quarter_start(const QDate& d) { return QDate(d.year(), ((d.month() - 1) / 3) * 3 + 1, 1); }

// The newest date the feed has published by `today`, and the step between dates.
std::vector<QDate> calendar(const Def& d, const QDate& today)
{
    // Dates come out in ascending order. The generators rely on it, and so does the code that
    // spares or drops the newest prints by position. The list may be empty, for instance when a
    // series has started too recently to have a print.
    std::vector<QDate> dates;
    const QDate start = QDate::fromString(QString::fromLatin1(d.start), Qt::ISODate);
    QDate last;
    switch (d.cal) {
    case 'C':
        // Today is left out here and in the business-day case. On a Monday this calendar therefore
        // ends on Sunday and the other one on Friday.
        for (QDate x = start; x < today; x = x.addDays(1)) dates.push_back(x);
        return dates;
    case 'D':
        for (QDate x = start; x < today; x = x.addDays(1))
            if (x.dayOfWeek() <= 5) dates.push_back(x);
        return dates;
    case 'W': {
        // A weekly print shows up two days after its date at the earliest. For a Wednesday series,
        // Friday already includes this week's Wednesday, while Thursday steps back to the one
        // before.
        last = today.addDays(-2);
        while (last.dayOfWeek() != d.weekday) last = last.addDays(-1);
        QDate x = start;
        while (x.dayOfWeek() != d.weekday) x = x.addDays(1);
        for (; x <= last; x = x.addDays(7)) dates.push_back(x);
        return dates;
    }
    case 'M':
        // The running month is not published yet: on 15 March the newest date is 1 February.
        // Stepping from the first of a month also keeps addMonths clear of differing month
        // lengths.
        last = QDate(today.year(), today.month(), 1).addMonths(-1);
        for (QDate x(start.year(), start.month(), 1); x <= last; x = x.addMonths(1)) dates.push_back(x);
        return dates;
    case 'Q':
        // On 10 May the running quarter began on 1 April, so the newest date is 1 January.
        last = quarter_start(today).addMonths(-3);
        for (QDate x = quarter_start(start); x <= last; x = x.addMonths(3)) dates.push_back(x);
        return dates;
    case 'A':
        for (int y = start.year(); y < today.year(); ++y) dates.push_back(QDate(y, 1, 1));
        return dates;
    case 'Y':
        // A projection line holds the current year and the three ahead: a year's projection
        // is dropped once the year is realized.
        for (int y = std::max(start.year(), today.year()); y <= today.year() + 3; ++y) dates.push_back(QDate(y, 12, 31));
        return dates;
    case 'S':
        // Only the year of the start counts, and the first date is 15 March of that year. Unlike
        // the daily cases, a date equal to today is included.
        for (QDate x(start.year(), 3, 15); x <= today; x = x.addMonths(3)) dates.push_back(x);
        return dates;
    default:
        return dates;
    }
}

// Decides how quickly noise fades from print to print in generate_raw. 261 is the number of
// weekdays in a year, about 365.25 * 5 / 7.
double periods_per_year(char cal)
{
    switch (cal) {
    case 'D': return 261.0;
    case 'C': return 365.0;
    case 'W': return 52.0;
    case 'M': return 12.0;
    case 'Q': case 'S': return 4.0;
    default: return 1.0;
    }
}

struct Span { QDate from, to; };  // inclusive months

// The spans begin on the first and end on the last day of a month, so a monthly flag dated on the
// first agrees with the daily one: April 2020 is 1 in both, May 2020 is 0 in both. The same spans
// push up the volatility family through in_recession.
const Span RECESSIONS[] = {{QDate(1990, 7, 1), QDate(1991, 3, 31)},
                           {QDate(2001, 3, 1), QDate(2001, 11, 30)},
                           {QDate(2007, 12, 1), QDate(2009, 6, 30)},
                           {QDate(2020, 2, 1), QDate(2020, 4, 30)}};

// Declared ahead because generate_money needs it for its base, while generate itself hands Money
// rows to generate_money. The longest chain in the table is US.BGCR, US.TGCR, US.SOFR,
// US.FED_TARGET_LOWER.
std::vector<MacroPoint> generate(const Def& d, const QDate& today);

// The economic calendar's code of the central bank whose decisions move a stepped policy
// rate, or none (the rate then steps every six weeks of its own).
const char* decided_by(const char* key)
{
    // Matched on the full series key. The bank codes differ from the key prefixes in places: EA
    // maps to EU and GB to UK. Offset copies of a policy rate need no entry, since they take their
    // steps from the base.
    static const std::pair<const char*, const char*> table[] = {
        {"US.FED_TARGET_LOWER", "US"}, {"EA.POLICY_RATE", "EU"}, {"GB.POLICY_RATE", "UK"},
        {"NO.POLICY_RATE", "NO"},      {"SE.POLICY_RATE", "SE"}, {"CA.POLICY_RATE", "CA"},
    };
    for (const auto& [series, bank] : table)
        if (QLatin1String(series) == QLatin1String(key)) return bank;
    return nullptr;
}

std::vector<MacroPoint> generate_raw(const Def& d, const std::vector<QDate>& dates)
{
    std::vector<MacroPoint> out;
    out.reserve(dates.size());
    // Has to come before front() and back() below, which need at least one date.
    if (dates.empty()) return out;
    const QByteArray key(d.key);
    const std::uint64_t seed = fnv1a(key);
    Rng rng(seed);
    const QDate end = dates.back();
    const double per_year = periods_per_year(d.cal);
    // AR(1) noise with a persistence of about a quarter of a year, scaled so that its
    // long-run spread is `noise`.
    const double phi = std::exp(-1.0 / std::max(1.0, per_year / 4.0));
    // Scales the shocks so that the noise settles at a spread of `noise` whatever the frequency.
    // For a monthly series a quarter is 3 prints, so phi is exp(-1/3), about 0.717, and sigma
    // about 0.70 of `noise`; for a daily one phi is about 0.985 and sigma about 0.17 of it.
    const double sigma = d.noise * std::sqrt(1.0 - phi * phi);
    // Cycle length and phases are cut from the seed rather than drawn, so they use up nothing of
    // the random stream. The length lies between 6.0 and 9.9 years, and the phases between 0 and
    // 6.27, just under a full turn.
    const double cycle_years = 6.0 + static_cast<double>(seed % 40) / 10.0;
    const double phase = static_cast<double>((seed >> 8) % 628) / 100.0;
    const double season_phase = static_cast<double>((seed >> 20) % 628) / 100.0;
    double e = 0.0;
    double held = d.level;
    QDate next_meeting;
    // A rate its central bank decides steps on the days of the bank's decisions.
    std::vector<QDate> meetings;
    // Decision days are requested from the first year of the series to the year after its last
    // date. If the list is empty, the six-week rhythm below takes over.
    if (d.shape == Shape::Step)
        if (const char* bank = decided_by(d.key))
            meetings = economic_calendar::decision_days(QString::fromLatin1(bank), dates.front().year(), end.year() + 1);
    // Finds the first decision strictly after `date` by binary search, so the list has to be in
    // ascending order. Returning the same day on a decision day would make the rate be decided
    // again at the next print. An invalid date means that no further decision is known.
    const auto meeting_after = [&meetings](const QDate& date) {
        const auto it = std::upper_bound(meetings.begin(), meetings.end(), date);
        return it == meetings.end() ? QDate() : *it;
    };
    for (const QDate& date : dates) {
        // One normal is drawn per date whatever the shape, so the noise on a date depends on the
        // key and the date's position in the list, not on how far the list runs.
        e = phi * e + sigma * rng.normal();
        // Trend and cycle are measured back from the newest date, so both vanish there and the
        // last print lands on `level` apart from season and noise. As the list grows, older dates
        // move further back along them.
        const double years = static_cast<double>(date.daysTo(end)) / -365.25;  // <= 0
        // Subtracting sin(phase) is what makes the cycle 0 at the newest date. The swing is
        // therefore lopsided and can come close to twice `cycle` on one side, depending on the
        // phase.
        const double cyc = d.cycle * (std::sin(6.283185307179586 * years / cycle_years + phase) - std::sin(phase));
        // Tied to the day of the year, so the same season returns each calendar year. It is not
        // zeroed at the newest date as the cycle is.
        const double sea = d.season * std::sin(6.283185307179586 * date.dayOfYear() / 365.25 + season_phase);
        double v = 0.0;
        switch (d.shape) {
        case Shape::Level:
            // Payrolls at 159000 with a growth of 0.012 are 159000 * exp(-0.12), about 141000, ten
            // years back before cycle and noise. Holding the factor at 0.05 or more keeps a deep
            // trough from turning a quantity negative.
            v = d.level * std::exp(d.growth * years) * std::max(0.05, 1.0 + cyc + sea + e);
            break;
        case Shape::Rate:
            // Added rather than multiplied, then clamped. A series with a large cycle and a level
            // close to its floor, such as the reverse repo facility, can rest flat on the floor
            // for a long stretch.
            v = std::max(d.lo, d.level + cyc + sea + e);
            break;
        case Shape::Step:
            // The rate is set on the first date and then on the first print at or after a
            // decision, so one dated on a weekend takes effect on Monday. In between `held`
            // carries on, and once next_meeting is invalid the rate stays put.
            if (date == dates.front() || (next_meeting.isValid() && date >= next_meeting)) {
                const double path = d.level + cyc + e;
                // Rounds the distance from the level rather than the path itself, so unless the
                // floor applies the result is a whole number of quarter points from `level`. With
                // a level of 4.25 and a path of 3.60, the distance of -0.65 is -2.6 steps, rounds
                // to -3 and gives 3.50.
                held = std::max(d.lo, d.level + std::round((path - d.level) / 0.25) * 0.25);
                next_meeting = meetings.empty() ? date.addDays(42) : meeting_after(date);
            }
            v = held;
            break;
        case Shape::Flag: {
            v = 0.0;
            for (const Span& s : RECESSIONS)
                if (date >= s.from && date <= s.to) v = 1.0;
            break;
        }
        // generate sends these shapes to other code, so they do not arrive here. Listing them
        // instead of writing a default lets a compiler warn when a new shape is left out of the
        // switch.
        case Shape::Offset:
        case Shape::Diff:
        case Shape::Money:
        case Shape::Vol:
        case Shape::Mean4:
            break;
        }
        // Step values are left unrounded because they already sit on quarter points around the
        // level, and they are moved as a whole below.
        if (d.shape != Shape::Step) {
            const double scale = std::pow(10.0, d.decimals);
            v = std::round(v * scale) / scale;
        }
        out.push_back({date, v});
    }
    // A stepped rate ends exactly on its stated level: the last decision is today's rate.
    if (d.shape == Shape::Step) {
        // Moves the whole history by one amount. If the last decision gave 4.75 for a level of
        // 4.25, the prints drop by 0.50, and an old print of 0.25 is caught at a floor of 0.
        // Reading the value directly works because Step series get no gaps.
        const double shift = d.level - *out.back().value;
        for (MacroPoint& p : out) p.value = std::max(d.lo, *p.value + shift);
    }
    // Occasional gaps, never among the newest three prints. Daily series share their gap
    // days (a market holiday), so curves built from several series stay aligned.
    const bool gaps = d.shape == Shape::Level || d.shape == Shape::Rate;
    if (gaps) {
        const std::size_t n = out.size();
        // Written as i + 3 < n because n - 3 would wrap around for a list of fewer than three
        // prints.
        for (std::size_t i = 0; i + 3 < n; ++i) {
            // A daily gap hangs on the date alone, about one weekday in 89. Other calendars mix
            // the seed with the position, about one print in 53, so their gaps differ between
            // series. The date stays in the list and only its value is emptied.
            const bool gap = d.cal == 'D' ? mix(static_cast<std::uint64_t>(out[i].date.toJulianDay())) % 89 == 0
                                          : mix(seed + i) % 53 == 0;
            if (gap) out[i].value.reset();
        }
    }
    return out;
}

// Dated squeezes of a money-market rate over its usual spread (percent): the repo spike of
// mid-September 2019, the year-end of 2018 and the dash for cash of March 2020.
double squeeze(const QByteArray& key, const QDate& date)
{
    struct Event {
        const char* key;
        QDate date;
        double add;
    };
    static const Event events[] = {
        {"US.SOFR", QDate(2018, 12, 31), 0.45},  {"US.SOFR", QDate(2019, 9, 16), 0.20},
        {"US.SOFR", QDate(2019, 9, 17), 3.12},   {"US.SOFR", QDate(2019, 9, 18), 0.35},
        {"US.SOFR", QDate(2019, 9, 19), 0.08},   {"US.SOFR", QDate(2020, 3, 17), 0.12},
        {"US.SOFR", QDate(2020, 3, 18), 0.09},   {"US.POLICY_RATE", QDate(2019, 9, 17), 0.17},
        {"US.POLICY_RATE", QDate(2019, 9, 18), 0.05}, {"NO.NOWA", QDate(2020, 3, 16), -0.12},
    };
    // Entries for the same key and day add up. Series built on a listed one inherit its squeeze,
    // as US.TGCR and US.BGCR do from US.SOFR. An entry has to fall on a weekday, since
    // generate_money copies weekend prints before it gets here.
    double add = 0.0;
    for (const Event& e : events)
        if (e.date == date && key == e.key) add += e.add;
    return add;
}

// Looks for the next weekday and checks whether it lies in another month. Friday 29 March 2024
// passes, because the next weekday is Monday 1 April. It expects a weekday: a Saturday at the end
// of a month would pass too, so generate_money deals with weekends first.
bool last_weekday_of_month(const QDate& d)
{
    QDate next = d.addDays(1);
    while (next.dayOfWeek() > 5) next = next.addDays(1);
    return next.month() != d.month();
}

// Walks the series' dates and those of its base side by side, takes the newest base value known on
// each date and adds spread, wobble, month-end push and squeeze. Steps and squeezes in the base
// pass straight through.
std::vector<MacroPoint> generate_money(const Def& d, const QDate& today)
{
    std::vector<MacroPoint> out;
    const Def* base = def_index().value(d.base);
    if (!base) return out;
    const std::vector<MacroPoint> src = generate(*base, today);
    const QByteArray key(d.key);
    // The constant separates this stream from the one generate_raw would draw for the same key.
    Rng rng(fnv1a(key) ^ 0x3c6ef372fe94f82bull);
    // `memory` counts prints: at 25 the wobble keeps exp(-1/25), about 96 percent, from one print
    // to the next. A memory below 1 is treated as 1.
    const double phi = std::exp(-1.0 / std::max(1.0, d.memory));
    const double sigma = d.noise * std::sqrt(1.0 - phi * phi);
    const double scale = std::pow(10.0, d.decimals);
    double e = 0.0;
    std::size_t j = 0;
    std::optional<double> level;  // the base on or before the date
    std::optional<double> friday;  // the last weekday's print, carried through the weekend
    for (const QDate& date : calendar(d, today)) {
        // Both lists ascend, so `j` only moves forward and the base is read through once. An empty
        // base value is passed over and the last known one stays in force, so a gap in the base
        // leaves none here.
        while (j < src.size() && src[j].date <= date) {
            if (src[j].value) level = src[j].value;
            ++j;
        }
        // Until the base has a value there is nothing to add the spread to. These dates are left
        // out and use up no draws.
        if (!level) continue;
        if (date.dayOfWeek() > 5 && d.cal != 'Y') {  // a yearly projection is dated 31 December, any weekday
            // Only a calendar-day series gets here. The last weekday's print is repeated without a
            // new draw, and weekend days before the first such print are left out.
            if (friday) out.push_back({date, friday});
            continue;
        }
        e = phi * e + sigma * rng.normal();
        // The next print continues from the clamped value, so no hidden distance builds up beyond
        // the bound. With a target of 4.25, a spread of 0.08 and a bound of 0.02, the effective
        // rate prints between 4.31 and 4.35 outside its squeezes.
        if (d.bound > 0) e = std::clamp(e, -d.bound, d.bound);
        double v = *level + d.level + e;
        if (d.month_end != 0.0 && last_weekday_of_month(date)) {
            // December has to be tested first, because 12 % 3 is 0 as well and would give it 2
            // instead of 3.
            const double times = date.month() == 12 ? 3.0 : date.month() % 3 == 0 ? 2.0 : 1.0;
            // The draw varies the push between half and one and a half times its size: SOFR's 0.05
            // becomes 0.075 to 0.225 at year end. It is taken on month ends only, so switching
            // `month_end` between 0 and another value also changes the draws that follow.
            v += d.month_end * times * (0.5 + rng.uniform());
        }
        v += squeeze(key, date);
        v = std::round(v * scale) / scale;
        friday = v;
        out.push_back({date, v});
    }
    return out;
}

bool in_recession(const QDate& date)
{
    for (const Span& s : RECESSIONS)
        if (date >= s.from && date <= s.to) return true;
    return false;
}

// The implied-volatility family. A shared stress factor mean-reverts over about two months,
// jumps now and then (and leans up through recessions); the 30-day index is a floor plus an
// exponential of it, the 3-month index follows a slow average of it over a higher resting
// level (contango), so it inverts only when stress rises faster than the average; the other
// equity indices scale the 30-day one by the beta of their underlying, and the commodity
// indices load on the factor only in part, with a larger life of their own.
std::vector<MacroPoint> generate_vol(const Def& d, const QDate& today)
{
    const QByteArray key(d.key);
    // The dates run from the family's first day whatever the index's own start. The shared stream
    // then gives the same factor on a given day for each index; beginning the draws later for one
    // of them would give it a different stress history.
    Def family = d;
    family.start = "1990-01-02";
    const std::vector<QDate> dates = calendar(family, today);
    const QDate start = QDate::fromString(QString::fromLatin1(d.start), Qt::ISODate);
    Rng shared(fnv1a(QByteArrayLiteral("US.VIX.FAMILY")));
    Rng own(fnv1a(key) ^ 0x5851f42d4c957f2dull);
    // PHI takes 1.8 percent off the factor's distance to its target per day, so half is gone after
    // about 38 weekdays. Jumps aside, a SHOCK of 0.06 gives it a long-run spread of about 0.32.
    // JUMP_ODDS comes to about one jump in 333 weekdays.
    constexpr double PHI = 0.982, SHOCK = 0.06, JUMP_ODDS = 0.003;
    constexpr double OWN_PHI = 0.97;
    // Gives the index's own noise a long-run spread of 1, so its multipliers in the equity
    // formulas below read directly as index points.
    const double own_sigma = std::sqrt(1.0 - OWN_PHI * OWN_PHI);
    double f = 0.0, slow = 0.0, e = 0.0;
    std::vector<MacroPoint> out;
    const double scale = std::pow(10.0, d.decimals);
    for (const QDate& date : dates) {
        // In a recession the factor is drawn towards 0.7 instead of 0. For the 30-day index that
        // is 9 + 8.5 * exp(0.7), about 26, against 17.5 at rest.
        const double target = in_recession(date) ? 0.7 : 0.0;
        f = target + PHI * (f - target) + SHOCK * shared.normal();
        // Drawn on each date whether or not a jump follows, so the number of draws per day is
        // constant. Once u is below the odds, u / JUMP_ODDS is spread evenly between 0 and 1 and
        // sizes the jump, from 0.4 to 0.9, without a second draw.
        const double u = shared.uniform();
        if (u < JUMP_ODDS) f += 0.4 + 0.5 * (u / JUMP_ODDS);
        f = std::min(f, 2.2);  // the 30-day index tops out in the mid-80s
        // Closes 5 percent of the gap to the factor per day, so a jump of 0.5 moves the average by
        // about 0.025 at first. That lag is what lets the 30-day index rise above the 3-month one
        // in a sudden squeeze.
        slow += 0.05 * (f - slow);
        e = OWN_PHI * e + own_sigma * own.normal();
        // Skipped only after the draws and averages are updated, so an index with a late start
        // begins with the state built up since 1990.
        if (date < start) continue;
        const double vix = 9.0 + 8.5 * std::exp(f);
        double v = vix;
        // With the slow average at 0 the 3-month index rests at 11.2 + 9.0 = 20.2, above the
        // 30-day one. US.VIX has no branch and keeps `vix`, without noise of its own.
        if (key == "US.VIX.3M") v = 11.2 + 9.0 * std::exp(0.8 * slow) + 0.3 * e;
        else if (key == "US.VIX.NDX") v = 1.2 * vix + 1.0 * e;
        else if (key == "US.VIX.DJIA") v = 0.93 * vix + 0.6 * e;
        else if (key == "US.VIX.RUT") v = 1.28 * vix + 1.2 * e;
        else if (key == "US.VIX.OIL") v = 18.0 + 16.0 * std::exp(0.55 * f + 0.35 * e);
        else if (key == "US.VIX.GOLD") v = 10.0 + 7.0 * std::exp(0.35 * f + 0.3 * e);
        out.push_back({date, std::round(std::max(5.0, v) * scale) / scale});
    }
    // A market holiday's gap, shared with the other daily series, never among the newest three.
    for (std::size_t i = 0; i + 3 < out.size(); ++i)
        if (mix(static_cast<std::uint64_t>(out[i].date.toJulianDay())) % 89 == 0) out[i].value.reset();
    return out;
}

// Entry point for each shape, also used by derived shapes for their bases. A base comes back with
// its gaps and, if it is stale, already shortened, and the derived series works from that.
std::vector<MacroPoint> generate(const Def& d, const QDate& today)
{
    std::vector<MacroPoint> out;
    if (d.shape == Shape::Vol) {
        out = generate_vol(d, today);
    } else if (d.shape == Shape::Money) {
        out = generate_money(d, today);
    } else if (d.shape == Shape::Mean4) {
        // The published average of the last four prints of `base`, dated with the newest.
        const Def* a = def_index().value(d.base);
        if (!a) return out;
        const std::vector<MacroPoint> src = generate(*a, today);
        const double scale = std::pow(10.0, d.decimals);
        // Starts at the fourth print, so the result is three prints shorter than its base, and a
        // base with fewer than four gives an empty one. A single empty print among the four
        // empties the average but keeps its date.
        for (std::size_t i = 3; i < src.size(); ++i) {
            double sum = 0.0;
            bool whole = true;
            for (std::size_t j = i - 3; j <= i; ++j) {
                if (!src[j].value) whole = false;
                else sum += *src[j].value;
            }
            out.push_back({src[i].date, whole ? std::optional<double>(std::round(sum / 4.0 * scale) / scale) : std::nullopt});
        }
    } else if (d.shape == Shape::Offset || d.shape == Shape::Diff) {
        const QString base = d.base;
        // "X.M": the monthly average of the daily series X, dated on the first of the month.
        if (base.endsWith(QLatin1String(".M")) && def_index().contains(base.chopped(2))) {
            const Def* daily = def_index().value(base.chopped(2));
            const std::vector<MacroPoint> src = generate(*daily, today);
            // The row's own calendar decides which months appear, and it ends with the previous
            // month, so the partial average of the running month stays out. With a calendar-day
            // base the weekend copies count too, so a Friday print normally weighs three times.
            const std::vector<QDate> months = calendar(d, today);
            QHash<qint64, std::pair<double, int>> sums;
            for (const MacroPoint& p : src)
                if (p.value) {
                    // The first access to a month creates an entry with sum and count both 0.
                    auto& s = sums[QDate(p.date.year(), p.date.month(), 1).toJulianDay()];
                    s.first += *p.value;
                    ++s.second;
                }
            for (const QDate& m : months) {
                const auto it = sums.constFind(m.toJulianDay());
                // A month without a value is left out, so the division below never meets a count
                // of 0.
                if (it == sums.constEnd()) continue;
                const double scale = std::pow(10.0, d.decimals);
                out.push_back({m, std::round(it->first / it->second * scale) / scale});
            }
            return out;
        }
        const Def* a = def_index().value(base);
        if (!a) return out;
        out = generate(*a, today);
        if (d.shape == Shape::Offset) {
            // Uses the stated levels of the table, not generated values, so the shift is constant
            // over the whole history.
            const double shift = d.level - a->level;
            for (MacroPoint& p : out)
                if (p.value) p.value = *p.value + shift;
        } else {
            const Def* b = def_index().value(d.base2);
            if (!b) return {};
            const std::vector<MacroPoint> other = generate(*b, today);
            QHash<qint64, std::optional<double>> by_day;
            // Indexed by day, so the two series need not line up by position.
            for (const MacroPoint& p : other) by_day.insert(p.date.toJulianDay(), p.value);
            std::vector<MacroPoint> joined;
            for (const MacroPoint& p : out) {
                const auto it = by_day.constFind(p.date.toJulianDay());
                // A day the second series lacks is dropped. A day that both have stays in the
                // list, empty if either value is empty.
                if (it == by_day.constEnd()) continue;
                std::optional<double> v;
                if (p.value && *it) v = *p.value - **it;
                joined.push_back({p.date, v});
            }
            out = std::move(joined);
        }
        // Rounding is repeated because sums and differences of decimals leave binary residue: 4.3
        // - 3.9 does not come out as exactly 0.4.
        const double scale = std::pow(10.0, d.decimals);
        for (MacroPoint& p : out)
            if (p.value) p.value = std::round(*p.value * scale) / scale;
    } else {
        out = generate_raw(d, calendar(d, today));
    }
    // An overdue feed: the newest prints have not arrived.
    if (d.stale) {
        // 15 business days are three weeks and 6 weekly prints six weeks; other calendars lose 3
        // prints. A monthly series read in March would end in February and now ends in November.
        const std::size_t drop = d.cal == 'D' ? 15 : d.cal == 'W' ? 6 : 3;
        // The sizes are compared first because an unsigned subtraction would wrap around for a
        // short series; such a series ends up empty.
        out.resize(out.size() > drop ? out.size() - drop : 0);
    }
    return out;
}

// The country is the part of the key before the first dot, so US.SEP.FFR.MEDIAN gives US and a new
// key needs such a prefix. Titles and units are decoded as UTF-8 because of texts such as øre/kWh,
// while keys and categories are plain ASCII.
MacroSeriesInfo info_of(const Def& d)
{
    MacroSeriesInfo i;
    i.key = QString::fromLatin1(d.key);
    i.title = QString::fromUtf8(d.title);
    i.country = i.key.section(QLatin1Char('.'), 0, 0);
    i.category = QString::fromLatin1(d.category);
    i.frequency = frequency_letter(d.cal);
    i.unit = QString::fromUtf8(d.unit);
    i.stale = d.stale;
    i.decimals = d.decimals;
    return i;
}

}  // namespace

// Lists the rows in the order build_defs added them. find_macro_series keeps addresses of these
// elements, so the list must stay unchanged once it is built.
const std::vector<MacroSeriesInfo>& macro_catalogue()
{
    static const std::vector<MacroSeriesInfo> all = [] {
        std::vector<MacroSeriesInfo> v;
        v.reserve(defs().size());
        for (const Def& d : defs()) v.push_back(info_of(d));
        return v;
    }();
    return all;
}

// Returns a pointer into the catalogue, which stays valid while the program runs and is not the
// caller's to delete, or null for an unknown key.
const MacroSeriesInfo* find_macro_series(const QString& key)
{
    static const QHash<QString, const MacroSeriesInfo*> index = [] {
        QHash<QString, const MacroSeriesInfo*> h;
        for (const MacroSeriesInfo& i : macro_catalogue()) h.insert(i.key, &i);
        return h;
    }();
    return index.value(key, nullptr);
}

std::vector<MacroPoint> macro_observations(const QString& key, const QDate& today)
{
    static QMutex mutex;
    static QDate cached_day;
    static QHash<QString, std::vector<MacroPoint>> cache;
    const Def* d = def_index().value(key, nullptr);
    if (!d) return {};
    // Held during generation as well, so concurrent requests wait and a series is not generated
    // twice at once. A plain QMutex cannot be locked again by the same thread, so generate has to
    // reach its bases directly and never through this function.
    QMutexLocker lock(&mutex);
    // Results for one day are kept at a time. A caller that alternates between two dates empties
    // the cache at each change.
    if (cached_day != today) {
        cache.clear();
        cached_day = today;
    }
    auto it = cache.find(key);
    // Only the requested key is stored. Bases generated along the way are discarded and built
    // again when they are asked for themselves.
    if (it == cache.end()) it = cache.insert(key, generate(*d, today));
    // Returns a copy made while the lock is still held, so a later change of day cannot touch what
    // the caller has.
    return *it;
}

// Read anew on each call, so two calls around midnight can differ. Code that needs several series
// for the same day should take the date once and pass it on, which also avoids emptying the cache
// in between.
QDate macro_today() { return server_clock::now().date(); }
