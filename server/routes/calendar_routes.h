#pragma once
// The market calendars:
//   GET /v1/events/earnings   ?from= &to= &limit= &market= &watchlist_only=true
//   GET /v1/events/actions    ?from= &to= &limit= &type=dividend|split &market= &watchlist_only=true
//   GET /v1/markets/calendar  ?from= &to= &limit=
// The earnings dates are the report days of the stocks' quarters (half-years for a half-year
// filer), the actions the dividends and splits the price series already tell, and the
// exchange calendars the trading rules every dated series follows. `watchlist_only` narrows to
// the securities of the caller's own watchlists. Every path needs a bearer token; a bad
// parameter answers 422.
