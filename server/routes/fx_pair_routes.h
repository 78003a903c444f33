#pragma once
// One currency pair beyond its daily fixings (bearer token required):
//   GET /v1/fx/forward?base=EUR&quote=NOK[&tenors=1,3,6,12]
//     the covered-interest-parity forwards off the newest fixing, with each leg's government
//     curve rate at the tenor (the stored rate, linear between stored tenors, flat beyond
//     them). Both currencies need a curve (USD, NOK, EUR, KRW, CAD), else 404. Tenors are
//     whole months from 1 to 360, comma-joined, served in the order asked (repeats kept);
//     without them 1, 3, 6, 12 and 24 months.
//   GET /v1/fx/live?base=EUR&quote=NOK
//     the pair at this minute on the intraday path and its change since the newest fixing,
//     in percent.
//   GET /v1/fx/intraday?base=EUR&quote=NOK&interval=5m&days=5
//     the bars of 1m (up to 10 days), 5m (up to 60) or 1h (up to 365) over the last `days`
//     days that ended by now, oldest first, while the currency market trades.
// Codes are any letter case; one the server does not fix, a bad interval or a day count out
// of range answers 422.
