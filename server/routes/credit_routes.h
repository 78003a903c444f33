#pragma once
// The stored annual sovereign-risk editions:
//   GET /v1/credit/sovereign
// Needs a bearer token; no query. The newest edition's date and one row per country in the
// edition's order (region, then name): agency ratings, CDS spread, the spread net of
// Switzerland's, the rating-based adjusted default spread and the country and total equity
// risk premia (fractions). A country the newest edition left out comes with its row from the
// edition before, dated by that edition. The premia agree with the cost-of-capital build-up's
// country premia (server/routes/wacc_routes.h).
