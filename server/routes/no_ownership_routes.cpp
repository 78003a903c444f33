/*
 * Answers GET requests about who holds shares in whom, from a register that is built in memory
 * once and not changed afterwards. build() lists companies and stakes and indexes the stakes by
 * held company and by holder. Years are kept as offsets from the newest loaded year, and
 * shares_in() turns a stake's newest figure into that of the asked year, so the answers move along
 * with the server clock. The handlers for one company check its number first and leave with a
 * prepared error response if that fails. links() merges stakes across share classes, and Walk
 * recurses over it for the graph.
 */
#include "server/routes/no_ownership_routes.h"

#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace no_ownership {
namespace {

// One company of the register. A company with no share total of its own (a ministry, a fund
// set up by statute, a foreign holder) holds shares but has no register of its own.
struct Company {
    QString orgnr;
    QString name;
    QString former;     // the name before `renamed`
    int renamed = 0;    // the register year from which `name` holds (0: every year)
    QString industry;
    QString municipality;
    QString country = QStringLiteral("NO");
    // One figure serves for all years; only the stakes drift.
    qint64 total = 0;   // own shares; 0: not a share company
    // With -2 the company is there in the newest three years only; -99 lies far before the oldest
    // loaded year.
    int first_offset = -99;    // first register year, as an offset from the newest loaded year
    // Loaded years have the offsets -4 to 0, so -4 hides the total in the oldest one and 99
    // matches none of them.
    int no_total_offset = 99;  // the year (offset) whose extract ships no share total
    bool multi_class = false;
};

// One holder's shares of one class in one company, in the newest year; older years move by
// `drift` per year (a fraction of the newest figure).
struct Stake {
    QString holder;
    QString company;
    QString share_class;
    qint64 shares = 0;
    int lots = 1;
    double drift = 0;
    int first_offset = -99;
};

const QString ORDINARY = QStringLiteral("Ordinære aksjer");

// The index lists hold positions in `stakes` rather than pointers, so they stay right when the
// register is moved or copied. A stake added after the indices are filled would be in neither of
// them.
struct Register {
    std::vector<Company> companies;
    QHash<QString, int> by_orgnr;
    std::vector<Stake> stakes;
    QHash<QString, std::vector<int>> holders_of;   // company -> stake indices
    QHash<QString, std::vector<int>> holdings_of;  // holder -> stake indices
};

const QString EQUINOR = QStringLiteral("923609016");
const QString KYSTFISK = QStringLiteral("937855402");

// Companies and stakes go in first, the indices over them last. The order of the stake calls lives
// on in the index lists: it settles ties in the stable sorts further down and is the row order of
// holdings().
Register build()
{
    Register r;
    // The entries below fill Company by position, so a field added in the middle of the struct
    // would shift their values.
    auto company = [&](Company c) { r.companies.push_back(std::move(c)); };
    const QString holding = QStringLiteral("Holdingselskaper");
    const QString invest = QStringLiteral("Investeringsselskaper");
    company({EQUINOR, "EQUINOR ASA", {}, 0, "Utvinning av råolje og naturgass", "Stavanger", "NO", 2'860'000'000});
    company({"912660680", "NÆRINGS- OG FISKERIDEPARTEMENTET", {}, 0, "Offentlig administrasjon", "Oslo", "NO", 0});
    company({"997496600", "FOLKETRYGDFONDET", {}, 0, "Fondsforvaltning", "Oslo", "NO", 0});
    // Renamed at offset -1: the newest two years show the present name, older ones the former.
    company({"986154868", "ARCTIC VEKST AS", "ARKTISK KAPITAL AS", -1, invest, "Tromsø", "NO", 1'000'000});
    company({"919273844", "NORDKAPP HOLDING AS", {}, 0, holding, "Hammerfest", "NO", 500'000});
    company({"920114562", "FAMILIEN LIE INVEST AS", {}, 0, holding, "Bergen", "NO", 100'000});
    company({"990888213", "EQUINOR ENERGY AS", {}, 0, "Utvinning av råolje og naturgass", "Stavanger", "NO", 3'000'000'000});
    company({"915640117", "EQUINOR NEW ENERGY AS", {}, 0, "Produksjon av elektrisitet fra vindkraft", "Stavanger", "NO", 50'000'000});
    company({"988303887", "EQUINOR INSURANCE AS", {}, 0, "Skadeforsikring", "Stavanger", "NO", 10'000'000});
    company({"976409426", "EQUINOR REFINING NORWAY AS", {}, 0, "Produksjon av raffinerte petroleumsprodukter", "Alver", "NO",
             200'000'000});
    company({"981602651", "MONGSTAD TERMINAL AS", {}, 0, "Lagring og oppbevaring", "Alver", "NO", 1'000'000, -99, -4});
    company({"925441923", "HAVVIND SØR AS", {}, 0, "Produksjon av elektrisitet fra vindkraft", "Kristiansand", "NO", 30'000'000, -2});
    company({"929108417", "AGDER ENERGI VEKST AS", {}, 0, "Produksjon av elektrisitet", "Kristiansand", "NO", 5'000'000});
    company({"993255629", "BARENTS GASS AS", {}, 0, "Rørtransport", "Hammerfest", "NO", 4'000'000});
    company({KYSTFISK, "KYSTFISK HOLDING ASA", {}, 0, "Hav- og kystfiske", "Ålesund", "NO", 120'000'000, -99, 99, true});
    company({"947120311", "HAVBRUK INVEST AS", {}, 0, invest, "Ålesund", "NO", 2'000'000});
    company({"951488736", "LOFOTEN SJØMAT AS", {}, 0, "Bearbeiding og konservering av fisk", "Vågan", "NO", 3'000'000});
    company({"962208159", "SVENSKA HAVSFISKE AB", {}, 0, "Hav- og kystfiske", {}, "SE", 0});
    company({"968332170", "KYSTFISK OPPDRETT AS", {}, 0, "Hav- og kystbasert fiskeoppdrett", "Ålesund", "NO", 10'000'000});
    company({"973119420", "MØRE SLAKTERI AS", {}, 0, "Bearbeiding og konservering av fisk", "Hareid", "NO", 1'500'000});
    company({"980515743", "BETONG ØSTLANDET AS", {}, 0, "Produksjon av ferdigbetong", "Lillestrøm", "NO", 200'000});

    auto stake = [&](Stake s) { r.stakes.push_back(std::move(s)); };
    stake({"912660680", EQUINOR, ORDINARY, 1'916'200'000, 1});
    stake({"997496600", EQUINOR, ORDINARY, 97'526'000, 3, 0.02});
    // The steep drift makes a figure run out: one year back the stake is 8,408,400, three years
    // back 1,201,200, and four years back the factor is 1 - 1.2 = -0.2, which shares_in() cuts to
    // 0.
    stake({EQUINOR, EQUINOR, ORDINARY, 12'012'000, 1, 0.3});
    stake({"986154868", EQUINOR, ORDINARY, 5'720'000, 2, -0.1});
    stake({EQUINOR, "990888213", ORDINARY, 3'000'000'000, 1});
    stake({EQUINOR, "915640117", ORDINARY, 50'000'000, 1});
    stake({EQUINOR, "988303887", ORDINARY, 10'000'000, 1});
    stake({EQUINOR, "925441923", ORDINARY, 10'002'000, 1, 0, -2});
    stake({EQUINOR, "993255629", ORDINARY, 1'960'000, 2});
    stake({"990888213", "976409426", ORDINARY, 200'000'000, 1});
    // A shared subsidiary: 65 % is held here and 35 % by 976409426, itself wholly held by the same
    // company, so a walk down meets 981602651 twice.
    stake({"990888213", "981602651", ORDINARY, 650'000, 1});
    stake({"976409426", "981602651", ORDINARY, 350'000, 1});
    stake({"915640117", "925441923", ORDINARY, 4'998'000, 1, 0, -2});
    stake({"929108417", "925441923", ORDINARY, 15'000'000, 1, 0, -2});
    stake({"919273844", "986154868", ORDINARY, 1'000'000, 1});
    stake({"919273844", "993255629", ORDINARY, 2'040'000, 1});
    // This stake and the next close a cycle: 919273844 holds 5 % of 920114562, which in turn holds
    // 60 % of 919273844.
    stake({"919273844", "920114562", ORDINARY, 5'000, 1, 0.1});
    stake({"920114562", "919273844", ORDINARY, 300'000, 2});
    stake({"920114562", "947120311", ORDINARY, 800'000, 1});
    const QString a = QStringLiteral("A-aksjer"), b = QStringLiteral("B-aksjer");
    stake({"947120311", KYSTFISK, a, 41'400'000, 4});
    // Two classes with one holder are two stakes. For the newest year links() makes one link of
    // them, 14,400,000 + 1,200,000 = 15,600,000 shares, or 13 %, with a class count of 2.
    stake({"951488736", KYSTFISK, a, 14'400'000, 2, 0.05});
    stake({"951488736", KYSTFISK, b, 1'200'000, 1, 0.1});
    stake({"962208159", KYSTFISK, b, 9'600'000, 1});
    stake({KYSTFISK, KYSTFISK, b, 1'440'000, 1, -0.15});
    stake({KYSTFISK, "968332170", ORDINARY, 10'000'000, 1});
    stake({KYSTFISK, "973119420", ORDINARY, 990'000, 1});
    stake({"951488736", "973119420", ORDINARY, 300'000, 1});

    // Hundreds of small investment companies, each in Kystfisk and every seventh in Equinor.
    static const char* const SURNAMES[] = {"BAKKE", "BERG",   "DAHL",   "EIDE",   "FJELL",   "HAGEN",     "HALVORSEN",
                                           "HANSEN", "HAUGE", "HOLM",   "JOHANSEN", "KRISTIANSEN", "LARSEN", "LUND",
                                           "MOEN",  "NILSEN", "OLSEN",  "PEDERSEN", "RUUD",   "SOLBERG",   "STRAND",
                                           "SVENDSEN", "TVEIT", "VIK",  "AAS",    "ØDEGAARD"};
    static const char* const SUFFIXES[] = {"INVEST AS",   "HOLDING AS", "KAPITAL AS", "EIENDOM AS",   "FINANS AS",
                                           "CAPITAL AS", "FORVALTNING AS", "VEKST AS", "PARTNERS AS", "INVESTERING AS"};
    static const char* const PLACES[] = {"Oslo", "Bergen", "Trondheim", "Stavanger", "Tromsø", "Ålesund",
                                         "Bodø", "Kristiansand", "Drammen", "Asker", "Bærum", "Sandnes"};
    // Runs on across both loops, from 0 to 259 (10 suffixes times 26 surnames).
    int i = 0;
    for (const char* suffix : SUFFIXES)
        for (const char* surname : SURNAMES) {
            // The numbers must be nine digits long and unlike those above, since by_orgnr keeps
            // one company per number. They run from 930000011 to 930320394 for i = 259.
            const QString orgnr = QString::number(930'000'000 + i * 1237 + 11);
            company({orgnr, QStringLiteral("%1 %2").arg(QString::fromUtf8(surname), QString::fromUtf8(suffix)), {}, 0,
                     i % 3 == 0 ? holding : invest, QString::fromUtf8(PLACES[i % 12]), "NO", 30'000 + (i % 9) * 10'000,
                     i % 11 == 0 ? -3 : -99});
            // The figures follow from i alone, so the register is the same on each run. For i = 20
            // the shares are 12,000 + 147,860 % 90,000 = 69,860, in 3 lots, with a drift of -1.5 *
            // 0.04 = -0.06.
            stake({orgnr, KYSTFISK, a, 12'000 + (i * 7393) % 90'000, 1 + i % 3, (i % 4 - 1.5) * 0.04, i % 11 == 0 ? -3 : -99});
            if (i % 5 == 0) stake({orgnr, KYSTFISK, b, 4'000 + (i * 911) % 20'000, 1});
            // No first offset is needed here or for the B shares: shares_in() also asks whether
            // the holder exists, so a company that starts at -3 holds nothing at -4.
            if (i % 7 == 0) stake({orgnr, EQUINOR, ORDINARY, 50'000 + (i * 3571) % 400'000, 1 + i % 2, 0.05});
            ++i;
        }

    // Inserting a number a second time would replace the first position, leaving the earlier
    // company out of reach of company_of().
    for (int k = 0; k < int(r.companies.size()); ++k) r.by_orgnr.insert(r.companies[std::size_t(k)].orgnr, k);
    for (int k = 0; k < int(r.stakes.size()); ++k) {
        r.holders_of[r.stakes[std::size_t(k)].company].push_back(k);
        r.holdings_of[r.stakes[std::size_t(k)].holder].push_back(k);
    }
    return r;
}

const Register& reg()
{
    // Built on the first call, and by one thread even if several arrive together. It need not be
    // rebuilt when the clock passes into May, as it holds offsets and no calendar years.
    static const Register r = build();
    return r;
}

// A year's extract is published in the spring after it: the year before last until May.
int latest_year()
{
    const QDate today = server_clock::today();
    // In April 2030 the newest year is 2028, from 1 May 2030 it is 2029. The offsets in the
    // register shift with it.
    return today.year() - (today.month() >= 5 ? 1 : 2);
}

// Null for a number that is not in the register. The pointer stays valid while the server runs,
// because the company list does not change after build().
const Company* company_of(const QString& orgnr)
{
    const auto it = reg().by_orgnr.constFind(orgnr);
    return it == reg().by_orgnr.constEnd() ? nullptr : &reg().companies[std::size_t(*it)];
}

bool exists_in(const Company& c, int year) { return year - latest_year() >= c.first_offset; }
bool share_company_in(const Company& c, int year) { return c.total > 0 && exists_in(c, year); }
// Only tells whether that year's extract carries the figure. It is also true for a company whose
// total is 0, which is why pct_of() tests both.
bool has_total_in(const Company& c, int year) { return year - latest_year() != c.no_total_offset; }

QString name_in(const Company& c, int year)
{
    // For renamed = -1 the offsets -2 and below give the former name, -1 and 0 the present one. A
    // company without a former name keeps `name` throughout.
    return c.renamed != 0 && year - latest_year() < c.renamed && !c.former.isEmpty() ? c.former : c.name;
}

// The stake's shares in `year`; 0 when it did not exist then.
qint64 shares_in(const Stake& s, int year)
{
    const int offset = year - latest_year();
    if (offset < s.first_offset) return 0;
    const Company* held = company_of(s.company);
    const Company* holder = company_of(s.holder);
    // Both ends must be in the register and exist that year. Callers rely on this: a result above
    // 0 means that company_of() finds the holder and the held company.
    if (!held || !holder || !exists_in(*held, year) || !exists_in(*holder, year)) return 0;
    // Linear in the newest figure, not compounded: 5,720,000 with a drift of -0.1 is 6,864,000 two
    // years back. The floor of 0 catches positive drifts that would go below nothing.
    return std::max<qint64>(0, std::llround(double(s.shares) * (1.0 + s.drift * offset)));
}

// The same number can leave as a JSON integer or as text, and handlers mix both within one list,
// so a client has to accept either. Nothing is lost as an integer, for the numbers start with 9.
Json orgnr_json(const QString& orgnr, bool as_number)
{
    return as_number ? Json(orgnr.toLongLong()) : Json(to_std(orgnr));
}

Json opt_text(const QString& t) { return t.isEmpty() ? Json(nullptr) : Json(to_std(t)); }

double round_to(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// Null, not 0, where the percentage is unknown: the held company has no shares of its own, or that
// year's extract has no total. Otherwise four decimals, as 10,002,000 of 30,000,000 gives 33.34.
// Values above 100 are not cut.
Json pct_of(qint64 shares, const Company& held, int year)
{
    if (!has_total_in(held, year) || held.total <= 0) return nullptr;
    return round_to(100.0 * double(shares) / double(held.total), 4);
}

// A holder's or a holding's shares summed over classes in one year.
struct Link {
    QString orgnr;
    qint64 shares = 0;
    int classes = 0;
};

// Holders of `orgnr` (up) or companies it holds (down) in `year`, largest stake first; the
// company's own shares are left out.
std::vector<Link> links(const QString& orgnr, int year, bool up)
{
    std::vector<Link> out;
    const auto& index = up ? reg().holders_of : reg().holdings_of;
    for (int k : index.value(orgnr)) {
        const Stake& s = reg().stakes[std::size_t(k)];
        const QString other = up ? s.holder : s.company;
        const qint64 n = shares_in(s, year);
        // A stake that is not there that year counts 0 and must not leave an empty link behind.
        if (other == orgnr || n <= 0) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Link& l) { return l.orgnr == other; });
        if (it == out.end()) {
            out.push_back({other, 0, 0});
            // push_back may move the elements, so the iterator is taken anew.
            it = out.end() - 1;
        }
        it->shares += n;
        it->classes += 1;
    }
    // Going up, the links share one total and the order is that of the shares. Going down, each is
    // measured against the total of its own held company, so a full small subsidiary comes before
    // a minor part of a giant. A held company without a total counts 0 and goes last.
    auto stake_pct = [&](const Link& l) {
        const Company* held = company_of(up ? orgnr : l.orgnr);
        return held && held->total > 0 ? double(l.shares) / double(held->total) : 0.0;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Link& x, const Link& y) { return stake_pct(x) > stake_pct(y); });
    return out;
}

// What links() leaves out: the company's own shares, summed over classes.
qint64 self_shares(const QString& orgnr, int year)
{
    qint64 n = 0;
    for (int k : reg().holders_of.value(orgnr))
        if (const Stake& s = reg().stakes[std::size_t(k)]; s.holder == orgnr) n += shares_in(s, year);
    return n;
}

// The part of a company's own register that is neither corporate nor its own, in percent.
std::optional<double> other_pct(const Company& c, int year)
{
    if (!share_company_in(c, year) || !has_total_in(c, year)) return std::nullopt;
    qint64 listed = 0;
    // Takes in the company's own shares too, so only what nobody listed is left. With 990,000 +
    // 300,000 listed of 1,500,000 the result is 14. The floor of 0 applies if the list adds up to
    // more than the total.
    for (int k : reg().holders_of.value(c.orgnr)) listed += shares_in(reg().stakes[std::size_t(k)], year);
    return std::max(0.0, 100.0 * double(c.total - listed) / double(c.total));
}

// No value means that *error has been filled and must be returned. A missing or blank year is the
// newest one. A four-digit year that is not loaded passes here; handlers test that with loaded().
std::optional<int> year_param(const HttpRequest& request, HttpResponse* error)
{
    const std::optional<QString> text = query_param(request, QStringLiteral("year"));
    if (!text || text->trimmed().isEmpty()) return latest_year();
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    if (!four.match(text->trimmed()).hasMatch()) {
        *error = error_response(HttpStatus::UnprocessableEntity, QStringLiteral("year must be four digits"));
        return std::nullopt;
    }
    return text->trimmed().toInt();
}

bool loaded(int year) { return years_loaded().contains(year); }

// has_year is written only when the caller passes a value, so search(), which asks for no year,
// leaves the key out.
Json coverage(std::optional<bool> has_year)
{
    Json years = Json::array();
    QList<int> ys = years_loaded();
    // Any order: the newest first, as the extract was loaded.
    std::reverse(ys.begin(), ys.end());
    for (int y : ys) years.push_back(y);
    Json c = Json::object();
    c["years_loaded"] = std::move(years);
    if (has_year) c["has_year"] = *has_year;
    return c;
}

// Null means that *error is filled: 422 for a malformed number, 404 for an unknown one. A holder
// without share capital is found as well, so handlers that need a share company test
// share_company_in() themselves.
const Company* company_arg(const ServerContext::Call& call, HttpResponse* error)
{
    const QString orgnr = call.args.value(0);
    static const QRegularExpression nine(QStringLiteral("^\\d{9}$"));
    if (!nine.match(orgnr).hasMatch()) {
        *error = error_response(HttpStatus::UnprocessableEntity, QStringLiteral("an organisasjonsnummer has nine digits"));
        return nullptr;
    }
    const Company* c = company_of(orgnr);
    if (!c) *error = error_response(HttpStatus::NotFound, QStringLiteral("no company %1 in the share register").arg(orgnr));
    return c;
}

// Counts holders, not stakes: one with both A and B shares counts once, and the company itself
// does not count.
int corporate_holders(const Company& c, int year)
{
    QSet<QString> holders;
    for (int k : reg().holders_of.value(c.orgnr))
        if (const Stake& s = reg().stakes[std::size_t(k)]; s.holder != c.orgnr && shares_in(s, year) > 0) holders.insert(s.holder);
    return int(holders.size());
}

// Looks only at share companies of the newest year, so a ministry or fund is not found here. At
// most 25 hits are returned, those whose name starts with the query first, then those with more
// corporate holders.
HttpResponse search(const ServerContext::Call& call)
{
    const QString q = query_param(call.request, QStringLiteral("q")).value_or(QString()).trimmed();
    if (q.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is required"));
    const QString upper = q.toUpper();
    QString digits = upper;
    // Lets a number be typed in groups: "923 609 016" is looked up as 923609016.
    digits.remove(QLatin1Char(' '));
    static const QRegularExpression nine(QStringLiteral("^\\d{9}$"));
    const bool by_number = nine.match(digits).hasMatch();
    const QStringList words = upper.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int year = latest_year();
    struct Hit {
        const Company* c;
        int rank;
        int holders;
    };
    std::vector<Hit> hits;
    for (const Company& c : reg().companies) {
        if (!share_company_in(c, year)) continue;
        bool match = false;
        if (by_number) {
            match = c.orgnr == digits;
        } else {
            // The words may come in any order, and each may be found in either name: "arktisk
            // vekst" finds ARCTIC VEKST AS, formerly ARKTISK KAPITAL AS. The comparison minds
            // case, which works because the query is in capitals like the stored names.
            match = std::all_of(words.begin(), words.end(), [&](const QString& w) {
                return c.name.contains(w) || (!c.former.isEmpty() && c.former.contains(w));
            });
        }
        if (match) hits.push_back({&c, c.name.startsWith(upper) ? 0 : 1, corporate_holders(c, year)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
        return x.rank != y.rank ? x.rank < y.rank : x.holders > y.holders;
    });
    Json companies = Json::array();
    for (std::size_t k = 0; k < hits.size() && k < 25; ++k) {
        Json m = Json::object();
        // The second, fourth and further even hits carry the number as an integer.
        m["orgnr"] = orgnr_json(hits[k].c->orgnr, k % 2 == 1);
        m["company_name"] = to_std(hits[k].c->name);
        m["corporate_holders"] = hits[k].holders;
        companies.push_back(std::move(m));
    }
    Json out = Json::object();
    out["query"] = to_std(upper);
    out["companies"] = std::move(companies);
    out["coverage"] = coverage(std::nullopt);
    return json_response(out);
}

// Gives the register twice over: `shareholders` has one row per stake, `combined` one per holder
// with classes summed. A company or year outside the register is no error; it answers with
// in_register false and no shareholder rows.
HttpResponse shareholders(const ServerContext::Call& call)
{
    HttpResponse error;
    const Company* c = company_arg(call, &error);
    if (!c) return error;
    const std::optional<int> year = year_param(call.request, &error);
    if (!year) return error;
    const int y = *year;
    const bool present = loaded(y) && share_company_in(*c, y);
    // False for the oldest loaded year, so share_change is null there rather than the whole
    // holding shown as new.
    const bool has_previous = loaded(y - 1);
    const bool has_total = present && has_total_in(*c, y);

    Json out = Json::object();
    out["orgnr"] = to_std(c->orgnr);
    out["company_name"] = to_std(name_in(*c, y));
    out["fiscal_year"] = y;
    out["as_of"] = to_std(QStringLiteral("%1-12-31").arg(y));
    out["in_register"] = present;
    out["total_shares"] = has_total ? Json(c->total) : Json(nullptr);

    struct Row {
        const Stake* s;
        qint64 shares;
    };
    std::vector<Row> rows;
    if (present)
        for (int k : reg().holders_of.value(c->orgnr))
            if (const Stake& s = reg().stakes[std::size_t(k)]; shares_in(s, y) > 0) rows.push_back({&s, shares_in(s, y)});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& z) { return x.shares > z.shares; });

    qint64 corporate = 0, treasury = 0;
    int treasury_rows = 0;
    QSet<QString> holders, classes;
    Json list = Json::array();
    for (const Row& row : rows) {
        const Stake& s = *row.s;
        // Not null: the row was kept because shares_in() was above 0, which needs a known holder.
        const Company* h = company_of(s.holder);
        const bool self = s.holder == c->orgnr;
        // The company itself is counted here when it holds its own shares. So `count` can be one
        // more than the corporate_holders of search(), and wholly_private is false for a company
        // with treasury shares alone.
        holders.insert(s.holder);
        classes.insert(s.share_class);
        if (self) {
            treasury += row.shares;
            ++treasury_rows;
        } else {
            corporate += row.shares;
        }
        Json j = Json::object();
        // The third row, the sixth and so on carry the number as an integer; `combined` uses text
        // throughout.
        j["holder_orgnr"] = orgnr_json(s.holder, list.size() % 3 == 2);
        j["holder_name"] = to_std(name_in(*h, y));
        j["current_name"] = name_in(*h, y) != h->name ? Json(to_std(h->name)) : Json(nullptr);
        j["country"] = to_std(h->country);
        j["share_class"] = to_std(s.share_class);
        j["shares"] = row.shares;
        j["pct"] = has_total ? pct_of(row.shares, *c, y) : Json(nullptr);
        // A stake that was not there the year before counted 0, so its change equals its shares.
        // Equinor's own shares in the newest year give 12,012,000 - 8,408,400 = 3,603,600.
        j["share_change"] = has_previous ? Json(row.shares - shares_in(s, y - 1)) : Json(nullptr);
        j["lots"] = s.lots;
        j["industry"] = opt_text(h->industry);
        j["municipality"] = opt_text(h->municipality);
        // The flag is carried on Equinor's own rows only; elsewhere the number tells.
        if (self && c->orgnr == EQUINOR) j["is_treasury"] = true;
        list.push_back(std::move(j));
    }
    Json combined = Json::array();
    for (const Link& l : links(c->orgnr, y, true)) {
        const Company* h = company_of(l.orgnr);
        Json j = Json::object();
        j["holder_orgnr"] = to_std(l.orgnr);
        j["holder_name"] = to_std(name_in(*h, y));
        j["current_name"] = name_in(*h, y) != h->name ? Json(to_std(h->name)) : Json(nullptr);
        j["country"] = to_std(h->country);
        j["is_treasury"] = false;
        j["shares"] = l.shares;
        j["pct"] = has_total ? pct_of(l.shares, *c, y) : Json(nullptr);
        combined.push_back(std::move(j));
    }
    // links() leaves the company's own shares out, so they are put in as one entry, before the
    // first entry with fewer shares. If none has fewer, it goes to the end.
    if (treasury > 0) {
        Json j = Json::object();
        j["holder_orgnr"] = to_std(c->orgnr);
        j["holder_name"] = to_std(name_in(*c, y));
        j["current_name"] = nullptr;
        j["country"] = to_std(c->country);
        j["is_treasury"] = true;
        j["shares"] = treasury;
        j["pct"] = has_total ? pct_of(treasury, *c, y) : Json(nullptr);
        // In stake order, as the rest.
        auto at = std::find_if(combined.begin(), combined.end(),
                               [&](const Json& e) { return e["shares"].get<qint64>() < treasury; });
        combined.insert(at, std::move(j));
    }
    // May fall below 0 when the rows add up to more than the total. The answer shows 0 then, and
    // rows_reconcile turns false to tell it from a register that is exactly full.
    const qint64 other = present ? c->total - corporate - treasury : 0;
    out["count"] = int(holders.size());
    out["corporate_pct"] = has_total ? pct_of(corporate, *c, y) : Json(nullptr);
    out["other_pct"] = has_total ? pct_of(std::max<qint64>(0, other), *c, y) : Json(nullptr);
    out["other_shares"] = has_total ? Json(std::max<qint64>(0, other)) : Json(nullptr);
    out["treasury_rows"] = treasury_rows;
    out["treasury_pct"] = has_total && treasury > 0 ? pct_of(treasury, *c, y) : Json(nullptr);
    out["multi_class"] = classes.size() > 1;
    // Without rows no class was seen, but a company has at least one.
    out["share_classes"] = std::max<int>(1, int(classes.size()));
    out["has_previous"] = has_previous;
    out["has_total"] = has_total;
    out["rows_reconcile"] = !present || corporate + treasury <= c->total;
    out["wholly_private"] = present && holders.isEmpty();
    out["coverage"] = coverage(loaded(y) && share_company_in(*c, y));
    out["shareholders"] = std::move(list);
    // Kept off Kystfisk's answer, whose rows the client combines itself.
    if (c->orgnr != KYSTFISK) out["combined"] = std::move(combined);
    return json_response(out);
}

// The reverse view: what this company holds. It works for holders without share capital too, since
// only the year and the company's existence are asked. Rows come per stake in register order, with
// the company's own shares marked as treasury.
HttpResponse holdings(const ServerContext::Call& call)
{
    HttpResponse error;
    const Company* c = company_arg(call, &error);
    if (!c) return error;
    const std::optional<int> year = year_param(call.request, &error);
    if (!year) return error;
    const int y = *year;
    const bool has_previous = loaded(y - 1);
    Json rows = Json::array();
    QHash<QString, qint64> per_company;
    if (loaded(y) && exists_in(*c, y))
        for (int k : reg().holdings_of.value(c->orgnr)) {
            const Stake& s = reg().stakes[std::size_t(k)];
            const qint64 n = shares_in(s, y);
            if (n <= 0) continue;
            const Company* held = company_of(s.company);
            Json j = Json::object();
            j["orgnr"] = orgnr_json(held->orgnr, rows.size() % 2 == 1);
            j["company_name"] = to_std(name_in(*held, y));
            j["current_name"] = name_in(*held, y) != held->name ? Json(to_std(held->name)) : Json(nullptr);
            j["share_class"] = to_std(s.share_class);
            j["shares"] = n;
            // Depends on the held company, so one row may have null here while its neighbours have
            // a figure.
            j["pct"] = pct_of(n, *held, y);
            j["share_change"] = has_previous ? Json(n - shares_in(s, y - 1)) : Json(nullptr);
            j["industry"] = opt_text(held->industry);
            j["municipality"] = opt_text(held->municipality);
            j["is_treasury"] = held->orgnr == c->orgnr;
            rows.push_back(std::move(j));
            // Summed over classes for the counts below; own shares are neither a company held nor
            // a majority stake.
            if (held->orgnr != c->orgnr) per_company[held->orgnr] += n;
        }
    int majority = 0;
    // More than half is needed, and whole numbers keep the border exact: 15,000,000 of 30,000,000
    // is no majority as 30,000,000 is not above 30,000,000, while 650,000 of 1,000,000 is one.
    for (auto it = per_company.constBegin(); it != per_company.constEnd(); ++it)
        if (const Company* held = company_of(it.key()); held && held->total > 0 && 2 * it.value() > held->total) ++majority;
    Json out = Json::object();
    out["orgnr"] = to_std(c->orgnr);
    out["fiscal_year"] = y;
    out["holder_name"] = to_std(name_in(*c, y));
    out["companies"] = int(per_company.size());
    out["majority_stakes"] = majority;
    out["holdings"] = std::move(rows);
    return json_response(out);
}

// One entry per loaded year, oldest first, without the years before the company existed.
// corporate_pct is null where there is no total to measure against, yet owns_companies is still
// given.
HttpResponse history(const ServerContext::Call& call)
{
    HttpResponse error;
    const Company* c = company_arg(call, &error);
    if (!c) return error;
    Json years = Json::array();
    for (int y : years_loaded()) {
        if (!exists_in(*c, y)) continue;
        qint64 corporate = 0;
        for (int k : reg().holders_of.value(c->orgnr))
            if (const Stake& s = reg().stakes[std::size_t(k)]; s.holder != c->orgnr) corporate += shares_in(s, y);
        Json j = Json::object();
        j["fiscal_year"] = y;
        j["corporate_pct"] = share_company_in(*c, y) && has_total_in(*c, y) ? pct_of(corporate, *c, y) : Json(nullptr);
        j["owns_companies"] = int(links(c->orgnr, y, false).size());
        years.push_back(std::move(j));
    }
    Json out = Json::object();
    out["years"] = std::move(years);
    return json_response(out);
}

// One side of the whole chain, walked depth first so that a company's first position is the
// board's first placement of it.
class Walk {
public:
    // The focal company counts as seen from the start, so a cycle leading back to it shows as a
    // repeat.
    Walk(const Company& focal, int year, bool up) : focal_(focal), year_(year), up_(up) { seen_.insert(focal.orgnr); }

    // To be called once, and before companies() and depth_reached(), which report what this walk
    // has gathered. A second call would find the companies seen already and mark them as repeats.
    // The first level is listed in full; the node budget applies from depth 2 on.
    Json nodes()
    {
        Json out = Json::array();
        if (!loaded(year_) || !exists_in(focal_, year_)) return out;
        for (const Link& l : links(focal_.orgnr, year_, up_)) out.push_back(entry(l, focal_, 1, 100.0));
        // Own shares are a leaf at the end of the first level. They are no extra company, so seen_
        // is left alone.
        if (const qint64 self = self_shares(focal_.orgnr, year_); self > 0) {
            Json t = base(focal_, self, 1, focal_, 1);
            t["is_treasury"] = true;
            t["path_pct"] = t["pct"];
            out.push_back(std::move(t));
        }
        return out;
    }
    // Less the focal company. Repeats and the treasury node do not add to it.
    int companies() const { return int(seen_.size()) - 1; }
    int depth_reached() const { return depth_; }

private:
    // Fills the fields common to all nodes with their defaults; entry() and nodes() overwrite
    // those that differ. `nearer` is the neighbour on the side of the focal company.
    Json base(const Company& c, qint64 shares, int classes, const Company& nearer, int depth)
    {
        // The percentage is always of the held company: going up that is the nearer one, going
        // down it is c.
        const Company& held = up_ ? nearer : c;
        Json j = Json::object();
        j["orgnr"] = to_std(c.orgnr);
        j["name"] = to_std(name_in(c, year_));
        j["current_name"] = name_in(c, year_) != c.name ? Json(to_std(c.name)) : Json(nullptr);
        j["country"] = to_std(c.country);
        j["industry"] = opt_text(c.industry);
        j["municipality"] = opt_text(c.municipality);
        j["pct"] = pct_of(shares, held, year_);
        j["shares"] = shares;
        j["classes"] = classes;
        j["depth"] = depth;
        const std::optional<double> other = other_pct(c, year_);
        j["other_pct"] = other ? Json(round_to(*other, 4)) : Json(nullptr);
        j["is_treasury"] = false;
        j["repeat"] = false;
        j["truncated"] = false;
        j["children_total"] = 0;
        j["children"] = Json::array();
        depth_ = std::max(depth_, depth);
        return j;
    }

    // Places one company and then its own links below it, depth first. `path` is the share of the
    // focal chain that reaches `nearer`, in percent; the first level gets 100.
    Json entry(const Link& link, const Company& nearer, int depth, double path)
    {
        const Company& c = *company_of(link.orgnr);
        Json j = base(c, link.shares, link.classes, nearer, depth);
        // An unknown percentage counts as 0, so the path is 0 there and for the nodes below.
        const double hop = j["pct"].is_number() ? j["pct"].get<double>() : 0.0;
        // Shares multiply along the chain: 5 % of a company that holds 60 % gives 5 * 60 / 100 =
        // 3. The unrounded value goes down to the children.
        const double here = path * hop / 100.0;
        j["path_pct"] = round_to(here, 4);
        const std::vector<Link> next = links(c.orgnr, year_, up_);
        j["children_total"] = int(next.size());
        // A repeat keeps its own pct and path but shows no children, only their number. Down from
        // Equinor, 981602651 is first placed under 976409426 with a path of 35 and then again
        // under 990888213 with 65, as a repeat.
        if (seen_.contains(c.orgnr)) {
            j["repeat"] = true;
            return j;
        }
        // Must come before the recursion, or a cycle would be unrolled until the depth limit.
        seen_.insert(c.orgnr);
        // Before the depth test, so that a company with nothing below it is not called truncated.
        if (next.empty()) return j;
        if (depth >= WALK_DEPTH) {
            j["truncated"] = true;
            return j;
        }
        Json children = Json::array();
        for (const Link& l : next) {
            // The focal company is in seen_ as well, so a budget of 400 leaves 399 others. The
            // parent whose list was cut short is the one marked.
            if (int(seen_.size()) >= WALK_NODES) {
                j["truncated"] = true;
                break;
            }
            children.push_back(entry(l, c, depth + 1, here));
        }
        j["children"] = std::move(children);
        return j;
    }

    // A reference, so the company must outlive the walk; graph() passes one from the register.
    const Company& focal_;
    int year_;
    bool up_;
    QSet<QString> seen_;
    int depth_ = 0;
};

// The direction has no default: after trimming it must be exactly "up" (holders) or "down"
// (holdings), in small letters.
HttpResponse graph(const ServerContext::Call& call)
{
    HttpResponse error;
    const Company* c = company_arg(call, &error);
    if (!c) return error;
    const QString direction = query_param(call.request, QStringLiteral("direction")).value_or(QString()).trimmed();
    if (direction != QLatin1String("up") && direction != QLatin1String("down"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("direction must be up or down"));
    const std::optional<int> year = year_param(call.request, &error);
    if (!year) return error;
    Walk walk(*c, *year, direction == QLatin1String("up"));
    // Runs the walk; the counts written below are 0 until then.
    Json nodes = walk.nodes();
    Json out = Json::object();
    out["direction"] = to_std(direction);
    out["orgnr"] = to_std(c->orgnr);
    out["fiscal_year"] = *year;
    out["as_of"] = to_std(QStringLiteral("%1-12-31").arg(*year));
    out["companies"] = walk.companies();
    out["depth_reached"] = walk.depth_reached();
    out["nodes"] = std::move(nodes);
    return json_response(out);
}

// <arg> is the organisation number that company_arg() reads as the first argument.
void register_no_ownership_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no-ownership/search"), bearer, search);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no-ownership/<arg>/shareholders"), bearer, shareholders);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no-ownership/<arg>/holdings"), bearer, holdings);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no-ownership/<arg>/history"), bearer, history);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/no-ownership/<arg>/graph"), bearer, graph);
}

const RouteRegistrar registrar("no-ownership", register_no_ownership_routes);

}  // namespace

// With 2029 as the newest year this gives 2025 to 2029. coverage() reverses the list and so
// depends on the rising order.
QList<int> years_loaded()
{
    QList<int> out;
    const int latest = latest_year();
    for (int y = latest - YEARS_LOADED + 1; y <= latest; ++y) out << y;
    return out;
}

}  // namespace no_ownership
