/*
 * Serves four read-only calendars as JSON: earnings dates, dividends and splits, exchange holidays
 * and hours, and new listings. Each handler parses its query into a Window through read_window(),
 * collects what falls inside it, and stops at the limit. Earnings and actions first narrow the
 * stock list with covered(); the listings are generated on the fly by deals_of_week(). Values that
 * are not looked up come from draw(), a pure function of key and salt, so repeated requests agree
 * without anything being stored. The handlers keep no state between requests.
 */
#include "server/routes/calendar_routes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/corporate_actions.h"
#include "server/exchange_calendar.h"
#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/user_lists.h"

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Compared with the distance between the two days, so a window may reach 1098 days past its first
// day.
constexpr int MAX_WINDOW_DAYS = 3 * 366;
constexpr int MAX_LIMIT = 5000;

// Every rejected query value in these handlers goes through here, so they share the status 422.
HttpResponse bad(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }

// The query every calendar read shares.
struct Window {
    // Both ends are inclusive in the filters of the handlers.
    QDate from;
    QDate to;
    int limit = 500;
    QString market;  // empty: every market
    bool watchlist_only = false;
};

// Reads from/to/limit (and market and watchlist_only when `narrowing`); the detail of the
// first bad parameter otherwise. Days default to `back` before and `ahead` after today.
std::optional<QString> read_window(const HttpRequest& r, QDate today, int back, int ahead, bool narrowing, Window* w)
{
    // The pattern fixes the exact ten-character shape, and isValid() then rejects impossible days
    // such as 2025-02-30. Both tests are needed, since a date parser alone may accept looser text.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const auto day = [&](const char* name, QDate fallback, QDate* out) -> bool {
        const auto text = query_param(r, QString::fromLatin1(name));
        if (!text) {
            *out = fallback;
            return true;
        }
        const QDate d = QDate::fromString(*text, Qt::ISODate);
        if (!iso.match(*text).hasMatch() || !d.isValid() || d.year() < 1990 || d.year() > 2200) return false;
        *out = d;
        return true;
    };
    if (!day("from", today.addDays(-back), &w->from)) return QStringLiteral("from must be a day YYYY-MM-DD");
    // The default end follows the `from` that was actually read, not today. With back 7 and ahead
    // 14, from=2025-03-01 gives to=2025-03-22; without `from` it comes out as today plus 14. This
    // is why `from` has to be read first.
    if (!day("to", w->from.addDays(back + ahead), &w->to)) return QStringLiteral("to must be a day YYYY-MM-DD");
    if (w->to < w->from) return QStringLiteral("to must not be before from");
    if (w->from.daysTo(w->to) > MAX_WINDOW_DAYS)
        return QStringLiteral("the window may span at most %1 days").arg(MAX_WINDOW_DAYS);
    if (const auto text = query_param(r, QStringLiteral("limit"))) {
        bool ok = false;
        const int v = text->toInt(&ok);
        if (!ok || v < 1 || v > MAX_LIMIT) return QStringLiteral("limit must be 1 to %1").arg(MAX_LIMIT);
        w->limit = v;
    }
    // Handlers that do not narrow ignore market and watchlist_only altogether, even when their
    // values are malformed. On an error return, *w may be partly filled and must not be used.
    if (!narrowing) return std::nullopt;
    if (const auto text = query_param(r, QStringLiteral("market"))) {
        static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9-]{1,16}$"));
        if (!code.match(*text).hasMatch()) return QStringLiteral("market must be an exchange code");
        // Upper-casing lets callers write the code in any case, while covered() compares exactly.
        w->market = text->toUpper();
    }
    if (const auto text = query_param(r, QStringLiteral("watchlist_only"))) {
        if (*text == QLatin1String("true"))
            w->watchlist_only = true;
        else if (*text != QLatin1String("false"))
            return QStringLiteral("watchlist_only must be true or false");
    }
    return std::nullopt;
}

// The security ids of the caller's own watchlists; none when they cannot be read.
std::optional<QSet<qint64>> watched_ids(const ServerContext& ctx, qint64 account_id)
{
    const QSqlDatabase db = ctx.db();
    // The lists are seeded before the query runs, and a failure there counts as unreadable. An
    // empty result is different: it is a valid set with nothing in it, and the caller gets an
    // empty calendar instead of a 500.
    if (!user_lists::seed_demo_lists(db, account_id)) return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DISTINCT i.security_id FROM watchlist_items i "
                             "JOIN watchlists w ON w.id = i.watchlist_id WHERE w.account_id = ?"));
    // The account id is bound as a parameter and limits the join to lists owned by this account.
    q.addBindValue(account_id);
    if (!q.exec()) return std::nullopt;
    QSet<qint64> ids;
    while (q.next()) ids.insert(q.value(0).toLongLong());
    return ids;
}

// The stocks a narrowed read covers, in the security master's order.
std::optional<std::vector<const Security*>> covered(const ServerContext& ctx, const ServerContext::Call& c,
                                                    const Window& w)
{
    // Stays unset unless the caller asked for the watchlist, and unset means no filter. Once set,
    // even an empty set filters, so a caller with empty lists gets no stocks.
    std::optional<QSet<qint64>> watched;
    if (w.watchlist_only) {
        // The session is read without a test, so this path relies on the route requiring a bearer
        // token.
        watched = watched_ids(ctx, c.session->account_id);
        if (!watched) return std::nullopt;
    }
    std::vector<const Security*> out;
    for (const Security& s : all_securities()) {
        if (s.asset_class != AssetClass::Stock) continue;
        if (!w.market.isEmpty() && s.exchange != w.market) continue;
        if (watched && !watched->contains(s.id)) continue;
        out.push_back(&s);
    }
    return out;
}

// A fixed draw per key and salt in [0, 1) (the splitmix64 finaliser over both).
double draw(qint64 key, quint64 salt)
{
    quint64 z = quint64(key) * 0xD1B54A32D192ED03ULL + (salt + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The shift leaves 53 bits, as many as a double holds exactly, so the quotient stays below 1.
    // Code that scales it to an index depends on that.
    return double(z >> 11) / double(1ULL << 53);
}

// The quarter ends (half-year ends for a half-year filer) whose report days can fall in the
// window: reports come 21 to 44 days after the period ends.
std::vector<QDate> period_ends(bool semi, QDate from, QDate to)
{
    std::vector<QDate> ends;
    // Fifty days back covers the longest report delay with some margin. For a window from
    // 2025-07-20 it reaches 2025-05-31, which takes in the June quarter. The result is only a set
    // of candidates, and the caller still tests the real report day.
    const QDate first = from.addDays(-50);
    // Starting from the year of `first` matters in January: a window from 2025-01-15 looks back to
    // 2024-11-26 and so finds the December 2024 quarter.
    for (int year = first.year(); year <= to.year(); ++year)
        for (int month = semi ? 6 : 3; month <= 12; month += semi ? 6 : 3) {
            const QDate end(year, month, QDate(year, month, 1).daysInMonth());
            if (end >= first && end <= to) ends.push_back(end);
        }
    return ends;
}

// Periods are named by calendar year. The integer division maps months 3, 6, 9 and 12 to 5/3, 8/3,
// 11/3 and 14/3, which is quarters 1 to 4.
QString fiscal_period(bool semi, QDate end)
{
    if (semi) return QStringLiteral("H%1 %2").arg(end.month() <= 6 ? 1 : 2).arg(end.year());
    return QStringLiteral("Q%1 %2").arg((end.month() + 2) / 3).arg(end.year());
}

HttpResponse earnings_route(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QDate today = server_clock::now().date();
    Window w;
    // The default window runs from a week ago to two weeks ahead.
    if (const auto detail = read_window(c.request, today, 7, 14, true, &w)) return bad(*detail);
    const auto stocks = covered(ctx, c, w);
    // A failed watchlist read is the server's fault, hence 500 and not the 422 used for bad
    // parameters.
    if (!stocks) return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the watchlists"));

    struct Row {
        QDate date;
        const Security* security;
        QString period;
        Json timing;
    };
    std::vector<Row> rows;
    for (const Security* s : *stocks) {
        // Semi-annual filers get two candidate periods a year instead of four, and labels such as
        // H1 2025.
        const bool semi = company_profiles::semi_annual(*s);
        // The report slot: most companies keep one; a few are announced without it.
        const double slot = draw(s->id, 41);
        // The draw splits companies into 45% before the open, 45% after the close and 10% with no
        // stated time. It depends on the id alone, so a company keeps its slot for every report.
        const Json timing = slot < 0.45 ? Json("BeforeMarket") : slot < 0.9 ? Json("AfterMarket") : Json(nullptr);
        for (const QDate end : period_ends(semi, w.from, w.to)) {
            const QDate day = company_reports::report_date(*s, end);
            // Drops candidates that period_ends() let through but whose report day lies outside
            // the window.
            if (day < w.from || day > w.to) continue;
            rows.push_back({day, s, fiscal_period(semi, end), timing});
        }
    }
    // Sorted by day, then ticker. The sort is stable, so equal tickers on different exchanges keep
    // the security master's order and repeated requests list them alike.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.security->ticker < b.security->ticker;
    });
    Json list = Json::array();
    for (const Row& r : rows) {
        // The limit applies after sorting, so it keeps the earliest events and cuts the latest.
        if (int(list.size()) >= w.limit) break;
        Json j = Json::object();
        j["report_date"] = r.date.toString(Qt::ISODate).toStdString();
        j["ticker"] = r.security->ticker.toStdString();
        j["exchange"] = r.security->exchange.toStdString();
        j["name"] = r.security->name.toStdString();
        j["fiscal_period"] = r.period.toStdString();
        j["timing"] = r.timing;
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["events"] = std::move(list);
    return json_response(out);
}

// A decimal as the wire carries amounts: at most four places, trailing zeros kept off.
std::string decimal_text(double v)
{
    QString text = QString::number(v, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text.toStdString();
}

HttpResponse actions_route(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QDate today = server_clock::now().date();
    Window w;
    if (const auto detail = read_window(c.request, today, 7, 14, true, &w)) return bad(*detail);
    // A missing or empty type means both kinds. Each loop below is skipped only when the other
    // kind was named.
    const QString type = query_param(c.request, QStringLiteral("type")).value_or(QString());
    if (!type.isEmpty() && type != QLatin1String("dividend") && type != QLatin1String("split"))
        return bad(QStringLiteral("type must be dividend or split"));
    const auto stocks = covered(ctx, c, w);
    if (!stocks) return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the watchlists"));

    struct Row {
        QDate date;
        const Security* security;
        bool split;
        double value;  // the amount or the ratio
        QString currency;
        bool announced_amount;
    };
    std::vector<Row> rows;
    for (const Security* s : *stocks) {
        if (type != QLatin1String("split")) {
            for (const corporate_actions::Dividend& d : corporate_actions::dividends(*s, today)) {
                if (d.ex_date < w.from || d.ex_date > w.to) continue;
                // Announcements mostly carry the dates alone; paid ones carry the amount.
                const bool amount = d.ex_date <= today || draw(s->id ^ d.ex_date.toJulianDay(), 7) < 0.3;
                // An ex-date up to today always shows its amount. A later one shows it for about
                // three in ten, drawn from the id and the day together, so one company's dividends
                // can differ but each keeps its answer until it is paid.
                rows.push_back({d.ex_date, s, false, d.amount, d.currency, amount});
            }
        }
        if (type != QLatin1String("dividend")) {
            for (const corporate_actions::Split& sp : corporate_actions::splits(s->id)) {
                if (sp.ex_date < w.from || sp.ex_date > w.to) continue;
                // A split needs no announcement test, so its flag is set to true. The currency
                // only fills the row and is sent as null for splits.
                rows.push_back({sp.ex_date, s, true, sp.ratio, s->currency, true});
            }
        }
    }
    // Dividends were pushed before splits, so the stable sort keeps that order when a stock has
    // both on one day.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.security->ticker < b.security->ticker;
    });
    Json list = Json::array();
    for (const Row& r : rows) {
        if (int(list.size()) >= w.limit) break;
        Json j = Json::object();
        j["ex_date"] = r.date.toString(Qt::ISODate).toStdString();
        j["ticker"] = r.security->ticker.toStdString();
        j["exchange"] = r.security->exchange.toStdString();
        j["type"] = r.split ? "split" : "dividend";
        // Amount and ratio exclude each other: a dividend has a null ratio and a split a null
        // amount. Values that are not finite also become null, since decimal_text() would write
        // them as words.
        j["amount"] = !r.split && r.announced_amount && std::isfinite(r.value) ? Json(decimal_text(r.value)) : Json(nullptr);
        j["currency"] = r.split ? Json(nullptr) : Json(r.currency.toStdString());
        j["ratio"] = r.split && std::isfinite(r.value) ? Json(decimal_text(r.value)) : Json(nullptr);
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["events"] = std::move(list);
    return json_response(out);
}

// One instant is taken for the whole answer, so the open flags of all exchanges refer to the same
// moment. The default window runs from today to a year ahead.
HttpResponse market_calendar_route(const ServerContext::Call& c)
{
    const QDateTime now = server_clock::now();
    Window w;
    if (const auto detail = read_window(c.request, now.date(), 0, 365, false, &w)) return bad(*detail);
    Json markets = Json::array();
    int listed = 0;  // holidays and early closes, across markets, up to the limit
    for (const exchange_calendar::Exchange& e : exchange_calendar::exchanges()) {
        Json m = Json::object();
        m["exchange"] = e.code.toStdString();
        m["name"] = e.name.toStdString();
        m["timezone"] = e.zone.toStdString();
        // Both times must be valid or hours is null, so clients never get half a pair.
        if (e.open.isValid() && e.close.isValid()) {
            Json hours = Json::object();
            hours["open_local"] = e.open.toString(QStringLiteral("HH:mm:ss")).toStdString();
            hours["close_local"] = e.close.toString(QStringLiteral("HH:mm:ss")).toStdString();
            m["hours"] = std::move(hours);
        } else {
            m["hours"] = nullptr;
        }
        m["is_open"] = exchange_calendar::is_open(e.code, now);
        Json holidays = Json::array();
        for (const exchange_calendar::Holiday& h : exchange_calendar::holidays(e.code, w.from, w.to)) {
            // The limit is shared across exchanges and used up in their order, holidays before
            // early closes. Once it is reached, later exchanges still appear with hours and open
            // flag, but with empty lists.
            if (listed >= w.limit) break;
            Json j = Json::object();
            j["date"] = h.date.toString(Qt::ISODate).toStdString();
            j["name"] = h.name.toStdString();
            j["type"] = h.special ? "special closure" : "holiday";
            holidays.push_back(std::move(j));
            ++listed;
        }
        m["holidays"] = std::move(holidays);
        Json early = Json::array();
        for (const exchange_calendar::EarlyClose& x : exchange_calendar::early_closes(e.code, w.from, w.to)) {
            if (listed >= w.limit) break;
            Json j = Json::object();
            j["date"] = x.date.toString(Qt::ISODate).toStdString();
            j["name"] = x.name.toStdString();
            early.push_back(std::move(j));
            ++listed;
        }
        m["early_closes"] = std::move(early);
        markets.push_back(std::move(m));
    }
    Json out = Json::object();
    out["markets"] = std::move(markets);
    return json_response(out);
}

// ---- The IPO feed ---------------------------------------------------------------------------

struct Venue {
    // Plain pointers are enough because they refer to string literals, which live as long as the
    // program.
    const char* exchange;
    const char* calendar;  // the trading calendar its listing days follow
    const char* currency;
    const char* suffix;
    double price_lo;  // a typical offer price range in the currency
    double price_hi;
};

// Deals pick a row by index from a draw, so adding, removing or reordering rows changes the
// generated listings. The same holds for the two name lists below.
const Venue VENUES[] = {
    {"NASDAQ", "US", "USD", "Inc.", 12, 28},   {"NYSE", "US", "USD", "Corp.", 15, 40},
    {"LSE", "LSE", "GBP", "plc", 1.5, 6},      {"OL", "OL", "NOK", "ASA", 25, 90},
    {"XETRA", "XETRA", "EUR", "AG", 18, 45},   {"STO", "STO", "SEK", "AB", 60, 180},
    {"PA", "PA", "EUR", "SA", 14, 38},         {"TSE", "TSE", "JPY", "K.K.", 900, 3200},
    {"HKEX", "HKEX", "HKD", "Ltd.", 4, 30},
};

const char* const STEMS[] = {"Nordlys", "Brightwater", "Kestrel", "Solvind", "Arcadia", "Fjellstad", "Ironbark",
                             "Luminar", "Helix", "Tidewell", "Granite", "Auric", "Skagen", "Vantor", "Polaris",
                             "Meridian", "Cobalt", "Silverline", "Havbris", "Orchid"};
const char* const TRADES[] = {"Robotics", "Therapeutics", "Energy", "Payments", "Logistics", "Semiconductors",
                              "Foods", "Aquaculture", "Software", "Materials", "Health", "Mobility"};

// The deals whose week starts on `monday`: two to five, each with its venue, name and terms.
struct Deal {
    QDate start;        // first trading day; invalid for a filing without a date
    // Always set, even when the start is dropped, which is why it can stand in as sort key and
    // window test.
    QDate filed;
    QString name;
    // Made of three letters of the first name word and one of the second, so Kestrel Energy gives
    // KESE. Different deals can share a code, so it is no unique key.
    QString code;       // empty while unassigned
    // Points into the static table above and therefore stays valid when the deal is moved or
    // returned.
    const Venue* venue;
    double range_lo;
    double range_hi;
    // Zero means not priced yet, and the route sends it as null.
    double offer = 0;   // set once priced
    double shares;
    QString stage;
};

std::vector<Deal> deals_of_week(QDate monday, QDate today)
{
    std::vector<Deal> out;
    // Julian day numbers of Mondays are multiples of 7, so successive Mondays give successive
    // keys. The draws depend only on this key, so a deal looks the same whichever window reaches
    // its week.
    const qint64 week = monday.toJulianDay() / 7;
    // The draw times 4 truncates to 0 to 3, which gives 2 to 5 deals.
    const int count = 2 + int(draw(week, 1) * 4);
    for (int i = 0; i < count; ++i) {
        // The stride of 97 keeps the salts of different deals apart: the first uses 11 to 21, the
        // second 108 to 118. A new property must use an offset that keeps these ranges from
        // meeting.
        const quint64 salt = quint64(i) * 97 + 11;
        const Venue& venue = VENUES[int(draw(week, salt) * std::size(VENUES)) % int(std::size(VENUES))];
        Deal d;
        d.venue = &venue;
        d.start = exchange_calendar::trading_day_on_or_after(QString::fromLatin1(venue.calendar),
                                                            monday.addDays(int(draw(week, salt + 1) * 5)));
        // The filing comes 28 to 67 days before the listing day.
        d.filed = d.start.addDays(-28 - int(draw(week, salt + 2) * 40));
        const QString stem = QString::fromLatin1(STEMS[int(draw(week, salt + 3) * std::size(STEMS)) % int(std::size(STEMS))]);
        const QString trade = QString::fromLatin1(TRADES[int(draw(week, salt + 4) * std::size(TRADES)) % int(std::size(TRADES))]);
        d.name = QStringLiteral("%1 %2 %3").arg(stem, trade, QString::fromLatin1(venue.suffix));
        const double mid = venue.price_lo + draw(week, salt + 5) * (venue.price_hi - venue.price_lo);
        // The tick grows with the price: a quarter below 10, one below 100, otherwise 50, which
        // suits the yen range.
        const double step = mid < 10 ? 0.25 : mid < 100 ? 1.0 : 50.0;
        d.range_lo = std::round(mid * 0.92 / step) * step;
        // The extra step keeps the range from collapsing at low prices. With mid 1.5 and step
        // 0.25, both ends round to 1.5, and the step lifts the top to 1.75. With mid 20 the range
        // is 18 to 23.
        d.range_hi = std::round(mid * 1.08 / step) * step + step;
        d.shares = std::round((2.0 + draw(week, salt + 6) * 60.0) * 1e6 / 1000.0) * 1000.0 + 0.5;
        // Negative for listings already past, which therefore count as priced. The stage is the
        // part that depends on today, so the same deal advances through its stages as the days go
        // by.
        const int days_out = int(today.daysTo(d.start));
        if (days_out <= 2) {
            d.stage = QStringLiteral("Priced");
            // Books are covered high or low in the range, now and then above it.
            const double where = draw(week, salt + 7);
            // A draw of 0.5 in a range of 18 to 23 gives 20.5, rounded to 21. Above 0.85 the offer
            // lands one step over the top, here 24.
            d.offer = where > 0.85 ? d.range_hi + step : std::round((d.range_lo + where * (d.range_hi - d.range_lo)) / step) * step;
        } else if (days_out <= 10) {
            // This draw uses the same salt as the branch for later listings. A value below 0.3
            // therefore reads Filed at first and Amended within ten days, while 0.5 or more stays
            // Expected until pricing.
            d.stage = draw(week, salt + 8) < 0.3 ? QStringLiteral("Amended") : QStringLiteral("Expected");
        } else {
            d.stage = draw(week, salt + 8) < 0.5 ? QStringLiteral("Filed") : QStringLiteral("Expected");
        }
        // Tickers are assigned close to the listing; far-off filings often have no date yet.
        if (d.stage == QLatin1String("Priced") || draw(week, salt + 9) < 0.5)
            d.code = (stem.left(3) + trade.left(1)).toUpper();
        // Clearing the start has to come last, since the filing day and the stage are both derived
        // from it. Only deals at the Filed stage can lose their date.
        if (d.stage == QLatin1String("Filed") && draw(week, salt + 10) < 0.5) d.start = QDate();
        out.push_back(std::move(d));
    }
    return out;
}

HttpResponse ipos_route(const ServerContext::Call& c)
{
    const QDate today = server_clock::now().date();
    Window w;
    if (const auto detail = read_window(c.request, today, 7, 21, false, &w)) return bad(*detail);
    // The scan starts on the Monday of the week containing `from`, so deals earlier in that week
    // are generated and then filtered. It runs 42 days past the end because an undated deal is
    // tested by its filing day, which lies weeks before the week that generates it.
    std::vector<Deal> deals;
    // Filings without a date belong to the weeks a little further out than the window.
    for (QDate monday = w.from.addDays(1 - w.from.dayOfWeek()); monday <= w.to.addDays(42); monday = monday.addDays(7))
        for (Deal& d : deals_of_week(monday, today)) {
            const bool dated = d.start.isValid();
            if (dated && (d.start < w.from || d.start > w.to)) continue;
            // An undated filing is shown from up to 60 days before the window through to its end,
            // so one still waiting for a date does not vanish right after it was filed.
            if (!dated && (d.filed < w.from.addDays(-60) || d.filed > w.to)) continue;
            deals.push_back(std::move(d));
        }
    // Undated deals are placed by their filing day, so they can come ahead of dated ones. Deals
    // with equal days keep the order in which they were generated.
    std::stable_sort(deals.begin(), deals.end(), [](const Deal& a, const Deal& b) {
        const QDate ka = a.start.isValid() ? a.start : a.filed;
        const QDate kb = b.start.isValid() ? b.start : b.filed;
        return ka < kb;
    });
    Json list = Json::array();
    for (const Deal& d : deals) {
        if (int(list.size()) >= w.limit) break;
        Json j = Json::object();
        j["start_date"] = d.start.isValid() ? Json(d.start.toString(Qt::ISODate).toStdString()) : Json(nullptr);
        j["filing_date"] = d.filed.toString(Qt::ISODate).toStdString();
        j["name"] = d.name.toStdString();
        j["code"] = d.code.isEmpty() ? Json(nullptr) : Json(d.code.toStdString());
        j["exchange"] = d.venue->exchange;
        // Only priced deals carry a positive offer, so the others show the range alone. Prices and
        // share counts go out as decimal text, not JSON numbers.
        j["offer_price"] = d.offer > 0 ? Json(decimal_text(d.offer)) : Json(nullptr);
        j["price_from"] = decimal_text(d.range_lo);
        j["price_to"] = decimal_text(d.range_hi);
        j["currency"] = d.venue->currency;
        j["shares"] = decimal_text(d.shares);
        j["deal_type"] = d.stage.toStdString();
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["events"] = std::move(list);
    return json_response(out);
}

// The two handlers that read watchlists capture the context by reference, so it must outlive the
// registered routes. The other two need only the call and are passed directly.
void register_calendar_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/events/earnings"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return earnings_route(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/events/actions"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return actions_route(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/markets/calendar"), A::Bearer, market_calendar_route);
    ctx.route(M::Get, QStringLiteral("/v1/events/ipos"), A::Bearer, ipos_route);
}

// Constructing this object hands over the group name and the function above; nothing else in these
// handlers calls it.
const RouteRegistrar registrar("calendars", register_calendar_routes);

}  // namespace
