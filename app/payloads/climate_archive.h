#pragma once
// A location's stored weather days as the climate arithmetic reads them.
#include "analytics/climate.h"
#include "core/json.h"

namespace climate {

// Reads one wire row (numbers or decimal texts; missing members stay missing).
ArchiveDay archive_day(const Json& row);
// Reads a wire array of rows; anything but an array gives an empty archive.
Archive archive_from_json(const Json& rows);

}  // namespace climate
