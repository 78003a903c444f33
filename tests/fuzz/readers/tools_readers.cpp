// The tools category in the payload fuzz harness: the composite and backtest readers.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/company/dividends_payload.cpp
// fuzz source: app/payloads/estimates_payloads.cpp
// fuzz source: app/payloads/fundamentals_payloads.cpp
// fuzz source: app/payloads/fx_payloads.cpp
// fuzz source: app/payloads/macro_catalog.cpp
// fuzz source: app/payloads/screener_payloads.cpp
// fuzz source: app/functions/tools/cix_payload.cpp
// fuzz source: app/functions/tools/eqbt_payload.cpp
// fuzz source: app/payloads/macro_rows.cpp
#include "fuzz/reader_checks.h"

#include "functions/company/dividends_payload.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/fx_payloads.h"
#include "payloads/macro_catalog.h"
#include "payloads/screener_payloads.h"
#include "functions/tools/cix_payload.h"
#include "functions/tools/eqbt_payload.h"

namespace {

using namespace reader_checks;

// The composite readers: every weight and value kept is finite, every point has a date.
void check_tools(const Json& answer)
{
    for (const functions::tools::CixDefinition& d : functions::tools::read_cix_list(answer).rows)
        for (const functions::tools::CixLeg& leg : d.legs) {
            check(leg.weight);
            if (leg.weight && leg.weight_text.isEmpty()) finding();
        }
    (void)read_macro_catalog(answer);
    const functions::tools::CixSeries series = functions::tools::read_cix_series(answer);
    for (const auto& [date, value] : series.points)
        if (date.isEmpty() || !std::isfinite(value)) finding();
    const functions::tools::BacktestResult backtest = functions::tools::read_backtest(answer);
    for (const auto& v : {backtest.total_return, backtest.cagr, backtest.vol, backtest.sharpe, backtest.max_drawdown,
                          backtest.avg_turnover})
        check(v);
    // Every served value kept for the export reads as a finite number.
    for (const QList<QString>* values : {&backtest.equity, &backtest.benchmark})
        for (const QString& v : *values)
            if (!v.isEmpty() && (!to_float(v) || !std::isfinite(*to_float(v)))) finding();
    for (const functions::tools::BacktestRebalance& r : backtest.holdings)
        for (const functions::tools::BacktestPosition& p : r.positions) {
            check(p.weight);
            check(p.signal_value);
            (void)functions::tools::fmt_signal(p.signal_value);
        }
}

void run(const Json& answer)
{
    check_tools(answer);
}

const Registrar registrar("tools", run);

}  // namespace
