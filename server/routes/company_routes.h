#pragma once
// The company reads of a listed stock and the commodity board:
//   GET /v1/securities/{id}/profile
//   GET /v1/securities/{id}/fundamentals        ?period=annual|quarterly|ttm &concepts=KEY &limit=N
//   GET /v1/securities/{id}/earnings
//   GET /v1/securities/{id}/estimates
//   GET /v1/securities/{id}/estimates/history
//   GET /v1/securities/{id}/ratings
//   GET /v1/commodities
// All need a bearer token. An index or a commodity has none of the company reads: they
// answer 404 for it, as for an unknown id. Bad parameters answer 422 with a detail. The
// routes register themselves (route_registry.h).
