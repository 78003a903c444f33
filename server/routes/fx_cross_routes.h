#pragma once
// Boards across the stored reference-rate currencies (bearer token required):
//   GET /v1/fx/matrix
//     every currency against every other on the newest complete fixing day: rates[i][j] is
//     the value of one unit of currencies[i] in currencies[j] (a quotient of the two dollar
//     legs, as /v1/fx crosses them), change_pct[i][j] its change in percent against the
//     fixing day before; the diagonal is null.
//   GET /v1/fx/carry?vol_days=63&lookback_days=365
//     the ten pairs of USD, EUR, GBP, NOK and CAD, quoted base/quote in that order: spot, the
//     policy-rate differential (quote over base, from the catalogue's policy-rate series), the
//     3-month differential priced by the covered-interest-parity forward on the two
//     government curves (null where a leg has no curve), realized volatility over `vol_days`
//     fixings (21, 63, 126, 252 or 1260), carry per unit of it, and over the trailing
//     `lookback_days` (365, 1095 or 1825) the carry that accrued, the spot move of holding the
//     quote currency and their sum. Any other value answers 422.
