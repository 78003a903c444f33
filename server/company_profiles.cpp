/*
 * Answers what is known about a stock's company by joining a fixed table of master data with
 * values drawn from the security id. company_of looks the id up in ROWS through the by_id index,
 * and profile_json starts from that record and adds officers, address, web address, identifier and
 * filing facts. The invented parts come from u(), which is keyed by security id and a salt, so
 * each drawn value needs a salt of its own or it will move in step with another. The only shared
 * state is static tables, filled once and then read.
 */
#include "server/company_profiles.h"

#include "server/fundamentals_model.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace company_profiles {
namespace {

using fundamentals_model::draw;

// One line of the table, in the column order ROWS is written in. The texts are UTF-8 literals,
// since some towns have letters outside ASCII, and they become QString only in company_of. The
// shape and research columns are passed on through Company and play no part in the profile answer.
struct Row {
    qint64 id;
    const char* sector;
    const char* industry;
    const char* city;
    const char* country;
    int employees;
    Shape shape;
    bool research;
};

// Short names that keep the shape column of ROWS narrow.
constexpr Shape I = Shape::Industrial;
constexpr Shape S = Shape::Software;
constexpr Shape B = Shape::Bank;
constexpr Shape N = Shape::Insurer;

// The id is the lookup key and must be unique, because a later row with the same id would replace
// the earlier one in by_id. Some rows hold the same values under two ids, such as 1001 and 2029,
// so an edit to one has to be repeated in the other for them to agree. A new sector text also
// needs a branch in activity.
constexpr Row ROWS[] = {
    // Oslo
    {1001, "Energy", "Integrated Oil & Gas", "Stavanger", "Norway", 23500, I, true},
    {1002, "Financials", "Banks", "Oslo", "Norway", 10400, B, false},
    {1003, "Materials", "Aluminum", "Oslo", "Norway", 32000, I, true},
    {1004, "Communication Services", "Integrated Telecommunication Services", "Fornebu", "Norway", 11000, I, false},
    {1005, "Consumer Staples", "Packaged Foods & Meats", "Oslo", "Norway", 21400, I, false},
    {1006, "Consumer Staples", "Agricultural Products", "Bergen", "Norway", 11800, I, false},
    {1007, "Materials", "Fertilizers & Agricultural Chemicals", "Oslo", "Norway", 18000, I, true},
    {1008, "Energy", "Oil & Gas Exploration & Production", "Fornebu", "Norway", 2500, I, false},
    {1009, "Consumer Staples", "Agricultural Products", "Frøya", "Norway", 2300, I, false},
    {1010, "Industrials", "Aerospace & Defense", "Kongsberg", "Norway", 14000, I, true},
    {1011, "Industrials", "Passenger Airlines", "Fornebu", "Norway", 5200, I, false},
    {1012, "Energy", "Oil & Gas Equipment & Services", "Luxembourg", "Luxembourg", 13000, I, false},
    {1013, "Industrials", "Industrial Machinery", "Asker", "Norway", 5000, I, true},
    {1014, "Financials", "Life & Health Insurance", "Lysaker", "Norway", 2300, N, false},
    {1015, "Financials", "Property & Casualty Insurance", "Oslo", "Norway", 4100, N, false},
    {1016, "Financials", "Multi-Sector Holdings", "Fornebu", "Norway", 230, I, false},
    {1017, "Energy", "Oil & Gas Storage & Transportation", "Limassol", "Cyprus", 90, I, false},
    {1018, "Communication Services", "Interactive Media & Services", "Oslo", "Norway", 5800, S, true},
    {1019, "Consumer Staples", "Packaged Foods & Meats", "Bergen", "Norway", 5500, I, false},
    {1020, "Information Technology", "Semiconductors", "Trondheim", "Norway", 1500, I, true},
    {1021, "Energy", "Oil & Gas Exploration & Production", "Sandnes", "Norway", 1400, I, false},
    {1022, "Energy", "Oil & Gas Equipment & Services", "Oslo", "Norway", 900, S, true},
    {1023, "Information Technology", "Electronic Manufacturing Services", "Billingstad", "Norway", 2500, I, false},
    {1024, "Real Estate", "Office REITs", "Oslo", "Norway", 180, I, false},
    {1025, "Consumer Staples", "Agricultural Products", "Glyvrar", "Faroe Islands", 1900, I, false},
    {1026, "Industrials", "Industrial Machinery", "Nedre Vats", "Norway", 900, I, true},
    {1027, "Communication Services", "Interactive Media & Services", "Oslo", "Norway", 5800, S, true},
    // United States
    {2001, "Information Technology", "Technology Hardware, Storage & Peripherals", "Cupertino", "United States", 161000, I, true},
    {2002, "Information Technology", "Systems Software", "Redmond", "United States", 221000, S, true},
    {2003, "Consumer Discretionary", "Broadline Retail", "Seattle", "United States", 1525000, I, true},
    {2004, "Communication Services", "Interactive Media & Services", "Mountain View", "United States", 182000, S, true},
    {2005, "Communication Services", "Interactive Media & Services", "Menlo Park", "United States", 67300, S, true},
    {2006, "Information Technology", "Semiconductors", "Santa Clara", "United States", 29600, I, true},
    {2007, "Consumer Discretionary", "Automobile Manufacturers", "Austin", "United States", 140000, I, true},
    {2008, "Financials", "Diversified Banks", "New York", "United States", 309900, B, false},
    {2009, "Financials", "Multi-Sector Holdings", "Omaha", "United States", 396500, N, false},
    {2010, "Communication Services", "Integrated Telecommunication Services", "Dallas", "United States", 150000, I, false},
    {2011, "Energy", "Integrated Oil & Gas", "Spring", "United States", 62000, I, true},
    {2012, "Health Care", "Pharmaceuticals", "New Brunswick", "United States", 131900, I, true},
    {2013, "Consumer Staples", "Soft Drinks & Non-alcoholic Beverages", "Atlanta", "United States", 79100, I, false},
    {2014, "Consumer Staples", "Household Products", "Cincinnati", "United States", 107000, I, true},
    {2015, "Financials", "Transaction & Payment Processing Services", "San Francisco", "United States", 28800, S, false},
    {2016, "Consumer Staples", "Consumer Staples Merchandise Retail", "Bentonville", "United States", 2100000, I, false},
    {2017, "Health Care", "Managed Health Care", "Minnetonka", "United States", 440000, N, false},
    {2018, "Consumer Discretionary", "Home Improvement Retail", "Atlanta", "United States", 463000, I, false},
    {2019, "Financials", "Transaction & Payment Processing Services", "Purchase", "United States", 33400, S, false},
    {2020, "Health Care", "Pharmaceuticals", "New York", "United States", 88000, I, true},
    {2021, "Energy", "Integrated Oil & Gas", "Houston", "United States", 45600, I, true},
    {2022, "Information Technology", "Semiconductors", "Santa Clara", "United States", 124800, I, true},
    {2023, "Information Technology", "Communications Equipment", "San Jose", "United States", 84900, I, true},
    {2024, "Communication Services", "Movies & Entertainment", "Los Gatos", "United States", 13000, S, true},
    {2025, "Communication Services", "Movies & Entertainment", "Burbank", "United States", 225000, I, false},
    {2026, "Financials", "Diversified Banks", "Charlotte", "United States", 213000, B, false},
    {2027, "Consumer Discretionary", "Restaurants", "Chicago", "United States", 150000, I, false},
    {2028, "Energy", "Oil & Gas Storage & Transportation", "Limassol", "Cyprus", 90, I, false},
    {2029, "Energy", "Integrated Oil & Gas", "Stavanger", "Norway", 23500, I, true},
    {2030, "Energy", "Integrated Oil & Gas", "London", "United Kingdom", 103000, I, true},
    // London
    {3001, "Energy", "Integrated Oil & Gas", "London", "United Kingdom", 103000, I, true},
    {3002, "Energy", "Integrated Oil & Gas", "London", "United Kingdom", 87800, I, true},
    {3003, "Financials", "Diversified Banks", "London", "United Kingdom", 221000, B, false},
    {3004, "Health Care", "Pharmaceuticals", "Cambridge", "United Kingdom", 89900, I, true},
    {3005, "Consumer Staples", "Personal Care Products", "London", "United Kingdom", 128000, I, true},
    {3006, "Communication Services", "Wireless Telecommunication Services", "Newbury", "United Kingdom", 98000, I, false},
    {3007, "Materials", "Diversified Metals & Mining", "London", "United Kingdom", 57000, I, false},
    {3008, "Health Care", "Pharmaceuticals", "London", "United Kingdom", 70200, I, true},
    {3009, "Financials", "Diversified Banks", "London", "United Kingdom", 92400, B, false},
    {3010, "Financials", "Diversified Banks", "London", "United Kingdom", 62500, B, false},
    {3011, "Consumer Staples", "Distillers & Vintners", "London", "United Kingdom", 30400, I, false},
    {3012, "Consumer Staples", "Tobacco", "London", "United Kingdom", 46700, I, true},
    {3013, "Materials", "Diversified Metals & Mining", "Baar", "Switzerland", 150000, I, false},
    // Xetra
    {4001, "Information Technology", "Application Software", "Walldorf", "Germany", 108000, S, true},
    {4002, "Industrials", "Industrial Conglomerates", "Munich", "Germany", 320000, I, true},
    {4003, "Financials", "Multi-line Insurance", "Munich", "Germany", 157000, N, false},
    {4004, "Materials", "Diversified Chemicals", "Ludwigshafen", "Germany", 112000, I, true},
    {4005, "Consumer Discretionary", "Automobile Manufacturers", "Munich", "Germany", 155000, I, true},
    {4006, "Communication Services", "Integrated Telecommunication Services", "Bonn", "Germany", 199000, I, false},
    {4007, "Consumer Discretionary", "Automobile Manufacturers", "Wolfsburg", "Germany", 684000, I, true},
    {4008, "Consumer Discretionary", "Automobile Manufacturers", "Stuttgart", "Germany", 166000, I, true},
    {4009, "Health Care", "Pharmaceuticals", "Leverkusen", "Germany", 100000, I, true},
    {4010, "Financials", "Diversified Banks", "Frankfurt am Main", "Germany", 90100, B, false},
    {4011, "Consumer Discretionary", "Footwear", "Herzogenaurach", "Germany", 59000, I, false},
    {4012, "Information Technology", "Semiconductors", "Neubiberg", "Germany", 58600, I, true},
    {4013, "Financials", "Reinsurance", "Munich", "Germany", 43000, N, false},
};

// The index holds pointers into ROWS, which has static storage, so they stay valid for the whole
// run.
const QHash<qint64, const Row*>& by_id()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // after that it is only read.
    static const QHash<qint64, const Row*> index = [] {
        QHash<qint64, const Row*> out;
        for (const Row& r : ROWS) out.insert(r.id, &r);
        return out;
    }();
    return index;
}

// Draws of this module keep off the salts the fundamentals use.
double u(const Security& s, std::uint64_t salt) { return draw(s.id, fundamentals_model::mix(0x50524F00ull + salt)); }

template <std::size_t N>
const char* pick(const std::array<const char*, N>& pool, double x)
{
    return pool[std::min<std::size_t>(N - 1, static_cast<std::size_t>(x * N))];
}

// Invented people, named after the company's home country.
struct NamePool {
    // The array size does not force twelve entries: a shorter list still compiles and leaves null
    // pointers at the end, so keep both lists full.
    std::array<const char*, 12> first;
    std::array<const char*, 12> last;
};

// Picks the pool by head office country, not by exchange. Switzerland and Luxembourg share the
// German names, and a country not listed here, such as Cyprus, gets the English ones.
// street_address groups the countries in the same way, so a new country should be added in both
// places to keep names and streets matching.
const NamePool& names_for(const QString& country)
{
    static const NamePool NORDIC = {
        {"Kari", "Anders", "Ingrid", "Lars", "Silje", "Eirik", "Marte", "Håkon", "Tone", "Sindre", "Hilde", "Torbjørn"},
        {"Haugland", "Strand", "Bakken", "Lunde", "Vik", "Solberg", "Myhre", "Eide", "Aasen", "Nygård", "Fjeld", "Rønning"}};
    static const NamePool ENGLISH = {
        {"Sarah", "James", "Emily", "Daniel", "Laura", "Michael", "Rachel", "Thomas", "Hannah", "Andrew", "Claire", "Peter"},
        {"Whitfield", "Harper", "Langley", "Coleman", "Prescott", "Ashby", "Marlow", "Kendall", "Radcliffe", "Holloway",
         "Sutton", "Everett"}};
    static const NamePool GERMAN = {
        {"Katrin", "Stefan", "Julia", "Matthias", "Anja", "Florian", "Sabine", "Tobias", "Petra", "Jens", "Miriam", "Lukas"},
        {"Brandt", "Kessler", "Hoffmann", "Winter", "Lorenz", "Vogel", "Kramer", "Seidel", "Falk", "Reinhardt", "Ebert",
         "Sommer"}};
    if (country == QLatin1String("Norway") || country == QLatin1String("Faroe Islands")) return NORDIC;
    if (country == QLatin1String("Germany") || country == QLatin1String("Switzerland") ||
        country == QLatin1String("Luxembourg"))
        return GERMAN;
    return ENGLISH;
}

// Officer i takes title i, so the order decides who is present: the first five offices are in
// every profile, and the chair appears only when eight officers are drawn.
const std::array<const char*, 8> TITLES = {
    "Chief Executive Officer",      "Chief Financial Officer",  "Chief Operating Officer",
    "General Counsel",              "Chief Technology Officer", "Chief Human Resources Officer",
    "Head of Investor Relations",   "Chair of the Board",
};

// The country selects the street list and the layout. Norway and the Faroe Islands get a
// four-digit postcode, the German group a five-digit one, and the others put the house number
// first and have no postcode.
QString street_address(const Security& s, const Company& c)
{
    static const std::array<const char*, 8> NORDIC = {"Drammensveien", "Forusbeen", "Grenseveien", "Karenslyst allé",
                                                      "Strandveien", "Sjølyst plass", "Haakon VIIs gate", "Kirkegata"};
    static const std::array<const char*, 8> ENGLISH = {"Park Avenue", "Market Street", "Harbour Road", "Kings Way",
                                                       "Elm Street", "Riverside Drive", "Victoria Street", "Mill Lane"};
    static const std::array<const char*, 8> GERMAN = {"Hauptstraße", "Industriestraße", "Bahnhofstraße", "Am Hafen",
                                                      "Ringstraße", "Lindenallee", "Schillerplatz", "Werkstraße"};
    // 1 to 180 for draws below 1.
    const int number = 1 + static_cast<int>(u(s, 40) * 180);
    // 1000 to 9998 for draws below 1, so it has four digits without padding.
    const int postcode = 1000 + static_cast<int>(u(s, 41) * 8999);
    if (c.country == QLatin1String("Norway") || c.country == QLatin1String("Faroe Islands"))
        return QStringLiteral("%1 %2, %3 %4, %5").arg(QString::fromUtf8(pick(NORDIC, u(s, 42)))).arg(number)
            .arg(postcode, 4, 10, QLatin1Char('0')).arg(c.city, c.country);
    // The same draw is stretched to five digits: 1000 becomes 19000 and 9998 becomes 99982.
    if (c.country == QLatin1String("Germany") || c.country == QLatin1String("Switzerland") ||
        c.country == QLatin1String("Luxembourg"))
        return QStringLiteral("%1 %2, %3 %4, %5").arg(QString::fromUtf8(pick(GERMAN, u(s, 42)))).arg(number)
            .arg(10000 + postcode * 9).arg(c.city, c.country);
    return QStringLiteral("%1 %2, %3, %4").arg(number).arg(QString::fromUtf8(pick(ENGLISH, u(s, 42))), c.city, c.country);
}

// Returns the sentence that becomes %7 of the description. The sector is compared with the exact
// texts used in ROWS; Industrials has no branch and takes the final return, as would a misspelt or
// new sector.
QString activity(const Company& c)
{
    const QString& sector = c.sector;
    if (sector == QLatin1String("Energy"))
        return QStringLiteral("It explores for, produces, transports and sells oil, gas and power, and invests in "
                              "lower-carbon energy alongside its core operations.");
    if (sector == QLatin1String("Financials"))
        return QStringLiteral("It takes deposits, lends, insures and manages assets for retail and corporate customers, "
                              "and earns most of its income from interest margins, premiums and fees.");
    if (sector == QLatin1String("Materials"))
        return QStringLiteral("It mines, refines and processes raw materials for industrial customers worldwide, with "
                              "earnings that follow the cycle of the commodities it sells.");
    if (sector == QLatin1String("Information Technology"))
        return QStringLiteral("It designs hardware, software and components sold to consumers and enterprises, and "
                              "spends heavily on research and development to keep its products ahead.");
    if (sector == QLatin1String("Communication Services"))
        return QStringLiteral("It runs networks, platforms and content services for consumers and advertisers, with "
                              "revenue from subscriptions, usage and advertising.");
    if (sector == QLatin1String("Health Care"))
        return QStringLiteral("It researches, develops and markets medicines and health services, and its results "
                              "depend on its pipeline, patents and the approval of new treatments.");
    if (sector == QLatin1String("Consumer Staples"))
        return QStringLiteral("It produces and sells everyday goods through retail and food-service channels, with "
                              "steady demand and earnings driven by brands, volumes and input costs.");
    if (sector == QLatin1String("Consumer Discretionary"))
        return QStringLiteral("It makes and sells goods and services that households buy when they can afford to, so "
                              "its sales move with consumer confidence and the business cycle.");
    if (sector == QLatin1String("Real Estate"))
        return QStringLiteral("It owns, develops and lets commercial property, and its results follow occupancy, rents "
                              "and the cost of financing.");
    return QStringLiteral("It builds and services equipment and systems for industrial, public and defence "
                          "customers, with a large share of its revenue from long-term contracts.");
}

// A word of a company name in the letters a host name takes; `stop` is set at a full stop.
QString host_letters(const QString& word, bool* stop)
{
    QString out;
    for (QChar ch : word) {
        // Expects lower-case input, as web_url supplies it, since only the lower-case forms of
        // these letters are listed. Each continue moves on to the next character of the word, so a
        // replaced letter skips the tests below.
        switch (ch.unicode()) {
        case 0xF8: out += QLatin1Char('o'); continue;   // ø
        case 0xE5: out += QLatin1Char('a'); continue;   // å
        case 0xE6: out += QStringLiteral("ae"); continue;
        case 0xFC: out += QStringLiteral("ue"); continue;
        case 0xF6: out += QStringLiteral("oe"); continue;
        case 0xE4: out += QStringLiteral("ae"); continue;
        case 0xDF: out += QStringLiteral("ss"); continue;
        default: break;
        }
        // A full stop ends the whole host name, not just this word: "shop.com" yields "shop", and
        // the caller then ignores the words after it.
        if (ch == QLatin1Char('.')) {
            *stop = true;
            break;
        }
        // Letters that are neither ASCII nor replaced above are dropped. A hyphen is kept only
        // after a first letter, and the loop below trims it from the end, because a host label may
        // not begin or end with one.
        if ((ch.isLetterOrNumber() && ch.unicode() < 128) || (ch == QLatin1Char('-') && !out.isEmpty())) out += ch;
    }
    while (out.endsWith(QLatin1Char('-'))) out.chop(1);
    return out;
}

QString web_url(const Security& s, const Company& c)
{
    // The company's own name up to its legal form, past an article, at most 20 letters:
    // "The Home Depot, Inc." is homedepot, "Lerøy Seafood Group ASA" leroyseafood.
    static const QStringList FORMS = {"inc",   "incorporated", "corporation", "corp", "company", "co",  "plc",
                                      "p",     "asa",          "ag",          "se",   "sa",      "ltd", "group",
                                      "holdings", "holding",   "class",       "ser",  "adr",     "p/f", "nv"};
    // Lower-casing comes first because both FORMS and host_letters work on lower case. Cutting at
    // the first comma drops endings such as ", Inc.".
    QStringList words = s.name.toLower().section(QLatin1Char(','), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name that consists of "the" alone keeps it, so that the list is not emptied.
    if (words.size() > 1 && words.front() == QLatin1String("the")) words.removeFirst();
    QString slug;
    for (const QString& w : words) {
        // Full stops are removed for the comparison only, so "p.l.c." matches "plc". The first
        // legal form ends the name, and whatever follows it is ignored.
        if (FORMS.contains(QString(w).remove(QLatin1Char('.')))) break;
        bool stop = false;
        const QString piece = host_letters(w, &stop);
        // The limit is tested from the second piece on, so a long first word stays whole. A piece
        // that does not fit ends the name; it is neither shortened nor skipped in favour of a
        // later, shorter one.
        if (!slug.isEmpty() && slug.size() + piece.size() > 20) break;
        slug += piece;
        if (stop) break;
    }
    // Covers names that leave nothing or a single letter, such as "A.B. Foods", which stops after
    // "a". The ticker is lower-cased before the filter, which would otherwise remove its capitals:
    // "XY.B" becomes "xyb".
    if (slug.size() < 2) slug = s.ticker.toLower().remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    QString tld = QStringLiteral("com");
    if (c.country == QLatin1String("Norway")) tld = QStringLiteral("no");
    else if (c.country == QLatin1String("Germany")) tld = QStringLiteral("de");
    return QStringLiteral("https://www.%1.%2").arg(slug, tld);
}

// ISO 7064 MOD 97-10 over the characters, letters counting 10 to 35.
int mod97(const QString& text)
{
    // Takes the remainder as it goes, so the number behind a long text never has to fit an int. A
    // letter stands for two digits and therefore shifts by 100: for "1A", r is 1, then 110 % 97 =
    // 13. The text must hold only digits and the letters A to Z.
    int r = 0;
    for (QChar ch : text) {
        const int v = ch.isDigit() ? ch.digitValue() : ch.toUpper().unicode() - 'A' + 10;
        r = v >= 10 ? (r * 100 + v) % 97 : (r * 10 + v) % 97;
    }
    return r;
}

// 161000 -> "161,000".
QString grouped(int n)
{
    QString digits = QString::number(n);
    // Works from the right, so an inserted comma does not shift the positions still to come:
    // 1525000 becomes 1525,000 at i = 4 and 1,525,000 at i = 1. The number must not be negative,
    // as the sign would count as a digit.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return digits;
}

}  // namespace

// Two checks lead to none: the security is not a stock, or it is a stock without a row in ROWS.
// profile_json relies on this and returns none in the same cases.
std::optional<Company> company_of(const Security& security)
{
    if (security.asset_class != AssetClass::Stock) return std::nullopt;
    // value() gives a null pointer for an id that is not in the index.
    const Row* row = by_id().value(security.id);
    if (!row) return std::nullopt;
    // Filled by position, so the order here must follow the members of Company.
    return Company{QString::fromUtf8(row->sector), QString::fromUtf8(row->industry), QString::fromUtf8(row->city),
                   QString::fromUtf8(row->country), row->employees, row->shape, row->research};
}

// The exchange decides, not the head office, so one company listed on two exchanges can have a
// different rhythm under each id.
bool semi_annual(const Security& security) { return security.exchange == QLatin1String("LSE"); }

QString reporting_profile(const Security& security)
{
    return semi_annual(security) ? QStringLiteral("SEMI") : QStringLiteral("QUARTERLY");
}

// Builds a four-character prefix, fourteen drawn characters and two check digits, 20 in all. The
// salts 60 to 73 belong to this loop.
QString lei_of(const Security& s)
{
    static const char ALNUM[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    QString lei = QStringLiteral("5493");
    for (int i = 0; i < 14; ++i)
        lei += QLatin1Char(ALNUM[static_cast<int>(u(s, 60 + static_cast<std::uint64_t>(i)) * 34)]);
    // The check digits are worked out with "00" in their place, and 98 minus that remainder makes
    // the finished text leave 1 when divided by 97, which is the test for validity. The result
    // lies between 2 and 98, so it may need a leading zero: a remainder of 96 gives "02".
    const int check = 98 - mod97(lei + QStringLiteral("00"));
    return lei + QStringLiteral("%1").arg(check, 2, 10, QLatin1Char('0'));
}

std::optional<Json> profile_json(const Security& s)
{
    const std::optional<Company> c = company_of(s);
    if (!c) return std::nullopt;

    const NamePool& pool = names_for(c->country);
    Json officers = Json::array();
    QStringList taken;
    // Eight is also the upper limit for the salts below: names use 10 and 20 onwards, birth years
    // 30 and 50 onwards, and the address has 40 to 42. More than ten officers would run one block
    // into the next.
    const int count = 5 + static_cast<int>(u(s, 1) * 4);  // 5 to 8
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::uint64_t>(i);
        Json o = Json::object();
        o["title"] = TITLES[static_cast<std::size_t>(i) % TITLES.size()];
        // One person per office: a name already given moves on to the next family name.
        const QString first = QString::fromUtf8(pick(pool.first, u(s, 10 + k)));
        // The index is worked out here instead of through pick, because the loop below has to step
        // on from it.
        std::size_t last = std::min<std::size_t>(pool.last.size() - 1, static_cast<std::size_t>(u(s, 20 + k) * pool.last.size()));
        QString name = first + QLatin1Char(' ') + QString::fromUtf8(pool.last[last]);
        // Ends for certain: at most seven names are taken by now, and each first name can be
        // paired with twelve different family names. The step wraps from the last family name to
        // the first.
        while (taken.contains(name)) {
            last = (last + 1) % pool.last.size();
            name = first + QLatin1Char(' ') + QString::fromUtf8(pool.last[last]);
        }
        taken << name;
        o["name"] = name.toStdString();
        // Birth years are not always filed.
        if (u(s, 30 + k) < 0.85) o["year_born"] = 1955 + static_cast<int>(u(s, 50 + k) * 27);
        else o["year_born"] = nullptr;
        officers.push_back(std::move(o));
    }

    // Plain digits for the text form of the employees field; the description uses the grouped form
    // instead.
    QString employees = QString::number(c->employees);
    // The first arg call fills %1 to %7 in one pass. Each later call fills the lowest marker left,
    // so the head count must come before the currency.
    const QString description =
        QStringLiteral("%1 is a %2 company headquartered in %3, %4, listed on %5 under the ticker %6. %7 The group "
                       "employs about %8 people and reports in %9.")
            .arg(s.name, c->industry.toLower(), c->city, c->country, s.exchange, s.ticker, activity(*c))
            .arg(grouped(c->employees))
            .arg(s.currency);

    // The JSON type keeps insertion order, so the order of these assignments is the order of the
    // keys in the answer.
    Json profile = Json::object();
    profile["description"] = description.toStdString();
    profile["sector"] = c->sector.toStdString();
    profile["industry"] = c->industry.toStdString();
    profile["officers"] = std::move(officers);
    profile["country"] = c->country.toStdString();
    // Head counts are served as numbers by most filers and as text by some.
    if (u(s, 2) < 0.7) profile["employees"] = c->employees;
    else profile["employees"] = employees.toStdString();
    // A security without a valid listing date gets null instead of an empty text.
    profile["ipo_date"] = s.listed.isValid() ? Json(s.listed.toString(Qt::ISODate).toStdString()) : Json(nullptr);
    profile["fiscal_year_end"] = "December";
    profile["web_url"] = web_url(s, *c).toStdString();
    profile["address"] = street_address(s, *c).toStdString();
    profile["lei"] = lei_of(s).toStdString();

    Json out = Json::object();
    out["id"] = s.id;
    out["profile"] = std::move(profile);
    out["currency"] = s.currency.toStdString();
    // Sector and industry appear both here and inside profile, taken from the same record so that
    // they cannot differ.
    out["sector"] = c->sector.toStdString();
    out["industry"] = c->industry.toStdString();
    out["reporting_profile"] = reporting_profile(s).toStdString();
    // A few filers have restated earlier periods.
    const double r = u(s, 3);
    // Draws below 0.8 give no restatement, those from 0.8 up to 0.95 give one, and the rest give
    // two.
    out["restatement_count"] = r < 0.8 ? 0 : (r < 0.95 ? 1 : 2);
    out["has_fundamentals"] = true;
    return out;
}

}  // namespace company_profiles
