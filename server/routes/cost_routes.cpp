/*
 * Builds an operator's report of provider calls and their cost from the fixed tables below, with
 * no stored ledger behind it. Each figure is a table constant scaled by a hash-derived factor, so
 * the same clock and query give the same answer. One pass over the days fills the per-family,
 * per-day and per-provider sums, and the later blocks only rank, split or project those sums. The
 * provider parameter shapes the hourly block alone; the other blocks cover all families. The
 * database is read only to decide whether the caller may see the report.
 */
#include "server/routes/cost_routes.h"

#include "server/accounts.h"
#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// One endpoint family of a provider: what a call costs and how many calls a day it takes.
struct Family {
    const char* provider;
    const char* family;
    double unit_cost;
    // A weekday midpoint, not a cap: the day's factor moves it between 0.6 and just under 1.4
    // times.
    int calls_per_day;
    int raw_paths;  // distinct raw paths folded into it
};
// The row order matters: costs() picks rows 1 to 4 by index when it spreads cost over symbols, so
// a new family belongs at the end.
const Family FAMILIES[] = {
    {"marketdata", "eod-bulk", 100.0, 6, 6},
    {"marketdata", "real-time quote", 1.0, 9000, 1},
    {"marketdata", "delayed quote (batched)", 1.0, 14000, 1},
    {"marketdata", "fundamentals", 10.0, 420, 3800},
    {"marketdata", "intraday bars", 5.0, 900, 2100},
    {"macro", "series observations", 1.0, 310, 240},
    {"macro", "release calendar", 1.0, 24, 1},
};
// The first three names also receive a share of the batched quote units, so reordering this list
// changes who carries them.
const char* const SYMBOLS[] = {"EQNR.OL", "DNB.OL", "AAPL", "MSFT", "NHY.OL", "TEL.OL", "ORK.OL",
                               "YAR.OL", "NVDA", "SAP.DE", "ASML.AS", "MOWI.OL"};

// A repeatable factor in [0.6, 1.4) from its inputs.
double wobble(const QString& key)
{
    // Only the first hash byte counts, giving 256 possible factors: byte 0 gives 0.6 and byte 128
    // gives 1.0. The quint8 cast is needed because a plain char may be signed, and a negative byte
    // would push the factor below 0.6.
    const QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return 0.6 + 0.8 * (quint8(h[0]) / 256.0);
}

// Share of a day's calls made in each UTC hour: the nightly sweep at 02, the quote polling
// through the European and American sessions.
double hour_weight(int hour)
{
    // Fifteen hours weigh 0.06 (02 and 07 to 20) and the other nine weigh 0.012.
    if (hour == 2) return 0.06;
    if (hour >= 7 && hour <= 20) return 0.06;
    return 0.012;
}

HttpResponse costs(const ServerContext& ctx, const ServerContext::Call& call)
{
    const QSqlDatabase db = ctx.db();
    // The account is read again on each call, so a valid token is not enough: the account must
    // exist, be an admin and still have active standing.
    const std::optional<Account> me = find_account_by_id(db, call.session->account_id);
    if (!me || !me->is_admin || !operator_store::standing(db, me->id).is_active)
        return error_response(HttpStatus::Forbidden, QStringLiteral("only an operator can read the provider ledger"));
    int days = 30;
    // Without the parameter the window is 30 days. Text that is no number and a number outside the
    // offered windows get the same 422.
    if (const std::optional<QString> text = query_param(call.request, QStringLiteral("days"))) {
        bool ok = false;
        days = text->trimmed().toInt(&ok);
        if (!ok || !COST_WINDOWS.contains(days))
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("days must be 7, 30, 90 or 365"));
    }
    std::set<QString> providers;
    for (const Family& f : FAMILIES) providers.insert(QString::fromLatin1(f.provider));
    QString provider = query_param(call.request, QStringLiteral("provider")).value_or(QString()).trimmed();
    // Blank or overlong names fall back to the default. An unknown short name is kept and echoed,
    // and its hourly costs are all zero because no family matches it.
    if (provider.isEmpty() || provider.size() > 64) provider = QStringLiteral("marketdata");

    const QDateTime now = server_clock::now().toUTC();
    const QDate today = now.date();
    const double day_fraction = now.time().msecsSinceStartOfDay() / 86400000.0;
    // The ledger starts 200 days before the pinned day.
    const QDate ledger_from = today.addDays(-200);
    // The window includes today, so 7 days start at today minus 6. A 365-day request is cut to the
    // ledger's start.
    const QDate first = std::max(today.addDays(-(days - 1)), ledger_from);

    struct Sum {
        qint64 calls = 0;
        double cost = 0;
    };
    // Runs parallel to FAMILIES: entry i sums row i.
    std::vector<Sum> per_family(std::size(FAMILIES));
    std::map<QDate, double> per_day;
    double provider_cost = 0;
    for (QDate d = first; d <= today; d = d.addDays(1)) {
        const bool weekend = d.dayOfWeek() >= 6;
        const double part = d == today ? day_fraction : 1.0;
        for (std::size_t i = 0; i < std::size(FAMILIES); ++i) {
            const Family& f = FAMILIES[i];
            // The key holds only family and date, so a given full day has the same figures
            // whichever window is asked for.
            const double w = wobble(QStringLiteral("%1/%2").arg(QLatin1String(f.family), d.toString(Qt::ISODate)));
            // Rounding down keeps calls whole before they are priced. A weekend day at factor 1.0
            // turns 6 bulk calls into 1.8, then 1, which costs 100 units. Today counts only for
            // the part already elapsed.
            const qint64 calls = qint64(std::floor(f.calls_per_day * w * (weekend ? 0.3 : 1.0) * part));
            per_family[i].calls += calls;
            per_family[i].cost += calls * f.unit_cost;
            per_day[d] += calls * f.unit_cost;
            if (provider == QLatin1String(f.provider)) provider_cost += calls * f.unit_cost;
        }
    }
    double total_cost = 0;
    qint64 total_calls = 0;
    int raw = 0;
    for (std::size_t i = 0; i < std::size(FAMILIES); ++i) {
        total_cost += per_family[i].cost;
        total_calls += per_family[i].calls;
        raw += FAMILIES[i].raw_paths;
    }
    std::vector<std::size_t> order(std::size(FAMILIES));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than the sums, so per_family stays aligned with FAMILIES. Families of
    // equal cost keep their table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return per_family[a].cost > per_family[b].cost; });
    Json families = Json::array();
    for (std::size_t i : order) {
        const Family& f = FAMILIES[i];
        families.push_back(Json{{"provider", f.provider},
                                {"family", f.family},
                                {"calls", per_family[i].calls},
                                {"unit_cost", f.unit_cost},
                                {"cost", qint64(per_family[i].cost)},
                                {"share", total_cost > 0 ? per_family[i].cost / total_cost : 0.0}});
    }
    // The delayed-quote family bills its batches to whichever name leads them: the first
    // names carry most of those units.
    const double batched_units = per_family[2].cost;
    Json symbols = Json::array();
    std::vector<std::pair<double, Json>> ranked;
    for (std::size_t i = 0; i < std::size(SYMBOLS); ++i) {
        // Each name starts from a fortieth of the real-time quote, fundamentals and intraday cost,
        // scaled by a factor that depends on the symbol alone.
        const double own = (per_family[1].cost + per_family[3].cost + per_family[4].cost) / 40.0 *
                           wobble(QString::fromLatin1(SYMBOLS[i]));
        // The three leading names take a third, a sixth and a ninth of the batched units: of
        // 18,000 units they get 6,000, 3,000 and 2,000.
        const double led = i < 3 ? batched_units / (3.0 * (i + 1)) : 0.0;
        ranked.push_back({own + led, Json{{"symbol", SYMBOLS[i]}, {"cost", qint64(own + led)}, {"batched", qint64(led)}}});
    }
    // Ranks on the untruncated cost, so rows that print the same whole number may still differ in
    // rank.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [cost, row] : ranked) symbols.push_back(std::move(row));
    Json daily = Json::array();
    for (const auto& [d, cost] : per_day)
        if (cost > 0) daily.push_back(Json{{"date", d.toString(Qt::ISODate).toStdString()}, {"cost", qint64(cost)}});
    Json hourly = Json::array();
    // Spreads the chosen provider's cost for the whole window over the hours; these are window
    // totals, not one day's average.
    for (int h = 0; h < 24; ++h) hourly.push_back(Json{{"hour", h}, {"cost", qint64(provider_cost * hour_weight(h) / 1.0)}});

    const double spent = per_day.count(today) ? per_day[today] : 0.0;
    // At least one minute is assumed to have passed, which avoids a division by zero at midnight.
    const double hours = std::max(day_fraction * 24.0, 1.0 / 60.0);
    const double rate = spent / hours;
    // Extends the average pace so far to midnight. At 06:00 with 9,000 units spent the rate is
    // 1,500 an hour, so the projection is 9,000 + 1,500 * 18 = 36,000.
    const double projected = spent + rate * (24.0 - day_fraction * 24.0);
    Json today_block = Json{{"spent", qint64(spent)},
                            {"budget", DAILY_UNIT_BUDGET},
                            {"remaining", qint64(std::max(0.0, DAILY_UNIT_BUDGET - spent))},
                            {"rate_per_hour", std::round(rate * 10.0) / 10.0},
                            {"projected", qint64(projected)},
                            {"exhausts_at", nullptr}};
    if (projected > DAILY_UNIT_BUDGET && rate > 0) {
        // A budget already used up reports the present moment. Otherwise the remainder is divided
        // by the pace: were 30,000 units gone by 06:00, at 5,000 an hour the other 70,000 would
        // last 14 hours, until 20:00. The projection test above keeps this time before the next
        // midnight.
        const double at_h = spent >= DAILY_UNIT_BUDGET ? day_fraction * 24.0 : day_fraction * 24.0 + (DAILY_UNIT_BUDGET - spent) / rate;
        const QDateTime at = QDateTime(today, QTime(0, 0), Qt::UTC).addSecs(qint64(at_h * 3600.0));
        today_block["exhausts_at"] = at.toString(Qt::ISODate).toStdString();
    }
    Json sweep_days = Json::array();
    qint64 kept = 0, dropped = 0;
    for (QDate d = first; d <= today; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6) continue;
        for (const char* venue : {"OL", "US", "XETRA"}) {
            // Today's sweep counts in full here, unlike the calls above, which are scaled by the
            // elapsed part of the day.
            const qint64 rows = qint64(900 * wobble(QStringLiteral("%1/%2").arg(QLatin1String(venue), d.toString(Qt::ISODate))));
            // The integer quarter is kept and the rest dropped, so the two always add up to the
            // rows: 903 rows give 225 and 678.
            kept += rows / 4;
            dropped += rows - rows / 4;
            sweep_days.push_back(Json{{"venue", venue}, {"date", d.toString(Qt::ISODate).toStdString()}, {"rows", rows}});
        }
    }
    Json out = Json::object();
    out["days"] = days;
    out["provider"] = provider.toStdString();
    out["families"] = std::move(families);
    out["symbols"] = std::move(symbols);
    out["daily"] = std::move(daily);
    out["hourly"] = std::move(hourly);
    out["today"] = std::move(today_block);
    out["totals"] = Json{{"calls", total_calls}, {"cost", qint64(total_cost)}, {"families", std::size(FAMILIES)},
                         {"providers", providers.size()}};
    out["endpoints_raw"] = raw;
    out["ledger_from"] = ledger_from.toString(Qt::ISODate).toStdString();
    out["sweep"] = Json{{"eod_rows", kept},
                        {"unmatched", dropped},
                        {"unmatched_share", kept + dropped > 0 ? double(dropped) / double(kept + dropped) : 0.0},
                        {"daily", std::move(sweep_days)}};
    return json_response(out);
}

void register_cost_routes(ServerContext& ctx)
{
    // The tables must exist before a request arrives, because the handler looks up the operator's
    // standing.
    operator_store::ensure_tables(ctx.db());
    // The handler keeps this plain pointer, so the context must outlive the route.
    ServerContext* c = &ctx;
    ctx.route(M::Get, QStringLiteral("/v1/admin/costs"), A::Bearer,
              [c](const ServerContext::Call& call) { return costs(*c, call); });
}

const RouteRegistrar registrar("costs", register_cost_routes);

}  // namespace
