/*
 * Answers lookups in a fixed in-memory table of companies and computes the accounts and office
 * holders that the table does not hold. A request passes the bearer-only route, then a check of
 * the query or organisation number, then one of the `no_companies` functions, which find the row
 * and build the JSON. Generated values depend only on the row, its position in the table and the
 * date passed in, so equal requests on the same day get equal answers. The table is the only
 * shared state and is never modified, and a registrar object at the end hands the routes over
 * during static initialisation.
 */
#include "server/routes/no_companies_routes.h"

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace no_companies {
namespace {

// How a company's annual accounts stand in the register.
enum class Filing {
    Filed,       // every year since the first sweep is stored
    Pending,     // the register reports a newer year than the one stored
    NeverFiled,  // the company has never filed accounts
};

// Only `units` reads the sites. Nothing ties their headcounts to the company's own: the first
// row's four sites add up to 13100 against 21408 employees.
struct Site {
    const char* name;
    const char* postal_place;
    const char* municipality;
    int employees;  // -1: never reported
};

// Rows are filled by position, so a field added or moved here has to be added or moved in every
// row of the table as well.
struct Company {
    const char* orgnr;
    const char* name;
    const char* former_name;  // "" when none
    const char* org_form;
    const char* status;       // "" when the register writes none (active)
    const char* nace_code;
    const char* nace_label;   // "" when the register gives the code alone
    const char* municipality;
    const char* municipality_no;
    const char* founded_on;
    int employees;            // -1: never reported
    double share_capital;
    double share_count;
    bool vat;
    bool business;
    bool group;
    const char* purpose;
    // For a pending company this belongs to the newer year that is not stored yet, so the newest
    // year `accounts` lists is already one growth step below it.
    double revenue;           // kroner, of the latest filed year
    double growth;            // yearly revenue growth, fraction
    double margin;            // operating margin, fraction
    // May be negative, which makes the computed equity negative too.
    double equity_ratio;      // fraction
    // Counted back from the newest stored year. It has no effect when `filing` is `NeverFiled`.
    int years_stored;         // fiscal years accrued since the first sweep
    Filing filing;
    // When false, `roles` leaves the manager out of the officers and reports the flag beside them.
    bool has_ceo;
    // Removes the auditor from `roles` and is repeated on each year in `accounts`.
    bool audit_waived;
    std::vector<Site> sites;
};

// Built on the first call and kept until the program ends, so pointers to its rows stay valid. Row
// order matters: `roles` derives people, birth years and firms from a row's position, so inserting
// a row changes those of the rows after it, while appending one leaves the others as they were.
const std::vector<Company>& companies()
{
    static const std::vector<Company> table{
        {"923609016", "EQUINOR ASA", "STATOIL ASA", "Allmennaksjeselskap", "", "06.100", "Utvinning av råolje",
         "STAVANGER", "1103", "1972-09-18", 21408, 6392018780.0, 2793000000.0, true, true, true,
         "Selskapets formål er å drive undersøkelse etter og utvinning, transport, foredling og markedsføring av "
         "petroleum og avledede produkter og andre former for energi.",
         1.02e12, 0.04, 0.28, 0.38, 5, Filing::Filed, true, false,
         {{"EQUINOR ASA AVD FORUS", "STAVANGER", "STAVANGER", 6120},
          {"EQUINOR ASA AVD FORNEBU", "FORNEBU", "BÆRUM", 2890},
          {"EQUINOR ASA AVD SANDSLI", "BERGEN", "BERGEN", 3450},
          {"EQUINOR ASA AVD MONGSTAD", "MONGSTAD", "AUSTRHEIM", 640}}},
        {"984851006", "DNB BANK ASA", "", "Allmennaksjeselskap", "", "64.190", "Bankvirksomhet ellers", "OSLO",
         "0301", "2002-09-10", 9869, 19380000000.0, 1550000000.0, true, true, true,
         "Bankvirksomhet og finansiell virksomhet for øvrig.", 8.6e10, 0.06, 0.52, 0.08, 4, Filing::Filed, true,
         false,
         {{"DNB BANK ASA AVD BJØRVIKA", "OSLO", "OSLO", 5210},
          {"DNB BANK ASA AVD BERGEN", "BERGEN", "BERGEN", 830},
          {"DNB BANK ASA AVD TRONDHEIM", "TRONDHEIM", "TRONDHEIM", 410}}},
        {"964118191", "MOWI ASA", "MARINE HARVEST ASA", "Allmennaksjeselskap", "", "03.211",
         "Produksjon av matfisk og skalldyr i hav- og kystbasert fiskeoppdrett", "BERGEN", "4601", "1964-06-05", 0,
         3877000000.0, 517000000.0, true, true, true, "Havbruk, foredling og salg av sjømat.", 2.9e9, 0.07, 0.11,
         0.55, 3, Filing::Filed, true, false, {{"MOWI ASA", "BERGEN", "BERGEN", -1}}},
        {"982463718", "TELENOR ASA", "", "Allmennaksjeselskap", "", "70.100", "Hovedkontortjenester", "BÆRUM", "3201",
         "2000-07-21", 1480, 8340000000.0, 1390000000.0, true, true, true,
         "Telekommunikasjon og annen virksomhet i tilknytning til dette.", 4.1e9, -0.02, -0.06, 0.61, 2,
         Filing::Pending, true, false, {{"TELENOR ASA AVD FORNEBU", "FORNEBU", "BÆRUM", 1480}}},
        {"943753709", "KONGSBERG GRUPPEN ASA", "", "Allmennaksjeselskap", "", "70.100", "Hovedkontortjenester",
         "KONGSBERG", "3303", "1987-04-01", 312, 219800000.0, 175900000.0, true, true, true,
         "Teknologibasert industri innen forsvar, maritim og digital virksomhet.", 1.9e9, 0.12, 0.09, 0.47, 4,
         Filing::Filed, true, false, {{"KONGSBERG GRUPPEN ASA", "KONGSBERG", "KONGSBERG", 312}}},
        {"912345670", "AS BETONG VEST", "", "Aksjeselskap", "", "43.990", "Annen spesialisert bygge- og anleggsvirksomhet",
         "BERGEN", "4601", "2013-04-11", 14, 30000.0, 30000.0, true, true, false,
         "Betongarbeid, støping og tilknyttet virksomhet.", 2.31e7, 0.09, 0.062, 0.31, 1, Filing::Filed, false, true,
         {{"AS BETONG VEST", "NESTTUN", "BERGEN", 14}}},
        {"915566771", "NORDIC BETONG OG MUR AS", "BETONG OG MUR AS", "Aksjeselskap", "", "43.999", "",
         "TRONDHEIM", "5001", "2015-02-02", -1, 100000.0, 1000.0, true, true, false, "", 8.4e6, 0.0, 0.0, 0.22, 3,
         Filing::Filed, true, true, {}},
        {"920111225", "HOLMEN HOLDING AS", "", "Aksjeselskap", "", "64.200", "Holdingselskaper", "ASKER", "3203",
         "2017-11-30", 0, 30000.0, 300.0, false, false, true, "Eie og forvalte aksjer og andre verdipapirer.", 0.0,
         0.0, 0.0, 0.0, 0, Filing::NeverFiled, false, true, {}},
        {"918876543", "FJORDLYS EIENDOM AS", "", "Aksjeselskap", "", "68.209",
         "Utleie av egen eller leid fast eiendom ellers", "ÅLESUND", "1508", "2016-08-19", 3, 1500000.0, 15000.0,
         true, true, false, "Kjøp, salg, utvikling og utleie av fast eiendom.", 1.12e7, 0.03, 0.41, 0.35, 2,
         Filing::Pending, true, false, {{"FJORDLYS EIENDOM AS", "ÅLESUND", "ÅLESUND", 3}}},
        {"921234560", "KYSTFRAKT SHIPPING AS", "", "Aksjeselskap", "bankrupt", "50.202",
         "Godstransport i innenlandsfart", "BODØ", "1804", "2018-03-14", 0, 200000.0, 2000.0, true, true, false,
         "Sjøtransport av gods.", 4.6e7, -0.31, -0.14, -0.08, 3, Filing::Filed, true, false, {}},
        {"919922884", "NORDLYS MEDIA AS", "", "Aksjeselskap", "forced_liquidation", "58.130",
         "Utgivelse av aviser", "TROMSØ", "5501", "2017-05-22", 6, 60000.0, 600.0, true, true, false,
         "Utgivelse av lokalavis og digitale nyheter.", 5.3e6, -0.12, -0.03, 0.12, 2, Filing::Filed, true, false,
         {{"NORDLYS MEDIA AS", "TROMSØ", "TROMSØ", 6}}},
        {"922450019", "VESTLAND SJØMAT AS", "", "Aksjeselskap", "liquidation", "10.201",
         "Bearbeiding og konservering av fisk og fiskevarer", "FLORØ", "4602", "2019-01-07", 22, 500000.0, 5000.0,
         true, true, false, "Mottak, foredling og salg av sjømat.", 6.8e7, 0.05, 0.0, 0.18, 3, Filing::Filed, true,
         false, {{"VESTLAND SJØMAT AS AVD FLORØ", "FLORØ", "KINN", 18}, {"VESTLAND SJØMAT AS AVD MÅLØY", "MÅLØY", "KINN", -1}}},
    };
    return table;
}

// Compares the whole text exactly, so spaces must be gone before the call. The pointer refers into
// the table itself, which `roles` needs to work out the row's position.
const Company* find(const QString& orgnr)
{
    for (const Company& c : companies())
        if (orgnr == QLatin1String(c.orgnr)) return &c;
    return nullptr;
}

// A stable number in [0, 1) from a company and a year.
double wobble(const Company& c, int year)
{
    // Hashes the digits and then the year in the FNV-1a manner, relying on unsigned arithmetic
    // that wraps. The shifts and the multiplication after it mix the bits further, so that
    // neighbouring years do not give neighbouring results.
    quint32 h = 2166136261u;
    for (const char* p = c.orgnr; *p; ++p) h = (h ^ quint32(*p)) * 16777619u;
    h = (h ^ quint32(year)) * 16777619u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Gives steps of 0.0001 from 0 to 0.9999; a remainder of 7500 becomes 0.75.
    return double(h % 10000u) / 10000.0;
}

// Keeps "never reported" (null) apart from a reported headcount of zero (0).
Json employees_json(int employees) { return employees < 0 ? Json(nullptr) : Json(employees); }

// The model's revenue of a fiscal year, kroner.
double revenue_of(const Company& c, int year, int latest)
{
    // Walks back from `latest`, undoing one year's growth per step. Each step shifts the growth by
    // up to two percentage points: with growth 0.05 and a wobble of 0.75 the divisor is 1.06, so
    // 1,000,000 becomes about 943,396 the year before. The wobble is keyed on the year being
    // undone, so two neighbouring years differ by the same factor wherever the walk ends.
    double r = c.revenue;
    for (int y = latest; y > year; --y) r /= 1.0 + c.growth + (wobble(c, y) - 0.5) * 0.04;
    return r;
}

// Scales, rounds halves away from zero and scales back: 11.746 with two decimals goes through 1175
// to 11.75.
double round_to(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// Blank text gives an empty list, not a list with one empty word.
QStringList words_of(const QString& text) { return text.simplified().toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Every word must occur somewhere in the name, in any order and also inside longer words, so "mur
// betong" finds a name containing "BETONG OG MUR". The words must already be in upper case, as
// `words_of` leaves them.
bool name_matches(const char* name, const QStringList& words)
{
    const QString upper = QString::fromUtf8(name).toUpper();
    // Without this an empty former name would match an empty word list, for which `all_of` is
    // true.
    if (upper.isEmpty()) return false;
    return std::all_of(words.begin(), words.end(), [&](const QString& w) { return upper.contains(w); });
}

// Board members, managers and the firms that audit or keep accounts, by company.
struct Person {
    const char* first;
    const char* last;
};
// `roles` steps through this list modulo its length, so changing the length or order reassigns
// people across the companies.
const Person PEOPLE[] = {{"Kari", "Nordmann"}, {"Ola", "Haugen"},   {"Ingrid", "Berg"},    {"Lars", "Johansen"},
                         {"Silje", "Dahl"},    {"Erik", "Solberg"}, {"Marte", "Lie"},      {"Henrik", "Strand"},
                         {"Hanne", "Bakke"},   {"Jon", "Eide"},     {"Tone", "Halvorsen"}, {"Per", "Moen"}};
const char* const AUDITORS[] = {"REVISJONSHUSET VEST AS", "NORSK REVISJON AS", "FJELL & FJORD REVISJON AS"};
const char* const ACCOUNTANTS[] = {"REGNSKAPSKONTORET NORD AS", "TALL OG TJENESTER AS"};

}  // namespace

// On 30 June 2025 this gives 2023, and on 1 July 2025 it gives 2024.
int last_filed_year(QDate today) { return today.month() >= 7 ? today.year() - 1 : today.year() - 2; }

Json search(const QString& query)
{
    // Numbers are often written in groups, so "912 345 670" has to count as nine digits. The name
    // search below still uses the query with its spaces.
    const QString digits = QString(query).remove(QLatin1Char(' '));
    // Only a complete number is looked up as one; a shorter run of digits is matched against the
    // names instead.
    const bool by_number = QRegularExpression(QStringLiteral("^\\d{9}$")).match(digits).hasMatch();
    // An empty query leaves no words and would match every company; `search_route` rejects it
    // before it gets here.
    const QStringList words = words_of(query);
    std::vector<const Company*> found;
    for (const Company& c : companies()) {
        const bool hit = by_number ? digits == QLatin1String(c.orgnr)
                                   : name_matches(c.name, words) || name_matches(c.former_name, words);
        if (hit) found.push_back(&c);
    }
    // Exact names first, then the larger employers.
    const QString exact = query.simplified().toUpper();
    // Companies with equal headcounts keep their table order because the sort is stable. An
    // unreported headcount is -1 and so comes after a reported zero.
    std::stable_sort(found.begin(), found.end(), [&](const Company* a, const Company* b) {
        // Only the current name counts as exact, not the former one. The query is in upper case
        // and the name is compared as stored, so table names must be in upper case for this to
        // work.
        const bool ea = exact == QString::fromUtf8(a->name), eb = exact == QString::fromUtf8(b->name);
        if (ea != eb) return ea;
        return a->employees > b->employees;
    });
    Json list = Json::array();
    for (const Company* c : found)
        list.push_back({{"orgnr", c->orgnr}, {"name", c->name}, {"municipality", c->municipality},
                        {"employees", employees_json(c->employees)}});
    // `coverage` gives the size of the whole table, not the number of matches.
    return {{"companies", std::move(list)},
            {"query", query.simplified().toStdString()},
            {"coverage", {{"companies", companies().size()}}}};
}

std::optional<Json> profile(const QString& orgnr, QDate today)
{
    const Company* c = find(orgnr);
    if (!c) return std::nullopt;
    Json out = {{"orgnr", c->orgnr},
                {"name", c->name},
                {"org_form", c->org_form},
                {"nace_code", c->nace_code},
                {"nace_label", *c->nace_label ? Json(c->nace_label) : Json(nullptr)},
                {"municipality", c->municipality},
                {"municipality_no", c->municipality_no},
                {"founded_on", c->founded_on},
                {"employees", employees_json(c->employees)},
                // The register's capital arrives as decimal text, the share count as a number.
                {"share_capital", QString::number(c->share_capital, 'f', 2).toStdString()},
                {"capital_currency", "NOK"},
                {"share_count", c->share_count},
                {"in_vat_register", c->vat},
                {"in_business_register", c->business},
                {"in_group", c->group},
                {"purpose", c->purpose}};
    // An active company gets no `status` key at all, whereas a missing industry label is sent as
    // null.
    if (*c->status) out["status"] = c->status;
    // For a pending company this is the year the register reports, one later than the newest year
    // `accounts` can list.
    out["last_filed_year"] = c->filing == Filing::NeverFiled ? Json(nullptr) : Json(last_filed_year(today));
    return out;
}

// Lists the stored years from newest to oldest. On 1 August 2025 the expected year is 2024, so a
// pending company with two stored years gets 2023 and 2022, and a fully stored one gets 2024 and
// 2023.
std::optional<Json> accounts(const QString& orgnr, QDate today)
{
    const Company* c = find(orgnr);
    if (!c) return std::nullopt;
    const int expected = last_filed_year(today);
    // A pending company's newest filed year is not stored yet.
    const int newest = c->filing == Filing::Pending ? expected - 1 : expected;
    Json years = Json::array();
    // The `NeverFiled` test sits in the loop condition, so such a company gets an empty list, not
    // a missing answer.
    for (int i = 0; c->filing != Filing::NeverFiled && i < c->years_stored; ++i) {
        const int year = newest - i;
        // The walk starts at `expected`, not `newest`, because the table's revenue belongs to the
        // expected year even when that year is pending.
        const double revenue = revenue_of(*c, year, expected);
        // Computed and not looked up, so the oldest listed year has a growth figure too, though
        // the year before it is not listed.
        const double previous = revenue_of(*c, year - 1, expected);
        // Moves the margin by up to two percentage points: 0.062 with a wobble of 0.25 becomes
        // 0.052. Multiplying the year by 7 gives a different hash input from the one used for
        // growth. The last factor is 0 for a zero margin, which therefore stays exactly zero.
        const double margin = c->margin + (wobble(*c, year * 7) - 0.5) * 0.04 * (c->margin != 0.0);
        const double operating = revenue * margin;
        const double net = operating * 0.74;
        // The remaining figures follow from revenue: 1,000,000 gives assets of 1,800,000, and a
        // ratio of 0.35 gives equity of 630,000. With a margin of 0.10 the net result is 74,000
        // and the return on equity 11.75 percent.
        const double assets = revenue * 1.6 + 2.0e5;
        const double equity = assets * c->equity_ratio;
        const bool text = i % 2 == 1;  // the register's figures arrive in both forms
        // Amounts are whole kroner in both forms, with numbers at even positions and text at odd
        // ones. The percentages below use the unrounded values and are always numbers or null.
        auto amount = [text](double v) { return text ? Json(QString::number(std::round(v), 'f', 0).toStdString()) : Json(std::round(v)); };
        years.push_back({{"fiscal_year", year},
                         {"revenue", amount(revenue)},
                         {"operating_result", amount(operating)},
                         {"net_result", amount(net)},
                         {"total_assets", amount(assets)},
                         {"total_equity", amount(equity)},
                         {"revenue_growth", previous > 0 ? Json(round_to((revenue / previous - 1.0) * 100.0, 2)) : Json(nullptr)},
                         {"operating_margin", revenue > 0 ? Json(round_to(margin * 100.0, 2)) : Json(nullptr)},
                         {"equity_ratio", round_to(c->equity_ratio * 100.0, 2)},
                         {"return_on_equity", equity != 0.0 ? Json(round_to(net / equity * 100.0, 2)) : Json(nullptr)},
                         {"audit_waived", c->audit_waived},
                         {"unaudited", false}});
    }
    // Must be read before `years` is moved into the answer, since the moved-from value no longer
    // holds the list.
    const int count = int(years.size());
    return Json{{"years", std::move(years)},
                {"count", count},
                {"never_filed", c->filing == Filing::NeverFiled},
                {"pending_fetch", c->filing == Filing::Pending},
                {"expected_year", c->filing == Filing::NeverFiled ? Json(nullptr) : Json(expected)}};
}

// Builds the officers from the row's position, headcount and flags. `k` numbers the people within
// one company and picks both the name and the birth year, so the two stay paired.
std::optional<Json> roles(const QString& orgnr)
{
    const Company* c = find(orgnr);
    if (!c) return std::nullopt;
    const int index = int(c - companies().data());
    const int n = int(std::size(PEOPLE));
    auto person = [&](int k) {
        // The row at position 5 starts at 25 % 12 = 1 and takes the following entries in turn. At
        // most six people are needed per company, fewer than the list holds, so nobody appears
        // twice in one company.
        const Person& p = PEOPLE[(index * 5 + k) % n];
        return QStringLiteral("%1 %2").arg(QString::fromUtf8(p.first), QString::fromUtf8(p.last)).toStdString();
    };
    // Gives years from 1958 to 1992; position 5 with `k` = 1 gives 1958 + 46 % 35 = 1969.
    auto born = [&](int k) { return 1958 + (index * 7 + k * 11) % 35; };
    Json officers = Json::array();
    // The size includes the chair: 5 means a chair, a deputy and three members, and 1 means a
    // chair alone. An unreported headcount also ends up with 1.
    const int board = c->employees > 200 ? 5 : c->employees > 10 ? 3 : 1;
    int k = 0;
    if (c->has_ceo)
        officers.push_back({{"role_type_label", "Daglig leder"}, {"role_type", "DAGL"}, {"role_group", "DAGL"},
                            {"holder_name", person(k)}, {"birth_year", born(k)}});
    // Advances even when there is no manager, so the chair is the same person whatever `has_ceo`
    // says.
    ++k;
    officers.push_back({{"role_type_label", "Styrets leder"}, {"role_type", "LEDE"}, {"role_group", "STYR"},
                        {"holder_name", person(k)}, {"birth_year", born(k)}});
    ++k;
    for (int i = 1; i < board; ++i, ++k)
        officers.push_back({{"role_type_label", i == 1 ? "Nestleder" : "Styremedlem"}, {"role_type", i == 1 ? "NEST" : "MEDL"},
                            {"role_group", "STYR"}, {"holder_name", person(k)}, {"birth_year", born(k)}});
    if (!c->audit_waived)
        officers.push_back({{"role_type_label", "Revisor"}, {"role_type", "REVI"}, {"role_group", "REVI"},
                            {"holder_name", AUDITORS[index % std::size(AUDITORS)]}, {"birth_year", nullptr}});
    // The lower bound keeps out companies whose headcount was never reported, as -1 would
    // otherwise pass for a small one.
    if (c->employees >= 0 && c->employees < 50)
        officers.push_back({{"role_type_label", "Regnskapsfører"}, {"role_type", "REGN"}, {"role_group", "REGN"},
                            {"holder_name", ACCOUNTANTS[index % std::size(ACCOUNTANTS)]}, {"birth_year", nullptr}});
    return Json{{"officers", std::move(officers)}, {"has_ceo", c->has_ceo}};
}

// A company without sites gets an empty list; only an unknown number gives no answer.
std::optional<Json> units(const QString& orgnr)
{
    const Company* c = find(orgnr);
    if (!c) return std::nullopt;
    Json list = Json::array();
    for (const Site& s : c->sites)
        list.push_back({{"name", s.name}, {"postal_place", s.postal_place}, {"municipality", s.municipality},
                        {"employees", employees_json(s.employees)}});
    return Json{{"units", std::move(list)}};
}

}  // namespace no_companies

namespace {

constexpr int MAX_QUERY = 200;

// Shared by malformed and unknown numbers, so a caller gets the same 404 for both.
HttpResponse no_company() { return error_response(HttpStatus::NotFound, QStringLiteral("no such company in the register")); }

// Stricter than the search: a number containing spaces is refused here.
bool is_orgnr(const QString& text) { return QRegularExpression(QStringLiteral("^\\d{9}$")).match(text).hasMatch(); }

HttpResponse search_route(const ServerContext::Call& call)
{
    // A missing `q` and one made only of whitespace both become empty and get the same 422. The
    // length limit is applied after runs of whitespace have been collapsed.
    const QString q = query_param(call.request, QStringLiteral("q")).value_or(QString()).simplified();
    if (q.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is required"));
    if (q.size() > MAX_QUERY)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is longer than %1 characters").arg(MAX_QUERY));
    return json_response(no_companies::search(q));
}

// Holds the number check and the 404 handling for the four single-company routes. `read` takes the
// number and returns an optional body; `roles` and `units` fit as they are, while `profile` and
// `accounts` are wrapped to supply the date.
template <class Read>
HttpResponse company_route(const ServerContext::Call& call, Read read)
{
    const QString orgnr = call.args.value(0);
    if (!is_orgnr(orgnr)) return no_company();
    const std::optional<Json> body = read(orgnr);
    return body ? json_response(*body) : no_company();
}

void register_no_companies_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no/companies"), bearer, search_route);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no/companies/<arg>"), bearer, [](const ServerContext::Call& c) {
        // The clock is read inside the handler, on each request, so the latest filed year moves on
        // while the server keeps running.
        return company_route(c, [](const QString& o) { return no_companies::profile(o, server_clock::today()); });
    });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no/companies/<arg>/accounts"), bearer, [](const ServerContext::Call& c) {
        return company_route(c, [](const QString& o) { return no_companies::accounts(o, server_clock::today()); });
    });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no/companies/<arg>/roles"), bearer,
              [](const ServerContext::Call& c) { return company_route(c, no_companies::roles); });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no/companies/<arg>/units"), bearer,
              [](const ServerContext::Call& c) { return company_route(c, no_companies::units); });
}

// Constructing this object is what passes the function above on; nothing else here calls it.
const RouteRegistrar registrar("no-companies", register_no_companies_routes);

}  // namespace
