#pragma once
// The portfolio performance path: GET /v1/portfolios/{id}/performance[?from=yyyy-MM-dd],
// the caller's own portfolios only. Registers itself with the route registry.
