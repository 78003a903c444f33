/*
 * Holds the fixed catalogue of terminal functions and turns its rows into specs for registration.
 * build_table fills a vector through row, function_rows keeps that vector for the life of the
 * program, and function_row searches it by mnemonic. A row describes a function but cannot open
 * it: to_spec joins the row with a panel factory to make a FunctionSpec. The table therefore also
 * names functions that have no panel, and command.cpp relies on this when it refuses a bare ticker
 * that equals a mnemonic. Rows are immutable once built, so references and pointers to them can be
 * kept.
 */
#include "shell/command/function_rows.h"

namespace {

using Types = std::optional<QSet<QString>>;

// The text arguments all have the same type, so the compiler does not notice a swapped title and
// category or a swapped usage and description. The type set comes by value and is moved into the
// row.
FunctionRow row(const char* mnemonic, const char* title, const char* category, bool needs_symbol,
                Types types, const char* usage, const char* description)
{
    FunctionRow r;
    // Decoded as UTF-8 because the table's texts hold characters such as ², σ and the long dash.
    // Read as Latin-1, the two bytes of ² would become two separate characters.
    r.mnemonic = QString::fromUtf8(mnemonic);
    r.title = QString::fromUtf8(title);
    r.category = QString::fromUtf8(category);
    r.needs_symbol = needs_symbol;
    r.supported_types = std::move(types);
    r.usage = QString::fromUtf8(usage);
    r.description = QString::fromUtf8(description);
    return r;
}

// The table, built once on first use and never changed. Row order carries no meaning: the
// registry sorts by mnemonic and the reference groups by category.
std::vector<FunctionRow> build_table()
{
    // An empty optional means that the row states no list of types at all, which is different from
    // a list with nothing in it. to_spec carries that difference into the spec.
    const Types ANY = std::nullopt;
    // Each set is wrapped in an optional once, and the rows copy it from here. QSet shares its
    // data between copies, so many rows with the same set cost little memory.
    const Types STOCKS = type_sets::STOCKS;
    const Types STOCKS_AND_INDICES = type_sets::STOCKS_AND_INDICES;
    const Types INDICES = type_sets::INDICES;
    const Types CHARTABLE = type_sets::CHARTABLE;

    std::vector<FunctionRow> t;
    // Matches the number of rows below, so the vector does not reallocate while it is filled. A
    // different number would cost time or memory, not correctness; adjust it when rows are added
    // or removed.
    t.reserve(138);
    // Takes the wide chartable set, not just stocks, because the page has a summary card for
    // securities without a company profile.
    t.push_back(row("DES", "Security description", "COMPANY", true, CHARTABLE, "SYMBOL DES",
        "Security description: company profile, classification, TTM valuation metrics. Indices and commodities get a summary card."));
    t.push_back(row("GP", "Price chart", "CHARTING", true, CHARTABLE, "SYMBOL GP",
        "Price chart: daily bars with range buttons and selectable adjustment mode."));
    // Narrower than the daily chart: the type set has to agree with the "Stocks only" in the
    // description, since the two are written separately and nothing compares them.
    t.push_back(row("GIP", "Intraday chart", "CHARTING", true, STOCKS, "SYMBOL GIP",
        "Intraday chart: the session's bars at the size the exchange publishes, with the studies of GP. Stocks only. Example: AAPL GIP."));
    t.push_back(row("HP", "Historical prices", "CHARTING", true, CHARTABLE, "SYMBOL HP",
        "Historical prices: daily open, high, low, close and volume as a table, newest first, with a selectable adjustment mode. Ctrl+E exports it."));
    // For "AAPL COMP MSFT GSPC:INDX", parse gives the symbol AAPL and the arguments MSFT and
    // GSPC:INDX. Only the first word is split at its colon, so the panel receives later exchanges
    // still attached. Rebasing divides by the first price: 50 at the start and 60 later become 100
    // and 120.
    t.push_back(row("COMP", "Price comparison", "CHARTING", true, STOCKS_AND_INDICES, "SYMBOL COMP SYMBOL2 [SYMBOL3 …]",
        "Multi-security comparison, each series rebased to 100 at the window start — split-adjusted price returns. Up to 6 series; add more from the panel. Example: AAPL COMP MSFT GSPC:INDX."));
    // Shares its grammar and type set with COMP and differs in the adjustment. A share that goes
    // from 100 to 110 and pays 5 on the way ends near 115 here, but at 110 in COMP.
    t.push_back(row("TRA", "Total-return comparison", "CHARTING", true, STOCKS_AND_INDICES, "SYMBOL TRA SYMBOL2 [SYMBOL3 …]",
        "COMP with dividends reinvested (total-return adjustment) — the honest long-horizon comparison for dividend payers."));
    // The two securities arrive by different routes: "EQNR HS AKRBP" gives EQNR as the symbol and
    // AKRBP as the only argument. Swapping the words swaps those roles.
    t.push_back(row("HS", "Spread / ratio chart", "CHARTING", true, STOCKS_AND_INDICES, "SYMBOL HS SYMBOL2",
        "Spread or ratio of two securities on their shared dates, with its mean and bands. Example: EQNR HS AKRBP."));
    // A symbol is allowed but not required, so both usage forms work. "MOWI CORR SALM DNB" has the
    // symbol MOWI and two arguments; "CORR SALM DNB" has no symbol and the same two arguments. The
    // type set still describes the securities the function takes.
    t.push_back(row("CORR", "Correlation matrix", "CHARTING", false, CHARTABLE, "CORR  |  SYMBOL CORR SYMBOL2 [SYMBOL3 …]",
        "Return correlation matrix over a watchlist, the portfolio's positions, a name's peers or a typed list. Tinted grid with per-pair observation counts, the most and least correlated pairs, and a rolling chart for the pair you click. Example: MOWI CORR SALM DNB."));
    // The benchmark has no place in the command: the symbol is the name being measured. RRG does
    // the opposite and puts the benchmark in the symbol's place.
    t.push_back(row("BETA", "Beta & regression", "CHARTING", true, STOCKS_AND_INDICES, "SYMBOL BETA",
        "Beta and regression of the name's daily returns against a benchmark index: slope, correlation, R² and a scatter of the paired returns. Example: DNB BETA."));
    // Opens the GP chart in another style, so its type set is the same as GP's; changing one of
    // them alone would let the two entries disagree about the same chart.
    t.push_back(row("CNDL", "Candlestick chart", "CHARTING", true, CHARTABLE, "SYMBOL CNDL",
        "GP opened on candlesticks: daily open, high, low and close. The chart type chosen here is kept apart from the one chosen in GP."));
    // Bound to the same stocks as GIP, whose chart it opens. The weighting works like this:
    // typical prices of 10 on 100 shares and 12 on 300 shares give (1000 + 3600) / 400 = 11.5.
    t.push_back(row("VWAP", "Intraday VWAP", "CHARTING", true, STOCKS, "SYMBOL VWAP",
        "GIP opened with the session VWAP drawn: the typical price weighted by volume, restarting each session. The anchor button anchors a second VWAP at any bar."));
    // The window reaches the panel as text: "EQNR HVG 63" yields the argument "63". parse does not
    // check that it is a number.
    t.push_back(row("HVG", "Realized volatility", "CHARTING", true, STOCKS_AND_INDICES, "SYMBOL HVG [WINDOW]",
        "Annualized realized volatility (rolling σ of daily log returns, split-adjusted). Window buttons stack: each checked window is its own series. Example: EQNR HVG 63."));
    // parse upper-cases the whole line, so a metric typed in small letters arrives in capitals.
    t.push_back(row("GF", "Graph fundamentals", "CHARTING", true, STOCKS, "SYMBOL GF [METRIC]",
        "Graph fundamentals: the history of a stored metric (valuation ratios, margins, per-share figures) drawn against the price. Daily ratios step at fiscal period ends."));
    t.push_back(row("SEAG", "Seasonality", "CHARTING", true, CHARTABLE, "SYMBOL SEAG [YEARS]",
        "Seasonality: each year's path rebased at the start of the year on one calendar axis, with the average path of the years shown. Example: EQNR SEAG 10."));
    t.push_back(row("FA", "Financial analysis", "COMPANY", true, STOCKS, "SYMBOL FA",
        "Financial analysis: income statement, balance sheet and cash flow by fiscal year or quarter, with margins and growth."));
    t.push_back(row("RV", "Relative valuation", "COMPANY", true, STOCKS, "SYMBOL RV",
        "Relative valuation: the name against its peers on valuation, growth and profitability. Money values are converted to USD so the rankings line up."));
    t.push_back(row("DVD", "Dividend & split history", "COMPANY", true, STOCKS, "SYMBOL DVD",
        "Dividend and split history: every payment with its dates and amount, yearly totals and growth, and the split record."));
    t.push_back(row("MGMT", "Officers & board", "COMPANY", true, STOCKS, "SYMBOL MGMT",
        "Officers and board: the company's executives and directors with their roles."));
    t.push_back(row("HDS", "Top holders", "COMPANY", true, STOCKS, "SYMBOL HDS",
        "Top holders: the largest holders of the name with their positions and the latest changes."));
    t.push_back(row("OWN", "Ownership structure", "COMPANY", true, STOCKS, "SYMBOL OWN",
        "Ownership structure: how the shares divide between institutions, insiders and the free float."));
    t.push_back(row("INSD", "Insider transactions", "COMPANY", true, STOCKS, "SYMBOL INSD",
        "Insider transactions: reported purchases and sales by officers and directors, newest first."));
    t.push_back(row("SI", "Short interest", "COMPANY", true, STOCKS, "SYMBOL SI",
        "Short interest: the reported short positions in the name and their history."));
    t.push_back(row("ERN", "Earnings vs consensus", "ESTIMATES & EARNINGS", true, STOCKS, "SYMBOL ERN",
        "Earnings vs consensus: reported results against the estimates, quarter by quarter, with the surprise."));
    t.push_back(row("EE", "Estimates detail", "ESTIMATES & EARNINGS", true, STOCKS, "SYMBOL EE",
        "Estimates detail: the consensus by period with its range and the number of analysts."));
    t.push_back(row("EEG", "Estimate revision trends", "ESTIMATES & EARNINGS", true, STOCKS, "SYMBOL EEG",
        "Estimate revision trends: how the consensus for each period has moved over time."));
    t.push_back(row("ANR", "Analyst ratings & targets", "ESTIMATES & EARNINGS", true, STOCKS, "SYMBOL ANR",
        "Analyst ratings and price targets: the recommendation mix and the target range against the price."));
    // Both arguments are optional, and parse passes words on without naming them. "SURP OL" yields
    // just OL, with nothing to say whether it is a season or a market.
    t.push_back(row("SURP", "Earnings season scorecard", "ESTIMATES & EARNINGS", false, ANY, "SURP [SEASON] [MARKET]",
        "Earnings season scorecard: beats, meets and misses against the consensus across the reporters of a season, by market and sector."));
    t.push_back(row("ECST", "Economic statistics", "MACRO & RATES", false, ANY, "ECST [COUNTRY] [CATEGORY]",
        "Economic statistics: the macro catalogue by country and category with the latest prints; check a series to plot it, uncheck to remove. Example: ECST US CPI."));
    // Changes are in basis points, hundredths of a percentage point: a yield that goes from 4.10%
    // to 4.35% has risen by 25.
    t.push_back(row("YC", "Yield curves", "MACRO & RATES", false, ANY, "YC [COUNTRY]",
        "Yield curves: a country's government curve today against earlier dates, with the changes by tenor in basis points. Example: YC NO."));
    t.push_back(row("WB", "World bond monitor", "MACRO & RATES", false, ANY, "WB",
        "World bond monitor: government yields and curve slopes across countries, with their changes."));
    t.push_back(row("CRVS", "Curve spread & butterfly workbench", "MACRO & RATES", false, ANY, "CRVS [COUNTRY]",
        "Curve spread and butterfly workbench: two-leg spreads and three-leg butterflies of a country's curve, with their history. Example: CRVS US."));
    // A breakeven is the nominal yield less the real yield of the same tenor: 4.2% and 1.9% imply
    // inflation of 2.3%.
    t.push_back(row("ILBE", "Inflation breakevens", "MACRO & RATES", false, ANY, "ILBE",
        "Inflation breakevens: market-implied inflation across tenors, with a view of the real-yield curve."));
    t.push_back(row("FCON", "Financial conditions", "MACRO & RATES", false, ANY, "FCON",
        "Financial conditions: the financial-conditions indices on one chart, with a reference line at zero."));
    t.push_back(row("IFMO", "Inflation monitor", "MACRO & RATES", false, ANY, "IFMO",
        "Inflation monitor: headline and core price indices as year-on-year rates, beside one level series."));
    t.push_back(row("WEM", "World economic monitor", "MACRO & RATES", false, ANY, "WEM",
        "World economic monitor: the latest growth, inflation, unemployment and policy-rate prints across economies."));
    t.push_back(row("LEAD", "Leading indicators", "MACRO & RATES", false, ANY, "LEAD",
        "Leading indicators: composite leading indicators against their long-run average of 100."));
    t.push_back(row("REC", "US recession dashboard", "MACRO & RATES", false, ANY, "REC",
        "US recession dashboard: the curve, labour, activity and credit signals that have come before recessions, each with its latest reading."));
    t.push_back(row("LABR", "US labour dashboard", "MACRO & RATES", false, ANY, "LABR",
        "US labour dashboard: payrolls, unemployment, claims, openings and wages with their latest changes."));
    t.push_back(row("LIQ", "US liquidity monitor", "MACRO & RATES", false, ANY, "LIQ",
        "US liquidity monitor: the central bank's balance sheet, bank reserves and the facilities that add or drain liquidity."));
    t.push_back(row("TAYL", "Taylor rule", "MACRO & RATES", false, ANY, "TAYL",
        "Taylor rule: the policy rate the rule implies from inflation and the output gap, against the actual rate, with inputs you can change."));
    // The nested brackets mean that a second series can only follow a first one.
    t.push_back(row("ECWB", "Economic workbench", "MACRO & RATES", false, ANY, "ECWB [SERIES [SERIES2]]",
        "Economic workbench: chart one catalogue series or two together, with transforms and arithmetic between them on shared dates."));
    t.push_back(row("NHP", "Norway house prices", "MACRO & RATES", false, ANY, "NHP",
        "Norway house prices: Statistics Norway price indices by region and dwelling type."));
    t.push_back(row("NMAT", "Norway construction costs", "MACRO & RATES", false, ANY, "NMAT",
        "Norway construction costs: cost indices for building by type of building and cost component."));
    t.push_back(row("NBYG", "Norway construction activity", "MACRO & RATES", false, ANY, "NBYG",
        "Norway construction activity: building starts, completions and permits."));
    t.push_back(row("NKRD", "Norway housing credit", "MACRO & RATES", false, ANY, "NKRD",
        "Norway housing credit: household credit growth and mortgage rates."));
    // A municipality name of several words arrives as several arguments, because the text is split
    // at every blank and quotes have no special role.
    t.push_back(row("NKOM", "Norway kommune browser", "MACRO & RATES", false, ANY, "NKOM [SEARCH]",
        "Norway kommune browser: housing and construction statistics for one municipality, found by name. Example: NKOM BERGEN."));
    t.push_back(row("NANL", "Norway contractor costs", "MACRO & RATES", false, ANY, "NANL",
        "Norway contractor costs: cost indices for civil engineering and contractor work."));
    t.push_back(row("NSQM", "Norway price per m²", "MACRO & RATES", false, ANY, "NSQM",
        "Norway price per m²: the average price per square metre of dwellings by region."));
    t.push_back(row("BTMM", "Money-market monitor", "MACRO & RATES", false, ANY, "BTMM [COUNTRY]",
        "Money-market monitor: a country's policy rate, interbank fixings and short bills on one board. Example: BTMM NO."));
    t.push_back(row("CENB", "Central-bank monitor", "MACRO & RATES", false, ANY, "CENB [COUNTRY]",
        "Central-bank monitor: a central bank's policy-rate history, inflation against its target and its decisions. Example: CENB NO."));
    // The usage has no country, unlike that of CENB, because the central bank is fixed.
    t.push_back(row("FED", "Federal Reserve monitor", "MACRO & RATES", false, ANY, "FED",
        "CENB pinned to the Federal Reserve: fed funds history, CPI vs the 2% target and the FOMC decisions table."));
    t.push_back(row("ECFC", "Economic forecasts", "MACRO & RATES", false, ANY, "ECFC [COUNTRY] [INDICATOR]",
        "Economic forecasts: published forecasts of growth, inflation, unemployment and rates by country and year."));
    t.push_back(row("MMR", "Money-market rates board", "MACRO & RATES", false, ANY, "MMR",
        "Money-market rates board: overnight and term rates across currencies, with the funding-stress spreads."));
    // The forward rate follows from two points of the curve. With yearly compounding, 4% for one
    // year and 5% for two imply 1.05 × 1.05 / 1.04 − 1, about 6.0%, for the second year.
    t.push_back(row("FWCV", "Forward curve", "MACRO & RATES", false, ANY, "FWCV [COUNTRY] [3M|6M|1Y|2Y]",
        "Forward curve: the forward rates a country's yield curve implies, a chosen tenor ahead. Example: FWCV US 1Y."));
    // Lookups compare whole mnemonics, so this row and GC3D do not get in each other's way
    // although one code begins with the other.
    t.push_back(row("GC", "Corporate curve vs treasuries", "CREDIT", false, ANY, "GC [CORP]",
        "Corporate curve vs treasuries: a corporate yield curve against the government curve, with the spread by tenor."));
    t.push_back(row("SOVR", "Sovereign ratings board", "CREDIT", false, ANY, "SOVR",
        "Sovereign ratings board: each country's long-term credit ratings and outlooks."));
    t.push_back(row("CSDR", "Sovereign credit spreads", "CREDIT", false, ANY, "CSDR",
        "Sovereign credit spreads: each country's bond spread and default-risk premium."));
    t.push_back(row("DRSK", "Issuer credit risk", "CREDIT", true, STOCKS, "SYMBOL DRSK",
        "Issuer credit risk: credit scores from the company's accounts and market value, with their history."));
    t.push_back(row("BSRC", "Bond search", "CREDIT", false, ANY, "BSRC [TEXT]",
        "Bond search: find bonds by issuer, code or text. Double-click a row to open its description."));
    t.push_back(row("BDES", "Bond description & terms", "CREDIT", false, ANY, "BDES CODE",
        "Bond description and terms: issuer, coupon, maturity, amount, currency and structure of one bond."));
    // The pair is an argument and not a security, so no symbol is needed. "FX EURNOK" has no
    // symbol, while "EURNOK FX" would parse with EURNOK as its symbol.
    t.push_back(row("FX", "Currency pairs & implied forwards", "FX & COMMODITIES", false, ANY, "FX [PAIR]",
        "Currency pair: the spot rate and its changes, a live quote every minute, and the forwards implied by the two interest rates. Example: FX EURNOK."));
    t.push_back(row("GLCO", "Global commodities board", "FX & COMMODITIES", false, ANY, "GLCO",
        "Global commodities board: energy, metals and agriculture prices with their returns."));
    // The choices in the usage are help text only. "CRR 2M" parses just as well and brings 2M to
    // the panel as an argument.
    t.push_back(row("CRR", "Commodity ranked returns", "FX & COMMODITIES", false, ANY, "CRR [1D|1W|1M|YTD]",
        "Commodity ranked returns: every commodity ranked by its return over the window. Example: CRR 1M."));
    t.push_back(row("NRGY", "Energy board", "FX & COMMODITIES", false, ANY, "NRGY",
        "Energy board: oil, gas and product prices, with inventories against their seasonal range."));
    t.push_back(row("COT", "Positioning board", "FX & COMMODITIES", false, ANY, "COT [MARKET]",
        "Positioning board: net positions by trader group from the Commitments of Traders, with where each stands in its history."));
    t.push_back(row("WCRS", "World currency returns", "FX & COMMODITIES", false, ANY, "WCRS [BASE]",
        "World currency returns: currencies ranked by return against a base currency over several windows. Example: WCRS USD."));
    t.push_back(row("FXC", "FX cross-rate matrix", "FX & COMMODITIES", false, ANY, "FXC",
        "FX cross-rate matrix: every currency against every other at the latest reference rates."));
    // Covered interest parity is the usual basis. A EURUSD spot of 1.10 with dollar rates at 5%
    // and euro rates at 3% gives 1.10 × 1.05 / 1.03, about 1.1214 after a year, or roughly 214
    // points.
    t.push_back(row("FRD", "FX forward calculator", "FX & COMMODITIES", false, ANY, "FRD [PAIR]",
        "FX forward calculator: forward rates and points of a pair from the spot rate and the two interest rates. Example: FRD EURUSD."));
    t.push_back(row("FXCA", "FX carry & rate differentials", "FX & COMMODITIES", false, ANY, "FXCA",
        "FX carry and rate differentials: the interest-rate gap between currencies and the carry it pays."));
    t.push_back(row("REER", "Real effective exchange rates", "FX & COMMODITIES", false, ANY, "REER",
        "Real effective exchange rates: trade-weighted currency indices adjusted for inflation, against their long-run averages."));
    t.push_back(row("GX24", "Intraday FX chart", "FX & COMMODITIES", false, ANY, "GX24 [PAIR]",
        "Intraday FX chart: a currency pair over the last 24 hours. Example: GX24 EURUSD."));
    t.push_back(row("OVML", "Option valuation calculator", "OPTIONS & VOLATILITY", true, STOCKS, "SYMBOL OVML [CONTRACT]",
        "Option valuation calculator: the price and Greeks of an option on the name from spot, strike, expiry, rate and volatility."));
    t.push_back(row("VOLX", "Volatility regime monitor", "OPTIONS & VOLATILITY", false, ANY, "VOLX",
        "Volatility regime monitor: volatility indices and realized volatility, their term structure and the regime they point to."));
    t.push_back(row("WEI", "World equity indices", "MARKETS & INDICES", false, ANY, "WEI",
        "World equity index board. Double-click a row to chart the index."));
    // INDEX in the usage is the ordinary symbol position. "GSPC:INDX MEMB" parses to the symbol
    // GSPC and the exchange INDX, and the type set then narrows the function to indices.
    t.push_back(row("MEMB", "Index members", "MARKETS & INDICES", true, INDICES, "INDEX MEMB",
        "Index members: every constituent of the index with its weight, price and sector. Example: GSPC:INDX MEMB."));
    t.push_back(row("MOV", "Index movers", "MARKETS & INDICES", true, INDICES, "INDEX MOV [1D|1W|1M|YTD]",
        "Index movers: the leaders and laggards among the index's members over the window. Example: GSPC:INDX MOV 1W."));
    // Offers the same windows as MOV, since it is the full table behind that board; a window added
    // to one usage text belongs in the other too.
    t.push_back(row("MRR", "Member ranked returns", "MARKETS & INDICES", true, INDICES, "INDEX MRR [1D|1W|1M|YTD]",
        "Every index member ranked by return over the window — the full table behind MOV. Members without price data rank last with —."));
    t.push_back(row("WPE", "Index P/E", "MARKETS & INDICES", true, INDICES, "INDEX WPE",
        "Index P/E: the index's price-earnings ratio against its own history."));
    // The clamp limits the colour, not the figure: a rise of 5% gets the same tint as one of 3%,
    // and a fall of 7% the same as one of 3%.
    t.push_back(row("IMAP", "Index heatmap", "MARKETS & INDICES", true, INDICES, "INDEX IMAP",
        "Index heatmap: equal-size member grid colored by the day's move (±3% clamp). EOD by default; the live toggle overlays delayed quotes for the top 200."));
    // The 2s10s figure is the ten-year yield less the two-year yield: 4.3% and 4.0% make 30 basis
    // points, and a negative value means an inverted curve.
    t.push_back(row("CBQ", "Country overview", "MARKETS & INDICES", false, ANY, "CBQ [MARKET]",
        "Country overview per wired market: benchmark index and currency returns, policy rate, 2s10s and 10Y, the next rate decision, latest macro prints, most active and scoped news. Example: CBQ OL."));
    t.push_back(row("MOST", "Most active", "MARKETS & INDICES", false, ANY, "MOST [MARKET]",
        "Most active: the names traded most on a market, by volume and by value. Example: MOST OL."));
    // The index is an argument here and not the symbol, unlike in MEMB and MOV. "BRDT GSPC:INDX"
    // therefore delivers GSPC:INDX as one unsplit word.
    t.push_back(row("BRDT", "Market breadth", "MARKETS & INDICES", false, ANY, "BRDT [MARKET|INDEX]",
        "Market breadth: advancers against decliners, new highs and lows, and the share of names above their moving averages."));
    t.push_back(row("SECT", "Sectors by exchange", "MARKETS & INDICES", false, ANY, "SECT [MARKET] [SECTOR]",
        "Sectors by exchange: sector returns on a market, and the members of one sector."));
    // Works with and without a security, so no symbol is demanded: "N" leaves the symbol empty,
    // and "AAPL N" sets it to AAPL. ALRT and NOTE follow the same pattern.
    t.push_back(row("N", "News", "NEWS & CALENDARS", false, ANY, "[SYMBOL] N",
        "News: the terminal's news archive, newest first; under a symbol, narrowed to that name. Double-click a row to open the article."));
    // Demands a symbol where N merely accepts one, and is limited to stocks.
    t.push_back(row("CN", "Company news", "NEWS & CALENDARS", true, STOCKS, "SYMBOL CN",
        "Company news: the news archive narrowed to one name. Same panel as N under a symbol, as its own function."));
    t.push_back(row("NT", "News trend", "NEWS & CALENDARS", true, STOCKS_AND_INDICES, "SYMBOL NT [3M|6M|1Y|2Y|5Y]",
        "News trend: how many articles name the security over time, drawn against its price. Example: EQNR NT 1Y."));
    // The window comes first and the topic after it, so "NI 1M OIL" yields 1M and OIL in that
    // order.
    t.push_back(row("NI", "News topics", "NEWS & CALENDARS", false, ANY, "NI [1W|1M|3M|6M|1Y] [TOPIC]",
        "News topics: what the news is about over the window and how each topic trends. Example: NI 1M."));
    t.push_back(row("DAYB", "Today", "NEWS & CALENDARS", false, ANY, "DAYB [TODAY|2D|1W]",
        "Today: the day on one board — economic releases, earnings, corporate actions and the top news."));
    t.push_back(row("ECO", "Economic calendar", "NEWS & CALENDARS", false, ANY, "ECO [COUNTRY]",
        "Economic calendar: scheduled releases with consensus, prior and actual. Example: ECO US."));
    t.push_back(row("EVTS", "Earnings calendar", "NEWS & CALENDARS", false, ANY, "EVTS [MARKET]",
        "Earnings calendar: upcoming and recent earnings dates on a market. Example: EVTS OL."));
    t.push_back(row("CACS", "Corporate actions calendar", "NEWS & CALENDARS", false, ANY, "CACS [MARKET]",
        "Corporate actions calendar: dividends, splits and other corporate events on a market."));
    t.push_back(row("ECDR", "IPO calendar", "NEWS & CALENDARS", false, ANY, "ECDR",
        "IPO calendar: upcoming and recent listings."));
    t.push_back(row("CDR", "Market holidays & hours", "NEWS & CALENDARS", false, ANY, "CDR [MARKET]",
        "Market holidays and trading hours of an exchange. Example: CDR OL."));
    // One-letter codes count as command words too. format_command refuses the ticker W without an
    // exchange, since "W DES" would be read as this function with an argument; with an exchange it
    // becomes "W:US DES".
    t.push_back(row("W", "Watchlist", "PORTFOLIO", false, ANY, "W",
        "Watchlist: streamed live/delayed quotes with REST fallback; add/remove names, manage lists."));
    t.push_back(row("WLA", "Watchlist analytics", "PORTFOLIO", false, ANY, "WLA [LIST]",
        "Watchlist analytics: returns, volatility, correlation and valuation across the names of a watchlist."));
    // The # in the usage stands for a number and is not typed: "PORT 1" yields the argument "1".
    // The risk, factor, income and trade rows below use the same notation.
    t.push_back(row("PORT", "Portfolio monitor", "PORTFOLIO", false, ANY, "PORT [PORTFOLIO#]",
        "Portfolio monitor: the positions with their value, day change and profit and loss. Example: PORT 1."));
    t.push_back(row("PRSK", "Portfolio risk", "PORTFOLIO", false, ANY, "PRSK [PORTFOLIO#]",
        "Portfolio risk: volatility, value at risk, drawdown and what each position contributes."));
    t.push_back(row("PFAC", "Portfolio factor tilts", "PORTFOLIO", false, ANY, "PFAC [PORTFOLIO#]",
        "Portfolio factor tilts: how the portfolio leans on size, value, momentum and other factors."));
    t.push_back(row("PDVD", "Portfolio income calendar", "PORTFOLIO", false, ANY, "PDVD [PORTFOLIO#]",
        "Portfolio income calendar: the dividends the positions are expected to pay, month by month."));
    t.push_back(row("PRTU", "Portfolio trades", "PORTFOLIO", false, ANY, "PRTU [PORTFOLIO#]",
        "Portfolio trades: record and review the trades that build a portfolio's positions."));
    // Stands among the portfolio rows but belongs to the markets group: the category text decides
    // the grouping, not the place in this list.
    t.push_back(row("SCR", "Screener", "MARKETS & INDICES", false, ANY, "SCR",
        "Screener: filter the stock universe on valuation, growth, quality and price. Money values are converted to USD so rankings line up."));
    // The first word wins in parse, so "OPS SUB" opens this function with the argument SUB
    // although SUB is a mnemonic of its own. The 403 in the description is the server's answer;
    // row sets no field for who may open a function.
    t.push_back(row("OPS", "Operator — status / users / groups / usage / post", "SYSTEM", false, ANY, "OPS [SS|USR|GRP|ACT|SUB]",
        "Instance operator surface, superuser only — SS: provider quota, ingest jobs, data freshness, host disk and temperatures. USR: accounts, sessions, group membership and the instance user cap. GRP: groups, their seat allocation and default language. ACT: who uses this terminal and how much — opens per day, top functions and a row per account, including the seats nobody has touched. Counts and functions only; which symbols somebody looked at is private to them and lives in MY. SUB: whether subscribed mail is getting out — sent, failed and came-due-with-nothing-to-say per day, and how many accounts switched each kind on. It cannot show who is subscribed or what was in a message: the table it reads has no account column. Everyone else gets 403; a group administers itself from ADMIN."));
    // Shares the section words USR and ACT with OPS. They are plain arguments, so each panel gives
    // them its own meaning.
    t.push_back(row("ADMIN", "Group admin — members / seats / settings", "SYSTEM", false, ANY, "ADMIN [USR|SEAT|SET|ACT]",
        "Your own group, administered from inside — for group admins, scoped to one group by the server. USR: the members, who may administer, and mailing a password reset nobody has to read out. SEAT: the seat allocation and the invitations spending it — an invitation holds a seat until it is accepted, revoked or lapses. SET: the group's name and the language its members come up in. ACT: how much your members use the terminal and which functions — the same numbers the instance operator sees, over your group alone, and never which symbols anybody looked at. The seat limit is the instance operator's to set (OPS GRP); everything else here is yours."));
    t.push_back(row("MY", "Your own usage — panels, symbols, streaks", "SYSTEM", false, ANY, "MY",
        "Your own usage: the panels you open, the symbols you look at and your streaks. Only you see which symbols."));
    t.push_back(row("PRIV", "Your data — what is stored, a copy, and erasure", "SYSTEM", false, ANY, "PRIV",
        "Your data: what the terminal stores about your account and why, a copy of it to save, and erasure of the account."));
    t.push_back(row("SUB", "Your post — what this terminal sends you", "SYSTEM", false, ANY, "SUB",
        "Your post: switch alert mail and summaries on or off and choose how often summaries come."));
    t.push_back(row("COST", "Provider burn analytics", "SYSTEM", false, ANY, "COST",
        "Provider burn analytics: data-provider calls and quota spent, by provider and day."));
    // Names lose their letter case on the way in: "wksp save morning" yields SAVE and MORNING.
    // PREVIOUS is the name a restore uses for the desktop it replaced.
    t.push_back(row("WKSP", "Named workspace layouts", "TOOLS", false, ANY, "WKSP [NAME | SAVE NAME | DEL NAME]",
        "Named desktops: save the panels you have open and where they sit, then swap between arrangements with a typed word. Stored on this machine, because a dock layout is measured for the screen it was made on. A restore keeps the desktop it replaced as PREVIOUS, so WKSP PREVIOUS puts it back — and a fresh start does the same with the desktop the last session left."));
    t.push_back(row("SETTINGS", "Terminal preferences — colours & type", "SYSTEM", false, ANY, "SETTINGS",
        "Terminal preferences: theme, accent, gain and loss colours and font, and your name, language and password. The look applies on the next start."));
    // "HELP GP" works because parse tests the first word before the second. The other way round,
    // GP would be the function and HELP its symbol.
    t.push_back(row("HELP", "Function reference & user guide", "SYSTEM", false, ANY, "HELP [PAGE|FUNCTION]",
        "This panel. Pages on the left; HELP GP jumps straight to a function's entry."));
    // parse throws "empty command" for blank text, so the bare Enter in the description cannot
    // reach this function through parse.
    t.push_back(row("HOME", "Main menu", "SYSTEM", false, ANY, "HOME [DESTINATION]",
        "The terminal's front door: a numbered directory of destinations, browsable without knowing a mnemonic. A row's name opens that domain's page, its arrow unfolds the domain's flagship functions in place, and a dim row is a destination the data doesn't reach yet. Opens on a bare Enter in the command bar and on a cold start. Example: HOME EQUITIES."));
    t.push_back(row("ALRT", "Alerts", "TOOLS", false, ANY, "[SYMBOL] ALRT",
        "Alerts: rules on prices and values that notify you when they breach; under a symbol, the rules on that name."));
    t.push_back(row("NOTE", "Research notes", "TOOLS", false, ANY, "[SYMBOL] NOTE",
        "Research notes: your own notes; under a symbol, the notes about that name."));
    // A weighted basket moves by the weighted sum of its parts: 60% in a name that gains 2% and
    // 40% in one that loses 1% give 1.2 − 0.4 = 0.8%.
    t.push_back(row("CIX", "Custom composites", "TOOLS", false, ANY, "CIX [CODE]",
        "Custom composites: build a weighted basket of securities and follow it like an index."));
    t.push_back(row("EQBT", "Equity backtests", "TOOLS", false, ANY, "EQBT",
        "Equity backtests: run a rule-based strategy over stored history and read its returns, drawdowns and trades."));
    // The benchmark takes the symbol's place and the names to compare follow as arguments.
    // "GSPC:INDX RRG AAPL MSFT" has the symbol GSPC and the arguments AAPL and MSFT.
    t.push_back(row("RRG", "Relative rotation graph", "CHARTING", true, STOCKS_AND_INDICES, "BENCH RRG SYM1 [SYM2 …]",
        "Relative rotation graph: each name's relative strength against the benchmark and its momentum, drawn as tails through four quadrants. Example: GSPC:INDX RRG AAPL MSFT."));
    t.push_back(row("GRR", "Group ranked returns", "MARKETS & INDICES", true, INDICES, "INDEX GRR",
        "Group ranked returns: the sectors of an index ranked by return. Example: GSPC:INDX GRR."));
    // Its drill-down leads to GP and FX, so it depends on those two mnemonics keeping their names.
    t.push_back(row("WT", "World trends", "MARKETS & INDICES", false, ANY, "WT",
        "One board over the world: every config index, FX vs USD and the commodity board × 1D/1W/1M/YTD — all from stored data, zero provider quota. Double-click drills into GP / FX."));
    t.push_back(row("TOP", "Top news attention", "NEWS & CALENDARS", false, ANY, "TOP [6H|24H|3D|1W]",
        "Top news attention: the names drawing the most articles over the window. Example: TOP 24H."));
    // Each word of the query becomes its own argument in capitals, and runs of blanks between
    // words are lost.
    t.push_back(row("NSE", "News archive search", "NEWS & CALENDARS", false, ANY, "NSE [QUERY]",
        "News archive search: search the stored news by words. Example: NSE EQUINOR."));
    t.push_back(row("ECSU", "Economic surprises", "MACRO & RATES", false, ANY, "ECSU [COUNTRY]",
        "Economic surprises: how releases came in against the consensus, and the running surprise index. Example: ECSU US."));
    t.push_back(row("GC3D", "Curve surface & history", "MACRO & RATES", false, ANY, "GC3D [COUNTRY] [1Y|5Y|10Y|MAX]",
        "Curve surface and history: a country's yield curve through time, with the history of each tenor. Example: GC3D US 5Y."));
    // Enterprise value is commonly equity plus debt less cash: 100 + 40 − 15 = 125.
    t.push_back(row("CAST", "Capital structure", "COMPANY", true, STOCKS, "SYMBOL CAST",
        "Capital structure: the equity, debt and cash behind the enterprise value, and how they have changed."));
    // A projection compounds the growth rate: a dividend of 2.00 growing by 5% a year becomes 2.10
    // and then 2.205.
    t.push_back(row("BDVD", "Dividend projection", "COMPANY", true, STOCKS, "SYMBOL BDVD",
        "Dividend projection: the coming dividends projected from the payment history, with a growth rate you can change."));
    t.push_back(row("EQRV", "Valuation in context", "COMPANY", true, STOCKS, "SYMBOL EQRV",
        "Valuation in context: today's multiples against the name's own history and against its peers."));
    // Each source of capital counts by its share: 70% equity at 9% and 30% debt at 4% after tax
    // give 6.3 + 1.2 = 7.5%.
    t.push_back(row("WACC", "Cost of capital", "COMPANY", true, STOCKS, "SYMBOL WACC",
        "Cost of capital: the weighted average cost of capital built up from the risk-free rate, beta, equity premium and cost of debt."));
    // In the constant-growth form the value is next year's dividend over the discount rate less
    // growth: 2.10 / (0.08 − 0.05) = 70. That form only has a meaning while growth stays below the
    // discount rate.
    t.push_back(row("DDM", "Dividend discount model", "COMPANY", true, STOCKS, "SYMBOL DDM",
        "Dividend discount model: the value of a share from its dividends, with the growth and discount rates you set."));
    t.push_back(row("QSCR", "Earnings quality scorecard", "COMPANY", true, STOCKS, "SYMBOL QSCR",
        "Earnings quality scorecard: accruals, cash conversion and other checks on how well the profits are backed by cash."));
    t.push_back(row("SHRC", "Share count & buybacks", "COMPANY", true, STOCKS, "SYMBOL SHRC",
        "Share count and buybacks: shares outstanding over time, with the buybacks and issues that moved them."));
    // Days to trade follow from the share of volume one takes: a million shares, at a fifth of a
    // daily volume of 500,000, need ten days.
    t.push_back(row("LQA", "Liquidity assessment", "COMPANY", true, STOCKS, "SYMBOL LQA",
        "Liquidity assessment: traded volume and value, and how many days a position in the name takes to trade."));
    t.push_back(row("PHDC", "Holder position history", "COMPANY", true, STOCKS, "SYMBOL PHDC",
        "Holder position history: how each holder's position in the name has changed from filing to filing."));
    t.push_back(row("INSF", "Insider flow analytics", "COMPANY", true, STOCKS, "SYMBOL INSF",
        "Insider flow analytics: insiders' net buying and selling over time, and cluster buys — several different insiders buying inside a month."));
    // Found by the filer's name and not by a security, so no symbol is needed although the row
    // sits in the company group. The two Norwegian register rows below work the same way.
    t.push_back(row("INVP", "Filer portfolio (13F)", "COMPANY", false, ANY, "INVP [FILER NAME]",
        "Filer portfolio: the holdings an institution reported on SEC Form 13F, with the changes from the quarter before. Example: INVP BERKSHIRE."));
    t.push_back(row("NCO", "Norwegian company (Brreg)", "COMPANY", false, ANY, "NCO [NAME | ORGNR]",
        "Norwegian company from the company register: key facts, roles and accounts, found by name or organisation number. Example: NCO EQUINOR."));
    // The year follows a name that can itself contain blanks. A two-word name and a year arrive as
    // three arguments, and nothing in the parsed command marks where the name ends.
    t.push_back(row("NOWN", "Norwegian ownership (Aksjonærregisteret)", "COMPANY", false, ANY, "NOWN [NAME | ORGNR] [YEAR]",
        "Norwegian ownership from the shareholder register: who owns a company, drawn as an ownership graph, for a chosen year. Example: NOWN EQUINOR."));
    // Prices must be in one currency before they are compared: listings worth 102 and 100 after
    // conversion differ by a premium of 2%.
    t.push_back(row("XLPD", "Cross-listing premium monitor", "COMPANY", true, STOCKS, "SYMBOL XLPD",
        "Cross-listing premium monitor: the name's listings priced in one currency, and the premium or discount between them."));
    t.push_back(row("CF", "Company filings", "COMPANY", true, STOCKS, "SYMBOL CF",
        "Company filings: the company's stock-exchange announcements and reports, newest first."));
    // ALL takes the place of a city, and parse passes both on as ordinary arguments. A city of two
    // words arrives as two.
    t.push_back(row("WETR", "Weather", "WEATHER", false, ANY, "WETR [CITY|ALL]",
        "Weather: the forecast, climate statistics and radar for a place, or every location at once. Example: WETR OSLO."));
    return t;
}

}  // namespace

// The static local is initialised exactly once, even when several threads make the first call
// together. Callers get a reference to the one vector and not a copy, which is what keeps the
// pointers from function_row valid.
const std::vector<FunctionRow>& function_rows()
{
    static const std::vector<FunctionRow> FUNCTIONS = build_table();
    return FUNCTIONS;
}

// Returns null for an unknown or empty mnemonic, so callers test the result before using it. A
// found row belongs to the table and must not be deleted.
const FunctionRow* function_row(const QString& mnemonic)
{
    // The table's mnemonics are in capitals, so upper-casing the argument makes the search ignore
    // letter case: "gip" finds GIP. Blanks are not trimmed, and "GIP " finds nothing.
    const QString key = mnemonic.toUpper();
    // A plain search from the front: if two rows had the same mnemonic, the later one could not be
    // reached, so mnemonics must stay unique.
    for (const FunctionRow& r : function_rows())
        if (r.mnemonic == key) return &r;
    return nullptr;
}

// Copies the row's texts into the spec, so the spec can be changed without touching the table. It
// takes a reference, so a null result of function_row must be ruled out before the call.
FunctionSpec to_spec(const FunctionRow& row, PanelFactory factory)
{
    FunctionSpec spec;
    spec.mnemonic = row.mnemonic;
    spec.title = row.title;
    spec.needs_symbol = row.needs_symbol;
    // The factory comes by value and is moved in, which spares a second copy of whatever it
    // captured. It is the one part of the spec that the table does not supply.
    spec.factory = std::move(factory);
    spec.category = row.category;
    spec.usage = row.usage;
    spec.description = row.description;
    spec.supported_types = row.supported_types;
    return spec;
}
