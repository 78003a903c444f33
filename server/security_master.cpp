#include "server/security_master.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>

namespace {

struct Row {
    qint64 id;
    const char* ticker;
    const char* name;
    const char* isin;
    double level;
};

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
    {1001, "EQNR", "Equinor ASA", "NO0010096985", 280},
    {1002, "DNB", "DNB Bank ASA", "NO0010161896", 210},
    {1003, "NHY", "Norsk Hydro ASA", "NO0005052605", 65},
    {1004, "TEL", "Telenor ASA", "NO0010063308", 125},
    {1005, "ORK", "Orkla ASA", "NO0003733800", 80},
    {1006, "MOWI", "Mowi ASA", "NO0003054108", 190},
    {1007, "YAR", "Yara International ASA", "NO0010208051", 330},
    {1008, "AKRBP", "Aker BP ASA", "NO0010345853", 260},
    {1009, "SALM", "SalMar ASA", "NO0010310956", 360},
    {1010, "KOG", "Kongsberg Gruppen ASA", "NO0003043309", 300},
    {1011, "NAS", "Norwegian Air Shuttle ASA", "NO0010196140", 46},
    {1012, "SUBC", "Subsea 7 SA", "LU0075646355", 160},
    {1013, "TOM", "Tomra Systems ASA", "NO0012470089", 140},
    {1014, "STB", "Storebrand ASA", "NO0003053605", 100},
    {1015, "GJF", "Gjensidige Forsikring ASA", "NO0010582521", 180},
    {1016, "AKER", "Aker ASA", "NO0010234552", 350},
    {1017, "FRO", "Frontline plc", "CY0200352116", 220},
    {1018, "SCHA", "Schibsted ASA ser. A", "NO0003028904", 300},
    {1019, "LSG", "Lerøy Seafood Group ASA", "NO0003096208", 52},
    {1020, "NOD", "Nordic Semiconductor ASA", "NO0003055501", 130},
    {1021, "VAR", "Vår Energi ASA", "NO0011202772", 48},
    {1022, "TGS", "TGS ASA", "NO0003078800", 120},
    {1023, "KIT", "Kitron ASA", "NO0003079709", 47},
    {1024, "ENTRA", "Entra ASA", "NO0010716418", 115},
    {1025, "BAKKA", "Bakkafrost P/F", "FO0000000179", 340},
    {1026, "AUTO", "AutoStore Holdings Ltd.", "BMG0670A1099", 45},
};

constexpr Row US[] = {
    {2001, "AAPL", "Apple Inc.", "US0378331005", 190},
    {2002, "MSFT", "Microsoft Corporation", "US5949181045", 370},
    {2003, "AMZN", "Amazon.com, Inc.", "US0231351067", 170},
    {2004, "GOOGL", "Alphabet Inc. Class A", "US02079K3059", 150},
    {2005, "META", "Meta Platforms, Inc. Class A", "US30303M1027", 360},
    {2006, "NVDA", "NVIDIA Corporation", "US67066G1040", 120},
    {2007, "TSLA", "Tesla, Inc.", "US88160R1014", 220},
    {2008, "JPM", "JPMorgan Chase & Co.", "US46625H1005", 190},
    {2009, "BRK-B", "Berkshire Hathaway Inc. Class B", "US0846707026", 360},
    {2010, "T", "AT&T Inc.", "US00206R1023", 45},
    {2011, "XOM", "Exxon Mobil Corporation", "US30231G1022", 110},
    {2012, "JNJ", "Johnson & Johnson", "US4781601046", 155},
    {2013, "KO", "The Coca-Cola Company", "US1912161007", 60},
    {2014, "PG", "The Procter & Gamble Company", "US7427181091", 160},
    {2015, "V", "Visa Inc. Class A", "US92826C8394", 270},
    {2016, "WMT", "Walmart Inc.", "US9311421039", 65},
    {2017, "UNH", "UnitedHealth Group Incorporated", "US91324P1021", 365},
    {2018, "HD", "The Home Depot, Inc.", "US4370761029", 340},
    {2019, "MA", "Mastercard Incorporated Class A", "US57636Q1040", 368},
    {2020, "PFE", "Pfizer Inc.", "US7170811035", 46},
    {2021, "CVX", "Chevron Corporation", "US1667641005", 155},
    {2022, "INTC", "Intel Corporation", "US4581401001", 45},
    {2023, "CSCO", "Cisco Systems, Inc.", "US17275R1023", 50},
    {2024, "NFLX", "Netflix, Inc.", "US64110L1061", 366},
    {2025, "DIS", "The Walt Disney Company", "US2546871060", 100},
    {2026, "BAC", "Bank of America Corporation", "US0605051046", 47},
    {2027, "MCD", "McDonald's Corporation", "US5801351017", 280},
    {2028, "FRO", "Frontline plc", "CY0200352116", 46},  // also listed in Oslo (1017)
};

constexpr Row LONDON[] = {
    {3001, "SHEL", "Shell plc", "GB00BP6MXD84", 58},
    {3002, "BP", "BP p.l.c.", "GB0007980591", 46},
    {3003, "HSBA", "HSBC Holdings plc", "GB0005405286", 62},
    {3004, "AZN", "AstraZeneca PLC", "GB0009895292", 110},
    {3005, "ULVR", "Unilever PLC", "GB00B10RZP78", 88},
    {3006, "VOD", "Vodafone Group Plc", "GB00BH4HKS39", 45},
    {3007, "RIO", "Rio Tinto plc", "GB0007188757", 95},
    {3008, "GSK", "GSK plc", "GB00BN7SWP63", 72},
    {3009, "BARC", "Barclays PLC", "GB0031348658", 48},
    {3010, "LLOY", "Lloyds Banking Group plc", "GB0008706128", 45},
    {3011, "DGE", "Diageo plc", "GB0002374006", 125},
    {3012, "BATS", "British American Tobacco p.l.c.", "GB0002875804", 84},
    {3013, "GLEN", "Glencore plc", "JE00B4T3BW64", 52},
};

constexpr Row XETRA[] = {
    {4001, "SAP", "SAP SE", "DE0007164600", 180},
    {4002, "SIE", "Siemens AG", "DE0007236101", 170},
    {4003, "ALV", "Allianz SE", "DE0008404005", 250},
    {4004, "BAS", "BASF SE", "DE000BASF111", 48},
    {4005, "BMW", "Bayerische Motoren Werke AG", "DE0005190003", 95},
    {4006, "DTE", "Deutsche Telekom AG", "DE0005557508", 46},
    {4007, "VOW3", "Volkswagen AG Vz.", "DE0007664039", 115},
    {4008, "MBG", "Mercedes-Benz Group AG", "DE0007100000", 65},
    {4009, "BAYN", "Bayer AG", "DE000BAY0017", 50},
    {4010, "DBK", "Deutsche Bank AG", "DE0005140008", 47},
    {4011, "ADS", "adidas AG", "DE000A1EWWW0", 200},
    {4012, "IFX", "Infineon Technologies AG", "DE0006231004", 45},
    {4013, "MUV2", "Münchener Rückversicherungs-Gesellschaft AG", "DE0008430026", 365},
};

struct IndexRow {
    qint64 id;
    const char* ticker;
    const char* name;
    const char* currency;
    double level;
};

constexpr IndexRow INDICES[] = {
    {9001, "GSPC", "S&P 500", "USD", 5000},
    {9002, "NDX", "Nasdaq 100", "USD", 17000},
    {9003, "DJI", "Dow Jones Industrial Average", "USD", 27000},
    {9004, "OSEBX", "Oslo Børs Benchmark Index", "NOK", 1460},
    {9005, "OBX", "OBX Index", "NOK", 1480},
    {9006, "FTSE", "FTSE 100", "GBP", 7600},
    {9007, "GDAXI", "DAX", "EUR", 16500},
    {9008, "STOXX50E", "Euro Stoxx 50", "EUR", 4600},
    {9009, "N225", "Nikkei 225", "JPY", 27000},
    {9010, "OMXS30", "OMX Stockholm 30", "SEK", 2350},
    {9011, "OMXC25", "OMX Copenhagen 25", "DKK", 1750},
};

constexpr IndexRow COMMODITIES[] = {
    {9501, "XAUUSD", "Gold Spot", "USD", 2000},
    {9502, "XAGUSD", "Silver Spot", "USD", 24},
    {9503, "BRENT", "Brent Crude", "USD", 80},
    {9504, "WTI", "WTI Crude", "USD", 76},
    {9505, "NG", "Natural Gas", "USD", 3.0},
    {9506, "HG", "Copper", "USD", 4.0},
};

template <std::size_t N>
void add_stocks(std::vector<Security>& out, const Row (&rows)[N], const Venue& venue)
{
    for (const Row& r : rows) {
        Security s;
        s.id = r.id;
        s.ticker = QString::fromLatin1(r.ticker);
        s.exchange = QString::fromLatin1(venue.exchange);
        s.symbol = QLatin1String(venue.symbol_prefix) + s.ticker + QLatin1String(venue.symbol_suffix);
        s.name = QString::fromUtf8(r.name);
        s.currency = QString::fromLatin1(venue.currency);
        s.asset_class = venue.asset_class;
        s.isin = QString::fromLatin1(r.isin);
        s.level = r.level;
        out.push_back(std::move(s));
    }
}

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
        out.push_back(std::move(s));
    }
}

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

struct Indexed {
    std::vector<Security> rows;
    QHash<qint64, std::size_t> by_id;
    std::vector<QString> upper_names;  // parallel to rows
};

const Indexed& master()
{
    static const Indexed indexed = [] {
        Indexed ix;
        ix.rows = build_master();
        for (std::size_t i = 0; i < ix.rows.size(); ++i) {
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
    return QStringLiteral("common_stock");
}

const std::vector<Security>& all_securities() { return master().rows; }

const Security* find_security(qint64 id)
{
    const Indexed& ix = master();
    auto it = ix.by_id.constFind(id);
    return it == ix.by_id.constEnd() ? nullptr : &ix.rows[*it];
}

std::vector<const Security*> search_securities(const QString& query, const QString& exchange,
                                               int limit)
{
    std::vector<const Security*> out;
    const QString q = query.simplified().toUpper();
    if (q.isEmpty() || limit <= 0) return out;
    const QString want_exchange = exchange.trimmed().toUpper();
    const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const Indexed& ix = master();

    std::vector<const Security*> exact_here, exact_elsewhere, prefix, isin, named;
    for (std::size_t i = 0; i < ix.rows.size(); ++i) {
        const Security& s = ix.rows[i];
        if (s.ticker == q || s.symbol == q) {
            (!want_exchange.isEmpty() && s.exchange == want_exchange ? exact_here : exact_elsewhere)
                .push_back(&s);
        } else if (s.ticker.startsWith(q)) {
            prefix.push_back(&s);
        } else if (!s.isin.isEmpty() && s.isin == q) {
            isin.push_back(&s);
        } else if (std::all_of(words.begin(), words.end(),
                               [&](const QString& w) { return ix.upper_names[i].contains(w); })) {
            named.push_back(&s);
        }
    }
    std::stable_sort(prefix.begin(), prefix.end(), [](const Security* a, const Security* b) {
        return a->ticker.size() < b->ticker.size();
    });
    for (const auto* group : {&exact_here, &exact_elsewhere, &prefix, &isin, &named}) {
        for (const Security* s : *group) {
            if (static_cast<int>(out.size()) >= limit) return out;
            out.push_back(s);
        }
    }
    return out;
}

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
    if (security.asset_class == AssetClass::Stock) j["isin"] = security.isin.toStdString();
    return j;
}

double dividend_yield(const Security& security)
{
    if (security.asset_class != AssetClass::Stock) return 0.0;
    const std::uint64_t h = static_cast<std::uint64_t>(security.id) * 2654435761ull;
    return static_cast<double>(h % 46) / 1000.0;
}
