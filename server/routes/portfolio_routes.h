#pragma once
// The portfolio paths beside the list reads: the trade ledger (GET /v1/portfolios/{id}), the
// portfolio writes (POST /v1/portfolios, PUT and DELETE /v1/portfolios/{id}), the trade
// writes (POST /v1/portfolios/{id}/trades, PUT and DELETE .../trades/{trade_id}), each
// checked against the whole ledger, and the performance (GET /v1/portfolios/{id}/performance
// [?from=yyyy-MM-dd]); the caller's own portfolios only. Registers itself with the registry.
