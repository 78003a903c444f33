// The macro category in the payload fuzz harness: the yield-curve, curve-history, forward,
// workbench, cross-curve, funding-stress, reference-rate, forecast and surprise readers.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/macro/crvs_payload.cpp
// fuzz source: app/functions/macro/ecfc_payload.cpp
// fuzz source: app/functions/macro/ecsu_payload.cpp
// fuzz source: app/payloads/macro_catalog.cpp
// fuzz source: app/functions/macro/fwcv_payload.cpp
// fuzz source: app/functions/macro/mmr_payload.cpp
// fuzz source: app/payloads/curve_payloads.cpp
// fuzz source: app/payloads/estimates_payloads.cpp
// fuzz source: app/payloads/fundamentals_payloads.cpp
// fuzz source: app/payloads/fx_payloads.cpp
// fuzz source: app/payloads/market_payloads.cpp
// fuzz source: app/payloads/screener_payloads.cpp
// fuzz source: app/functions/portfolio/port_payload.cpp
// fuzz source: app/analytics/curves.cpp
// fuzz source: app/payloads/curve_legs.cpp
// fuzz source: app/functions/macro/housing_series.cpp
// fuzz source: app/functions/macro/regional_grid.cpp
#include "fuzz/reader_checks.h"

#include "functions/macro/crvs_payload.h"
#include "functions/macro/ecfc_payload.h"
#include "functions/macro/ecsu_payload.h"
#include "functions/macro/fwcv_payload.h"
#include "functions/macro/housing_series.h"
#include "functions/macro/mmr_payload.h"
#include "functions/macro/regional_grid.h"
#include "payloads/curve_payloads.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/fx_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/screener_payloads.h"
#include "functions/portfolio/port_payload.h"

namespace {

using namespace reader_checks;

// Shared by the snapshot, history, forward and structure checks, so one rule on tenors holds
// wherever a reader keeps one.
void check_tenor(int months)
{
    // Both ends are allowed: 1 and MAX_TENOR_MONTHS pass, while 0, a negative tenor or
    // MAX_TENOR_MONTHS + 1 is a finding.
    if (months < 1 || months > MAX_TENOR_MONTHS) finding();
    if (tenor_label(months).isEmpty()) finding();
}

// Each reader here gets the same answer, whatever shape it has, so a reader must cope with
// payloads meant for another one. Missing figures are accepted; NaN and infinity are not.
void check_curves(const Json& answer)
{
    const CurveSnapshot snapshot = read_curve_snapshot(answer);
    for (const CurvePoint& p : snapshot.points) {
        check_tenor(p.tenor_months);
        if (!finite_or_missing(p.rate)) finding();
    }
    // The snapshot is split into tenors and rates because the helpers below take them separately:
    // the log positions need only the tenors, the falling test only the rates.
    const auto [tenors, rates] = curve_points(snapshot);
    for (double x : log_xs(tenors))
        if (!std::isfinite(x)) finding();
    (void)log_tenor_ticks(snapshot.tenors());
    (void)curve_falls(rates);
    (void)curve_path(snapshot.country, QStringLiteral("/history"));

    const CurveHistory history = read_curve_history(answer);
    // The loop uses iterators because the tenor is the map's key and has to be checked along with
    // the series stored under it.
    for (auto it = history.tenors.constBegin(); it != history.tenors.constEnd(); ++it) {
        check_tenor(it.key());
        for (const curves::DatedRate& r : *it)
            if (!finite_or_missing(r.value)) finding();
        // Finite rates do not guarantee a finite move: 1e308 minus -1e308 overflows to infinity.
        // The differences are therefore checked apart from the rates, over four look-backs from a
        // day to just over a year.
        for (int days : {1, 7, 31, 366})
            if (!finite_or_missing(curves::delta_bp(*it, days))) finding();
    }

    // The legs as the curve boards print them (their numbers are checked with the spreads).
    for (const CurveSpreadCountry& c : read_curve_spreads(answer).countries)
        for (const std::optional<curves::CurveLeg>* leg : {&c.short_, &c.long_}) {
            (void)curves::leg_text(*leg);
            (void)curves::leg_tip(*leg, c.has_data());
        }

    const functions::macro::CurveForwards f = functions::macro::read_curve_forwards(answer);
    // A rate in these lists is a plain number with no missing state, so it must be finite, unlike
    // a snapshot rate, which may be absent.
    for (const auto* list : {&f.spot, &f.forwards})
        for (const auto& [months, rate] : *list) {
            check_tenor(months);
            if (!std::isfinite(rate)) finding();
        }

    // A country code the answer lists is kept only if it is a known curve country and a request
    // path can be built for it.
    for (const QString& code : meta_curve_countries(&answer))
        if (!is_curve_country(code) || !curve_path(code)) finding();
}

// The readable checks take the parsed payload together with the raw answer, so each runs after its
// reader. Their verdict is dropped: the figures are checked even when an answer would be judged
// unreadable.
void check_rates(const Json& answer)
{
    const functions::macro::CurveStructurePayload s = functions::macro::read_curve_structure(answer);
    for (const std::optional<double>* v : {&s.value, &s.change_1d, &s.change_1w, &s.change_1m}) check(*v);
    for (const functions::macro::StructureLeg& l : s.legs) {
        check_tenor(l.tenor_months);
        check(l.leg.rate);
    }
    // Absence has two levels here: the whole statistics block may be missing, and so may its
    // count. Only a count that is present and negative is a finding; zero passes.
    if (s.stats) {
        for (const std::optional<double>* v : {&s.stats->percentile, &s.stats->min, &s.stats->max, &s.stats->mean,
                                               &s.stats->extreme_value})
            check(*v);
        if (s.stats->n && *s.stats->n < 0) finding();
    }
    check(s.history);
    (void)functions::macro::curve_structure_readable(s, answer);
    const functions::macro::CurveCrossPayload cross = functions::macro::read_curve_cross(answer);
    (void)functions::macro::curve_cross_readable(cross, answer);
    for (const functions::macro::CurveCrossRow& c : cross.countries) {
        for (const std::optional<double>* v : {&c.rate, &c.base_rate, &c.spread, &c.change_1w}) check(*v);
        if (c.shared_days < 0) finding();
        check(c.history);
    }
    const functions::macro::FundingStressPayload f = functions::macro::read_funding_stress(answer);
    for (const functions::macro::StressSpread& sp : f.spreads) {
        // A kept spread must have a key; a count of zero observations is accepted.
        if (sp.key.isEmpty() || sp.n < 0) finding();
        for (const std::optional<double>* v : {&sp.value, &sp.prev, &sp.high_1m, &sp.low_1m, &sp.percentile, &sp.stdev,
                                               &sp.extreme_value, &sp.long_.value, &sp.short_.value})
            check(*v);
        check(sp.history);
    }
    for (const auto& bound : f.corridor) check(bound);
    (void)functions::macro::funding_stress_readable(f, answer);
    const FxHistory fx = read_fx_history(answer);
    (void)fx_history_readable(fx, answer);
    for (const FxRate& r : fx.rates)
        if (!std::isfinite(r.rate) || !iso_date_days(r.date)) finding();
    const auto points = fx.points();
    // Positions may repeat but not step back: 5, 5, 7 passes and 5, 4 is a finding. The i > 0 test
    // comes before the i - 1 lookup, which would otherwise wrap round on the unsigned index.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].first) || (i > 0 && points[i].first < points[i - 1].first)) finding();
    (void)fx_pair_text(fx.base, fx.quote);
    const functions::portfolio::PerformancePayload perf = functions::portfolio::read_performance(answer);
    for (const std::optional<double>& v : perf.twr) check(v);
    // The benchmark series may be absent as a whole, and single entries in it may be missing too.
    if (perf.benchmark_twr)
        for (const std::optional<double>& v : *perf.benchmark_twr) check(v);
    for (const std::optional<double>* v :
         {&perf.stats.twr_pct, &perf.stats.vol, &perf.stats.beta, &perf.stats.sharpe, &perf.stats.max_drawdown})
        check(*v);
    for (double c : perf.contribution)
        if (!std::isfinite(c)) finding();
    (void)functions::portfolio::malformed_portfolios(answer);
    (void)functions::portfolio::malformed_positions(answer);
    (void)functions::portfolio::malformed_performance(answer);
}

// The forecast editions, their realized twin and the surprises feed.
void check_outlooks(const Json& answer)
{
    using namespace functions::macro;
    // An answer from_json refuses is no finding; the checks on the editions are simply skipped.
    if (const std::optional<ForecastVintages> f = ForecastVintages::from_json(answer)) {
        for (const ForecastVintage& v : f->vintages)
            for (const ForecastValue& x : v.values) {
                if (!finite_or_missing(x.value)) finding();
                // Years 1 to 9999 pass, as does a missing year; 0 and 10000 are findings.
                if (x.target_year && (*x.target_year <= 0 || *x.target_year >= 10000)) finding();
            }
        (void)forecast_twin(read_macro_catalog(answer), f->country, f->indicator);
    }
    if (const std::optional<EcsuAnswer> s = EcsuAnswer::from_json(answer)) {
        for (const auto& [x, y] : s->composite)
            if (!std::isfinite(x) || !std::isfinite(y)) finding();
        for (const EcsuRelease& r : s->releases)
            if (!finite_or_missing(r.std_surprise)) finding();
    }
}

// The housing boards' observations readers and the moves and rebase over what they read.
void check_housing(const Json& answer)
{
    using namespace functions::macro;
    const HousingPoints points = housing_level_points(answer);
    for (const auto& [d, v] : points)
        if (!d.isValid() || !std::isfinite(v)) finding();
    // The rule runs one way: points read from an answer imply that its shape is accepted, but a
    // well-shaped answer may still yield no points.
    if (!points.empty() && !housing_observations_shaped(answer)) finding();
    if (const std::optional<double> yoy = housing_yoy_reading(answer); yoy && !std::isfinite(*yoy)) finding();
    // The cell names given here must match those looked up in the record below. A name absent from
    // the map gives an invalid QVariant, which the check accepts as no figure, so a mismatch would
    // pass unnoticed.
    const HousingMoves moves{QStringLiteral("qq"), {{QStringLiteral("yy"), 12}, {QStringLiteral("y10"), 120}}};
    const QVariantMap record = housing_moves(points, moves, QLatin1Char('Q'));
    for (const QString& cell : {QStringLiteral("qq"), QStringLiteral("yy"), QStringLiteral("y10")})
        if (const QVariant v = record.value(cell); v.isValid() && !v.isNull() && !std::isfinite(v.toDouble())) finding();
    // The same series is passed twice, and a base month may still not be found, for instance with
    // no points, so it is tested before use.
    const HousingRebase rebase = housing_rebase_month({points, points});
    if (rebase.month)
        for (const auto& [d, v] : housing_rebased(points, *rebase.month))
            if (!std::isfinite(v)) finding();
}

// The regional datasets: the list, one dataset's grid and what the browser computes from it.
void check_regional(const Json& answer)
{
    using namespace functions::macro;
    if (const auto rows = read_regional_datasets(answer))
        for (const RegionalDatasetRow& r : *rows)
            if (r.key.isEmpty() || r.frequency.isEmpty()) finding();
    // The grid is built from any answer, so its reference day may be absent; one that is present
    // must be a valid date.
    const RegionalGrid grid(answer);
    if (grid.ref_day() && !grid.ref_day()->isValid()) finding();
    for (const QString& code : grid.codes()) {
        // Only NaN is a finding here. Infinity passes, which a sum of four very large finite
        // values can reach.
        for (const std::optional<double> v : {grid.at_ref(code), grid.year_ago(code), grid.sum4_at_ref(code)})
            if (v && std::isnan(*v)) finding();
        const HousingPoints series = grid.series(code);
        if (!series.empty() && !grid.ref_day()) finding();
        // Dates must strictly rise, so a duplicate is a finding as well as a step back. Starting
        // at 1 leaves empty and single-point series with nothing to compare.
        for (std::size_t i = 1; i < series.size(); ++i)
            if (!(series[i - 1].first < series[i].first)) finding();
        for (const auto& [d, v] : regional_sum4q(regional_trim_leading_zeros(series)))
            if (!d.isValid() || std::isnan(v)) finding();
        (void)regional_net(series, series);
        (void)regional_net4(&grid, &grid, code);
    }
    (void)regional_period_label(grid.ref_day(), grid.frequency());
}

void run(const Json& answer)
{
    check_housing(answer);
    check_regional(answer);
    check_curves(answer);
    check_rates(answer);
    check_outlooks(answer);
}

// Constructing this object at start-up hands run to the harness under the category's name; nothing
// else in the file refers to run. The unnamed namespace lets each category file reuse the names
// run and registrar without a clash.
const Registrar registrar("macro", run);

}  // namespace
