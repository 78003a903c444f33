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
#include "server/server_context.h"
#include "server/user_lists.h"

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

constexpr int MAX_WINDOW_DAYS = 3 * 366;
constexpr int MAX_LIMIT = 5000;

HttpResponse bad(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }

// The query every calendar read shares.
struct Window {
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
    if (!narrowing) return std::nullopt;
    if (const auto text = query_param(r, QStringLiteral("market"))) {
        static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9-]{1,16}$"));
        if (!code.match(*text).hasMatch()) return QStringLiteral("market must be an exchange code");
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
    if (!user_lists::seed_demo_lists(db, account_id)) return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DISTINCT i.security_id FROM watchlist_items i "
                             "JOIN watchlists w ON w.id = i.watchlist_id WHERE w.account_id = ?"));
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
    std::optional<QSet<qint64>> watched;
    if (w.watchlist_only) {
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

// A fixed draw per security and salt in [0, 1).
double draw(qint64 id, quint64 salt)
{
    quint64 x = quint64(id) * 0x9E3779B97F4A7C15ULL ^ (salt + 0x632BE59BD9B4E5ULL);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    return double(x >> 11) / double(1ULL << 53);
}

// The quarter ends (half-year ends for a half-year filer) whose report days can fall in the
// window: reports come 21 to 44 days after the period ends.
std::vector<QDate> period_ends(bool semi, QDate from, QDate to)
{
    std::vector<QDate> ends;
    const QDate first = from.addDays(-50);
    for (int year = first.year(); year <= to.year(); ++year)
        for (int month = semi ? 6 : 3; month <= 12; month += semi ? 6 : 3) {
            const QDate end(year, month, QDate(year, month, 1).daysInMonth());
            if (end >= first && end <= to) ends.push_back(end);
        }
    return ends;
}

QString fiscal_period(bool semi, QDate end)
{
    if (semi) return QStringLiteral("H%1 %2").arg(end.month() <= 6 ? 1 : 2).arg(end.year());
    return QStringLiteral("Q%1 %2").arg((end.month() + 2) / 3).arg(end.year());
}

HttpResponse earnings_route(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    Window w;
    if (const auto detail = read_window(c.request, today, 7, 14, true, &w)) return bad(*detail);
    const auto stocks = covered(ctx, c, w);
    if (!stocks) return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the watchlists"));

    struct Row {
        QDate date;
        const Security* security;
        QString period;
        Json timing;
    };
    std::vector<Row> rows;
    for (const Security* s : *stocks) {
        const bool semi = company_profiles::semi_annual(*s);
        // The report slot: most companies keep one; a few are announced without it.
        const double slot = draw(s->id, 41);
        const Json timing = slot < 0.45 ? Json("BeforeMarket") : slot < 0.9 ? Json("AfterMarket") : Json(nullptr);
        for (const QDate end : period_ends(semi, w.from, w.to)) {
            const QDate day = company_reports::report_date(*s, end);
            if (day < w.from || day > w.to) continue;
            rows.push_back({day, s, fiscal_period(semi, end), timing});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.security->ticker < b.security->ticker;
    });
    Json list = Json::array();
    for (const Row& r : rows) {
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
    const QDate today = QDateTime::currentDateTimeUtc().date();
    Window w;
    if (const auto detail = read_window(c.request, today, 7, 14, true, &w)) return bad(*detail);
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
                rows.push_back({d.ex_date, s, false, d.amount, d.currency, amount});
            }
        }
        if (type != QLatin1String("dividend")) {
            for (const corporate_actions::Split& sp : corporate_actions::splits(s->id)) {
                if (sp.ex_date < w.from || sp.ex_date > w.to) continue;
                rows.push_back({sp.ex_date, s, true, sp.ratio, s->currency, true});
            }
        }
    }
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
        j["amount"] = !r.split && r.announced_amount && std::isfinite(r.value) ? Json(decimal_text(r.value)) : Json(nullptr);
        j["currency"] = r.split ? Json(nullptr) : Json(r.currency.toStdString());
        j["ratio"] = r.split && std::isfinite(r.value) ? Json(decimal_text(r.value)) : Json(nullptr);
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["events"] = std::move(list);
    return json_response(out);
}

HttpResponse market_calendar_route(const ServerContext::Call& c)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Window w;
    if (const auto detail = read_window(c.request, now.date(), 0, 365, false, &w)) return bad(*detail);
    Json markets = Json::array();
    int listed = 0;  // holidays and early closes, across markets, up to the limit
    for (const exchange_calendar::Exchange& e : exchange_calendar::exchanges()) {
        Json m = Json::object();
        m["exchange"] = e.code.toStdString();
        m["name"] = e.name.toStdString();
        m["timezone"] = e.zone.toStdString();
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

void register_calendar_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/events/earnings"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return earnings_route(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/events/actions"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return actions_route(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/markets/calendar"), A::Bearer, market_calendar_route);
}

const RouteRegistrar registrar("calendars", register_calendar_routes);

}  // namespace
