/*
 * Turns stored daily and intraday bars into the JSON served for price history and the index board.
 * The route handlers check the path id and the query, read server_clock and pass the time on, so
 * the functions in namespace prices work from the date they are given. Those functions look up the
 * security, read its bars and shape them through the small helpers for rounding, percentages and
 * the choice between text and number. BOARD fixes the order of the index answers. The registrar at
 * the end of the file hands the routes over for registration.
 */
#include "server/routes/prices_routes.h"

#include "server/corporate_actions.h"
#include "server/fx_rates.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/security_master.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Before a split a share traded at the ratio times the split-adjusted price and that many
// times fewer shares changed hands (the splits live with the dividends).
double raw_factor(qint64 id, QDate date) { return corporate_actions::raw_factor(id, date); }

double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// Decided on the unrounded value, so 9.99996 still gets four decimals and becomes 10.0, or
// "10.0000" as text.
int price_decimals(double v) { return std::abs(v) < 10.0 ? 4 : 2; }

// A price as a JSON number, or every few rows as decimal text, the way the feed mixes them.
Json price_json(double v, bool as_text)
{
    // One decimal count serves both the rounding and the text, so the two forms agree in value;
    // only the text keeps trailing zeros, 12.5 becoming "12.50".
    const int d = price_decimals(v);
    const double r = round_to(v, d);
    if (as_text) return Json(QString::number(r, 'f', d).toStdString());
    return Json(r);
}

Json volume_json(double v, bool as_text)
{
    // Rounded to whole shares because a raw volume is the stored one divided by a split ratio and
    // may have a fraction.
    const auto n = static_cast<long long>(std::llround(v));
    if (as_text) return Json(std::to_string(n));
    return Json(n);
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// Whether the feed publishes 1-minute bars for the security's exchange.
bool minute_data(const Security& s)
{
    return s.exchange == QLatin1String("US") || s.exchange == QLatin1String("LSE");
}

// The finest bar size published for a number of sessions (minutes), and the one a caller
// would ideally get.
int served_minutes(bool minute_data, int sessions)
{
    // Tested from the longest span down, so the first match wins. The exchange matters only below
    // 5 sessions; from there on the bar size is the same for each exchange.
    if (sessions >= 90) return 60;
    if (sessions >= 15) return 15;
    if (sessions >= 5) return 5;
    return minute_data ? 1 : 5;
}
// Repeats the steps of served_minutes without the exchange limit. intraday_payload compares the
// two results, so the steps from 5 sessions up have to change together, or a span would report a
// coarser size than ideal by mistake.
int ideal_minutes(int sessions)
{
    if (sessions >= 90) return 60;
    if (sessions >= 15) return 15;
    if (sessions >= 5) return 5;
    return 1;
}

// Reads "1h" for anything from 60 up, which fits because served_minutes and ideal_minutes return
// at most 60.
QString interval_text(int minutes) { return minutes >= 60 ? QStringLiteral("1h") : QStringLiteral("%1m").arg(minutes); }

// Builds the UTC offset of a stamp as sign, hours and minutes. The sign is set apart and the rest
// computed from the absolute value, so -12600 seconds gives 210 minutes and "-03:30"; a zero
// offset reads "+00:00".
QString offset_text(QDateTime local)
{
    const int secs = local.offsetFromUtc();
    const int m = std::abs(secs) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(secs < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// The intraday bars of one daily bar, in the exchange's own time; the closing stamp carries
// no volume.
void session_bars(const Security& s, const DailyBar& day, int minutes, Json& out, int& counter)
{
    for (const IntradayBar& b : market_data::intraday_bars(s.id, day, minutes)) {
        Json bar = Json::object();
        // The offset comes from each bar's own stamp, not once per span, so sessions on either
        // side of a clock change can carry different offsets.
        bar["ts"] = (b.ts.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + offset_text(b.ts)).toStdString();
        // counter is the caller's and runs on across sessions, so the text rows are spaced 11 bars
        // apart over the whole answer instead of starting again each day. Close and volume switch
        // to text together.
        const bool text = (++counter % 11) == 0;
        bar["open"] = price_json(b.open, false);
        bar["high"] = price_json(b.high, false);
        bar["low"] = price_json(b.low, false);
        bar["close"] = price_json(b.close, text);
        // A bar without a volume is served as null, which keeps it apart from a bar with a volume
        // of 0.
        bar["volume"] = b.volume ? volume_json(double(*b.volume), text) : Json(nullptr);
        out.push_back(std::move(bar));
    }
}

struct BoardIndex {
    // Key for find_security. A row whose id is not found is skipped by the three index functions,
    // so the answers can hold fewer rows than the board.
    qint64 id;
    const char* country;
    const char* region;
};

// The configured world index board, in display order.
constexpr BoardIndex BOARD[] = {
    {9001, "US", "Americas"}, {9002, "US", "Americas"}, {9003, "US", "Americas"},
    {9004, "NO", "Europe"},   {9005, "NO", "Europe"},   {9006, "GB", "Europe"},
    {9007, "DE", "Europe"},   {9008, "EU", "Europe"},   {9010, "SE", "Europe"},
    {9011, "DK", "Europe"},   {9009, "JP", "Asia"},
};

// Indices configured on the board that are not set up as securities: listed with no id and
// nothing stored.
struct UnlistedIndex {
    // Code, name and currency are written out here because there is no security to read them from,
    // unlike the rows of BOARD.
    const char* code;
    const char* name;
    const char* currency;
    const char* country;
    const char* region;
};
// Appended after the board rows by index_returns and index_board, whatever the region;
// index_closes leaves these out.
constexpr UnlistedIndex UNLISTED[] = {{"HSI", "Hang Seng Index", "HKD", "HK", "Asia"}};

// Last close dated on or before `d` (bars ascending), or none.
std::optional<double> close_on_or_before(const std::vector<DailyBar>& bars, QDate d)
{
    // Finds the first bar after `d` and steps back one. With bars on Friday the 5th and Monday the
    // 8th, asking for Sunday the 7th finds Monday and returns Friday's close. Landing on begin()
    // means there is no bar that early, or no bars at all, and stepping back would be invalid.
    auto it = std::upper_bound(bars.begin(), bars.end(), d, [](QDate x, const DailyBar& b) { return x < b.date; });
    if (it == bars.begin()) return std::nullopt;
    return std::prev(it)->close;
}

// Percent change from `then` to `now`, 110 against 100 giving 10.0 or "10.0000". A missing end or
// a base that is not positive gives JSON null, which also keeps the division away from zero.
Json pct_json(std::optional<double> now, std::optional<double> then, bool as_text)
{
    if (!now || !then || *then <= 0) return nullptr;
    const double r = round_to((*now / *then - 1.0) * 100.0, 4);
    if (as_text) return Json(QString::number(r, 'f', 4).toStdString());
    return Json(r);
}

// The year-to-date move of a currency against the dollar between two fixing days, as a
// fraction; none without fixings.
std::optional<double> usd_move(const QString& currency, QDate base_day, QDate day)
{
    const auto then = fx_rates::rate(currency, QStringLiteral("USD"), base_day);
    const auto now = fx_rates::rate(currency, QStringLiteral("USD"), day);
    // A base rate of zero or less counts as no fixing. Otherwise the result is a fraction, not a
    // percentage: 0.100 to 0.105 gives 0.05.
    if (!then || !now || *then <= 0) return std::nullopt;
    return *now / *then - 1.0;
}

std::optional<QDate> parse_day(const QString& text)
{
    const QDate d = QDate::fromString(text, Qt::ISODate);
    // The size test holds the input to the ten characters of YYYY-MM-DD, so a date followed by a
    // time is refused.
    if (!d.isValid() || text.size() != 10) return std::nullopt;
    return d;
}

HttpResponse no_security() { return error_response(HttpStatus::NotFound, QStringLiteral("no such security")); }

// Shared by the security and index paths. `index_path` narrows the ids to indices and switches off
// the `adjusted` parameter; the securities path does not check the asset class, so it takes an
// index id too.
HttpResponse eod_route(const ServerContext::Call& call, bool index_path)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    // An id that does not parse and one that is unknown both end as a null pointer and the same
    // 404.
    const Security* s = id ? find_security(*id) : nullptr;
    if (!s) return no_security();
    if (index_path && s->asset_class != AssetClass::Index)
        return error_response(HttpStatus::NotFound, QStringLiteral("no such index"));
    // On the index path this default stands, whatever the query says.
    QString adjusted = QStringLiteral("split");
    if (!index_path) {
        if (auto a = query_param(call.request, QStringLiteral("adjusted"))) {
            if (*a != QLatin1String("split") && *a != QLatin1String("total") && *a != QLatin1String("raw"))
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("adjusted must be split, total or raw"));
            adjusted = *a;
        }
    }
    // Stays empty when the query has no `from`, which eod_payload reads as the whole history.
    std::optional<QDate> from;
    if (auto f = query_param(call.request, QStringLiteral("from"))) {
        from = parse_day(*f);
        if (!from) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from must be a date YYYY-MM-DD"));
    }
    const auto payload = prices::eod_payload(*id, adjusted, from, server_clock::now().date());
    if (!payload) return no_security();
    return json_response(*payload);
}

HttpResponse intraday_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    if (!id || !find_security(*id)) return no_security();
    int sessions = 1;
    if (auto text = query_param(call.request, QStringLiteral("sessions"))) {
        bool ok = false;
        sessions = text->toInt(&ok);
        // Only these four counts pass, though served_minutes would take any number. The `ok` flag
        // catches text that is not a number.
        if (!ok || (sessions != 1 && sessions != 5 && sessions != 15 && sessions != 90))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("sessions must be 1, 5, 15 or 90"));
    }
    const auto payload = prices::intraday_payload(*id, sessions, server_clock::now());
    if (!payload) return no_security();
    return json_response(*payload);
}

}  // namespace

namespace prices {

std::optional<Json> eod_payload(qint64 security_id, const QString& adjusted, std::optional<QDate> from, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s) return std::nullopt;
    const std::vector<DailyBar> bars =
        price_series::daily_bars(security_id, from.value_or(market_data::epoch()), today, today);
    // Stays 0 unless "total" was asked for, so "split" and a security without a yield both keep
    // the factor 1. With a yield of 0.02, a bar 1461 days (four years) before the newest gets
    // exp(-0.08), about 0.923, and a close of 100 becomes 92.31.
    const double yield = adjusted == QLatin1String("total") ? dividend_yield(*s) : 0.0;
    const bool raw = adjusted == QLatin1String("raw");
    // back() is not valid on an empty vector; the fallback date goes unused, as there are then no
    // rows to scale.
    const QDate newest = bars.empty() ? today : bars.back().date;
    Json rows = Json::array();
    for (const DailyBar& b : bars) {
        double f = 1.0;
        double vf = 1.0;
        if (raw) {
            // For a ratio of 4, a split-adjusted close of 25 on 4000 shares becomes 100 on 1000,
            // which leaves price times volume unchanged.
            f = raw_factor(security_id, b.date);
            vf = 1.0 / f;
        } else if (yield > 0) {
            // Reinvested dividends: the series meets the split-adjusted one at its newest bar.
            f = std::exp(-yield * double(b.date.daysTo(newest)) / 365.25);
        }
        // Which fields come as text depends on the bar alone, so every span serves a bar alike.
        const qint64 key = security_id + b.date.toJulianDay();
        // The key moves with the calendar date, so text closes fall on dates 9 days apart, and
        // text volumes on dates 13 apart, not on every 9th or 13th row.
        const bool text = (key % 9) == 0;
        Json row = Json::object();
        row["date"] = iso(b.date);
        row["open"] = price_json(b.open * f, false);
        row["high"] = price_json(b.high * f, false);
        row["low"] = price_json(b.low * f, false);
        row["close"] = price_json(b.close * f, text);
        row["volume"] = volume_json(double(b.volume) * vf, (key % 13) == 0);
        rows.push_back(std::move(row));
    }
    Json out = Json::object();
    out["bars"] = std::move(rows);
    out["currency"] = s->currency.toStdString();
    out["adjusted"] = adjusted.toStdString();
    return out;
}

std::optional<Json> intraday_payload(qint64 security_id, int sessions, const QDateTime& now)
{
    const Security* s = find_security(security_id);
    if (!s) return std::nullopt;
    // Away from the US and LSE the feed publishes after the close: today's session counts
    // only once it has closed (everywhere, in this stand-in).
    const std::vector<DailyBar> days = market_data::closed_sessions(security_id, sessions, now);
    const int minutes = served_minutes(minute_data(*s), sessions);
    Json bars = Json::array();
    // Seeded from the id so that securities differ in which rows are text. Id 9001 starts at 3,
    // making the 8th bar the first text row.
    int counter = int(security_id % 11);
    for (const DailyBar& day : days) session_bars(*s, day, minutes, bars, counter);
    Json out = Json::object();
    out["bars"] = std::move(bars);
    out["currency"] = s->currency.toStdString();
    out["interval"] = interval_text(minutes).toStdString();
    const int ideal = ideal_minutes(sessions);
    // Filled only when the served size is coarser than the ideal one: a single session without
    // minute data has interval "5m" and "1m" here.
    out["requested_interval"] = ideal != minutes ? Json(interval_text(ideal).toStdString()) : Json(nullptr);
    // The number of sessions found, which can be lower than the number asked for.
    out["sessions"] = static_cast<int>(days.size());
    if (days.empty())
        out["note"] = "no intraday bars stored for this security";
    else if (!minute_data(*s) && sessions == 1)
        out["note"] = "this exchange publishes 5-minute bars at the finest";
    else
        out["note"] = nullptr;
    return out;
}

Json index_returns(QDate today)
{
    Json list = Json::array();
    std::optional<QDate> asof;
    // Counts the indices found, not board positions, so the text rows are the 2nd, 5th, 8th and so
    // on of those listed.
    int n = 0;
    for (const BoardIndex& b : BOARD) {
        const Security* s = find_security(b.id);
        if (!s) continue;
        // Starting at 1 January of last year keeps the year-end base and the one-month base in
        // reach even early in January.
        const std::vector<DailyBar> bars =
            price_series::daily_bars(b.id, QDate(today.year() - 1, 1, 1), today, today);
        Json e = Json::object();
        e["code"] = s->ticker.toStdString();
        e["name"] = s->name.toStdString();
        e["currency"] = s->currency.toStdString();
        e["region"] = b.region;
        e["country"] = b.country;
        Json r = Json::object();
        const bool text = (n++ % 3) == 1;
        // The one-day return needs a previous bar, so an index with a single bar is listed with
        // nulls throughout, its last close included.
        if (bars.size() >= 2) {
            const DailyBar& newest = bars.back();
            // The board's date is the newest among its indices; one that lags shows its own older
            // `date`.
            if (!asof || newest.date > *asof) asof = newest.date;
            e["last"] = price_json(newest.close, text);
            e["date"] = iso(newest.date);
            const std::optional<double> now = newest.close;
            // Compared with the previous bar, not the previous calendar day, so a Monday is set
            // against Friday. The week and month below count calendar days and fall back to the
            // last close before them.
            r["1d"] = pct_json(now, bars[bars.size() - 2].close, text);
            r["1w"] = pct_json(now, close_on_or_before(bars, newest.date.addDays(-7)), false);
            r["1m"] = pct_json(now, close_on_or_before(bars, newest.date.addDays(-31)), false);
            // The year to date is the clock's year: before its first session it is 0.
            const QDate year_end = QDate(today.year(), 1, 1).addDays(-1);
            const auto base = close_on_or_before(bars, year_end);
            r["ytd"] = pct_json(now, base, text);
            // Both ends of the span in dollars through the reference rates.
            const auto fx = usd_move(s->currency, year_end, newest.date);
            if (base && *base > 0 && fx) {
                const double ytd = *now / *base - 1.0;
                // The two moves compound rather than add: an index up 10% in a currency down 5%
                // gives 1.10 * 0.95 - 1, or 4.5 percent.
                r["ytd_cur"] = round_to(((1.0 + ytd) * (1.0 + *fx) - 1.0) * 100.0, 4);
            } else {
                r["ytd_cur"] = nullptr;
            }
        } else {
            e["last"] = nullptr;
            e["date"] = nullptr;
            // The keys are present even without data, so each entry has the same shape.
            for (const char* k : {"1d", "1w", "1m", "ytd", "ytd_cur"}) r[k] = nullptr;
        }
        e["security_id"] = s->id;
        e["returns"] = std::move(r);
        list.push_back(std::move(e));
    }
    for (const UnlistedIndex& u : UNLISTED) {
        Json e = Json::object();
        e["code"] = u.code;
        e["name"] = u.name;
        e["currency"] = u.currency;
        e["region"] = u.region;
        e["country"] = u.country;
        e["last"] = nullptr;
        e["date"] = nullptr;
        Json r = Json::object();
        for (const char* k : {"1d", "1w", "1m", "ytd", "ytd_cur"}) r[k] = nullptr;
        e["security_id"] = nullptr;
        e["returns"] = std::move(r);
        list.push_back(std::move(e));
    }
    Json out = Json::object();
    // Null when no index had two bars.
    out["asof"] = asof ? Json(iso(*asof)) : Json(nullptr);
    out["indices"] = std::move(list);
    return out;
}

// Bare closes without dates, in the order daily_bars returns them, and numbers throughout. An
// index without bars in the span keeps its entry with an empty list.
Json index_closes(int days, QDate today)
{
    Json list = Json::array();
    for (const BoardIndex& b : BOARD) {
        const Security* s = find_security(b.id);
        if (!s) continue;
        Json closes = Json::array();
        for (const DailyBar& bar : price_series::daily_bars(b.id, today.addDays(-days), today, today))
            closes.push_back(round_to(bar.close, price_decimals(bar.close)));
        Json e = Json::object();
        e["code"] = s->ticker.toStdString();
        e["closes"] = std::move(closes);
        list.push_back(std::move(e));
    }
    Json out = Json::object();
    out["indices"] = std::move(list);
    return out;
}

Json index_board()
{
    Json list = Json::array();
    for (const BoardIndex& b : BOARD) {
        const Security* s = find_security(b.id);
        if (!s) continue;
        Json e = Json::object();
        e["code"] = s->ticker.toStdString();
        e["name"] = s->name.toStdString();
        e["security_id"] = s->id;
        list.push_back(std::move(e));
    }
    for (const UnlistedIndex& u : UNLISTED) {
        Json e = Json::object();
        e["code"] = u.code;
        e["name"] = u.name;
        e["security_id"] = nullptr;
        list.push_back(std::move(e));
    }
    Json out = Json::object();
    out["indices"] = std::move(list);
    return out;
}

}  // namespace prices

namespace {

void register_prices_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    // Fixed paths before the templates.
    ctx.route(M::Get, QStringLiteral("/v1/indices"), A::Bearer,
              [](const ServerContext::Call&) { return json_response(prices::index_board()); });
    // The clock is read inside the handler, on each request, so the board follows the date while
    // the server runs.
    ctx.route(M::Get, QStringLiteral("/v1/indices/returns"), A::Bearer, [](const ServerContext::Call&) {
        return json_response(prices::index_returns(server_clock::now().date()));
    });
    ctx.route(M::Get, QStringLiteral("/v1/indices/board/closes"), A::Bearer, [](const ServerContext::Call& c) {
        int days = 30;
        if (auto text = query_param(c.request, QStringLiteral("days"))) {
            bool ok = false;
            // toInt overwrites the default of 30, and with 0 on failure, so `ok` and the range are
            // checked before `days` is used.
            days = text->toInt(&ok);
            if (!ok || days < 1 || days > 3660)
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("days must be 1 to 3660"));
        }
        return json_response(prices::index_closes(days, server_clock::now().date()));
    });
    ctx.route(M::Get, QStringLiteral("/v1/indices/<arg>/eod"), A::Bearer,
              [](const ServerContext::Call& c) { return eod_route(c, true); });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/eod"), A::Bearer,
              [](const ServerContext::Call& c) { return eod_route(c, false); });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/intraday"), A::Bearer,
              [](const ServerContext::Call& c) { return intraday_route(c); });
}

// Constructed during static initialisation, which is why nothing else here calls
// register_prices_routes.
const RouteRegistrar registrar("prices", register_prices_routes);

}  // namespace
