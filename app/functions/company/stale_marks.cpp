/*
 * Copies ribbon cells or rail lines and recolours the copies, leaving the caller's originals with
 * their own colours for later use.
 */
#include "functions/company/stale_marks.h"

#include "core/palette.h"

namespace functions::company {

StatItems muted_items(const StatItems& items)
{
    StatItems out = items;
    for (StatItem& item : out) item.colour = MUTED;
    return out;
}

KvEntries muted_entries(const KvEntries& entries)
{
    KvEntries out = entries;
    for (KvEntry& entry : out) entry.colour = MUTED;
    return out;
}

}  // namespace functions::company
