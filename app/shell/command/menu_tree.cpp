/*
 * Holds the terminal's menu as one constant tree, MENU, and turns it into display rows for the
 * main menu, a short preview and a full page. A destination holds either groups of entries or one
 * direct entry, and entries() hides that difference from the code built on it. Liveness is never
 * stored in the tree: it is worked out on each call from the registry passed in, with
 * SHELL_COMMANDS as the second source. Rows carry pointers into the tree instead of copies, so the
 * Destination they were built from must outlive them.
 */
#include "shell/command/menu_tree.h"

#include <algorithm>
#include <cstdlib>

#include "core/translation.h"

using namespace Qt::StringLiterals;

namespace menu_tree {

// An entry is live when typing its mnemonic would reach something: either the registry knows it or
// it is one of the shell's own commands. The arguments play no part, so "WETR CLIMATE" and "WETR
// ALL" are live exactly when WETR is.
bool Entry::is_live(const MnemonicRegistry& registry) const
{
    // Placeholders made by planned() have no mnemonic. The test must come first, because the next
    // line dereferences the optional.
    if (!mnemonic) return false;
    return registry.get(*mnemonic) != nullptr || SHELL_COMMANDS.contains(mnemonic->toUpper());
}

// Answers from the registry record alone. A shell command without a record gives false even though
// is_live() accepts it, so such a command is not given a symbol by command_for().
bool Entry::wants_symbol(const MnemonicRegistry& registry) const
{
    if (!mnemonic) return false;
    const FunctionSpec* spec = registry.get(*mnemonic);
    return spec != nullptr && spec->needs_symbol;
}

// Builds the command line in the order symbol, mnemonic, arguments: "XYZ" with DES gives "XYZ
// DES", and an empty symbol with OPS and the argument SS gives "OPS SS". A placeholder gives an
// empty string. The symbol is put in front without asking whether the function uses one;
// command_for() makes that check.
QString Entry::command(const QString& symbol) const
{
    if (!mnemonic) return {};
    QStringList words;
    // An empty symbol must not enter the list, or join() would put a leading blank in front of the
    // mnemonic.
    if (!symbol.isEmpty()) words << symbol;
    words << *mnemonic << args;
    return words.join(u' ');
}

QString Entry::command_for(const MnemonicRegistry& registry, const QString& symbol) const
{
    // Passing an empty symbol is how it is left out, so a caller can hand over whatever symbol is
    // current and still get plain "WEI" for a function whose record does not ask for one.
    return command(wants_symbol(registry) ? symbol : QString());
}

// Flattens the destination into pointers to its entries, group by group in page order,
// placeholders included. The pointers refer to this object's own lists, so they hold only while
// the Destination lives and is not changed.
QList<const Entry*> Destination::entries() const
{
    QList<const Entry*> out;
    // A direct entry takes precedence: if groups were filled as well, they would be ignored here,
    // and with them in the liveness checks and counts.
    if (direct) {
        out << &*direct;
        return out;
    }
    for (const Group& group : groups)
        for (const Entry& entry : group.entries) out << &entry;
    return out;
}

// Keeps the page order of entries() and drops what is not live. Since a placeholder is never live,
// each pointer returned has a mnemonic; hint() and peek_rows() rely on this when they dereference
// it without a test. Repeated mnemonics are kept, so WEATHER can yield WETR three times.
QList<const Entry*> Destination::live_entries(const MnemonicRegistry& registry) const
{
    QList<const Entry*> out;
    for (const Entry* entry : entries())
        if (entry->is_live(registry)) out << entry;
    return out;
}

bool Destination::is_live(const MnemonicRegistry& registry) const
{
    const QList<const Entry*> all = entries();
    // One live entry is enough, and the search stops there. With no entries at all any_of gives
    // false, so an empty destination counts as not live.
    return std::any_of(all.begin(), all.end(),
                       [&](const Entry* entry) { return entry->is_live(registry); });
}

// Picks up to `limit` distinct codes in two passes: first the flagships that are live, in their
// listed order, then, only if none of them is, the live entries in page order. With EQUITIES, a
// limit of 3 and everything registered, the result is DES, GP, FA; without DES it is GP, FA, RV.
QStringList Destination::hint(const MnemonicRegistry& registry, int limit) const
{
    QStringList out;
    // A direct row has no page to advertise, so its hint stays empty, as it does for a zero or
    // negative limit.
    if (direct || limit <= 0) return out;
    for (const QString& flagship : flagships) {
        const QString code = flagship.toUpper();
        // Checked before adding, so the list stops at exactly `limit` codes.
        if (out.size() >= limit) break;
        if (out.contains(code)) continue;
        // The same two sources as Entry::is_live(), repeated because a flagship is a bare code and
        // is not looked up among the entries. A change to the rule there has to be made here too,
        // or a hint could show a code whose entry is not live.
        if (registry.get(code) != nullptr || SHELL_COMMANDS.contains(code)) out << code;
    }
    // The fallback does not top up a short list: one live flagship out of four gives a hint of one
    // code, even if the page has many other live entries.
    if (!out.isEmpty()) return out;
    for (const Entry* entry : live_entries(registry)) {
        if (out.size() >= limit) break;
        const QString code = entry->mnemonic->toUpper();
        // Entries that differ only in their arguments share a code. WEATHER has no flagships and
        // three WETR entries, so its hint is a single WETR.
        if (!out.contains(code)) out << code;
    }
    return out;
}

namespace {

// An entry that runs a function. The arguments are fixed words placed after the mnemonic, which
// lets several entries open one function in different ways, such as OPS with SS, USR or GRP.
Entry fn(const QString& label, const QString& mnemonic, const QStringList& args = {})
{
    return Entry{label, mnemonic, args};
}

// A placeholder: the missing mnemonic is what marks it, so it is shown on its page as awaiting
// data and counted there, but never becomes live. To activate it, replace the call with fn() and a
// mnemonic.
Entry planned(const QString& label)
{
    return Entry{label, std::nullopt, {}};
}

Group group(const QString& label, const QList<Entry>& entries)
{
    return Group{label, entries};
}

// A destination with a page of its own. The key has to be in capitals, because destination()
// upper-cases what it looks for but not the key. The section must match one of SECTIONS and be
// placed in COLUMN_SECTIONS letter for letter, or the main menu leaves the destination out while
// counts() still includes it. Flagships may be empty; hint() then falls back to the live entries.
Destination page(const QString& key, const QString& label, const QString& section,
                 const QString& context, const QStringList& flagships,
                 const QList<Group>& groups)
{
    // The values are positional and their order differs from the parameters: groups and the empty
    // direct entry come before flagships and context. A field added to Destination in the middle
    // shifts them.
    return Destination{key, label, section, groups, std::nullopt, flagships, context};
}

// A destination that is a single function: no groups, no flagships and no context. The main menu
// gives it an entry row that runs the function itself, and page_rows() yields two empty columns
// for it.
Destination direct_row(const QString& key, const QString& label, const QString& section,
                       const Entry& entry)
{
    return Destination{key, label, section, {}, entry, {}, {}};
}

}  // namespace

// The tree in screen order. Adding a function to a destination is one entry in one group;
// every number, hint and split below it follows by itself.
const QList<Destination> MENU = {
    // 1
    page(u"EQUITIES"_s, u"Equities"_s, u"MARKETS"_s, u"security"_s,
         {u"DES"_s, u"GP"_s, u"FA"_s, u"RV"_s},
         {
          group(u"Company Overview"_s, {
              fn(u"Security description"_s, u"DES"_s),
              fn(u"Company news"_s, u"CN"_s),
              fn(u"Officers & board"_s, u"MGMT"_s),
              fn(u"Company filings"_s, u"CF"_s),
              planned(u"Peers & comparables"_s),
          }),
          group(u"Company Analysis"_s, {
              fn(u"Financial analysis"_s, u"FA"_s),
              fn(u"Capital structure"_s, u"CAST"_s),
              fn(u"Ownership structure"_s, u"OWN"_s),
              fn(u"Top holders"_s, u"HDS"_s),
              fn(u"Holder position history"_s, u"PHDC"_s),
              fn(u"Filer portfolio (13F)"_s, u"INVP"_s),
              fn(u"Norwegian company (unlisted)"_s, u"NCO"_s),
              fn(u"Norwegian ownership graph"_s, u"NOWN"_s),
              fn(u"Insider transactions"_s, u"INSD"_s),
              fn(u"Insider flow analytics"_s, u"INSF"_s),
              fn(u"Short interest"_s, u"SI"_s),
              fn(u"Share count & buybacks"_s, u"SHRC"_s),
              fn(u"Liquidity assessment"_s, u"LQA"_s),
              planned(u"ESG & sustainability"_s),
          }),
          group(u"Estimates & Earnings"_s, {
              fn(u"Earnings vs consensus"_s, u"ERN"_s),
              fn(u"Estimates detail"_s, u"EE"_s),
              fn(u"Estimate revision trends"_s, u"EEG"_s),
              fn(u"Analyst ratings & targets"_s, u"ANR"_s),
              planned(u"Guidance history"_s),
          }),
          group(u"Charting"_s, {
              fn(u"Price chart"_s, u"GP"_s),
              fn(u"Intraday chart"_s, u"GIP"_s),
              fn(u"Candlestick chart"_s, u"CNDL"_s),
              fn(u"Intraday VWAP"_s, u"VWAP"_s),
              fn(u"Historical prices"_s, u"HP"_s),
              fn(u"Graph fundamentals"_s, u"GF"_s),
              fn(u"Seasonality"_s, u"SEAG"_s),
              planned(u"Technical study browser"_s),
          }),
          group(u"Comparison & Relative"_s, {
              fn(u"Price comparison"_s, u"COMP"_s),
              fn(u"Total-return comparison"_s, u"TRA"_s),
              fn(u"Spread / ratio chart"_s, u"HS"_s),
              fn(u"Correlation matrix"_s, u"CORR"_s),
              fn(u"Beta & regression"_s, u"BETA"_s),
              fn(u"Relative valuation"_s, u"RV"_s),
              fn(u"Relative rotation graph"_s, u"RRG"_s),
              fn(u"Cross-listing premium monitor"_s, u"XLPD"_s),
          }),
          group(u"Valuation"_s, {
              fn(u"Valuation in context"_s, u"EQRV"_s),
              fn(u"Cost of capital"_s, u"WACC"_s),
              fn(u"Dividend discount model"_s, u"DDM"_s),
              fn(u"Earnings quality scorecard"_s, u"QSCR"_s),
          }),
          group(u"Income & Risk"_s, {
              fn(u"Dividend & split history"_s, u"DVD"_s),
              fn(u"Dividend projection"_s, u"BDVD"_s),
              fn(u"Issuer credit risk"_s, u"DRSK"_s),
              fn(u"Realized volatility"_s, u"HVG"_s),
              fn(u"Option valuation calculator"_s, u"OVML"_s),
              planned(u"Option chain monitor"_s),
          }),
         }),
    // 2
    page(u"INDICES"_s, u"Indices"_s, u"MARKETS"_s, u"security"_s,
         {u"WEI"_s, u"MEMB"_s, u"MOV"_s, u"IMAP"_s},
         {
          group(u"Boards"_s, {
              fn(u"World equity indices"_s, u"WEI"_s),
              fn(u"World trends"_s, u"WT"_s),
              fn(u"Most active"_s, u"MOST"_s),
              fn(u"Sectors by exchange"_s, u"SECT"_s),
              fn(u"Market breadth"_s, u"BRDT"_s),
              fn(u"Country overview"_s, u"CBQ"_s),
          }),
          group(u"Composition & Performance"_s, {
              fn(u"Index members"_s, u"MEMB"_s),
              fn(u"Index movers"_s, u"MOV"_s),
              fn(u"Member ranked returns"_s, u"MRR"_s),
              fn(u"Group ranked returns"_s, u"GRR"_s),
              fn(u"Index heatmap"_s, u"IMAP"_s),
              fn(u"Index P/E"_s, u"WPE"_s),
          }),
          group(u"Index Analytics"_s, {
              planned(u"Index weightings history"_s),
              planned(u"Index options & futures"_s),
          }),
         }),
    // 3
    page(u"FUNDS"_s, u"ETFs & Funds"_s, u"MARKETS"_s, QString(), {},
         {
          group(u"Fund Overview"_s, {
              planned(u"Fund description"_s),
              planned(u"Holdings & exposure"_s),
              planned(u"Flows & assets"_s),
          }),
          group(u"Fund Analytics"_s, {
              planned(u"Tracking difference"_s),
              planned(u"Fund screener"_s),
          }),
         }),
    // 4
    page(u"RATES"_s, u"Rates & Curves"_s, u"MARKETS"_s, QString(),
         {u"YC"_s, u"WB"_s, u"FWCV"_s, u"GC3D"_s},
         {
          group(u"Curves"_s, {
              fn(u"Yield curves"_s, u"YC"_s),
              fn(u"Forward curve"_s, u"FWCV"_s),
              fn(u"Curve spreads & butterflies"_s, u"CRVS"_s),
              fn(u"Curve surface & history"_s, u"GC3D"_s),
          }),
          group(u"Monitors"_s, {
              fn(u"World bond monitor"_s, u"WB"_s),
              fn(u"Money-market rates board"_s, u"MMR"_s),
          }),
          group(u"Swaps & Inflation"_s, {
              fn(u"Inflation breakevens"_s, u"ILBE"_s),
              planned(u"Swap curves"_s),
              planned(u"Basis & spreads"_s),
          }),
         }),
    // 5
    page(u"GOVT"_s, u"Government Bonds"_s, u"MARKETS"_s, QString(), {u"WB"_s, u"SOVR"_s, u"YC"_s},
         {
          group(u"Sovereign Monitors"_s, {
              fn(u"World bond monitor"_s, u"WB"_s),
              fn(u"Curve spreads & butterflies"_s, u"CRVS"_s),
              fn(u"Sovereign ratings board"_s, u"SOVR"_s),
              fn(u"Sovereign credit spreads"_s, u"CSDR"_s),
              fn(u"Yield curves"_s, u"YC"_s),
          }),
          group(u"Issuance & Auctions"_s, {
              planned(u"Auction calendar"_s),
              planned(u"Issuance history"_s),
          }),
         }),
    // 6
    page(u"CREDIT"_s, u"Credit"_s, u"MARKETS"_s, QString(),
         {u"BSRC"_s, u"SOVR"_s, u"CSDR"_s, u"DRSK"_s},
         {
          group(u"Curves & Spreads"_s, {
              fn(u"Corporate curve vs treasuries"_s, u"GC"_s),
              fn(u"Sovereign credit spreads"_s, u"CSDR"_s),
          }),
          group(u"Issuer Risk"_s, {
              fn(u"Issuer credit risk"_s, u"DRSK"_s),
              fn(u"Sovereign ratings board"_s, u"SOVR"_s),
              planned(u"Rating actions & watchlist"_s),
          }),
          group(u"Instruments"_s, {
              fn(u"Bond search"_s, u"BSRC"_s),
              fn(u"Bond description & terms"_s, u"BDES"_s),
          }),
         }),
    // 7
    page(u"MONEY"_s, u"Money Markets"_s, u"MARKETS"_s, QString(), {u"BTMM"_s, u"MMR"_s, u"CENB"_s},
         {
          group(u"Monitors"_s, {
              fn(u"Money-market monitor"_s, u"BTMM"_s),
              fn(u"Money-market rates board"_s, u"MMR"_s),
          }),
          group(u"Policy"_s, {
              fn(u"Central-bank monitor"_s, u"CENB"_s),
              fn(u"Federal Reserve monitor"_s, u"FED"_s),
          }),
         }),
    // 8
    page(u"FX"_s, u"Currencies"_s, u"MARKETS"_s, QString(),
         {u"FX"_s, u"FXC"_s, u"WCRS"_s, u"GX24"_s},
         {
          group(u"Rates & Crosses"_s, {
              fn(u"Currency pairs & implied forwards"_s, u"FX"_s),
              fn(u"FX cross-rate matrix"_s, u"FXC"_s),
              fn(u"Intraday FX chart"_s, u"GX24"_s),
          }),
          group(u"Analytics"_s, {
              fn(u"World currency returns"_s, u"WCRS"_s),
              fn(u"FX carry & rate differentials"_s, u"FXCA"_s),
              fn(u"Real effective exchange rates"_s, u"REER"_s),
              fn(u"FX forward calculator"_s, u"FRD"_s),
              planned(u"Implied volatility matrix"_s),
          }),
         }),
    // 9
    page(u"COMDTY"_s, u"Commodities"_s, u"MARKETS"_s, QString(),
         {u"GLCO"_s, u"CRR"_s, u"NRGY"_s, u"SEAG"_s},
         {
          group(u"Boards"_s, {
              fn(u"Global commodities board"_s, u"GLCO"_s),
              fn(u"Commodity ranked returns"_s, u"CRR"_s),
          }),
          group(u"Analytics"_s, {
              fn(u"Seasonality"_s, u"SEAG"_s),
              planned(u"Forward curves & carry"_s),
              fn(u"Energy inventories & fundamentals"_s, u"NRGY"_s),
              fn(u"Futures positioning (COT)"_s, u"COT"_s),
          }),
         }),
    // 10
    page(u"VOL"_s, u"Options & Volatility"_s, u"MARKETS"_s, QString(),
         {u"VOLX"_s, u"OVML"_s, u"HVG"_s},
         {
          group(u"Pricing"_s, {
              fn(u"Option valuation calculator"_s, u"OVML"_s),
              planned(u"Option chain monitor"_s),
          }),
          group(u"Volatility"_s, {
              fn(u"Volatility regime monitor"_s, u"VOLX"_s),
              fn(u"Realized volatility"_s, u"HVG"_s),
              planned(u"Implied vol surface"_s),
          }),
         }),
    // 11
    page(u"FUT"_s, u"Futures & Derivatives"_s, u"MARKETS"_s, QString(), {u"COT"_s},
         {
          group(u"Positioning"_s, {
              fn(u"Commitments of Traders"_s, u"COT"_s),
          }),
          group(u"Contracts"_s, {
              planned(u"Futures contract table"_s),
              planned(u"Contract description & terms"_s),
              planned(u"Roll & spread analysis"_s),
          }),
         }),
    // 12
    page(u"CRYPTO"_s, u"Crypto"_s, u"MARKETS"_s, QString(), {},
         {
          group(u"Markets"_s, {
              planned(u"Crypto board"_s),
              planned(u"Pair chart"_s),
              planned(u"On-chain & flows"_s),
          }),
         }),
    // 13
    page(u"ECON"_s, u"Economic Analysis"_s, u"ECONOMICS & COUNTRIES"_s, QString(),
         {u"ECST"_s, u"ECWB"_s, u"ECFC"_s},
         {
          group(u"Series & Workbench"_s, {
              fn(u"Economic statistics"_s, u"ECST"_s),
              fn(u"Economic workbench"_s, u"ECWB"_s),
              fn(u"Economic forecasts"_s, u"ECFC"_s),
              fn(u"Economic surprises"_s, u"ECSU"_s),
          }),
          group(u"Dashboards"_s, {
              fn(u"World economic monitor"_s, u"WEM"_s),
              fn(u"Inflation monitor"_s, u"IFMO"_s),
              fn(u"Inflation breakevens"_s, u"ILBE"_s),
              fn(u"Financial conditions"_s, u"FCON"_s),
              fn(u"Leading indicators"_s, u"LEAD"_s),
              fn(u"US recession dashboard"_s, u"REC"_s),
              fn(u"US labour dashboard"_s, u"LABR"_s),
              fn(u"US liquidity monitor"_s, u"LIQ"_s),
              fn(u"Norway house prices"_s, u"NHP"_s),
              fn(u"Norway construction costs"_s, u"NMAT"_s),
              fn(u"Norway construction activity"_s, u"NBYG"_s),
              fn(u"Norway housing credit"_s, u"NKRD"_s),
              fn(u"Norway kommune browser"_s, u"NKOM"_s),
              fn(u"Norway contractor costs"_s, u"NANL"_s),
              fn(u"Norway price per m²"_s, u"NSQM"_s),
          }),
         }),
    // 14
    page(u"CBANKS"_s, u"Central Banks"_s, u"ECONOMICS & COUNTRIES"_s, QString(),
         {u"CENB"_s, u"FED"_s, u"TAYL"_s},
         {
          group(u"Monitors"_s, {
              fn(u"Central-bank monitor"_s, u"CENB"_s),
              fn(u"Federal Reserve monitor"_s, u"FED"_s),
          }),
          group(u"Policy Analytics"_s, {
              fn(u"Taylor rule"_s, u"TAYL"_s),
              fn(u"Money-market rates board"_s, u"MMR"_s),
              fn(u"US liquidity monitor"_s, u"LIQ"_s),
              planned(u"Meeting-implied path"_s),
          }),
         }),
    // 15
    page(u"COUNTRY"_s, u"Regions & Countries"_s, u"ECONOMICS & COUNTRIES"_s, QString(), {},
         {
          group(u"Cross-country"_s, {
              fn(u"World economic monitor"_s, u"WEM"_s),
          }),
          group(u"Country Pages"_s, {
              planned(u"Country overview"_s),
              planned(u"Country risk & ratings"_s),
              planned(u"Trade & balance of payments"_s),
          }),
         }),
    // 16
    page(u"WEATHER"_s, u"Weather & Climate"_s, u"ECONOMICS & COUNTRIES"_s, QString(), {},
         {
          group(u"Forecast & History"_s, {
              fn(u"Weather"_s, u"WETR"_s),
              fn(u"Climate history"_s, u"WETR"_s, {u"CLIMATE"_s}),
              fn(u"All locations board"_s, u"WETR"_s, {u"ALL"_s}),
          }),
         }),
    // 17
    page(u"NEWS"_s, u"News & Research"_s, u"RESEARCH & WORKFLOW"_s, QString(),
         {u"N"_s, u"TOP"_s, u"NT"_s, u"NI"_s},
         {
          group(u"Reading"_s, {
              fn(u"News"_s, u"N"_s),
              fn(u"Company news"_s, u"CN"_s),
              fn(u"Top news attention"_s, u"TOP"_s),
          }),
          group(u"Analytics"_s, {
              fn(u"News trend vs price"_s, u"NT"_s),
              fn(u"Topic monitor"_s, u"NI"_s),
          }),
          group(u"Search & Archive"_s, {
              fn(u"News archive search"_s, u"NSE"_s),
              planned(u"Saved searches & digests"_s),
          }),
         }),
    // 18
    page(u"CALENDARS"_s, u"Calendars & Events"_s, u"RESEARCH & WORKFLOW"_s, QString(),
         {u"DAYB"_s, u"ECO"_s, u"EVTS"_s, u"CACS"_s},
         {
          group(u"Calendars"_s, {
              fn(u"Today"_s, u"DAYB"_s),
              fn(u"Economic calendar"_s, u"ECO"_s),
              fn(u"Earnings calendar"_s, u"EVTS"_s),
              fn(u"Corporate actions calendar"_s, u"CACS"_s),
              fn(u"IPO calendar"_s, u"ECDR"_s),
          }),
          group(u"Market Hours"_s, {
              fn(u"Market holidays & hours"_s, u"CDR"_s),
          }),
         }),
    // 19
    page(u"CHARTS"_s, u"Charting & Technicals"_s, u"RESEARCH & WORKFLOW"_s, QString(),
         {u"GP"_s, u"GIP"_s, u"COMP"_s, u"TRA"_s},
         {
          group(u"Price"_s, {
              fn(u"Price chart"_s, u"GP"_s),
              fn(u"Intraday chart"_s, u"GIP"_s),
              fn(u"Historical prices"_s, u"HP"_s),
          }),
          group(u"Comparison"_s, {
              fn(u"Price comparison"_s, u"COMP"_s),
              fn(u"Total-return comparison"_s, u"TRA"_s),
              fn(u"Spread / ratio chart"_s, u"HS"_s),
              fn(u"Relative rotation graph"_s, u"RRG"_s),
          }),
          group(u"Studies"_s, {
              fn(u"Graph fundamentals"_s, u"GF"_s),
              fn(u"Realized volatility"_s, u"HVG"_s),
              fn(u"Seasonality"_s, u"SEAG"_s),
              planned(u"Technical study browser"_s),
          }),
         }),
    // 20
    page(u"ESTIMATES"_s, u"Estimates & Earnings"_s, u"RESEARCH & WORKFLOW"_s, u"security"_s,
         {u"ERN"_s, u"EE"_s, u"EEG"_s, u"ANR"_s},
         {
          group(u"Consensus"_s, {
              fn(u"Earnings vs consensus"_s, u"ERN"_s),
              fn(u"Estimates detail"_s, u"EE"_s),
              fn(u"Estimate revision trends"_s, u"EEG"_s),
              fn(u"Analyst ratings & targets"_s, u"ANR"_s),
          }),
          group(u"Calendar"_s, {
              fn(u"Earnings calendar"_s, u"EVTS"_s),
              fn(u"Earnings season scorecard"_s, u"SURP"_s),
              planned(u"Guidance history"_s),
          }),
         }),
    // 21
    page(u"SCREENING"_s, u"Screening & Backtests"_s, u"RESEARCH & WORKFLOW"_s, QString(),
         {u"SCR"_s, u"EQBT"_s, u"CIX"_s},
         {
          group(u"Find"_s, {
              fn(u"Screener"_s, u"SCR"_s),
              planned(u"Saved screens"_s),
          }),
          group(u"Test"_s, {
              fn(u"Equity backtests"_s, u"EQBT"_s),
              fn(u"Custom composites"_s, u"CIX"_s),
              planned(u"Factor library"_s),
          }),
         }),
    // 22
    page(u"PORTFOLIO"_s, u"Portfolio Management"_s, u"RESEARCH & WORKFLOW"_s, u"portfolio"_s,
         {u"PORT"_s, u"PRTU"_s, u"CIX"_s},
         {
          group(u"Holdings & Performance"_s, {
              fn(u"Portfolio monitor"_s, u"PORT"_s),
              planned(u"Performance vs benchmark"_s),
              planned(u"Holdings detail"_s),
              planned(u"Cash & exposure summary"_s),
          }),
          group(u"Attribution & Segments"_s, {
              planned(u"Sector & segment attribution"_s),
              planned(u"Country & currency exposure"_s),
              planned(u"Asset-class allocation"_s),
              planned(u"Contribution by position"_s),
          }),
          group(u"Risk"_s, {
              fn(u"Value at risk"_s, u"PRSK"_s),
              fn(u"Factor exposures"_s, u"PFAC"_s),
              planned(u"Tracking error & beta"_s),
              planned(u"Stress scenarios"_s),
              planned(u"Concentration limits"_s),
          }),
          group(u"Transactions & Cash"_s, {
              fn(u"Portfolio trades"_s, u"PRTU"_s),
              fn(u"Dividend income calendar"_s, u"PDVD"_s),
              planned(u"Transaction entry & import"_s),
              planned(u"Cash ledger & accruals"_s),
              planned(u"Corporate-action processing"_s),
              planned(u"Fees, tax & realized P&L"_s),
          }),
          group(u"Graphing & Comparison"_s, {
              planned(u"Portfolio price graph"_s),
              fn(u"Price comparison"_s, u"COMP"_s),
              fn(u"Total-return comparison"_s, u"TRA"_s),
              fn(u"Custom composites"_s, u"CIX"_s),
          }),
          group(u"Reporting & Mandate"_s, {
              planned(u"Report builder"_s),
              planned(u"Scheduled PDF reports"_s),
              planned(u"Holdings & trades export"_s),
              planned(u"Mandate & compliance checks"_s),
          }),
         }),
    // 23
    page(u"WATCH"_s, u"Watchlists & Alerts"_s, u"RESEARCH & WORKFLOW"_s, QString(),
         {u"W"_s, u"WLA"_s, u"ALRT"_s},
         {
          group(u"Lists"_s, {
              fn(u"Watchlist"_s, u"W"_s),
              fn(u"Watchlist analytics"_s, u"WLA"_s),
              planned(u"List sharing & import"_s),
          }),
          group(u"Monitors"_s, {
              fn(u"Alerts"_s, u"ALRT"_s),
              planned(u"Alert history"_s),
          }),
         }),
    // 24
    page(u"IDEAS"_s, u"Trade Ideas & Notes"_s, u"RESEARCH & WORKFLOW"_s, QString(), {u"NOTE"_s},
         {
          group(u"Notes"_s, {
              fn(u"Research notes"_s, u"NOTE"_s),
          }),
          group(u"Ideas"_s, {
              planned(u"Idea log"_s),
              planned(u"Idea performance"_s),
          }),
         }),
    // 25
    page(u"SETTINGS"_s, u"Settings & Defaults"_s, u"TERMINAL"_s, QString(),
         {u"SETTINGS"_s, u"LOGIN"_s, u"LOGOUT"_s},
         {
          group(u"Preferences"_s, {
              fn(u"Colours & type"_s, u"SETTINGS"_s),
              planned(u"Default panel arguments"_s),
              planned(u"Units & number formats"_s),
          }),
          group(u"Session"_s, {
              fn(u"Sign in"_s, u"LOGIN"_s),
              fn(u"Sign out"_s, u"LOGOUT"_s),
          }),
          group(u"Your data"_s, {
              fn(u"What is stored about you"_s, u"PRIV"_s),
              fn(u"What gets sent to you"_s, u"SUB"_s),
          }),
         }),
    // 26
    page(u"SYSTEM"_s, u"System & Data Health"_s, u"TERMINAL"_s, QString(), {u"OPS"_s},
         {
          group(u"Diagnostics"_s, {
              fn(u"System status"_s, u"OPS"_s, {u"SS"_s}),
              fn(u"Users & sessions"_s, u"OPS"_s, {u"USR"_s}),
              fn(u"Export focused panel"_s, u"CSV"_s),
          }),
          group(u"Usage"_s, {
              fn(u"My own usage"_s, u"MY"_s),
              fn(u"Usage across this terminal"_s, u"OPS"_s, {u"ACT"_s}),
              fn(u"My group's usage"_s, u"ADMIN"_s, {u"ACT"_s}),
          }),
          group(u"Post"_s, {
              fn(u"What gets sent to me"_s, u"SUB"_s),
              fn(u"Whether mail is getting out"_s, u"OPS"_s, {u"SUB"_s}),
          }),
          group(u"Groups & seats"_s, {
              fn(u"Groups on this terminal"_s, u"OPS"_s, {u"GRP"_s}),
              fn(u"My group's members"_s, u"ADMIN"_s, {u"USR"_s}),
              fn(u"My group's seats & invitations"_s, u"ADMIN"_s, {u"SEAT"_s}),
              fn(u"My group's settings"_s, u"ADMIN"_s, {u"SET"_s}),
          }),
          group(u"Provider quota"_s, {
              fn(u"Provider burn analytics"_s, u"COST"_s),
          }),
         }),
    // 27
    page(u"LAYOUTS"_s, u"Custom Layouts"_s, u"TERMINAL"_s, QString(), {u"WKSP"_s},
         {
          group(u"Desktops"_s, {
              fn(u"Saved layouts"_s, u"WKSP"_s),
              fn(u"Go back one desktop"_s, u"WKSP"_s, {u"PREVIOUS"_s}),
          }),
         }),
    // 28
    direct_row(u"HELP"_s, u"Function reference & user guide"_s, u"TERMINAL"_s,
               fn(u"Function reference & user guide"_s, u"HELP"_s)),
};

namespace {

// Each of SECTIONS, in order, with its destinations in MENU order.
QList<QPair<QString, QList<const Destination*>>> by_section()
{
    QList<QPair<QString, QList<const Destination*>>> out;
    // Going through SECTIONS on the outside fixes the order of the sections, whatever the order in
    // MENU; the inner loop keeps MENU order within each section.
    for (const QString& section : SECTIONS) {
        QList<const Destination*> members;
        for (const Destination& dest : MENU)
            if (dest.section == section) members << &dest;
        // A section without destinations is still added, with an empty list; main_menu_columns()
        // skips it.
        out.append({section, members});
    }
    return out;
}

// Sets only the kind and the label; the other fields keep the defaults of MenuRow until the caller
// fills them. Labels arrive already translated, and a gap has none.
MenuRow make_row(RowKind kind, const QString& label = {})
{
    MenuRow row;
    row.kind = kind;
    row.label = label;
    return row;
}

}  // namespace

// Finds a destination by key in any letter case, so "equities" finds EQUITIES, and gives nullptr
// for an unknown key. Blanks are not trimmed. Only keys are compared, never mnemonics: "FX" gives
// the Currencies page although a function has the same code. The pointer refers to MENU itself, so
// callers do not own it.
const Destination* destination(const QString& key)
{
    const QString wanted = key.toUpper();
    for (const Destination& dest : MENU)
        if (dest.key == wanted) return &dest;
    return nullptr;
}

// Lays out the main menu column by column as COLUMN_SECTIONS prescribes. Each section gets a
// heading followed by one row per destination, live or not, so the numbers stay the same whichever
// functions are registered.
Columns main_menu_columns(const MnemonicRegistry& registry)
{
    const auto sections = by_section();
    Columns columns;
    // Declared outside both loops so the numbering runs on from one section and one column to the
    // next. The numbers follow COLUMN_SECTIONS, so moving a section there renumbers the
    // destinations after it.
    int number = 0;
    for (std::size_t c = 0; c < COLUMN_SECTIONS.size(); ++c) {
        QList<MenuRow>& rows = columns[c];
        for (const QString& section : COLUMN_SECTIONS[c]) {
            // Compares the untranslated section name. t() is applied only to what is shown, so the
            // lookup does not depend on the language.
            const auto it = std::find_if(sections.begin(), sections.end(),
                                         [&](const auto& s) { return s.first == section; });
            // Leaves before anything is added, so an unknown or empty section produces neither a
            // heading nor a stray gap.
            if (it == sections.end() || it->second.isEmpty()) continue;
            // A gap goes between two sections of one column, never above the first. Testing the
            // rows, not the section's index, keeps that true when the first section was skipped.
            if (!rows.isEmpty()) rows << make_row(RowKind::gap);
            rows << make_row(RowKind::section, t(section));
            for (const Destination* dest : it->second) {
                // The kind tells the two sorts of row apart: an entry row also carries the
                // function to run, while a destination row carries only the page to open.
                MenuRow row = make_row(dest->direct ? RowKind::entry : RowKind::destination,
                                       t(dest->label));
                // Only destination rows take a number; headings and gaps are passed over, so the
                // numbers have no holes.
                row.number = ++number;
                row.destination = dest;
                if (dest->direct) row.entry = &*dest->direct;
                row.live = dest->is_live(registry);
                // A live destination shows its codes with a middle dot between them, such as "DES
                // · GP · FA". A live direct row ends up with an empty text, since hint() returns
                // nothing for it. The waiting text appears when not one entry is live.
                row.hint = row.live ? dest->hint(registry).join(u" \u00b7 "_s) : t(AWAITING_DATA);
                rows << row;
            }
        }
    }
    return columns;
}

// A short preview of a destination: its live entries with the flagships first, cut at `limit`,
// then a closing row that leads to the full page. The closing row is added in every case, so a
// destination with nothing live, or a limit of zero, gives just that row. The rows keep the
// address of `destination`, so it must not be a temporary.
QList<MenuRow> peek_rows(const Destination& destination, const MnemonicRegistry& registry,
                         int limit)
{
    QList<const Entry*> live = destination.live_entries(registry);
    const auto rank = [&](const Entry* entry) {
        // The mnemonic is upper-cased but the flagships are not, and indexOf compares exactly, so
        // flagships must be written in capitals in MENU to move to the front.
        const qsizetype at = destination.flagships.indexOf(entry->mnemonic->toUpper());
        // Entries that are not flagships share one rank just past the last flagship, which puts
        // them together at the end.
        return at < 0 ? destination.flagships.size() : at;
    };
    // The sort must be stable so that entries of equal rank keep their page order. For INDICES
    // with everything live the result starts WEI, MEMB, MOV, IMAP, and then goes on with WT and
    // MOST as on the page.
    std::stable_sort(live.begin(), live.end(),
                     [&](const Entry* a, const Entry* b) { return rank(a) < rank(b); });

    QList<MenuRow> rows;
    for (qsizetype i = 0; i < live.size() && i < limit; ++i) {
        MenuRow row = make_row(RowKind::entry, t(live[i]->label));
        row.entry = live[i];
        row.destination = &destination;
        row.live = true;
        rows << row;
    }
    // The total counts the live entries before the cut, not the rows shown: 12 live entries with a
    // limit of 5 still give 12. The marks are filled in after translation, so a translated label
    // has to keep {total} and {key} unchanged but may place them in either order.
    MenuRow more = make_row(RowKind::more, t(MORE_LABEL)
                                               .replace(u"{total}"_s, QString::number(live.size()))
                                               .replace(u"{key}"_s, destination.key));
    more.destination = &destination;
    rows << more;
    return rows;
}

// Builds the full page in two passes: first one block of rows per group, then the blocks spread
// over two columns. A group is never cut in half, since the split falls only between blocks.
// Entries that are not live are kept, so the layout and numbers do not depend on the registry. The
// rows point into `destination`, which must outlive them.
Columns page_rows(const Destination& destination, const MnemonicRegistry& registry)
{
    // One block per group: its heading, then its entries.
    QList<QList<MenuRow>> blocks;
    for (const Group& group : destination.groups) {
        QList<MenuRow> block;
        MenuRow head = make_row(RowKind::group, t(group.label));
        head.destination = &destination;
        block << head;
        for (const Entry& entry : group.entries) {
            MenuRow row = make_row(RowKind::entry, t(entry.label));
            row.entry = &entry;
            row.destination = &destination;
            row.live = entry.is_live(registry);
            // Only rows that cannot run carry a hint here; for a live entry the text stays at its
            // default.
            if (!row.live) row.hint = t(AWAITING_DATA);
            block << row;
        }
        blocks << block;
    }

    // Split on the group boundary that balances the two columns best; the first minimum wins
    // and a single block stays on the left.
    qsizetype total = 0;
    // Block sizes include the heading but not the gaps, which are added only when the columns are
    // filled.
    for (const auto& block : blocks) total += block.size();
    // Starts with the split after the last block and the worst possible difference. With a single
    // block the loop below does not run and these values stand, so the whole page goes to the left
    // column.
    qsizetype split = blocks.size();
    qsizetype best = total;
    qsizetype before = 0;
    for (qsizetype s = 1; s < blocks.size(); ++s) {
        before += blocks[s - 1].size();
        // Compares the rows left and right of the boundary. INDICES has blocks of 7, 7 and 3 rows,
        // 17 in all: splitting after the first gives |7 - 10| = 3, after the second |14 - 3| = 11,
        // so the first block goes left and the other two go right.
        const qsizetype diff = std::abs(before - (total - before));
        // The strict comparison keeps the earlier boundary on a tie. CREDIT has blocks of 3, 4 and
        // 3 rows, and both boundaries differ by 4, so the split stays after the first block: 3
        // rows left, 7 right.
        if (diff < best) {
            best = diff;
            split = s;
        }
    }

    Columns columns;
    int number = 0;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        QList<MenuRow>& rows = columns[b < split ? 0 : 1];
        // Separates groups within a column; the first block of either column starts at the top
        // without a gap.
        if (!rows.isEmpty()) rows << make_row(RowKind::gap);
        // Copies the row on purpose, because the number is set on the copy and the block stays as
        // built.
        for (MenuRow row : blocks[b]) {
            // Numbers run down the left column and on into the right one. Headings take a number
            // as well as entries, gaps do not: on INDICES the left column holds 1 to 7 and the
            // right one 8 to 17.
            row.number = ++number;
            rows << row;
        }
    }
    return columns;
}

// Counts whole destinations: one live entry makes a destination live, however many placeholders
// sit beside it. FUNDS and CRYPTO consist of placeholders only, so with the present tree at least
// two of the 28 are awaiting whatever the registry holds.
MenuCounts counts(const MnemonicRegistry& registry)
{
    MenuCounts out;
    out.destinations = static_cast<int>(MENU.size());
    for (const Destination& dest : MENU)
        if (dest.is_live(registry)) ++out.live;
    out.awaiting = out.destinations - out.live;
    return out;
}

// Counts the entries of one destination, where counts() counts destinations. Entries are not
// merged by mnemonic: WEATHER gives 3 functions when WETR is live. INDICES has 14 entries, two of
// them placeholders, so with its other 12 live the result is 12 and 2. A direct row counts as one
// entry.
PageCounts page_counts(const Destination& destination, const MnemonicRegistry& registry)
{
    PageCounts out;
    const QList<const Entry*> all = destination.entries();
    out.functions = static_cast<int>(destination.live_entries(registry).size());
    // Taken as the remainder, so the two numbers always add up to the entries of the page, and an
    // entry whose mnemonic is not registered counts as awaiting just like a placeholder.
    out.awaiting = static_cast<int>(all.size()) - out.functions;
    return out;
}

// The distinct mnemonics the tree mentions, in capitals, whether or not a registry knows them.
// Placeholders add nothing, and a function listed under several destinations, such as GP under
// EQUITIES and CHARTS, appears once.
const QSet<QString>& covered_mnemonics()
{
    // Built on the first call and kept for the life of the program, which works because MENU is
    // constant. That first call must come after MENU has been initialised: a call from the
    // initialiser of a global in another source file could run too early and fix an incomplete set
    // for good.
    static const QSet<QString> covered = [] {
        QSet<QString> out;
        for (const Destination& dest : MENU)
            for (const Entry* entry : dest.entries())
                if (entry->mnemonic) out.insert(entry->mnemonic->toUpper());
        return out;
    }();
    return covered;
}

}  // namespace menu_tree
