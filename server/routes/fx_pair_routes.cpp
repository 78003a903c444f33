/*
 * Answers three questions about one currency pair: its forward rates, its price this minute and
 * its recent intraday bars. Each handler first has read_pair turn the query into two upper-case
 * codes or a ready refusal, then checks its own parameters, and only then reads fixings, curves or
 * the intraday path. Figures are rounded to significant digits before they go into the JSON, and
 * some go out as text, so a client has to accept both forms. The handlers keep no state between
 * calls, and the registrar at the end is what ties them to their paths.
 */
#include "server/routes/fx_pair_routes.h"

#include "server/curve_data.h"
#include "server/fx_intraday.h"
#include "server/fx_rates.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int MAX_TENOR_MONTHS = 360;
constexpr int MAX_TENORS = 24;
const std::vector<int> DEFAULT_TENORS = {1, 3, 6, 12, 24};

// The government curve each curved currency's forwards are built on.
struct CurvedCurrency {
    const char* currency;
    const char* curve;
};
// A currency missing from this table gets 404 from the forward route, and the error text lists the
// table in this order through curved_list.
constexpr CurvedCurrency CURVED[] = {{"USD", "US"}, {"NOK", "NO"}, {"EUR", "EA"}, {"KRW", "KR"}, {"CAD", "CA"}};

// Returns nullptr for a currency without a curve; forward tests for that before it dereferences
// the result.
const curve_data::CurveInfo* curve_of(const QString& currency)
{
    for (const CurvedCurrency& c : CURVED)
        if (currency == QLatin1String(c.currency)) return curve_data::find_curve(QString::fromLatin1(c.curve));
    return nullptr;
}

QString curved_list()
{
    QStringList out;
    for (const CurvedCurrency& c : CURVED) out << QString::fromLatin1(c.currency);
    return out.join(QStringLiteral(", "));
}

// Scales v so that the wanted digits stand left of the decimal point, rounds, and scales back. For
// 11.23456789 and 7 digits the logarithm floors to 1, the scale is 10^5, and 1123456.789 rounds to
// 1123457, giving 11.23457.
double significant(double v, int digits = 7)
{
    // Zero has no logarithm, and infinities and NaN no usable scale, so they pass through
    // unchanged.
    if (v == 0.0 || !std::isfinite(v)) return v;
    const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::abs(v)))));
    return std::round(v * scale) / scale;
}

double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// A minute as an ISO date-time in UTC with the "Z" the wire carries.
std::string stamp(fx_intraday::Minute m)
{
    // The quoted Z is literal text and converts nothing, so the instant has to be in UTC already.
    return to_std(fx_intraday::instant_of(m).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
}

struct Pair {
    QString base, quote;
};

// Writes to refusal only when it returns nullopt, and the caller then has to send that response. A
// missing parameter becomes an empty code and goes through the same currency check as a mistyped
// one.
std::optional<Pair> read_pair(const HttpRequest& request, HttpResponse& refusal)
{
    Pair p{query_param(request, QStringLiteral("base")).value_or(QString()).trimmed().toUpper(),
           query_param(request, QStringLiteral("quote")).value_or(QString()).trimmed().toUpper()};
    if (fx_rates::is_currency(p.base) && fx_rates::is_currency(p.quote)) return p;
    refusal = error_response(HttpStatus::UnprocessableEntity,
                             QStringLiteral("base and quote must be among %1").arg(fx_rates::currencies().join(QStringLiteral(", "))));
    return std::nullopt;
}

// A curve's rate in percent at any tenor: stored or interpolated where the day has rates
// either side, else the nearest stored tenor's (flat beyond the curve's ends).
std::optional<double> curve_rate(const curve_data::CurveInfo& curve, const curve_data::CurveDay& day, int months)
{
    if (const curve_data::Leg leg = curve_data::leg_at(curve, day, months); leg.rate) return leg.rate;
    // Reached only when leg_at has no rate for this tenor. With rates at 12, 60 and 120 months and
    // 360 asked for, the distances are 348, 300 and 240, so the 120-month rate is used.
    std::optional<double> nearest;
    int distance = 0;
    // Tenors and rates are matched by index, so the loop ends with the shorter of the two.
    for (std::size_t i = 0; i < curve.tenors.size() && i < day.rates.size(); ++i) {
        if (!day.rates[i]) continue;
        const int d = std::abs(curve.tenors[i] - months);
        // The strict comparison keeps the earlier of two equally distant tenors.
        if (!nearest || d < distance) {
            nearest = day.rates[i];
            distance = d;
        }
    }
    return nearest;
}

// Returns nullopt for a malformed list, while an absent parameter yields the defaults. One bad
// entry refuses the whole list rather than being dropped.
std::optional<std::vector<int>> read_tenors(const HttpRequest& request)
{
    const std::optional<QString> text = query_param(request, QStringLiteral("tenors"));
    if (!text) return DEFAULT_TENORS;
    std::vector<int> out;
    // Empty parts survive the split, so "3,,6", a trailing comma and an empty parameter are all
    // refused below.
    for (const QString& part : text->split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        bool ok = false;
        const int months = t.toInt(&ok);
        // toInt alone would accept a leading sign such as "+3"; this test lets only ASCII digits
        // through.
        const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        if (!ok || !digits || months < 1 || months > MAX_TENOR_MONTHS) return std::nullopt;
        out.push_back(months);
    }
    if (out.empty() || out.size() > static_cast<std::size_t>(MAX_TENORS)) return std::nullopt;
    return out;
}

HttpResponse forward(const ServerContext::Call& call)
{
    HttpResponse refusal;
    const std::optional<Pair> pair = read_pair(call.request, refusal);
    if (!pair) return refusal;
    const std::optional<std::vector<int>> tenors = read_tenors(call.request);
    if (!tenors)
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("tenors must be up to %1 whole months from 1 to %2, joined by commas")
                                  .arg(MAX_TENORS)
                                  .arg(MAX_TENOR_MONTHS));
    // Has to run before the curve_of results are dereferenced below, as those lines make no null
    // check.
    for (const QString& code : {pair->base, pair->quote})
        if (!curve_of(code))
            return error_response(HttpStatus::NotFound, QStringLiteral("no government curve for %1; forwards need both legs curved (%2)")
                                                            .arg(code, curved_list()));
    // This one date picks the spot and caps both curves, so no leg uses a curve newer than the
    // fixing.
    const QDate spot_date = fx_rates::latest_fixing_day(server_clock::now());
    const std::optional<double> spot = fx_rates::rate(pair->base, pair->quote, spot_date);
    if (!spot) return error_response(HttpStatus::NotFound, QStringLiteral("no fixing for %1/%2").arg(pair->base, pair->quote));
    // Spot is rounded before use, so the forwards and points agree with the spot shown in the
    // reply.
    const double s = significant(*spot);

    const curve_data::CurveInfo& base_curve = *curve_of(pair->base);
    const curve_data::CurveInfo& quote_curve = *curve_of(pair->quote);
    // Both histories stay in named locals because the days picked from them are still read in the
    // loop.
    const auto base_days = curve_data::history(base_curve, curve_data::curve_today());
    const auto quote_days = curve_data::history(quote_curve, curve_data::curve_today());
    // Each leg takes its own newest curve day up to the spot date, so the two may come from
    // different days.
    const curve_data::CurveDay* base_day = curve_data::day_on_or_before(*base_days, spot_date);
    const curve_data::CurveDay* quote_day = curve_data::day_on_or_before(*quote_days, spot_date);
    if (!base_day || !quote_day)
        return error_response(HttpStatus::NotFound, QStringLiteral("no curve stored by %1").arg(spot_date.toString(Qt::ISODate)));

    Json points = Json::array();
    std::size_t n = 0;
    for (const int months : *tenors) {
        const std::optional<double> rb = curve_rate(base_curve, *base_day, months);
        const std::optional<double> rq = curve_rate(quote_curve, *quote_day, months);
        Json p = Json::object();
        p["tenor_months"] = months;
        // A leg without a rate nulls the forward and its points for this tenor only; the other
        // leg's rate is still reported.
        if (!rb || !rq) {
            p["forward"] = nullptr;
            p["forward_points"] = nullptr;
        } else {
            // Yearly compounding with the tenor in years: spot 10, base rate 2 and quote rate 4
            // percent over 12 months give 10 * 1.04 / 1.02 = 10.19608, or 0.19608 forward points.
            // The higher quote rate is what lifts the forward above spot.
            const double t = months / 12.0;
            const double f = significant(s * std::pow(1.0 + *rq / 100.0, t) / std::pow(1.0 + *rb / 100.0, t));
            // About every other forward as decimal text, as dealer feeds mix both forms.
            p["forward"] = (++n % 2 == 0) ? Json(to_std(QString::number(f, 'g', 7))) : Json(f);
            // Subtracts two rounded figures, so rounding again strips the binary residue of the
            // subtraction.
            p["forward_points"] = significant(f - s, 6);
        }
        // Curve rates are in percent and go out as fractions: 4.25 becomes 0.0425.
        p["rate_base"] = rb ? Json(rounded(*rb / 100.0, 6)) : Json(nullptr);
        p["rate_quote"] = rq ? Json(rounded(*rq / 100.0, 6)) : Json(nullptr);
        points.push_back(std::move(p));
    }
    Json out = Json::object();
    out["base"] = to_std(pair->base);
    out["quote"] = to_std(pair->quote);
    out["spot"] = s;
    out["spot_date"] = to_std(spot_date.toString(Qt::ISODate));
    out["points"] = std::move(points);
    return json_response(out);
}

HttpResponse live(const ServerContext::Call& call)
{
    HttpResponse refusal;
    const std::optional<Pair> pair = read_pair(call.request, refusal);
    if (!pair) return refusal;
    // One clock reading serves both the minute and the fixing day, so the two cannot fall on
    // either side of a change.
    const QDateTime now = server_clock::now();
    const fx_intraday::Minute m = fx_intraday::minute_of(now);
    // The same minute as start and end asks for a single point, read below as the front of the
    // path.
    const std::vector<double> path = fx_intraday::pair_path(pair->base, pair->quote, m, m);
    const QDate fixing_day = fx_rates::latest_fixing_day(now);
    const std::optional<double> fixing = fx_rates::rate(pair->base, pair->quote, fixing_day);
    // The fixing is the divisor of the change, so a zero or negative one is refused along with a
    // missing one.
    if (path.empty() || !fixing || *fixing <= 0)
        return error_response(HttpStatus::NotFound, QStringLiteral("no price for %1/%2").arg(pair->base, pair->quote));
    // Rounded first, so the change is worked out from the rate the client sees: 10.025 against a
    // fixing of 10 gives "0.2500".
    const double rate = significant(path.front());
    Json out = Json::object();
    out["base"] = to_std(pair->base);
    out["quote"] = to_std(pair->quote);
    out["rate"] = rate;
    // Percent units, as decimal text.
    out["change_pct"] = to_std(QString::number(rounded((rate / *fixing - 1.0) * 100.0, 4), 'f', 4));
    out["since"] = to_std(fixing_day.toString(Qt::ISODate));
    out["as_of"] = stamp(m);
    // Only labels the reply; a closed market is not refused here.
    out["market_open"] = fx_intraday::is_open(m);
    return json_response(out);
}

struct Interval {
    const char* name;
    int minutes;
    int max_days;
};
// The day limits shrink with the bar width and so bound the reply: at most 10 * 1440 = 14400 bars
// at 1m, 60 * 288 = 17280 at 5m and 365 * 24 = 8760 at 1h.
constexpr Interval INTERVALS[] = {{"1m", 1, 10}, {"5m", 5, 60}, {"1h", 60, 365}};

HttpResponse intraday(const ServerContext::Call& call)
{
    HttpResponse refusal;
    const std::optional<Pair> pair = read_pair(call.request, refusal);
    if (!pair) return refusal;
    // Unlike the currency codes, the interval is matched in its exact case, so "1M" is refused.
    const QString name = query_param(call.request, QStringLiteral("interval")).value_or(QString()).trimmed();
    const Interval* interval = nullptr;
    for (const Interval& i : INTERVALS)
        if (name == QLatin1String(i.name)) interval = &i;
    if (!interval) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("interval must be 1m, 5m or 1h"));
    bool ok = false;
    // There is no default: a missing count becomes an empty string, which toInt rejects.
    const int days = query_param(call.request, QStringLiteral("days")).value_or(QString()).trimmed().toInt(&ok);
    if (!ok || days < 1 || days > interval->max_days)
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("days must be a whole number from 1 to %1 at %2").arg(interval->max_days).arg(name));
    const fx_intraday::Minute k = interval->minutes;
    const fx_intraday::Minute now = fx_intraday::minute_of(server_clock::now());
    // Steps back to the last whole bar boundary: at minute 1003 with k = 5 the remainder is 3, so
    // the window ends at 1000. Adding k before the second modulo keeps the remainder from going
    // negative for minutes below zero.
    const fx_intraday::Minute to = now - ((now % k) + k) % k;
    // Widened before the multiplication; two days reach back 2880 minutes from the aligned end.
    const fx_intraday::Minute from = to - static_cast<fx_intraday::Minute>(days) * 1440;
    Json bars = Json::array();
    std::size_t n = 0;
    for (const fx_intraday::Bar& b : fx_intraday::bars(pair->base, pair->quote, interval->minutes, from, to)) {
        Json row = Json::object();
        row["ts"] = stamp(b.start);
        row["open"] = significant(b.open);
        row["high"] = significant(b.high);
        row["low"] = significant(b.low);
        // About one close in six as decimal text.
        const double close = significant(b.close);
        row["close"] = (++n % 6 == 0) ? Json(to_std(QString::number(close, 'g', 7))) : Json(close);
        bars.push_back(std::move(row));
    }
    Json out = Json::object();
    out["base"] = to_std(pair->base);
    out["quote"] = to_std(pair->quote);
    out["interval"] = to_std(name);
    // Echoes the aligned window, not the moment of the request, even when no bar falls in it.
    out["from"] = stamp(from);
    out["to"] = stamp(to);
    out["bars"] = std::move(bars);
    return json_response(out);
}

void register_fx_pair_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx/forward"), ServerContext::Access::Bearer, forward);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx/live"), ServerContext::Access::Bearer, live);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx/intraday"), ServerContext::Access::Bearer, intraday);
}

// Constructing this object hands the function above to the registry; nothing else here refers to
// it.
const RouteRegistrar registrar("fx_pair", register_fx_pair_routes);

}  // namespace
