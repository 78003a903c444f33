#pragma once
// The market calendars:
//   GET /v1/events/earnings   ?from= &to= &limit= &market= &watchlist_only=true
//   GET /v1/events/actions    ?from= &to= &limit= &type=dividend|split &market= &watchlist_only=true
//   GET /v1/markets/calendar  ?from= &to= &limit=
//   GET /v1/events/ipos       ?from= &to= &limit=
// The earnings dates are the report days of the stocks' quarters (half-years for a half-year
// filer), the actions the dividends and splits the price series already tell, and the
// exchange calendars the trading rules every dated series follows. `watchlist_only` narrows to
// the securities of the caller's own watchlists. The IPO feed is a world of its own: companies
// coming to market on the exchanges, most of them outside the security master, a few deals a
// week, each drawn from its week alone, so a past deal never changes. Every path needs a bearer token; a bad
// parameter answers 422.
