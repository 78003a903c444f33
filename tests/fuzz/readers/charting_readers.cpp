// The charting category in the payload fuzz harness: the correlation matrix reader.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/charting/corr_payload.cpp
#include "fuzz/reader_checks.h"

#include "functions/charting/corr_payload.h"

namespace {

using namespace reader_checks;

// The correlation grid is square to its names and every coefficient kept is finite.
void check_relative(const Json& answer)
{
    const functions::charting::CorrelationPayload corr = functions::charting::read_correlation(answer);
    if (corr.matrix.size() != std::size_t(corr.securities.size()) || corr.overlap.size() != corr.matrix.size()) finding();
    for (const auto& row : corr.matrix) {
        if (row.size() != corr.matrix.size()) finding();
        for (const auto& v : row)
            if (v && !std::isfinite(*v)) finding();
    }
}

void run(const Json& answer)
{
    check_relative(answer);
}

const Registrar registrar("charting", run);

}  // namespace
