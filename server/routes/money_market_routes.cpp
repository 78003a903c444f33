/*
 * Serves one read-only endpoint that turns pairs of stored overnight rates into spread objects
 * with summary statistics. A request flows from funding_stress(), which parses the optional window
 * start and fixes today's date once, through spread_json() for each table row, down to join(),
 * which matches the two legs by day. Everything is recomputed from the macro catalogue on each
 * call, and nothing is cached or shared between requests. The code relies on the catalogue
 * returning observations oldest first, because the last joined row is taken as the newest reading.
 */
#include "server/routes/money_market_routes.h"

#include "server/curve_structures.h"
#include "server/macro_catalogue.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using curve_structures::Reading;

// One row of the board. The label holds characters outside Latin-1, such as the minus sign, and
// goes into the JSON as it stands, while the two leg keys are plain ASCII and are widened with
// fromLatin1 for the lookup.
struct StressSpread {
    const char* key;
    const char* label;
    const char* caption;
    // The order of the legs sets the sign: the spread is long minus short, so swapping the keys
    // would turn +8 bp into -8 bp.
    const char* long_key;
    const char* short_key;
};

// The spreads, in board order.
const StressSpread SPREADS[] = {
    {"EFFR_TARGET", "EFFR\u2212floor", "where the effective fed funds rate trades above the floor of the target range",
     "US.POLICY_RATE", "US.FED_TARGET_LOWER"},
    {"SOFR_EFFR", "SOFR\u2212EFFR", "secured over unsecured overnight: repo pressure, month ends and settlement days",
     "US.SOFR", "US.POLICY_RATE"},
    {"SOFR_IORB", "SOFR\u2212IORB", "repo against what reserves earn at the Fed: above zero, cash is scarce", "US.SOFR",
     "US.IORB"},
    {"BGCR_TGCR", "BGCR\u2212TGCR", "broad against tri-party general collateral: a split repo market would show here",
     "US.BGCR", "US.TGCR"},
    {"ESTR_DFR", "\u20acSTR\u2212DFR", "euro overnight against the ECB deposit rate: excess liquidity holds it below",
     "EA.ESTR", "EA.POLICY_RATE"},
    {"SONIA_BANK", "SONIA\u2212Bank Rate", "sterling overnight against Bank Rate", "GB.SONIA", "GB.POLICY_RATE"},
    {"NOWA_POLICY", "NOWA\u2212policy", "krone overnight against Norges Bank's policy rate: the banks' liquidity",
     "NO.NOWA", "NO.POLICY_RATE"},
    {"CORRA_TARGET", "CORRA\u2212target", "Canadian overnight repo against the Bank of Canada's target", "CA.CORRA",
     "CA.POLICY_RATE"},
};

// These catalogue keys double as the member names of the answer's corridor object, so renaming one
// changes the response as well as the lookup.
const char* CORRIDOR_KEYS[] = {"US.FED_TARGET_UPPER", "US.FED_TARGET_LOWER"};

double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string iso(const QDate& d) { return to_std(d.toString(Qt::ISODate)); }

// An absent value becomes an explicit JSON null, so the member stays in the answer.
Json opt_json(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// One joined reading with the legs it came from.
struct Joined {
    Reading reading;
    double long_value = 0;
    double short_value = 0;
};

// The short leg is indexed by Julian day and the long leg then walks past it, so the result keeps
// the long leg's date order. A day where either leg is missing or null is dropped, not filled from
// a neighbour. The bound `from` is inclusive on both sides.
std::vector<Joined> join(const QString& long_key, const QString& short_key, const std::optional<QDate>& from,
                         const QDate& today)
{
    const std::vector<MacroPoint> shorts = macro_observations(short_key, today);
    QHash<qint64, double> by_day;
    by_day.reserve(static_cast<qsizetype>(shorts.size()));
    for (const MacroPoint& p : shorts)
        if (p.value && (!from || p.date >= *from)) by_day.insert(p.date.toJulianDay(), *p.value);
    std::vector<Joined> out;
    for (const MacroPoint& p : macro_observations(long_key, today)) {
        if (!p.value || (from && p.date < *from)) continue;
        const auto it = by_day.constFind(p.date.toJulianDay());
        if (it == by_day.constEnd()) continue;
        // The factor 100 turns percentage points into basis points: 5.33 against 5.25 gives 8 bp.
        // Rounding to two decimals also removes the floating-point residue of the subtraction.
        out.push_back({{p.date, round2((*p.value - *it) * 100.0)}, *p.value, *it});
    }
    return out;
}

// With no joined rows the object keeps its full shape: the readings and statistics are null, n is
// 0 and history is empty.
Json spread_json(const StressSpread& s, const std::optional<QDate>& from, const QDate& today)
{
    const std::vector<Joined> rows = join(QString::fromLatin1(s.long_key), QString::fromLatin1(s.short_key), from, today);
    // Points into rows, which must therefore not grow or be reordered for the rest of the
    // function.
    const Joined* last = rows.empty() ? nullptr : &rows.back();
    Json j = Json::object();
    j["key"] = s.key;
    j["label"] = s.label;
    j["caption"] = s.caption;
    j["value"] = last ? Json(last->reading.value) : Json(nullptr);
    // The previous joined day, which may lie several calendar days back over a weekend or a gap in
    // either leg.
    j["prev"] = rows.size() >= 2 ? Json(rows[rows.size() - 2].reading.value) : Json(nullptr);
    j["date"] = last ? Json(iso(last->reading.date)) : Json(nullptr);
    j["long"] = {{"key", s.long_key}, {"value", last ? Json(last->long_value) : Json(nullptr)}};
    j["short"] = {{"key", s.short_key}, {"value", last ? Json(last->short_value) : Json(nullptr)}};

    std::optional<double> high, low;
    std::vector<double> values;
    values.reserve(rows.size());
    const Joined* widest = nullptr;
    for (const Joined& r : rows) {
        values.push_back(r.reading.value);
        // Compared by size but kept with its sign, so -9 beats 7 and is reported as -9. The strict
        // comparison leaves the earliest of equal readings in place.
        if (!widest || std::abs(r.reading.value) > std::abs(widest->reading.value)) widest = &r;
        // The month is counted back from the newest reading, not from today, so a feed that lags
        // still has a high and a low. The bound is exclusive: a last reading on 31 March starts
        // the span after 28 February in a common year.
        if (last && r.reading.date > last->reading.date.addMonths(-1)) {
            high = std::max(high.value_or(r.reading.value), r.reading.value);
            low = std::min(low.value_or(r.reading.value), r.reading.value);
        }
    }
    j["high_1m"] = opt_json(high);
    j["low_1m"] = opt_json(low);

    Json stats = Json::object();
    stats["percentile"] = last ? Json(curve_structures::percentile(values, last->reading.value)) : Json(nullptr);
    std::optional<double> stdev;
    // The sample deviation divides by n - 1 and so needs two readings. For 4, 6 and 8 the mean is
    // 6, the squares sum to 8, and the result is the root of 8 / 2, which is 2.
    if (values.size() >= 2) {
        double sum = 0;
        for (double v : values) sum += v;
        const double mean = sum / static_cast<double>(values.size());
        double ss = 0;
        for (double v : values) ss += (v - mean) * (v - mean);
        stdev = round2(std::sqrt(ss / static_cast<double>(values.size() - 1)));
    }
    stats["stdev"] = opt_json(stdev);
    stats["extreme_value"] = widest ? Json(widest->reading.value) : Json(nullptr);
    stats["extreme_date"] = widest ? Json(iso(widest->reading.date)) : Json(nullptr);
    stats["n"] = static_cast<std::int64_t>(values.size());
    j["stats"] = std::move(stats);

    Json history = Json::array();
    for (const Joined& r : rows) history.push_back({{"date", iso(r.reading.date)}, {"value", r.reading.value}});
    j["history"] = std::move(history);
    return j;
}

HttpResponse funding_stress(const ServerContext::Call& call)
{
    std::optional<QDate> from;
    if (const auto text = query_param(call.request, QStringLiteral("from"))) {
        const QDate d = QDate::fromString(text->trimmed(), Qt::ISODate);
        // A parameter that is present but empty or malformed is answered with 422 instead of
        // falling back to the whole history.
        if (!d.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
        from = d;
    }
    const QDate today = macro_today();
    Json spreads = Json::array();
    for (const StressSpread& s : SPREADS) spreads.push_back(spread_json(s, from, today));
    Json corridor = Json::object();
    for (const char* key : CORRIDOR_KEYS) {
        const std::vector<MacroPoint> points = macro_observations(QString::fromLatin1(key), today);
        const MacroPoint* newest = nullptr;
        // Walks back from the newest point past empty prints. The corridor ignores `from`, so a
        // narrow window still shows the current target range.
        for (auto it = points.rbegin(); it != points.rend() && !newest; ++it)
            if (it->value) newest = &*it;
        corridor[key] = {{"value", newest ? Json(*newest->value) : Json(nullptr)},
                         {"date", newest ? Json(iso(newest->date)) : Json(nullptr)}};
    }
    Json out = Json::object();
    out["spreads"] = std::move(spreads);
    out["corridor"] = std::move(corridor);
    return json_response(out);
}

void register_money_market_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/funding-stress"), ServerContext::Access::Bearer, funding_stress);
}

// Constructed during static initialisation, which is how the registration function is handed over
// without a direct call here.
const RouteRegistrar registrar("money_markets", register_money_market_routes);

}  // namespace
