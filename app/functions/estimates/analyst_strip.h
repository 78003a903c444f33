#pragma once
// The one-line summary of an analyst consensus that EE shows for the estimates' analyst
// block and ANR for its newest snapshot.
#include <QString>

#include <optional>

#include "payloads/estimates_payloads.h"

namespace functions::estimates {

// "rating 3.8/5 (5/10/2/0/0)  ·  target 152.50  ·  WS target 150.00  ·  fwd P/E 24.1  ·
// asof 2026-05-01", each piece only when its field reads; "no analyst coverage" for none, an
// empty snapshot or one without any piece.
QString analyst_strip(const std::optional<AnalystSnapshot>& analyst);

}  // namespace functions::estimates
