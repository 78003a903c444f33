#pragma once
// GET /v1/securities?q=...&exchange=... (symbol search over the security master).
