/*
 * Turns constant tables of listings, indices and commodities into one vector of Security, built
 * once and never changed, and answers lookups over it. The first call to master() runs
 * build_master(), which copies the tables group by group, then adds an id index and upper-case
 * names beside the rows. The lookup functions hand out references and pointers into that static
 * vector, so callers may keep them while the program runs and read them without a lock. Table
 * order shows outside: it is the order of all_securities() and the tie-break inside each search
 * group.
 */
#include "server/security_master.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>

namespace {

// One stock listing. What a whole table has in common (exchange, symbol affixes, currency, asset
// class) comes from the Venue given to add_stocks(). Fields are filled by position, so two texts
// swapped in a row still compile.
struct Row {
    qint64 id;
    const char* ticker;
    const char* name;
    const char* isin;
    double level;
    const char* listed;  // first day of trading, YYYY-MM-DD
};

// The affixes wrap each ticker to make the display symbol: "" + "EQNR" + ".OL" gives "EQNR.OL".
// The exchange code also becomes the calendar of each row in the table.
struct Venue {
    const char* exchange;
    const char* symbol_prefix;
    const char* symbol_suffix;
    const char* currency;  // nullptr: each row names its own (indices)
    AssetClass asset_class;
};

// Ids are grouped by venue (1xxx Oslo, 2xxx US, 3xxx London, 4xxx Xetra, 9xxx indices,
// 95xx commodities). Never renumber a row: clients keep ids in layouts and watchlists.
constexpr Row OSLO[] = {
    {1001, "EQNR", "Equinor ASA", "NO0010096985", 280, "2001-06-18"},
    {1002, "DNB", "DNB Bank ASA", "NO0010161896", 210, "2003-12-05"},
    {1003, "NHY", "Norsk Hydro ASA", "NO0005052605", 65, "1909-05-03"},
    {1004, "TEL", "Telenor ASA", "NO0010063308", 125, "2000-12-04"},
    {1005, "ORK", "Orkla ASA", "NO0003733800", 80, "1986-06-16"},
    {1006, "MOWI", "Mowi ASA", "NO0003054108", 190, "1997-06-26"},
    {1007, "YAR", "Yara International ASA", "NO0010208051", 330, "2004-03-25"},
    {1008, "AKRBP", "Aker BP ASA", "NO0010345853", 260, "2007-06-22"},
    {1009, "SALM", "SalMar ASA", "NO0010310956", 360, "2007-05-28"},
    {1010, "KOG", "Kongsberg Gruppen ASA", "NO0003043309", 300, "1993-12-08"},
    {1011, "NAS", "Norwegian Air Shuttle ASA", "NO0010196140", 46, "2003-12-18"},
    {1012, "SUBC", "Subsea 7 SA", "LU0075646355", 160, "1993-05-24"},
    {1013, "TOM", "Tomra Systems ASA", "NO0012470089", 140, "1985-04-02"},
    {1014, "STB", "Storebrand ASA", "NO0003053605", 100, "1996-07-01"},
    {1015, "GJF", "Gjensidige Forsikring ASA", "NO0010582521", 180, "2010-12-10"},
    {1016, "AKER", "Aker ASA", "NO0010234552", 350, "2004-09-08"},
    {1017, "FRO", "Frontline plc", "CY0200352116", 220, "1997-11-17"},
    {1018, "SCHA", "Schibsted ASA ser. A", "NO0003028904", 300, "1992-04-29"},
    {1019, "LSG", "Lerøy Seafood Group ASA", "NO0003096208", 52, "2002-06-03"},
    {1020, "NOD", "Nordic Semiconductor ASA", "NO0003055501", 130, "1996-06-20"},
    {1021, "VAR", "Vår Energi ASA", "NO0011202772", 48, "2022-02-16"},
    {1022, "TGS", "TGS ASA", "NO0003078800", 120, "1997-09-22"},
    {1023, "KIT", "Kitron ASA", "NO0003079709", 47, "1997-05-13"},
    {1024, "ENTRA", "Entra ASA", "NO0010716418", 115, "2014-10-17"},
    {1025, "BAKKA", "Bakkafrost P/F", "FO0000000179", 340, "2010-03-26"},
    {1026, "AUTO", "AutoStore Holdings Ltd.", "BMG0670A1099", 45, "2021-10-20"},
    {1027, "SCHB", "Schibsted ASA ser. B", "NO0010736879", 290, "2015-05-11"},  // a second class of 1018
};

// A ticker is unique only within its exchange: EQNR, FRO and SHEL stand here and in the Oslo or
// London table. Code that must name one listing has to use the id or the full symbol, since "FRO"
// is this row's symbol and "FRO.OL" the other's.
constexpr Row US[] = {
    {2001, "AAPL", "Apple Inc.", "US0378331005", 190, "1980-12-12"},
    {2002, "MSFT", "Microsoft Corporation", "US5949181045", 370, "1986-03-13"},
    {2003, "AMZN", "Amazon.com, Inc.", "US0231351067", 170, "1997-05-15"},
    {2004, "GOOGL", "Alphabet Inc. Class A", "US02079K3059", 150, "2004-08-19"},
    {2005, "META", "Meta Platforms, Inc. Class A", "US30303M1027", 360, "2012-05-18"},
    {2006, "NVDA", "NVIDIA Corporation", "US67066G1040", 120, "1999-01-22"},
    {2007, "TSLA", "Tesla, Inc.", "US88160R1014", 220, "2010-06-29"},
    {2008, "JPM", "JPMorgan Chase & Co.", "US46625H1005", 190, "1969-03-05"},
    {2009, "BRK-B", "Berkshire Hathaway Inc. Class B", "US0846707026", 360, "1996-05-09"},
    {2010, "T", "AT&T Inc.", "US00206R1023", 45, "1983-11-21"},
    {2011, "XOM", "Exxon Mobil Corporation", "US30231G1022", 110, "1920-01-02"},
    {2012, "JNJ", "Johnson & Johnson", "US4781601046", 155, "1944-09-25"},
    {2013, "KO", "The Coca-Cola Company", "US1912161007", 60, "1919-09-05"},
    {2014, "PG", "The Procter & Gamble Company", "US7427181091", 160, "1891-01-06"},
    {2015, "V", "Visa Inc. Class A", "US92826C8394", 270, "2008-03-19"},
    {2016, "WMT", "Walmart Inc.", "US9311421039", 65, "1972-08-25"},
    {2017, "UNH", "UnitedHealth Group Incorporated", "US91324P1021", 365, "1984-10-17"},
    {2018, "HD", "The Home Depot, Inc.", "US4370761029", 340, "1981-09-22"},
    {2019, "MA", "Mastercard Incorporated Class A", "US57636Q1040", 368, "2006-05-25"},
    {2020, "PFE", "Pfizer Inc.", "US7170811035", 46, "1942-01-02"},
    {2021, "CVX", "Chevron Corporation", "US1667641005", 155, "1921-06-01"},
    {2022, "INTC", "Intel Corporation", "US4581401001", 45, "1971-10-13"},
    {2023, "CSCO", "Cisco Systems, Inc.", "US17275R1023", 50, "1990-02-16"},
    {2024, "NFLX", "Netflix, Inc.", "US64110L1061", 366, "2002-05-23"},
    {2025, "DIS", "The Walt Disney Company", "US2546871060", 100, "1957-11-12"},
    {2026, "BAC", "Bank of America Corporation", "US0605051046", 47, "1978-07-03"},
    {2027, "MCD", "McDonald's Corporation", "US5801351017", 280, "1965-07-05"},
    {2028, "FRO", "Frontline plc", "CY0200352116", 46, "2001-08-06"},  // also listed in Oslo (1017)
    // Depositary receipts of Oslo and London companies (server/cross_listings.cpp links them).
    {2029, "EQNR", "Equinor ADR", "US29446M1027", 27, "2001-06-18"},
    {2030, "SHEL", "Shell ADR", "US7802593050", 147, "2005-07-20"},
};

constexpr Row LONDON[] = {
    {3001, "SHEL", "Shell plc", "GB00BP6MXD84", 58, "2005-07-20"},
    {3002, "BP", "BP p.l.c.", "GB0007980591", 46, "1954-03-15"},
    {3003, "HSBA", "HSBC Holdings plc", "GB0005405286", 62, "1992-07-10"},
    {3004, "AZN", "AstraZeneca PLC", "GB0009895292", 110, "1999-04-06"},
    {3005, "ULVR", "Unilever PLC", "GB00B10RZP78", 88, "1930-01-02"},
    {3006, "VOD", "Vodafone Group Plc", "GB00BH4HKS39", 45, "1988-10-26"},
    {3007, "RIO", "Rio Tinto plc", "GB0007188757", 95, "1962-07-30"},
    {3008, "GSK", "GSK plc", "GB00BN7SWP63", 72, "2000-12-27"},
    {3009, "BARC", "Barclays PLC", "GB0031348658", 48, "1896-07-20"},
    {3010, "LLOY", "Lloyds Banking Group plc", "GB0008706128", 45, "1995-12-28"},
    {3011, "DGE", "Diageo plc", "GB0002374006", 125, "1997-12-17"},
    {3012, "BATS", "British American Tobacco p.l.c.", "GB0002875804", 84, "1998-09-07"},
    {3013, "GLEN", "Glencore plc", "JE00B4T3BW64", 52, "2011-05-19"},
};

constexpr Row XETRA[] = {
    {4001, "SAP", "SAP SE", "DE0007164600", 180, "1988-11-04"},
    {4002, "SIE", "Siemens AG", "DE0007236101", 170, "1899-03-01"},
    {4003, "ALV", "Allianz SE", "DE0008404005", 250, "1985-03-04"},
    {4004, "BAS", "BASF SE", "DE000BASF111", 48, "1952-06-02"},
    {4005, "BMW", "Bayerische Motoren Werke AG", "DE0005190003", 95, "1959-12-09"},
    {4006, "DTE", "Deutsche Telekom AG", "DE0005557508", 46, "1996-11-18"},
    {4007, "VOW3", "Volkswagen AG Vz.", "DE0007664039", 115, "1961-04-04"},
    {4008, "MBG", "Mercedes-Benz Group AG", "DE0007100000", 65, "1998-11-17"},
    {4009, "BAYN", "Bayer AG", "DE000BAY0017", 50, "1953-07-20"},
    {4010, "DBK", "Deutsche Bank AG", "DE0005140008", 47, "1957-04-02"},
    {4011, "ADS", "adidas AG", "DE000A1EWWW0", 200, "1995-11-17"},
    {4012, "IFX", "Infineon Technologies AG", "DE0006231004", 45, "2000-03-13"},
    {4013, "MUV2", "Münchener Rückversicherungs-Gesellschaft AG", "DE0008430026", 365, "1996-12-02"},
};

// Unlike a Row, each entry carries its own currency and calendar, because one table mixes several
// markets. There is no ISIN field, so Security::isin stays empty for these.
struct IndexRow {
    qint64 id;
    const char* ticker;
    const char* name;
    const char* currency;
    double level;
    const char* calendar;  // the exchange whose calendar and hours the series follows
    const char* listed;    // first published value, YYYY-MM-DD
};

// The calendar need not be an exchange that has stocks in this file: TSE, STO and CPH appear only
// here.
constexpr IndexRow INDICES[] = {
    {9001, "GSPC", "S&P 500", "USD", 5000, "US", "1957-03-04"},
    {9002, "NDX", "Nasdaq 100", "USD", 17000, "US", "1985-01-31"},
    {9003, "DJI", "Dow Jones Industrial Average", "USD", 27000, "US", "1896-05-26"},
    {9004, "OSEBX", "Oslo Børs Benchmark Index", "NOK", 1460, "OL", "1996-01-02"},
    {9005, "OBX", "OBX Index", "NOK", 1480, "OL", "1987-01-02"},
    {9006, "FTSE", "FTSE 100", "GBP", 7600, "LSE", "1984-01-03"},
    {9007, "GDAXI", "DAX", "EUR", 16500, "XETRA", "1988-07-01"},
    {9008, "STOXX50E", "Euro Stoxx 50", "EUR", 4600, "XETRA", "1998-02-26"},
    {9009, "N225", "Nikkei 225", "JPY", 27000, "TSE", "1950-09-07"},
    {9010, "OMXS30", "OMX Stockholm 30", "SEK", 2350, "STO", "1986-09-30"},
    {9011, "OMXC25", "OMX Copenhagen 25", "DKK", 1750, "CPH", "2016-12-19"},
};

constexpr IndexRow COMMODITIES[] = {
    {9501, "XAUUSD", "Gold Spot", "USD", 2000, "COMM", "1974-12-31"},
    {9502, "XAGUSD", "Silver Spot", "USD", 24, "COMM", "1974-12-31"},
    {9503, "BRENT", "Brent Crude", "USD", 80, "COMM", "1988-06-23"},
    {9504, "WTI", "WTI Crude", "USD", 76, "COMM", "1983-03-30"},
    {9505, "NG", "Natural Gas", "USD", 3.0, "COMM", "1990-04-03"},
    {9506, "HG", "Copper", "USD", 4.0, "COMM", "1988-07-29"},
};

// N is deduced from the array, so a table can grow without a count to keep in step. Rows are
// appended, which lets build_master() chain calls on one vector.
template <std::size_t N>
void add_stocks(std::vector<Security>& out, const Row (&rows)[N], const Venue& venue)
{
    for (const Row& r : rows) {
        Security s;
        s.id = r.id;
        s.ticker = QString::fromLatin1(r.ticker);
        s.exchange = QString::fromLatin1(venue.exchange);
        // Both affixes are empty for the US venue, so there the symbol equals the ticker.
        s.symbol = QLatin1String(venue.symbol_prefix) + s.ticker + QLatin1String(venue.symbol_suffix);
        // Names hold letters outside ASCII, as in "Lerøy", and are read as UTF-8; Latin-1 would
        // split such a letter into two wrong ones. The other texts are plain ASCII, where both
        // readings agree.
        s.name = QString::fromUtf8(r.name);
        s.currency = QString::fromLatin1(venue.currency);
        s.asset_class = venue.asset_class;
        s.isin = QString::fromLatin1(r.isin);
        s.level = r.level;
        s.calendar = s.exchange;
        // A text that is not a real YYYY-MM-DD date gives an invalid QDate without an error, so a
        // typo in a table shows up only where the date is used.
        s.listed = QDate::fromString(QString::fromLatin1(r.listed), Qt::ISODate);
        out.push_back(std::move(s));
    }
}

// The counterpart of add_stocks() for rows that bring their own currency and calendar. The
// exchange is the same for the whole table while the calendar is not: OSEBX gets exchange "INDX"
// but calendar "OL".
template <std::size_t N>
void add_others(std::vector<Security>& out, const IndexRow (&rows)[N], const char* exchange,
                const char* symbol_prefix, AssetClass asset_class)
{
    for (const IndexRow& r : rows) {
        Security s;
        s.id = r.id;
        s.ticker = QString::fromLatin1(r.ticker);
        s.exchange = QString::fromLatin1(exchange);
        s.symbol = QLatin1String(symbol_prefix) + s.ticker;
        s.name = QString::fromUtf8(r.name);
        s.currency = QString::fromLatin1(r.currency);
        s.asset_class = asset_class;
        s.level = r.level;
        s.calendar = QString::fromLatin1(r.calendar);
        s.listed = QDate::fromString(QString::fromLatin1(r.listed), Qt::ISODate);
        out.push_back(std::move(s));
    }
}

// The order of these calls sets the table order. Searching "FRO" with no exchange lists Oslo
// before the US because the Oslo table is added first; moving a call changes such results but no
// id.
std::vector<Security> build_master()
{
    std::vector<Security> out;
    add_stocks(out, OSLO, {"OL", "", ".OL", "NOK", AssetClass::Stock});
    add_stocks(out, US, {"US", "", "", "USD", AssetClass::Stock});
    add_stocks(out, LONDON, {"LSE", "", ".L", "GBP", AssetClass::Stock});
    add_stocks(out, XETRA, {"XETRA", "", ".DE", "EUR", AssetClass::Stock});
    add_others(out, INDICES, "INDX", "^", AssetClass::Index);
    add_others(out, COMMODITIES, "COMM", "", AssetClass::Commodity);
    return out;
}

// The rows with two lookups derived from them. Both refer to rows by position, so the three must
// be built together and the rows never reordered or erased afterwards.
struct Indexed {
    std::vector<Security> rows;
    // Holds positions rather than pointers, so an entry does not depend on where the vector keeps
    // its storage.
    QHash<qint64, std::size_t> by_id;
    // Kept so that a search need not convert each name again for each query.
    std::vector<QString> upper_names;  // parallel to rows
};

const Indexed& master()
{
    // A function-local static is initialised once even when several threads make the first call
    // together; the others wait for it. Everything after that is a read of const data.
    static const Indexed indexed = [] {
        Indexed ix;
        ix.rows = build_master();
        for (std::size_t i = 0; i < ix.rows.size(); ++i) {
            // Ids must be unique across all tables: insert() replaces an earlier entry, so with a
            // duplicate the later row would be found by id and the earlier one only by listing or
            // searching.
            ix.by_id.insert(ix.rows[i].id, i);
            ix.upper_names.push_back(ix.rows[i].name.toUpper());
        }
        return ix;
    }();
    return indexed;
}

}  // namespace

QString security_type_text(AssetClass asset_class)
{
    switch (asset_class) {
    case AssetClass::Stock: return QStringLiteral("common_stock");
    case AssetClass::Index: return QStringLiteral("index");
    case AssetClass::Commodity: return QStringLiteral("commodity");
    }
    // Reached only for a value outside the enumerators. With no default label above, a compiler
    // that checks switches can point out an enumerator that has no case.
    return QStringLiteral("common_stock");
}

const std::vector<Security>& all_securities() { return master().rows; }

// A hash lookup, so the cost does not grow with the table. The pointer leads into the static rows:
// the caller must not delete it and need not copy the row.
const Security* find_security(qint64 id)
{
    const Indexed& ix = master();
    auto it = ix.by_id.constFind(id);
    return it == ix.by_id.constEnd() ? nullptr : &ix.rows[*it];
}

// One pass puts each row into the first group it fits, then the groups are joined in rank order.
// As a row enters one group at most, no security is returned twice. The exchange only ranks exact
// matches and filters nothing: "FRO" with "US" gives 2028 and then 1017.
std::vector<const Security*> search_securities(const QString& query, const QString& exchange,
                                               int limit)
{
    std::vector<const Security*> out;
    // Trims the ends and folds inner runs of white space to one blank, so "  dnb   bank " becomes
    // "DNB BANK". Tickers, symbols and ISINs are stored in upper case, so plain comparison is
    // enough below.
    const QString q = query.simplified().toUpper();
    // The empty check matters beyond speed: an empty text is a prefix of every ticker, and all_of
    // over no words is true, so a blank query would match every row.
    if (q.isEmpty() || limit <= 0) return out;
    const QString want_exchange = exchange.trimmed().toUpper();
    const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const Indexed& ix = master();

    std::vector<const Security*> exact_here, exact_elsewhere, prefix, isin, named;
    for (std::size_t i = 0; i < ix.rows.size(); ++i) {
        const Security& s = ix.rows[i];
        // The whole query is compared, blanks included. The symbol counts only when complete:
        // "EQNR.OL" finds 1001 alone, while "EQNR" finds both listings by ticker. Without a wanted
        // exchange all exact matches land in exact_elsewhere, in table order.
        if (s.ticker == q || s.symbol == q) {
            (!want_exchange.isEmpty() && s.exchange == want_exchange ? exact_here : exact_elsewhere)
                .push_back(&s);
        } else if (s.ticker.startsWith(q)) {
            prefix.push_back(&s);
        } else if (!s.isin.isEmpty() && s.isin == q) {
            // Can hold more than one row, since both Frontline listings carry the same ISIN.
            isin.push_back(&s);
        } else if (std::all_of(words.begin(), words.end(),
                               [&](const QString& w) { return ix.upper_names[i].contains(w); })) {
            // Words may come in any order and match inside longer ones: "bank" also finds Lloyds
            // Banking Group. A query "bp" gives 3002 by ticker first and then 1008, whose name
            // holds "BP".
            named.push_back(&s);
        }
    }
    // Stable, so tickers of equal length keep table order. For "SA" the scan collects SALM and
    // then SAP, and the sort puts SAP first.
    std::stable_sort(prefix.begin(), prefix.end(), [](const Security* a, const Security* b) {
        return a->ticker.size() < b->ticker.size();
    });
    for (const auto* group : {&exact_here, &exact_elsewhere, &prefix, &isin, &named}) {
        for (const Security* s : *group) {
            // Tested before each push, so the limit cuts across groups and lower ranks are dropped
            // first.
            if (static_cast<int>(out.size()) >= limit) return out;
            out.push_back(s);
        }
    }
    return out;
}

// The JSON type keeps insertion order, so the order of these assignments is the order of the keys
// sent. toStdString() yields UTF-8, which the JSON library expects.
Json security_summary_json(const Security& security)
{
    Json j = Json::object();
    j["id"] = security.id;
    j["ticker"] = security.ticker.toStdString();
    j["exchange"] = security.exchange.toStdString();
    j["symbol"] = security.symbol.toStdString();
    j["name"] = security.name.toStdString();
    j["currency"] = security.currency.toStdString();
    j["type"] = security_type_text(security.asset_class).toStdString();
    // For an index or a commodity the key is left out altogether, not sent as an empty text.
    if (security.asset_class == AssetClass::Stock) j["isin"] = security.isin.toStdString();
    return j;
}

// Derived from the id alone, with no stored state, so each caller gets the same figure on every
// run. Renumbering a row would change its yield.
double dividend_yield(const Security& security)
{
    if (security.asset_class != AssetClass::Stock) return 0.0;
    // Unsigned 64-bit arithmetic; with ids of four digits the product stays far below the point
    // where it would wrap.
    const std::uint64_t h = static_cast<std::uint64_t>(security.id) * 2654435761ull;
    // The remainder runs from 0 to 45, giving 0.000 to 0.045 as a fraction, not a percentage. For
    // id 1001 the remainder is 17, so the yield is 0.017, or 1.7 %.
    return static_cast<double>(h % 46) / 1000.0;
}
