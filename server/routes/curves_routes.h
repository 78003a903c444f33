#pragma once
// The stored yield curves under /v1/curves/ (bearer token required):
//   GET /v1/curves/{country}              the newest stored curve (?date= the newest on or before)
//   GET /v1/curves/{country}/history      every stored day from ?from= for ?tenors=3,24,120
//   GET /v1/curves/{country}/forwards     the bootstrapped zero curve and forwards (?gap= months)
//   GET /v1/curves/spreads                every curve's legs at ?short= and ?long= months, with the
//                                         spread's history from ?from= (none without it)
// A country is 1 to 16 of A-Z, 0-9 and "-"; anything else answers 422, an unknown one 404.
