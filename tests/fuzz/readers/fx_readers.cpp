// The currency and commodity category in the payload fuzz harness: the pair grammar, the
// forward and intraday-bar readers, the cross-rate, currency-return and carry readers, the
// positioning readers, and the energy board's reader of a line's observations
// with the arithmetic its rows run on what it keeps.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/fx/fx_pair.cpp
// fuzz source: app/functions/fx/fx_boards.cpp
// fuzz source: app/functions/fx/intraday_bars.cpp
// fuzz source: app/functions/fx/nrgy_rows.cpp
// fuzz source: app/functions/fx/catalogue_drill.cpp
// fuzz source: app/analytics/energy.cpp
// fuzz source: app/analytics/exact_sum.cpp
// fuzz source: app/functions/fx/cot_rows.cpp
// fuzz source: app/analytics/positioning.cpp
#include "fuzz/reader_checks.h"

#include "functions/fx/cot_rows.h"
#include "functions/fx/fx_boards.h"
#include "functions/fx/fx_pair.h"
#include "functions/fx/intraday_bars.h"
#include "functions/fx/nrgy_rows.h"

namespace {

using namespace reader_checks;
using namespace functions::fx;

// Every kept point has a date and a finite value, and the rows built from them hold no
// non-finite figure.
void check_energy(const Json& answer)
{
    using namespace functions::fx::nrgy;
    const Points points = read_points(answer, 0.001);
    for (const energy::Point& p : points)
        if (!p.date.isValid() || !std::isfinite(p.value)) finding();
    const energy::Band band = energy::seasonal_band(points);
    const QVariantMap row = level_fields(points, &band);
    for (const char* key : {"last", "chg", "chg_pct", "yoy", "avg5", "vs5", "rng"}) {
        const QVariant v = row.value(QString::fromLatin1(key));
        if (v.isValid() && !v.isNull() && !std::isfinite(v.toDouble())) finding();
    }
    (void)fmt_level(row.value(QStringLiteral("last")));
    (void)recent_rows(points, band);
    QHash<QString, Points> all;
    for (const Line& l : LINES()) all.insert(l.key, points);
    (void)report_rows(all, {});
    (void)derived_rows(all);
}

void check_forward(const Json& answer)
{
    (void)fx_forward_readable(answer);
    const FxForward fwd = read_fx_forward(answer);
    check(fwd.spot);
    (void)fmt_rate4(fwd.spot);
    for (const FxForwardPoint& p : fwd.points) {
        for (const std::optional<double>* v : {&p.forward, &p.forward_points, &p.rate_base, &p.rate_quote}) check(*v);
        if (tenor_label(p.tenor_months).isEmpty()) finding();
        (void)fmt_fraction_pct(p.rate_base);
    }
    // The codes of an answer as the arguments of a command.
    const auto pair = parse_pair({fwd.base + fwd.quote});
    if (pair && (pair->first.size() != 3 || pair->second.size() != 3)) finding();
}

void check_intraday(const Json& answer)
{
    (void)intraday_readable(answer);
    const IntradayBars read = read_intraday_bars(answer);
    if (read.skipped < 0) finding();
    for (const IntradayBar& b : read.bars) {
        for (double v : {b.open, b.high, b.low, b.close})
            if (!std::isfinite(v)) finding();
        if (b.label.size() > 16) finding();
    }
}

// The positioning readers keep only finite counts and dated points; a served link drills only
// as one command of one token, and the arithmetic on what they keep stays finite.
void check_positioning(const Json& answer)
{
    const CotLatest latest = read_cot_latest(answer);
    for (const CotMarket& m : latest.markets) {
        if (!positioning::SPEC.contains(m.report) || m.label.isEmpty()) finding();
        for (double v : m.values) if (!std::isfinite(v)) finding();
        if (const std::optional<QString> command = cot_link_command(m.link))
            if (command->count(QLatin1Char(' ')) > 1 || command->contains(QLatin1Char('\n'))) finding();
        (void)fmt_signed_contracts(m.value(QStringLiteral("open_interest")));
    }
    const CotHistory history = read_cot_history(answer);
    for (const auto& points : history.categories) {
        for (const positioning::Point& p : points)
            if (!p.date.isValid() || !std::isfinite(p.value)) finding();
        check(positioning::cot_index(points));
        check(positioning::change(points));
        (void)positioning::net_series(points, points);
    }
}

// The grids are N by N over the axis; every figure is finite; a code kept for a command is
// a currency code.
void check_boards(const Json& answer)
{
    (void)fx_matrix_readable(answer);
    const FxMatrix m = read_fx_matrix(answer);
    const std::size_t n = static_cast<std::size_t>(m.currencies.size());
    for (const Grid* g : {&m.rates, &m.changes}) {
        if (g->size() != n) finding();
        for (const std::vector<Cell>& row : *g) {
            if (row.size() != n) finding();
            for (const Cell& c : row) check(c);
        }
    }
    (void)fx_returns_readable(answer);
    for (const FxReturn& r : read_fx_returns(answer).rows) {
        for (const Cell* c : {&r.spot, &r.d1, &r.w1, &r.m1, &r.ytd}) check(*c);
        check(r.closes);
        if (!r.currency.isEmpty() && !is_currency_code(r.currency)) finding();
    }
    (void)fx_carry_readable(answer);
    const FxCarry carry = read_fx_carry(answer);
    for (const FxCarryPair& p : carry.pairs) {
        for (const Cell* c : {&p.spot, &p.change_1d_pct, &p.policy_diff, &p.market_diff, &p.vol_pct, &p.carry_to_vol,
                              &p.carry_pct, &p.spot_pct, &p.total_pct})
            check(*c);
        if (p.drills() && (p.base.size() != 3 || p.quote.size() != 3)) finding();
    }
    for (const FxPolicy& p : carry.policy)
        if (p.key.contains(QLatin1Char('/')) || p.key.contains(QLatin1Char('?'))) finding();
}

void run(const Json& answer)
{
    check_positioning(answer);
    check_boards(answer);
    check_energy(answer);
    check_forward(answer);
    check_intraday(answer);
}

const Registrar registrar("fx", run);

}  // namespace
