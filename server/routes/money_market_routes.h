#pragma once
// Funding-stress spreads derived at read time from the macro catalogue's money-market rates
// (bearer token required):
//   GET /v1/macro/funding-stress[?from=YYYY-MM-DD]
// Each spread is its long leg minus its short leg, in bp, on the days both legs printed (an
// inner join: the effective fed funds feed's weekend repeats never join a weekday fixing),
// with its newest reading, the month's high and low, and its rank, sigma and widest reading
// inside the window from `from` (without it the whole stored history). The answer closes
// with the Fed's target corridor of the newest print.
