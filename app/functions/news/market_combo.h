#pragma once
// The market combo of the news panels: "all" (no narrowing) and the exchanges of the server's
// metadata, in its order.
class QComboBox;

#include "core/json.h"

namespace functions::news {

// Refills `box` from `meta` (none: "all" alone) with its signals blocked, so a refill starts
// no load: the current text stays current, added as a last item when the list lacks it.
void populate_markets(QComboBox* box, const Json* meta);

}  // namespace functions::news
