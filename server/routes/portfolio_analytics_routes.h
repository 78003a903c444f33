#pragma once
// The analyses of one of the caller's portfolios, derived at read time from its ledger:
//   GET /v1/portfolios/{id}/risk      [?from=yyyy-MM-dd]
//   GET /v1/portfolios/{id}/factors
//   GET /v1/portfolios/{id}/income    [?months=3|6|12|24, 12 without]
// Each needs a bearer token; another account's portfolio answers 404, a malformed `from` or
// `months` 422. Handlers run on the server's worker threads.
// Registers itself with the registry.
