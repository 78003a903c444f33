/*
 * Answers two bearer-token GET routes: currencies against a base over four windows at once, and
 * commodities over one chosen window. The handlers at the end check the query, read the server
 * clock and call the two builders in `boards`. Each builder loads a date-ordered series per row,
 * finds the value its window starts from, and writes the last value, the percent change and, if
 * asked, the trailing closes. Nothing is kept between requests. A running counter decides which
 * rows carry decimal text in place of JSON numbers.
 */
#include "server/routes/board_routes.h"

#include "server/commodity_board.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace boards {
namespace {

// The handlers check this bound before calling the builders, which do not check it again. The 422
// text further down spells the number out, so the two must change together.
constexpr int MAX_CLOSES_DAYS = 3660;

// Halves round away from zero: 1.23456 at 4 decimals becomes 12345.6, then 12346, then 1.2346.
double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// A number rounded to `decimals`, as decimal text when `as_text`.
Json number_json(std::optional<double> v, int decimals, bool as_text)
{
    // JSON has no NaN or infinity, so both are served as null, like a missing value.
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = round_to(*v, decimals);
    // Text keeps its trailing zeros: 1.5 at 4 decimals is "1.5000" here but 1.5 as a number.
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    return Json(r);
}

// 110 against 100 gives 10. A missing side, or a starting value that is zero, negative or NaN,
// gives none, so there is never a division by zero.
std::optional<double> pct(std::optional<double> now, std::optional<double> then)
{
    if (!now || !then || !(*then > 0)) return std::nullopt;
    return (*now / *then - 1.0) * 100.0;
}

// Significant decimals for a rate or a price: six for small rates, four or two above.
int value_decimals(double v)
{
    // The sign is ignored and the limits belong to the coarser side: 0.0067 gets 6 decimals, 0.1
    // gets 4, 10 gets 2.
    const double a = std::abs(v);
    if (a < 0.1) return 6;
    if (a < 10) return 4;
    return 2;
}

// The day a window's change is measured from, counted back from the newest day; the year to
// date runs from the last day of the year before the clock's (so before the year's first
// value it is 0, never last year's whole change).
QDate window_base(const QString& window, QDate newest, QDate today)
{
    // A month is a flat 31 days: from a newest day of 2024-03-15, "1w" gives 2024-03-08, "1m"
    // 2024-02-13 and "ytd" 2023-12-31.
    if (window == QLatin1String("1w")) return newest.addDays(-7);
    if (window == QLatin1String("1m")) return newest.addDays(-31);
    if (window == QLatin1String("ytd")) return QDate(today.year(), 1, 1).addDays(-1);
    return newest.addDays(-1);  // "1d": the previous stored value
}

// Returns the last row dated `d` or earlier, or null when there is none. The rows must ascend by
// date, because the scan stops at the first later one. The pointer leads into `rows` and holds
// only while that vector is alive and unchanged.
template <typename T, typename DateOf>
const T* on_or_before(const std::vector<T>& rows, QDate d, DateOf date_of)
{
    const T* out = nullptr;
    for (const T& r : rows) {
        if (date_of(r) > d) break;
        out = &r;
    }
    return out;
}

}  // namespace

std::optional<Json> fx_returns(const QString& base, std::optional<int> closes_days, const QDateTime& now)
{
    if (!fx_rates::is_currency(base)) return std::nullopt;
    const QDate date = fx_rates::latest_fixing_day(now);
    // December 1 leaves a month of fixings before the year-end base day. The 40 days cover the
    // 31-day window in early January, when December 1 is too near. With 365 closes days and a
    // fixing day of 2024-03-15, the load starts on 2023-02-04.
    const QDate from = std::min(QDate(date.year() - 1, 12, 1), date.addDays(-40 - closes_days.value_or(0)));
    const std::vector<fx_rates::Fixing> base_fix = fx_rates::fixings(base, from, date);

    Json rows = Json::array();
    int n = 0;
    for (const QString& code : fx_rates::currencies()) {
        if (code == base) continue;
        const std::vector<fx_rates::Fixing> fix = fx_rates::fixings(code, from, date);
        // Units of the base per unit of the currency, on the days both are fixed (every day).
        std::vector<fx_rates::Fixing> cross;
        cross.reserve(fix.size());
        // The two lists are paired by index, so they must hold the same days in the same order; a
        // pair whose dates differ is dropped. A currency at 1.08 USD over a base at 1.20 USD gives
        // 0.90.
        for (std::size_t i = 0; i < fix.size() && i < base_fix.size(); ++i)
            if (fix[i].date == base_fix[i].date && base_fix[i].usd > 0)
                cross.push_back({fix[i].date, fix[i].usd / base_fix[i].usd});
        // Counted after the base is skipped, so the third, sixth and later third rows served are
        // text, and which currencies those are depends on the base.
        const bool text = n++ % 3 == 2;
        Json row = Json::object();
        row["currency"] = code.toStdString();
        Json changes = Json::object();
        if (cross.empty()) {
            row["spot"] = nullptr;
            for (const char* w : {"1d", "1w", "1m", "ytd"}) changes[w] = nullptr;
        } else {
            const fx_rates::Fixing& last = cross.back();
            // The last value sets the decimals for the spot and the whole closes list, so a series
            // that crosses 10 keeps one precision.
            const int d = value_decimals(last.usd);
            row["spot"] = number_json(last.usd, d, text);
            auto date_of = [](const fx_rates::Fixing& f) { return f.date; };
            for (const char* w : {"1d", "1w", "1m", "ytd"}) {
                const QString window = QString::fromLatin1(w);
                // One day means the previous entry by position, whatever the gap in dates. The
                // other windows search by date and find nothing if the series starts after the
                // base day.
                const fx_rates::Fixing* then =
                    window == QLatin1String("1d")
                        ? (cross.size() >= 2 ? &cross[cross.size() - 2] : nullptr)
                        : on_or_before(cross, window_base(window, last.date, now.toUTC().date()), date_of);
                // Worked from the unrounded crosses, so it can differ slightly from a change
                // recomputed from the served values.
                changes[w] = number_json(pct(last.usd, then ? std::optional<double>(then->usd) : std::nullopt), 4,
                                         text && window == QLatin1String("ytd"));
            }
            if (closes_days) {
                Json closes = Json::array();
                // The cut day itself is left out: 7 days back from 2024-03-15 keeps March 9 to 15.
                const QDate cut = last.date.addDays(-*closes_days);
                for (const fx_rates::Fixing& f : cross)
                    if (f.date > cut) closes.push_back(round_to(f.usd, d));
                row["closes"] = std::move(closes);
            }
        }
        row["change_pct"] = std::move(changes);
        // A row without data still gets an empty list when closes were asked for, so the key is
        // there in each row.
        if (closes_days && !row.contains("closes")) row["closes"] = Json::array();
        rows.push_back(std::move(row));
    }
    Json out = Json::object();
    out["base"] = base.toStdString();
    out["date"] = iso(date);
    out["currencies"] = std::move(rows);
    return out;
}

Json commodity_returns(const QString& window, std::optional<int> closes_days, QDate today)
{
    // The change is kept beside the JSON because the served one is rounded and may be text or
    // null, which would not sort properly.
    struct Row {
        Json json;
        std::optional<double> change;
    };
    std::vector<Row> rows;
    std::optional<QDate> start, end;
    int with_data = 0;
    int n = 0;
    // The lines of the commodity board, joined to it by code.
    for (const commodity_board::Line& line : commodity_board::lines()) {
        const Security* s = commodity_board::security_of(line.code);
        Json e = Json::object();
        e["code"] = line.code;
        e["name"] = s ? s->name.toStdString() : std::string(line.name);
        e["currency"] = s ? s->currency.toStdString() : std::string("USD");
        e["group"] = line.group;
        e["unit"] = line.unit;
        // These nulls stay when the line has no security or no bars, and they fix the place of the
        // keys in the ordered JSON.
        e["last"] = nullptr;
        e["change_pct"] = nullptr;
        e["date"] = nullptr;
        e["security_id"] = s ? Json(s->id) : Json(nullptr);
        std::optional<double> change;
        // Counted in board order before the sort, so text and numbers need not alternate in the
        // answer.
        const bool text = n++ % 2 == 1;
        if (s) {
            // 400 days reach past the last year end on any day of the year. The 10 extra days let
            // the last bar be somewhat older than today without shortening the closes.
            const int back = std::max(400, closes_days.value_or(0) + 10);
            const std::vector<DailyBar> bars = price_series::daily_bars(s->id, today.addDays(-back), today, today);
            if (!bars.empty()) {
                const DailyBar& last = bars.back();
                auto date_of = [](const DailyBar& b) { return b.date; };
                const DailyBar* then = window == QLatin1String("1d")
                                           ? (bars.size() >= 2 ? &bars[bars.size() - 2] : nullptr)
                                           : on_or_before(bars, window_base(window, last.date, today), date_of);
                e["last"] = number_json(last.close, value_decimals(last.close), text);
                e["date"] = iso(last.date);
                // Worked from the closes as served, so that the change is the closes' own.
                const auto served = [](double v) { return round_to(v, value_decimals(v)); };
                // Closes of 75.304 and 74.996 are served as 75.30 and 75.00, so the change is
                // 0.40, not the 0.41 of the raw values.
                change = pct(served(last.close), then ? std::optional<double>(served(then->close)) : std::nullopt);
                e["change_pct"] = number_json(change, 2, text);
                // A change exists only if `then` was found, so it can be dereferenced here. Rows
                // without a change do not count as covered and do not move `start`, though their
                // last bar still moves `end`.
                if (change) {
                    ++with_data;
                    start = start ? std::min(*start, then->date) : then->date;
                }
                end = end ? std::max(*end, last.date) : last.date;
                if (closes_days) {
                    Json closes = Json::array();
                    const QDate cut = last.date.addDays(-*closes_days);
                    for (const DailyBar& b : bars)
                        if (b.date > cut) closes.push_back(round_to(b.close, value_decimals(b.close)));
                    e["closes"] = std::move(closes);
                }
            }
        }
        if (closes_days && !e.contains("closes")) e["closes"] = Json::array();
        rows.push_back({std::move(e), change});
    }
    // Best first; entries without a change last, in board order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.change && b.change) return *a.change > *b.change;
        return a.change.has_value() && !b.change.has_value();
    });
    Json list = Json::array();
    // Moving the JSON out leaves the length of `rows` as it was, so `entries` below still counts
    // the whole board.
    for (Row& r : rows) list.push_back(std::move(r.json));
    Json coverage = Json::object();
    coverage["with_data"] = with_data;
    coverage["entries"] = static_cast<int>(rows.size());
    Json out = Json::object();
    out["start"] = start ? Json(iso(*start)) : Json(nullptr);
    out["end"] = end ? Json(iso(*end)) : Json(nullptr);
    out["coverage"] = std::move(coverage);
    out["returns"] = std::move(list);
    return out;
}

}  // namespace boards

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// The optional `closes_days` parameter; false when it is there but not 1 to 3660.
bool closes_days_param(const HttpRequest& request, std::optional<int>* out)
{
    const auto text = query_param(request, QStringLiteral("closes_days"));
    // Absence is valid and leaves `*out` empty, which the builders take as no closes wanted.
    if (!text) return true;
    bool ok = false;
    const int days = text->toInt(&ok);
    if (!ok || days < 1 || days > boards::MAX_CLOSES_DAYS) return false;
    *out = days;
    return true;
}

HttpResponse bad_closes_days()
{
    return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("closes_days must be 1 to 3660"));
}

void register_board_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/fx/returns"), A::Bearer, [](const ServerContext::Call& c) {
        const QString base = query_param(c.request, QStringLiteral("base")).value_or(QStringLiteral("USD")).trimmed().toUpper();
        std::optional<int> days;
        if (!closes_days_param(c.request, &days)) return bad_closes_days();
        const auto body = boards::fx_returns(base, days, server_clock::now());
        if (!body)
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("base must be one of %1").arg(fx_rates::currencies().join(QStringLiteral(", "))));
        return json_response(*body);
    });
    ctx.route(M::Get, QStringLiteral("/v1/commodities/returns"), A::Bearer, [](const ServerContext::Call& c) {
        const QString window = query_param(c.request, QStringLiteral("window")).value_or(QStringLiteral("1d"));
        // Checked here because window_base() treats an unknown name as one day and would answer
        // without complaint.
        if (window != QLatin1String("1d") && window != QLatin1String("1w") && window != QLatin1String("1m") &&
            window != QLatin1String("ytd"))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("window must be 1d, 1w, 1m or ytd"));
        std::optional<int> days;
        if (!closes_days_param(c.request, &days)) return bad_closes_days();
        return json_response(boards::commodity_returns(window, days, server_clock::now().date()));
    });
}

// Built at static initialisation and given the function above, which nothing else here calls.
const RouteRegistrar registrar("boards", register_board_routes);

}  // namespace
