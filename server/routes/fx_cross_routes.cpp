/*
 * Serves two bearer-protected views of the daily currency fixings: a matrix of every currency
 * against every other, and a carry board for the pairs of five currencies. Both start from the
 * latest fixing day by the server's clock. The board first loads a policy-rate path and a 3-month
 * government rate for each currency, then joins them by index with each pair's fixing history to
 * get rate differentials, volatility and trailing returns. Inputs that are absent travel as empty
 * optionals and come out as JSON nulls, so one gap does not fail the response.
 */
#include "server/routes/fx_cross_routes.h"

#include "server/curve_data.h"
#include "server/fx_rates.h"
#include "server/macro_catalogue.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Seven significant digits, as /v1/fx publishes a cross.
double significant(double v)
{
    // Zero and non-finite values have no usable logarithm, so they are returned before the scale
    // is computed.
    if (v == 0.0 || !std::isfinite(v)) return v;
    // The scale leaves seven digits before the point: 1234.56789 is multiplied by 10^3 and becomes
    // 1234.568, while 0.0123456789 is multiplied by 10^8 and becomes 0.01234568.
    const double scale = std::pow(10.0, 6 - static_cast<int>(std::floor(std::log10(std::abs(v)))));
    return std::round(v * scale) / scale;
}

double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// A figure as a JSON number, or as decimal text when `as_text` (feeds mix both forms).
Json figure(std::optional<double> v, int decimals, bool as_text = false)
{
    // JSON has no form for infinity or NaN, so these become null just as an absent figure does.
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = rounded(*v, decimals);
    if (as_text) return Json(to_std(QString::number(r, 'f', decimals)));
    return Json(r);
}

std::string iso(QDate d) { return to_std(d.toString(Qt::ISODate)); }

// Steps back at least one day, so the result is strictly before d even when d is itself a fixing
// day.
QDate previous_fixing_day(QDate d)
{
    QDate p = d.addDays(-1);
    while (!fx_rates::is_fixing_day(p)) p = p.addDays(-1);
    return p;
}

// Rows and columns follow the same currency list, and both grids get one entry per cell, null
// included, so that an index means the same currency in the axis and in both grids.
HttpResponse matrix(const ServerContext::Call&)
{
    const QDate date = fx_rates::latest_fixing_day(server_clock::now());
    const QDate prev = previous_fixing_day(date);
    const QStringList& codes = fx_rates::currencies();
    Json rates = Json::array();
    Json changes = Json::array();
    std::size_t n = 0;
    for (const QString& row : codes) {
        Json rate_row = Json::array();
        Json change_row = Json::array();
        for (const QString& column : codes) {
            if (row == column) {
                rate_row.push_back(nullptr);
                change_row.push_back(nullptr);
                continue;
            }
            const std::optional<double> now = fx_rates::rate(row, column, date);
            const std::optional<double> then = fx_rates::rate(row, column, prev);
            // Counts the cells off the diagonal, including those without a rate. Every fifth one
            // sends both its rate and its change as text.
            const bool text = ++n % 5 == 0;
            if (!now) {
                rate_row.push_back(nullptr);
                change_row.push_back(nullptr);
                continue;
            }
            const double r = significant(*now);
            rate_row.push_back(text ? Json(to_std(QString::number(r, 'g', 7))) : Json(r));
            std::optional<double> change;
            // Uses the rounded rates on both days, so the change agrees with the rates as
            // published. Without an earlier rate only the change is null and the rate is still
            // sent.
            if (then && *then > 0) change = (significant(*now) / significant(*then) - 1.0) * 100.0;
            change_row.push_back(figure(change, 4, text));
        }
        rates.push_back(std::move(rate_row));
        changes.push_back(std::move(change_row));
    }
    Json axis = Json::array();
    for (const QString& c : codes) axis.push_back(to_std(c));
    Json out = Json::object();
    out["currencies"] = std::move(axis);
    out["rates"] = std::move(rates);
    out["change_pct"] = std::move(changes);
    out["date"] = iso(date);
    out["prev_date"] = iso(prev);
    return json_response(out);
}

// The carry board's currencies in quoting order, each with its policy-rate series (the ones
// the money-market and central-bank boards read) and the government curve its 3-month leg is
// taken from (none: no curve is stored for it).
struct CarryCurrency {
    const char* code;
    const char* policy_key;
    const char* curve;
};
// The order decides which side of a pair is the base: the earlier entry is, so USD is always a
// base and CAD never is. Five entries make ten pairs, and the four with GBP have no market
// differential.
constexpr CarryCurrency CARRY[] = {{"USD", "US.POLICY_RATE", "US"},
                                   {"EUR", "EA.POLICY_RATE", "EA"},
                                   {"GBP", "GB.POLICY_RATE", nullptr},
                                   {"NOK", "NO.POLICY_RATE", "NO"},
                                   {"CAD", "CA.POLICY_RATE", "CA"}};
// The error texts in carry() spell out these values and those of the lookback, so they have to
// change together.
constexpr int VOL_DAYS[] = {21, 63, 126, 252, 1260};
constexpr int LOOKBACK_DAYS[] = {365, 1095, 1825};
// The market note says 3M in fixed words, so another tenor here would need new wording there.
constexpr int MARKET_TENOR_MONTHS = 3;

// A policy-rate series as stored, with the level in force on any day.
class PolicyPath {
public:
    explicit PolicyPath(const QString& key)
    {
        // Points without a value are dropped, so the level before them stays in force. The search
        // in on() needs the dates in ascending order, and they are kept in the order the catalogue
        // gives them.
        for (const MacroPoint& p : macro_observations(key, macro_today()))
            if (p.value) points_.push_back({p.date, *p.value});
    }
    std::optional<double> on(QDate d) const
    {
        // Finds the first point after the day and steps back one, so a change counts from its own
        // date. With 4.0 from 1 January and 5.0 from 1 March, 10 February gives 4.0 and 1 March
        // gives 5.0; a day before the first point gives nothing.
        const auto it = std::upper_bound(points_.begin(), points_.end(), d,
                                         [](QDate day, const std::pair<QDate, double>& p) { return day < p.first; });
        if (it == points_.begin()) return std::nullopt;
        return std::prev(it)->second;
    }

private:
    std::vector<std::pair<QDate, double>> points_;
};

// A curve's rate in percent at a tenor: stored or interpolated, else the nearest stored one.
std::optional<double> curve_rate(const curve_data::CurveInfo& curve, const curve_data::CurveDay& day, int months)
{
    if (const curve_data::Leg leg = curve_data::leg_at(curve, day, months); leg.rate) return leg.rate;
    std::optional<double> nearest;
    int distance = 0;
    // Reached only when leg_at gives no rate. The loop is bounded by both lists, as a day may hold
    // fewer rates than the curve has tenors.
    for (std::size_t i = 0; i < curve.tenors.size() && i < day.rates.size(); ++i) {
        if (!day.rates[i]) continue;
        const int d = std::abs(curve.tenors[i] - months);
        // With 3 months asked and only 6 and 12 filled, 6 is taken. On equal distance the tenor
        // listed first stays.
        if (!nearest || d < distance) {
            nearest = day.rates[i];
            distance = d;
        }
    }
    return nearest;
}

std::optional<double> three_month_rate(const char* curve_code, QDate date)
{
    if (!curve_code) return std::nullopt;
    const curve_data::CurveInfo* curve = curve_data::find_curve(QString::fromLatin1(curve_code));
    if (!curve) return std::nullopt;
    // Kept in a local because the day found below is still read by curve_rate afterwards.
    const auto days = curve_data::history(*curve, curve_data::curve_today());
    const curve_data::CurveDay* day = curve_data::day_on_or_before(*days, date);
    if (!day) return std::nullopt;
    return curve_rate(*curve, *day, MARKET_TENOR_MONTHS);
}

// A missing parameter, text that is no integer and a number outside the list all give an empty
// result, so both carry parameters are required and there is no default.
std::optional<int> allowed(const HttpRequest& request, const char* name, const int* values, std::size_t count)
{
    bool ok = false;
    const int v = query_param(request, QString::fromLatin1(name)).value_or(QString()).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i)
        if (values[i] == v) return v;
    return std::nullopt;
}

// Units of `quote` per `base` on each fixing day from `from` to `to`.
std::vector<std::pair<QDate, double>> cross_history(const QString& base, const QString& quote, QDate from, QDate to)
{
    const std::vector<fx_rates::Fixing> b = fx_rates::fixings(base, from, to);
    const std::vector<fx_rates::Fixing> q = fx_rates::fixings(quote, from, to);
    std::vector<std::pair<QDate, double>> out;
    out.reserve(b.size());
    // Pairs the two series by position and keeps a day only where the dates agree. Each side is in
    // dollars per unit, so EUR at 1.10 and GBP at 1.25 give 0.88 GBP per EUR.
    for (std::size_t i = 0; i < b.size() && i < q.size(); ++i)
        if (b[i].date == q[i].date && q[i].usd > 0) out.push_back({b[i].date, b[i].usd / q[i].usd});
    return out;
}

// Checks both parameters before any data is read, then works out each pair on its own. A figure
// lacking its inputs is null, while the pair and its keys are still sent.
HttpResponse carry(const ServerContext::Call& call)
{
    const std::optional<int> vol_days = allowed(call.request, "vol_days", VOL_DAYS, std::size(VOL_DAYS));
    if (!vol_days) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("vol_days must be 21, 63, 126, 252 or 1260"));
    const std::optional<int> lookback = allowed(call.request, "lookback_days", LOOKBACK_DAYS, std::size(LOOKBACK_DAYS));
    if (!lookback) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("lookback_days must be 365, 1095 or 1825"));

    const QDate date = fx_rates::latest_fixing_day(server_clock::now());
    const QDate start = date.addDays(-*lookback);
    // Enough fixings behind the day for the longest window asked.
    const QDate from = std::min(start, date.addDays(-(*vol_days * 7) / 5 - 30));

    // Both lists are filled in the order of CARRY, and the pair loop reads them with the same i
    // and j. Loading them here reads each series once instead of once per pair.
    std::vector<PolicyPath> paths;
    std::vector<std::optional<double>> bills;
    for (const CarryCurrency& c : CARRY) {
        paths.emplace_back(QString::fromLatin1(c.policy_key));
        bills.push_back(three_month_rate(c.curve, date));
    }

    Json pairs = Json::array();
    int sessions = 0;
    std::size_t n = 0;
    const std::size_t count = std::size(CARRY);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            const QString base = QString::fromLatin1(CARRY[i].code);
            const QString quote = QString::fromLatin1(CARRY[j].code);
            const auto history = cross_history(base, quote, from, date);
            // Counts pairs before the short-history exit, so the text form stays with the third,
            // sixth and ninth pair: USD/NOK, EUR/NOK and GBP/CAD.
            const bool text = ++n % 3 == 0;
            Json p = Json::object();
            p["base"] = to_std(base);
            p["quote"] = to_std(quote);
            // The daily change needs two fixings, and the window size below subtracts one from the
            // unsigned history size.
            if (history.size() < 2) {
                for (const char* k : {"spot", "change_1d_pct", "policy_diff", "market_diff", "market_note", "vol_pct", "carry_to_vol"})
                    p[k] = nullptr;
                p["trailing"] = Json{{"carry_pct", nullptr}, {"spot_pct", nullptr}, {"total_pct", nullptr}};
                pairs.push_back(std::move(p));
                continue;
            }
            const double spot = history.back().second;
            const double before = history[history.size() - 2].second;
            const std::optional<double> rb = paths[i].on(date);
            const std::optional<double> rq = paths[j].on(date);
            std::optional<double> policy_diff;
            // Quote minus base, so it is positive when the quote currency has the higher rate, the
            // same direction as the trailing carry.
            if (rb && rq) policy_diff = *rq - *rb;

            std::optional<double> market_diff;
            QString note;
            if (bills[i] && bills[j]) {
                const double t = MARKET_TENOR_MONTHS / 12.0;
                // Covered interest parity over a quarter of a year. With the base at 4% and the
                // quote at 5%, (1.05 / 1.04)^0.25 is about 1.002395, which annualizes to about
                // 0.958%, a little under the plain difference of 1.
                const double forward_over_spot = std::pow((1.0 + *bills[j] / 100.0) / (1.0 + *bills[i] / 100.0), t);
                market_diff = (forward_over_spot - 1.0) / t * 100.0;
                note = QStringLiteral("3M government bills %1 %2% · %3 %4% · annualized discount on the implied 3M forward")
                           .arg(base, QString::number(*bills[i], 'f', 2), quote, QString::number(*bills[j], 'f', 2));
            } else {
                // When both rates are absent, the note names the base.
                const QString missing = bills[i] ? quote : base;
                note = QStringLiteral("no %1 government curve is stored, so no 3M forward can be implied").arg(missing);
            }

            // Realized volatility of daily log moves over the last vol_days fixings, annualized.
            std::optional<double> vol;
            // A history of N fixings has N - 1 moves, so the window is capped there. This also
            // keeps k - 1 in the loop from going below the first fixing.
            const std::size_t window = std::min<std::size_t>(static_cast<std::size_t>(*vol_days), history.size() - 1);
            // The sample variance divides by the window less one, so a single move cannot give a
            // volatility.
            if (window >= 2) {
                double sum = 0, sq = 0;
                for (std::size_t k = history.size() - window; k < history.size(); ++k) {
                    const double r = std::log(history[k].second / history[k - 1].second);
                    sum += r;
                    sq += r * r;
                }
                const double mean = sum / static_cast<double>(window);
                const double var = (sq - static_cast<double>(window) * mean * mean) / static_cast<double>(window - 1);
                // Rounding can push the variance of nearly equal moves just below zero, which the
                // max catches before the root. A daily deviation of 0.5% annualizes over 252
                // sessions to about 7.94%.
                vol = std::sqrt(std::max(0.0, var) * 252.0) * 100.0;
            }
            std::optional<double> carry_to_vol;
            if (policy_diff && vol && *vol > 0) carry_to_vol = *policy_diff / *vol;

            // The trailing window: the policy differential accrued day by day, and the spot move
            // of holding the quote currency, measured in the base.
            const auto then = std::find_if(history.begin(), history.end(), [&](const auto& h) { return h.first > start; });
            std::optional<double> spot_pct, carry_pct;
            // The opening rate is the last fixing on or before the start day, the element just
            // before then. Without one, all the trailing figures stay null.
            if (then != history.begin()) {
                const double open = std::prev(then)->second;
                // The history is in quote units per base, so a unit of the quote currency is worth
                // 1 / spot in the base and the ratio turns over: from 10 down to 8 is a gain of
                // 25%.
                spot_pct = (open / spot - 1.0) * 100.0;
                double accrued = 0;
                bool whole = true;
                // Accrues over calendar days, not fixings, from the day after the start. A steady
                // differential of 2 adds up to 2.0 over 365 days and 6.0 over 1095.
                for (QDate d = start.addDays(1); d <= date; d = d.addDays(1)) {
                    const std::optional<double> b = paths[i].on(d);
                    const std::optional<double> q = paths[j].on(d);
                    // One day without a policy level on either side leaves the carry null instead
                    // of a partial sum.
                    if (!b || !q) {
                        whole = false;
                        break;
                    }
                    accrued += (*q - *b) / 365.0;
                }
                if (whole) carry_pct = accrued;
            }
            // Fixings after the start day, taken from the first pair that has any and reported
            // once for the whole board.
            if (sessions == 0) sessions = static_cast<int>(std::distance(then, history.end()));
            std::optional<double> total;
            // A plain sum of two percentages, with no compounding between them.
            if (carry_pct && spot_pct) total = *carry_pct + *spot_pct;

            p["spot"] = text ? Json(to_std(QString::number(significant(spot), 'g', 7))) : Json(significant(spot));
            // Taken from the unrounded fixings, unlike the matrix, so its last decimals may differ
            // from a change worked out on the published spots.
            p["change_1d_pct"] = figure((spot / before - 1.0) * 100.0, 4, text);
            p["policy_diff"] = figure(policy_diff, 4);
            p["market_diff"] = figure(market_diff, 4, text);
            p["market_note"] = to_std(note);
            p["vol_pct"] = figure(vol, 4);
            p["carry_to_vol"] = figure(carry_to_vol, 4, text);
            p["trailing"] = Json{{"carry_pct", figure(carry_pct, 4)},
                                 {"spot_pct", figure(spot_pct, 4, text)},
                                 {"total_pct", figure(total, 4)}};
            pairs.push_back(std::move(p));
        }
    }

    Json currencies = Json::array();
    Json policy = Json::array();
    for (const CarryCurrency& c : CARRY) {
        currencies.push_back(c.code);
        policy.push_back(Json{{"key", c.policy_key}, {"currency", c.code}});
    }
    Json out = Json::object();
    out["date"] = iso(date);
    out["sessions"] = sessions;
    out["vol_days"] = *vol_days;
    out["lookback_days"] = *lookback;
    out["currencies"] = std::move(currencies);
    out["policy"] = std::move(policy);
    out["pairs"] = std::move(pairs);
    return json_response(out);
}

void register_fx_cross_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx/matrix"), ServerContext::Access::Bearer, matrix);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/fx/carry"), ServerContext::Access::Bearer, carry);
}

// Built during static initialization, and the only place here that hands the registration function
// on.
const RouteRegistrar registrar("fx_cross", register_fx_cross_routes);

}  // namespace
