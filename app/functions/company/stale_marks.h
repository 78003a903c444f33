#pragma once
// What a company panel shows of an earlier answer after a load failed: the ribbon and the rail
// keep the figures, muted, and the rail's blocks say that they are stale, so a failed switch
// of the period or the window never passes the previous choice's figures off as current.
#include <QString>

#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

namespace functions::company {

// The caption a rail block carries while it shows the figures of an earlier answer.
inline const QString STALE_CAPTION = QStringLiteral("stale \u2014 last good load");

// The same cells, every value in MUTED.
StatItems muted_items(const StatItems& items);
// The same lines, every value in MUTED.
KvEntries muted_entries(const KvEntries& entries);

}  // namespace functions::company
