#pragma once
// The macro catalogue under /v1/macro/ (bearer token required):
//   GET /v1/macro/series                      the catalogue, in catalogue order
//   GET /v1/macro/latest?keys=A,B             latest rows (also ?country=, ?category=)
//   GET /v1/macro/series/{key}/observations   the stored history (optional from, transform)
