#pragma once
// The signed-in account's own lists:
//   GET /v1/watchlists                  its watchlists
//   GET /v1/watchlists/{id}             one watchlist's securities
//   GET /v1/portfolios                  its portfolios
//   GET /v1/portfolios/{id}/positions   one portfolio's open holdings, valued
// Every path needs a bearer token and reads only the caller's rows: another account's list
// answers 404 exactly like one that does not exist. The demo account's starter lists are made
// on its first read.
