// The currency category in the payload fuzz harness: the pair grammar, the forward and the
// intraday-bar readers.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/fx/fx_pair.cpp
// fuzz source: app/functions/fx/intraday_bars.cpp
#include "fuzz/reader_checks.h"

#include "functions/fx/fx_pair.h"
#include "functions/fx/intraday_bars.h"

namespace {

using namespace reader_checks;
using namespace functions::fx;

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

void run(const Json& answer)
{
    check_forward(answer);
    check_intraday(answer);
}

const Registrar registrar("fx", run);

}  // namespace
