#pragma once
// The reference-rate history of one currency pair (bearer token required):
//   GET /v1/fx?base=USD&quote=NOK[&from=YYYY-MM-DD]
// One row per fixing day, ascending, each the units of `quote` for one `base`; without
// `from` the whole stored history. Codes are any letter case; one the server does not fix,
// or a `from` that is no ISO date, answers 422.
