/*
 * Generates a fixed list of corporate bonds from a table of issuers and answers lookups in it.
 * build() gives each bond its own seeded run of draws, which sets its identifiers, its terms, and
 * the gaps and disagreements between vendor, name and terms document. bonds() runs it once, on
 * first use, against the day held by registry_today(), and keeps the result for the life of the
 * process, sorted by code for the binary search in find_bond(). The Bond methods read those fields
 * back, choosing a maturity among the sources and reporting where coupons or names disagree.
 */
#include "server/bond_registry.h"

#include "server/exchange_calendar.h"
#include "server/fundamentals_model.h"
#include "server/server_clock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bond_registry {
namespace {

struct Issuer {
    const char* name;         // as the vendor spells it in list names
    const char* long_name;    // as the terms document spells it
    // Six characters, digits or capital letters. Must be unique in the table: it starts each
    // bond's code and seeds its draws, so a change gives the issuer an entirely different set of
    // bonds.
    const char* cusip6;
    const char* country;      // issuer country as the vendor writes it
    const char* group;        // industry group
    const char* subgroup;
    const char* url;
    const char* description;
    // Raising the count adds bonds at the end of the issuer's range and leaves the draws of the
    // existing ones as they are. Above 260 the two-character issue part in build() would repeat.
    int bonds;
    bool bank;                // issues perpetual and subordinated paper
};

constexpr Issuer ISSUERS[] = {
    {"AMERICAN TOWER CORP", "American Tower Corporation", "03027X", "USA", "REITS", "REITS-Diversified",
     "www.americantower.com", "Owns and operates multitenant communications sites and data centers.", 48, false},
    {"APPLE INC", "Apple Inc.", "037833", "USA", "Computers", "Computers", "www.apple.com",
     "Designs and sells smartphones, personal computers, tablets, wearables and services.", 44, false},
    {"AT&T INC", "AT&T Inc.", "00206R", "USA", "Telecommunications", "Telephone-Integrated", "www.att.com",
     "Provides wireless, broadband and fibre communications services.", 56, false},
    {"VERIZON COMMUNICATIONS", "Verizon Communications Inc.", "92343V", "USA", "Telecommunications",
     "Telephone-Integrated", "www.verizon.com", "Provides wireless and wireline communications services.", 52, false},
    {"JPMORGAN CHASE & CO", "JPMorgan Chase & Co.", "46647P", "USA", "Banks", "Super-Regional Banks-US",
     "www.jpmorganchase.com", "Global bank holding company: consumer, commercial and investment banking.", 60, true},
    {"BANK OF AMERICA CORP", "Bank of America Corporation", "06051G", "USA", "Banks", "Super-Regional Banks-US",
     "www.bankofamerica.com", "Bank holding company serving consumers, businesses and institutions.", 58, true},
    {"CITIGROUP INC", "Citigroup Inc.", "172967", "USA", "Banks", "Diversified Banking Inst",
     "www.citigroup.com", "Global bank offering banking, markets and wealth services.", 50, true},
    {"WELLS FARGO & CO", "Wells Fargo & Company", "95000U", "USA", "Banks", "Super-Regional Banks-US",
     "www.wellsfargo.com", "Diversified financial services company.", 46, true},
    {"GOLDMAN SACHS GROUP INC", "The Goldman Sachs Group, Inc.", "38141G", "USA", "Banks",
     "Diversified Banking Inst", "www.goldmansachs.com", "Investment banking, securities and asset management.", 50, true},
    {"MORGAN STANLEY", "Morgan Stanley", "61747Y", "USA", "Banks", "Diversified Banking Inst",
     "www.morganstanley.com", "Investment banking, wealth and investment management.", 44, true},
    {"FORD MOTOR CREDIT CO LLC", "Ford Motor Credit Company LLC", "345397", "USA", "Auto Manufacturers",
     "Auto-Cars/Light Trucks", "www.ford.com", "Finances the purchase and lease of the parent's vehicles.", 40, false},
    {"GENERAL MOTORS FINL CO", "General Motors Financial Company, Inc.", "37045X", "USA", "Diversified Finan Serv",
     "Finance-Auto Loans", "www.gmfinancial.com", "Captive finance arm of a vehicle maker.", 36, false},
    {"COMCAST CORP", "Comcast Corporation", "20030N", "USA", "Media", "Cable/Satellite TV", "www.comcast.com",
     "Media and technology company: broadband, wireless and entertainment.", 42, false},
    {"ORACLE CORP", "Oracle Corporation", "68389X", "USA", "Software", "Enterprise Software/Serv",
     "www.oracle.com", "Database, cloud infrastructure and enterprise applications.", 40, false},
    {"MICROSOFT CORP", "Microsoft Corporation", "594918", "USA", "Software", "Applications Software",
     "www.microsoft.com", "Software, cloud services, devices and gaming.", 30, false},
    {"EXXON MOBIL CORP", "Exxon Mobil Corporation", "30231G", "USA", "Oil&Gas", "Oil Comp-Integrated",
     "corporate.exxonmobil.com", "Explores for, produces and refines oil and natural gas.", 26, false},
    {"PFIZER INC", "Pfizer Inc.", "717081", "USA", "Pharmaceuticals", "Medical-Drugs", "www.pfizer.com",
     "Discovers, develops and manufactures medicines and vaccines.", 32, false},
    {"BOEING CO", "The Boeing Company", "097023", "USA", "Aerospace/Defense", "Aerospace/Defense",
     "www.boeing.com", "Designs and manufactures commercial aircraft, defence and space systems.", 38, false},
    {"DUKE ENERGY CORP", "Duke Energy Corporation", "26441C", "USA", "Electric", "Electric-Integrated",
     "www.duke-energy.com", "Regulated electric and gas utility.", 40, false},
    {"NEXTERA ENERGY CAPITAL", "NextEra Energy Capital Holdings, Inc.", "65339K", "USA", "Electric",
     "Electric-Integrated", "www.nexteraenergy.com", "Financing arm of an electric utility and renewables developer.", 34, false},
    {"CVS HEALTH CORP", "CVS Health Corporation", "126650", "USA", "Pharmaceuticals", "Pharmacy Services",
     "www.cvshealth.com", "Pharmacy, health insurance and health services.", 36, false},
    {"HOME DEPOT INC", "The Home Depot, Inc.", "437076", "USA", "Retail", "Retail-Building Products",
     "www.homedepot.com", "Home improvement retailer.", 30, false},
    {"EQUINOR ASA", "Equinor ASA", "29446M", "Norway", "Oil&Gas", "Oil Comp-Integrated", "www.equinor.com",
     "Norwegian energy company: oil, gas and renewables.", 24, false},
    {"SHELL INTERNATIONAL FIN", "Shell International Finance B.V.", "822582", "Netherlands", "Oil&Gas",
     "Oil Comp-Integrated", "www.shell.com", "Finance subsidiary of an integrated energy group.", 32, false},
    {"BP CAP MARKETS AMERICA", "BP Capital Markets America Inc.", "10373Q", "United Kingdom", "Oil&Gas",
     "Oil Comp-Integrated", "www.bp.com", "US finance subsidiary of an integrated energy group.", 28, false},
    {"HSBC HOLDINGS PLC", "HSBC Holdings plc", "404280", "United Kingdom", "Banks", "Diversified Banking Inst",
     "www.hsbc.com", "International banking and financial services group.", 40, true},
    {"BARCLAYS PLC", "Barclays PLC", "06738E", "United Kingdom", "Banks", "Diversified Banking Inst",
     "home.barclays", "British universal bank.", 34, true},
    {"ROYAL BANK OF CANADA", "Royal Bank of Canada", "78016E", "Canada", "Banks", "Commer Banks Non-US",
     "www.rbc.com", "Canadian bank: personal, commercial and capital markets.", 36, true},
    {"CANADIAN NATL RESOURCES", "Canadian Natural Resources Limited", "136385", "Canada", "Oil&Gas",
     "Oil Comp-Explor&Prodtn", "www.cnrl.com", "Crude oil and natural gas producer.", 20, false},
    {"TOYOTA MOTOR CREDIT CORP", "Toyota Motor Credit Corporation", "89236T", "Japan", "Diversified Finan Serv",
     "Finance-Auto Loans", "www.toyotafinancial.com", "US finance arm of a vehicle maker.", 44, false},
    {"MITSUBISHI UFJ FIN GRP", "Mitsubishi UFJ Financial Group, Inc.", "606822", "Japan", "Banks",
     "Diversified Banking Inst", "www.mufg.jp", "Japanese bank holding company.", 30, true},
    {"AMAZON.COM INC", "Amazon.com, Inc.", "023135", "USA", "Internet", "E-Commerce/Products",
     "www.aboutamazon.com", "Online retail, cloud computing and advertising.", 34, false},
    {"WALMART INC", "Walmart Inc.", "931142", "USA", "Retail", "Retail-Discount", "corporate.walmart.com",
     "Discount store, supercentre and warehouse-club retailer.", 26, false},
    {"UNITEDHEALTH GROUP INC", "UnitedHealth Group Incorporated", "91324P", "USA", "Healthcare-Services",
     "Medical-HMO", "www.unitedhealthgroup.com", "Health insurance and care services.", 38, false},
    {"SIMON PROPERTY GROUP LP", "Simon Property Group, L.P.", "828807", "USA", "REITS", "REITS-Shopping Centers",
     "www.simon.com", "Owns shopping, dining and mixed-use destinations.", 28, false},
    {"ENTERPRISE PRODUCTS OPER", "Enterprise Products Operating LLC", "29379V", "USA", "Pipelines", "Pipelines",
     "www.enterpriseproducts.com", "Midstream energy: pipelines, storage and processing.", 32, false},
};

constexpr const char* DEBT_TYPES[] = {"Senior Unsecured Note", "Senior Note", "Medium Term Note",
                                      "Senior Secured Note", "Subordinated Note", "Debenture"};
constexpr const char* BANK_CAPITAL_TYPE = "Junior Subordinated Fixed-to-Floating Capital Note";

constexpr const char* MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A repeatable sequence of draws: the n-th result depends only on the seed and n. Taking one draw
// more or less in build() therefore shifts every later draw of that bond, but no other bond's.
struct Draws {
    std::uint64_t seed;
    std::uint64_t salt = 0;
    double next() { return double(fundamentals_model::mix(seed ^ (++salt * 0x9E3779B97F4A7C15ULL)) >> 11) / 9007199254740992.0; }
    int pick(int n) { return std::min(n - 1, int(next() * n)); }
};

// Digits keep their value and A to Z become 10 to 35. Lower case or punctuation would give a
// meaningless number, so callers must pass digits and capitals only.
int char_value(QChar c)
{
    if (c.isDigit()) return c.unicode() - '0';
    return c.unicode() - 'A' + 10;
}

// Doubles every second character value, starting with the second, and adds up the digits of the
// results. For 037833A0 the terms are 0, 6, 7, 7, 3, 6, 1 and 0, which make 30; the outer % 10
// turns the 10 this leaves into check digit 0.
QChar cusip_check(const QString& eight)
{
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        int v = char_value(eight.at(i));
        if (i % 2 == 1) v *= 2;
        sum += v / 10 + v % 10;
    }
    return QChar('0' + (10 - sum % 10) % 10);
}

// Letters are spread into two digits first, so which digits get doubled can only be told from the
// right end. US037833A00 becomes 30280378331000, its terms add up to 42, and the check digit is 8.
QChar isin_check(const QString& eleven)
{
    QString digits;
    for (QChar c : eleven) digits += QString::number(char_value(c));
    int sum = 0;
    bool twice = true;  // the rightmost digit is doubled
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int v = digits.at(i).unicode() - '0';
        if (twice) v *= 2;
        sum += v / 10 + v % 10;
        twice = !twice;
    }
    return QChar('0' + (10 - sum % 10) % 10);
}

QString coupon_text(double coupon)
{
    // Zeros go first and the point only afterwards, so 4.500 becomes 4.5 and 5.000 becomes 5.
    // Stopping at the point keeps 10.000 from shrinking to 1.
    QString t = QString::number(coupon, 'f', 3);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t;
}

// Gives text such as 05MAR2031. The date must be valid, as its month is the index into the table.
QString name_date(QDate d)
{
    return QStringLiteral("%1%2%3").arg(d.day(), 2, 10, QLatin1Char('0')).arg(QLatin1String(MONTHS[d.month() - 1])).arg(d.year());
}

QDate us_day(QDate d) { return exchange_calendar::trading_day_on_or_after(QStringLiteral("US"), d); }

std::vector<Bond> build(QDate today)
{
    std::vector<Bond> out;
    for (std::size_t ii = 0; ii < std::size(ISSUERS); ++ii) {
        const Issuer& is = ISSUERS[ii];
        for (int j = 0; j < is.bonds; ++j) {
            // The seed takes only the issuer's cusip6 and the bond's position, so bonds keep their
            // draws when other issuers are added, removed or reordered.
            Draws r{fundamentals_model::text_hash(is.cusip6) * 1315423911ULL + std::uint64_t(j)};
            Bond b;
            const QString issue = QStringLiteral("%1%2").arg(QChar('A' + (j / 10) % 26)).arg(j % 10);
            const QString eight = QString::fromLatin1(is.cusip6) + issue;
            b.cusip = eight + cusip_check(eight);
            const QString eleven = QStringLiteral("US") + b.cusip;
            b.code = eleven + isin_check(eleven);
            b.issuer = QString::fromLatin1(is.name);
            b.exchange_code = QStringLiteral("BOND");
            b.country = QStringLiteral("US");
            b.issuer_url = QString::fromLatin1(is.url);
            b.issuer_description = QString::fromLatin1(is.description);

            // Term: mostly 1 to 30 years out; a few already past; banks issue some perpetuals.
            const double u = r.next();
            // Perpetual needs a bank issuer and a draw under 0.08. Undated, a draw above 0.992,
            // means that no source gives a maturity, which is different from a bond known to have
            // none.
            b.perpetual = is.bank && u < 0.08;
            const bool undated = !b.perpetual && u > 0.992;
            double years_out = 0.0;
            const double v = r.next();
            if (v < 0.035) years_out = -0.05 - r.next() * 0.9;  // matured paper still listed
            else if (v < 0.30) years_out = 0.1 + r.next() * 1.9;
            else if (v < 0.58) years_out = 2.0 + r.next() * 3.0;
            else if (v < 0.82) years_out = 5.0 + r.next() * 5.0;
            else if (v < 0.97) years_out = 10.0 + r.next() * 20.0;
            else years_out = 30.0 + r.next() * 10.0;
            // Worked out for perpetual and undated bonds too, because the offering date is counted
            // back from it.
            const QDate maturity = us_day(today.addDays(qint64(std::llround(years_out * 365.25))));
            // At least a year longer than the remaining term rounded up, which puts the offering
            // in the past. With 4.3 years left the tenor is 6 to 13 years, so the bond was issued
            // about 2 to 9 years ago.
            const int tenor_years = std::max(2, int(std::ceil(years_out)) + 1 + r.pick(8));
            b.offering_date = us_day(maturity.addYears(-tenor_years));
            if (*b.offering_date >= today) b.offering_date = us_day(today.addDays(-30 - r.pick(300)));

            // Coupons in eighths, higher for longer and for subordinated paper.
            double coupon = 1.5 + r.next() * 4.5 + (b.perpetual ? 1.5 : 0.0);
            // A quarter keep three decimals; the rest snap to eighths, so 4.283 gives 34.264, then
            // 34, then 4.25.
            if (r.next() < 0.25) coupon = std::round(coupon * 1000.0) / 1000.0;  // odd fixed coupons
            else coupon = std::round(coupon * 8.0) / 8.0;
            b.coupon_from_name = coupon;
            const double c = r.next();
            // One vendor coupon in twenty is off by 0.125 or 0.1, well past the 0.005 that
            // coupon_conflict() tolerates. About 15% of bonds get no vendor coupon at all.
            if (c < 0.05) b.coupon_vendor = std::round((coupon + (r.next() < 0.5 ? 0.125 : -0.1)) * 1000.0) / 1000.0;
            else if (c < 0.85) b.coupon_vendor = coupon;
            const double f = r.next();
            b.coupon_frequency = f < 0.85 ? QStringLiteral("Semi-Annual") : f < 0.95 ? QStringLiteral("Quarterly") : QString();

            const QString when = b.perpetual ? QStringLiteral("PERP") : undated ? QString() : name_date(maturity);
            // The lone % after %2 is printed as it stands, so a name ends like 4.5% 05MAR2031, or
            // at the percent sign for an undated bond.
            b.list_name = QStringLiteral("%1 %2%%3").arg(b.issuer, coupon_text(coupon), when.isEmpty() ? QString() : QLatin1Char(' ') + when);
            if (r.next() < 0.02) b.list_name = b.code;  // the vendor lists some by code alone
            if (!b.perpetual && !undated) {
                // Both sources get the same date, so they differ in presence, not in value. With
                // neither set, maturity() comes back empty.
                b.maturity_from_name = maturity;
                if (r.next() < 0.3) b.maturity_vendor = maturity;
            }
            // The marker goes into the vendor field, which is why maturity_source() reports vendor
            // for a perpetual.
            if (b.perpetual) b.maturity_vendor = PERPETUAL;

            const double call = r.next();
            if (call < 0.6 || b.perpetual) {
                b.callable = true;
                // Dated bonds are first callable three months before maturity, perpetuals five
                // years after the offering. Unless the draw picks a past date, the result is held
                // to at least 20 days ahead.
                const QDate first = b.perpetual ? b.offering_date->addYears(5) : maturity.addMonths(-3);
                // A frozen snapshot leaves some past first-call dates in place.
                b.next_call_date = us_day(r.next() < 0.2 ? today.addDays(-30 - r.pick(900)) : std::max(first, today.addDays(20)));
            } else if (call < 0.9) {
                b.callable = false;
            }

            // The vendor classifies about half, and names the issuer country for a third.
            const bool bank_capital = is.bank && (b.perpetual || r.next() < 0.1);
            if (r.next() < 0.5) {
                b.debt_type = bank_capital ? QString::fromLatin1(BANK_CAPITAL_TYPE)
                                           : QString::fromLatin1(DEBT_TYPES[r.pick(int(std::size(DEBT_TYPES)))]);
                b.bond_type = b.perpetual ? QStringLiteral("Perpetual") : QStringLiteral("Fixed Rate");
                b.sub_product_asset_type = QStringLiteral("Corporate Bond");
            }
            if (r.next() < 0.5) {
                b.industry_group = QString::fromLatin1(is.group);
                b.industry_subgroup = QString::fromLatin1(is.subgroup);
            }
            if (r.next() < 0.34) b.issuer_country = QString::fromLatin1(is.country);

            const double s = r.next();
            // Only a served document has a fetch time and a name; an empty one leaves an error, a
            // pending one neither.
            if (s < 0.85) {
                b.detail_status = QStringLiteral("served");
                const QDateTime at(today.addDays(-1 - r.pick(40)), QTime(2 + r.pick(3), r.pick(60)), Qt::UTC);
                b.detail_fetched_at = at.toString(Qt::ISODate);
                // About 43% carry the long issuer name and a three-decimal coupon, which
                // name_conflict() reports as a difference; the rest repeat the list name.
                b.detail_name = r.next() < 0.43
                                    ? QStringLiteral("%1 %2% %3").arg(QString::fromLatin1(is.long_name),
                                                                       QString::number(coupon, 'f', 3),
                                                                       b.perpetual ? QStringLiteral("Perpetual Notes")
                                                                                   : QStringLiteral("Notes due %1").arg(maturity.year()))
                                    : b.list_name;
            } else if (s < 0.95) {
                b.detail_status = QStringLiteral("empty");
                b.last_error = QStringLiteral("terms document empty");
            } else {
                b.detail_status = QStringLiteral("pending");
            }
            // The vendor drops some matured paper from its list; its terms stay stored.
            b.active = !(maturity < today && !b.perpetual && !undated && r.next() < 0.5);
            out.push_back(std::move(b));
        }
    }
    // find_bond() searches by halves and needs exactly this order, so both must compare code in
    // the same way.
    std::sort(out.begin(), out.end(), [](const Bond& a, const Bond& b) { return a.code < b.code; });
    return out;
}

}  // namespace

bool Bond::coupon_conflict() const
{
    return coupon_vendor && std::abs(*coupon_vendor - coupon_from_name) >= 0.005;
}

// Perpetual wins, then the vendor's date, then the one from the name. The result is empty for an
// undated bond, and for a perpetual it is the PERPETUAL marker, not a date to count towards.
std::optional<QDate> Bond::maturity() const
{
    if (perpetual) return PERPETUAL;
    if (maturity_vendor) return maturity_vendor;
    return maturity_from_name;
}

// Must test the sources in the same order as maturity(), or the label would name the wrong one.
// Empty when there is no date.
QString Bond::maturity_source() const
{
    if (maturity_vendor) return QStringLiteral("vendor");
    return maturity_from_name ? QStringLiteral("name") : QString();
}

bool Bond::name_conflict() const
{
    return !list_name.isEmpty() && !detail_name.isEmpty() && list_name != detail_name;
}

// The day is read once, on the first call, and then stays put, even past midnight. The terms were
// drawn relative to it, so comparing them with another day can shift what counts as matured.
QDate registry_today()
{
    static const QDate today = server_clock::now().date();
    return today;
}

// C++ runs the initialiser once even if several threads arrive together. The vector is const and
// lives until exit, so references and pointers into it stay valid.
const std::vector<Bond>& bonds()
{
    static const std::vector<Bond> all = build(registry_today());
    return all;
}

// lower_bound gives the first code not below the one asked for, so equality still has to be
// checked. Returns null for an unknown code; the pointer belongs to the registry and must not be
// deleted.
const Bond* find_bond(const QString& code)
{
    const std::vector<Bond>& all = bonds();
    const auto it = std::lower_bound(all.begin(), all.end(), code, [](const Bond& b, const QString& c) { return b.code < c; });
    return it != all.end() && it->code == code ? &*it : nullptr;
}

// Perpetual is tested as well as the date so that the marker is never counted. Matured bonds give
// a negative result. For 913 days, 913 / 365.25 is 2.4997, which rounds to 2.5.
std::optional<double> years_to_maturity(const Bond& bond, QDate today)
{
    const std::optional<QDate> m = bond.maturity();
    if (bond.perpetual || !m) return std::nullopt;
    return std::round(double(today.daysTo(*m)) / 365.25 * 100.0) / 100.0;
}

}  // namespace bond_registry
