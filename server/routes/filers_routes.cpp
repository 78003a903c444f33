/*
 * Answers searches for investment managers and requests for one quarter's portfolio from a fixed
 * table and numbers drawn from stable_noise. No positions are stored: holdings() works them out
 * anew from the manager, the listing and the quarter, and both search() and portfolio() build on
 * it. portfolio() runs it for two neighbouring quarters and compares them by key, so the parts of
 * a position meant to last must be drawn without the quarter. The newest quarter follows from the
 * date passed in, and the route handlers supply today's.
 */
#include "server/routes/filers_routes.h"

#include "server/http_json.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace filers {
namespace {

// Decides what an answer may show. UnknownScale has positions but withholds money values and
// weights; Notice has stored quarters but no positions; Empty has neither. Thousands differs from
// Holdings in the reported scale label, not in how values are calculated.
enum class Kind { Holdings, Thousands, UnknownScale, Notice, Empty };

// The text members point at string literals, so a Filer owns nothing and can be copied freely.
struct Filer {
    const char* cik;
    const char* name;
    Kind kind;
    double share;    // how much of each resolved name it tends to hold, 0..1 of a base
    double breadth;  // the chance it holds a given listing at all
    // Counted back from the newest quarter on file; 0 makes the period and total null.
    int quarters;    // quarters stored
};

const std::vector<Filer>& table()
{
    static const std::vector<Filer> t{
        {"1067983", "BERKSHIRE HATHAWAY INC", Kind::Holdings, 1.0, 0.35, 4},
        {"1374170", "NORGES BANK", Kind::Holdings, 0.25, 0.95, 4},
        {"1582090", "FJORDVIEW CAPITAL MANAGEMENT LLC", Kind::Thousands, 0.05, 0.55, 4},
        {"1610520", "HARBORLINE ADVISORS LP", Kind::UnknownScale, 0.02, 0.45, 3},
        {"1745211", "NORTHGATE WEALTH PARTNERS LLC", Kind::Notice, 0.0, 0.0, 2},
        {"1802246", "CEDAR RIDGE ASSET MANAGEMENT", Kind::Holdings, 0.01, 0.5, 1},
        {"1890017", "GLACIER POINT HOLDINGS LLC", Kind::Empty, 0.0, 0.0, 0},
    };
    return t;
}

// The pointer refers to the static table and stays valid for the life of the program; null means
// an unknown number.
const Filer* find(const QString& cik)
{
    for (const Filer& f : table())
        if (cik == QLatin1String(f.cik)) return &f;
    return nullptr;
}

using stable_noise::mix;
using stable_noise::unit;

// Goes to the first day of the quarter's last month, one month on and one day back, so month
// lengths need no table: quarter 1 goes from 1 March to 1 April to 31 March.
QDate quarter_end(int year, int q) { return QDate(year, q * 3, 1).addMonths(1).addDays(-1); }
QString quarter_text(int year, int q) { return QStringLiteral("%1Q%2").arg(year).arg(q); }

// A plain value with q from 1 to 4; the zeros of a default-made one are no real quarter.
// previous() crosses the year, so 2026Q1 is followed by 2025Q4.
struct Quarter {
    int year = 0, q = 0;
    QDate end() const { return quarter_end(year, q); }
    Quarter previous() const { return q == 1 ? Quarter{year - 1, 4} : Quarter{year, q - 1}; }
    QString text() const { return quarter_text(year, q); }
};

// The newest quarter whose filing deadline has passed on `today`.
Quarter latest(QDate today)
{
    // Starts at the quarter containing today and steps back until quarter end plus 45 days is
    // reached. On 10 May 2026 the first quarter would need 15 May, so the result is 2025Q4; on 15
    // May it becomes 2026Q1.
    Quarter q{today.year(), (today.month() - 1) / 3 + 1};
    while (q.end().addDays(45) > today) q = q.previous();
    return q;
}

// Issuers a filing names that map to no listing of the stand-in.
const char* const UNRESOLVED[] = {"SPDR GOLD TRUST", "ISHARES CORE MSCI EAFE ETF", "TAIWAN SEMICONDUCTOR MFG LTD ADR",
                                  "PIMCO CORPORATE & INCOME FD", "LIBERTY BROADBAND CORP SER C"};

// `key` identifies the same holding across quarters: the security id for a listing, 9000 plus an
// index for an unresolved issuer. An empty ticker marks the unresolved ones. The value is not kept
// but calculated as shares times price where needed.
struct Position {
    QString issuer, ticker;
    quint32 key = 0;
    double shares = 0;
    double price = 0;
    int rows = 1;
};

// The pointers refer to the elements of all_securities(), so they are good only as long as that
// list is.
std::vector<const Security*> us_stocks()
{
    std::vector<const Security*> out;
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Stock && s.exchange == QLatin1String("US")) out.push_back(&s);
    return out;
}

double close_near(const Security& s, QDate day, QDate today)
{
    // Looks back eight days because a quarter may end on a weekend or holiday; the last bar in the
    // window counts. Without bars the security's general level serves as the price.
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, day.addDays(-8), day, today);
    return bars.empty() ? s.level : bars.back().close;
}

// What the filer held at a quarter end, one position per CUSIP.
std::vector<Position> holdings(const Filer& f, const Quarter& q, QDate today)
{
    std::vector<Position> out;
    if (f.kind == Kind::Notice || f.kind == Kind::Empty) return out;
    const quint32 cik = QString::fromLatin1(f.cik).toUInt();
    // Numbers the quarters without gaps across years: 2025Q4 is 8104 and 2026Q1 is 8105.
    const quint32 qk = quint32(q.year * 4 + q.q);
    const QString own = QString::fromLatin1(f.name).section(QLatin1Char(' '), 0, 0);
    for (const Security* s : us_stocks()) {
        // A manager does not report its own shares as a holding.
        if (s->name.toUpper().startsWith(own)) continue;
        const quint32 key = quint32(s->id);
        // Drawn without the quarter, so a core name stays core. The churn draw includes it and
        // changes each quarter.
        const bool core = unit(cik, key) < f.breadth;
        const bool churn = unit(cik, key, qk) < 0.12;
        // A core name is held unless its quarterly draw is 0.06 or less; another name is held when
        // its churn draw is below 0.12. These gaps and visits are what later show up as new and
        // exited positions.
        if (!(core ? unit(cik, key, qk + 7) > 0.06 : churn)) continue;
        // The base is free of the quarter, so a position keeps its size over time. With a share of
        // 0.25 and both draws at 0.5 it is 200,000 + 25,000,000 = 25,200,000 shares.
        const double base = std::round(2.0e5 + 4.0e8 * f.share * unit(cik, key, 3) * unit(cik, key, 4));
        // The quarter's move away from the base, not from the quarter before. A draw below 0.3
        // means no move, and two such quarters in a row compare as held. Otherwise a second draw
        // of 0.7 gives +0.1, or 10 percent more shares. A name held through churn drew below 0.12
        // here, so its drift is 0.
        const double drift = unit(cik, key, qk) < 0.3 ? 0.0 : (unit(cik, key, qk + 1) - 0.45) * 0.4;
        // The row count is 1 to 4 for managers with a share above 0.2 and 1 or 2 for the others.
        Position p{s->name.toUpper(), s->ticker, key, std::round(base * (1.0 + drift)), close_near(*s, q.end(), today),
                   1 + int(unit(cik, key, 5) * (f.share > 0.2 ? 4 : 2))};
        out.push_back(p);
    }
    for (quint32 k = 0; k < std::size(UNRESOLVED); ++k) {
        // The integer division keeps the draw the same for eight quarters: 8104 to 8111, which is
        // 2025Q4 to 2027Q3, all give 1013. Shares and price below leave the quarter out too, so
        // such a line compares as held while it stays.
        if (unit(cik, 9000 + k, qk / 8) > f.breadth * 0.8) continue;
        out.push_back({QString::fromLatin1(UNRESOLVED[k]), QString(), 9000 + k, std::round(5.0e4 + 3.0e6 * unit(cik, k, 6)),
                       20.0 + 80.0 * unit(cik, k, 8), 1});
    }
    return out;
}

// Rounds to whole units and passes "no value" on as null. As text the number is written out
// without an exponent, so 1234.6 becomes "1235".
Json money(std::optional<double> v, bool text = false)
{
    if (!v) return nullptr;
    const double r = std::round(*v);
    return text ? Json(QString::number(r, 'f', 0).toStdString()) : Json(r);
}

}  // namespace

QStringList stored_quarters(QDate today, int count)
{
    QStringList out;
    Quarter q = latest(today);
    for (int i = 0; i < count; ++i, q = q.previous()) out << q.text();
    return out;
}

Json search(const QString& query, QDate today)
{
    const QString text = query.simplified().toUpper();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Json list = Json::array();
    for (const Filer& f : table()) {
        const QString name = QString::fromLatin1(f.name);
        // A filer matches by its exact number or by having every word somewhere in its name, in
        // whatever order. all_of is true for an empty list, so the check on `words` below is what
        // stops a blank query from listing the whole table.
        const bool hit = text == QLatin1String(f.cik) ||
                         std::all_of(words.begin(), words.end(), [&](const QString& w) { return name.contains(w); });
        if (!hit || words.isEmpty()) continue;
        double total = 0;
        int rows = 0;
        const Quarter q = latest(today);
        if (f.quarters > 0)
            for (const Position& p : holdings(f, q, today)) total += p.shares * p.price, rows += p.rows;
        list.push_back({{"cik", f.cik},
                        {"filer_name", f.name},
                        {"latest_period", f.quarters > 0 ? Json(q.text().toStdString()) : Json(nullptr)},
                        {"holdings", rows},
                        {"total_value", f.kind == Kind::UnknownScale || f.quarters == 0 ? Json(nullptr) : money(total, true)}});
    }
    return {{"filers", std::move(list)}, {"query", text.toStdString()}};
}

// Two outcomes return nothing: an unknown filer and a missing period. Only the second sets
// *missing_period, and it is not cleared here, so the caller must start it at false.
std::optional<Json> portfolio(const QString& cik, const QString& period, QDate today, bool* missing_period)
{
    const Filer* f = find(cik);
    if (!f) return std::nullopt;
    const QStringList periods = stored_quarters(today, f->quarters);
    if (!period.isEmpty() && !periods.contains(period)) {
        *missing_period = true;
        return std::nullopt;
    }
    Quarter q = latest(today);
    // This loop ends only because the period was found among the stored quarters above; an
    // unchecked text could step back without end.
    if (!period.isEmpty())
        while (q.text() != period) q = q.previous();
    // The oldest stored quarter has nothing to compare with, so its positions get the status
    // "unknown" and there are no exits.
    const bool has_previous = periods.contains(q.previous().text());
    const bool withheld = f->kind == Kind::UnknownScale;
    std::vector<Position> now = holdings(*f, q, today);
    const std::vector<Position> before = has_previous ? holdings(*f, q.previous(), today) : std::vector<Position>{};
    // Points into `before`, which is const and stays in place. `now` is sorted further down, so
    // pointers into it would not be safe to keep here.
    QMap<quint32, const Position*> prior;
    for (const Position& p : before) prior.insert(p.key, &p);

    double total = 0;
    int rows = 0, resolved = 0;
    for (const Position& p : now) {
        total += p.shares * p.price;
        rows += p.rows;
        resolved += !p.ticker.isEmpty();
    }
    // Largest value first. The concentration figures below add up the front of this list and
    // depend on the order.
    std::sort(now.begin(), now.end(), [](const Position& a, const Position& b) { return a.shares * a.price > b.shares * b.price; });
    // A filer reporting thousands has its values scaled back to dollars here.
    auto position = [&](const Position& p, const Position* was, bool exited) {
        // An exited position counts as zero shares, so its change comes out as minus the whole
        // prior holding.
        const double value = exited ? 0.0 : p.shares * p.price;
        const double shares = exited ? 0.0 : p.shares;
        QString status = QStringLiteral("unknown");
        std::optional<double> prior_shares, change, change_pct;
        if (has_previous) {
            prior_shares = was ? was->shares : 0.0;
            change = shares - *prior_shares;
            // From 200,000 to 250,000 shares the change is 50,000 and 25 percent. A new position
            // has a prior count of 0 and gets no percentage.
            if (*prior_shares > 0) change_pct = *change / *prior_shares * 100.0;
            status = exited         ? QStringLiteral("exited")
                     : !was         ? QStringLiteral("new")
                     : *change > 0  ? QStringLiteral("added")
                     : *change < 0  ? QStringLiteral("trimmed")
                                    : QStringLiteral("held");
        }
        // Some amounts go out as text and others as numbers, chosen by the key, so a reader must
        // accept both. The weight is a percentage to four decimals: a third of the total gives
        // 33.3333.
        Json out = {{"issuer_name", p.issuer.toStdString()},
                    {"ticker", p.ticker.isEmpty() ? Json(nullptr) : Json(p.ticker.toStdString())},
                    {"status", status.toStdString()},
                    {"value", withheld ? Json(nullptr) : money(value, p.key % 2 == 0)},
                    {"weight", withheld || total <= 0 ? Json(nullptr) : Json(std::round(value / total * 1e6) / 1e4)},
                    {"shares", shares},
                    {"prior_shares", money(prior_shares)},
                    {"share_change", money(change, p.key % 3 == 0)},
                    {"change_pct", change_pct ? Json(std::round(*change_pct * 100.0) / 100.0) : Json(nullptr)},
                    {"rows", exited ? 0 : p.rows}};
        return out;
    };
    Json positions = Json::array(), exits = Json::array();
    QMap<quint32, bool> held;
    for (const Position& p : now) {
        positions.push_back(position(p, prior.value(p.key, nullptr), false));
        held.insert(p.key, true);
    }
    // A former position is passed as its own predecessor. Exits keep the order in which holdings()
    // made them, not the order of value.
    for (const Position& p : before)
        if (!held.contains(p.key)) exits.push_back(position(p, &p, true));

    // The percentage held by the n largest positions, to one decimal: 0.4567 of the total gives
    // 45.7. A list shorter than n is summed to its end.
    auto top = [&](std::size_t n) -> Json {
        if (withheld || total <= 0 || now.empty()) return nullptr;
        double sum = 0;
        for (std::size_t i = 0; i < n && i < now.size(); ++i) sum += now[i].shares * now[i].price;
        return std::round(sum / total * 1000.0) / 10.0;
    };
    const int filings = f->quarters;
    Json amendments = Json::array();
    if (f->kind == Kind::Holdings && q.q == 2) amendments.push_back(("13F-HR/A restating, filed " + q.end().addDays(70).toString(Qt::ISODate)).toStdString());
    const char* scale = f->kind == Kind::Thousands ? "thousands" : withheld ? "unresolved" : "dollars";
    // The filing date lies 40 to 44 days after the quarter end, within the 45 days latest() waits
    // for, so a stored filing is not dated in the future. `periods` is created empty to fix its
    // place in the ordered object and is filled afterwards.
    Json out = {{"filer_name", f->name},
                {"period", filings > 0 ? Json(q.text().toStdString()) : Json(nullptr)},
                {"periods", Json::array()},
                {"filed_at", filings > 0 ? Json(q.end().addDays(40 + int(unit(cik.toUInt(), 1) * 5)).toString(Qt::ISODate).toStdString()) : Json(nullptr)},
                {"form_type", f->kind == Kind::Notice ? "13F-NT" : "13F-HR"},
                {"value_scale", f->kind == Kind::Empty ? Json(nullptr) : Json(scale)},
                {"scale_anchors", withheld ? 2 : 40},
                {"amendments_applied", std::move(amendments)},
                {"is_notice", f->kind == Kind::Notice},
                {"total_value", withheld || f->kind == Kind::Notice || filings == 0 ? Json(nullptr) : money(total)},
                {"coverage", {{"filings", filings}, {"positions", now.size()}, {"filing_rows", rows},
                              {"resolved_positions", resolved}, {"option_lines", f->kind == Kind::Holdings && f->share > 0.2 ? 2 : 0},
                              {"has_previous", has_previous}}},
                {"concentration", {{"top5", top(5)}, {"top10", top(10)}, {"top20", top(20)}}},
                {"positions", std::move(positions)},
                {"exits", std::move(exits)}};
    for (const QString& p : periods) out["periods"].push_back(p.toStdString());
    return out;
}

}  // namespace filers

namespace {

constexpr int MAX_QUERY = 200;

bool is_cik(const QString& text) { return QRegularExpression(QStringLiteral("^\\d{1,10}$")).match(text).hasMatch(); }

void register_filers_routes(ServerContext& ctx)
{
    const auto bearer = ServerContext::Access::Bearer;
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/filers"), bearer, [](const ServerContext::Call& c) {
        const QString q = query_param(c.request, QStringLiteral("q")).value_or(QString()).simplified();
        // simplified() has already trimmed the text, so a q of nothing but blanks counts as
        // missing.
        if (q.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is required"));
        if (q.size() > MAX_QUERY)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("q is longer than %1 characters").arg(MAX_QUERY));
        return json_response(filers::search(q, server_clock::today()));
    });
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/filers/<arg>/portfolio"), bearer, [](const ServerContext::Call& c) {
        const QString cik = c.args.value(0);
        // Text that is not 1 to 10 digits gets the same 404 as an unknown number.
        if (!is_cik(cik)) return error_response(HttpStatus::NotFound, QStringLiteral("no such filer"));
        const QString period = query_param(c.request, QStringLiteral("period")).value_or(QString()).trimmed();
        bool missing_period = false;
        const std::optional<Json> body = filers::portfolio(cik, period, server_clock::today(), &missing_period);
        // Must come before the check on `body`, which is empty in this case too and would blame
        // the filer instead. The period is cut to 20 characters before it is echoed.
        if (missing_period)
            return error_response(HttpStatus::NotFound, QStringLiteral("no 13F filing stored for %1").arg(period.left(20)));
        if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no such filer"));
        return json_response(*body);
    });
}

// The registry receives these routes through this object's construction at start-up.
const RouteRegistrar registrar("filers", register_filers_routes);

}  // namespace
