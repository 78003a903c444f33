#pragma once
// Refilling a board model only when its rows change: a refill repaints the view and measures
// its columns again, so the macro boards that redraw on every answer give their models only
// rows that differ from what they were last given.
#include <optional>

#include "widgets/board_model.h"

namespace functions::macro {

// Gives the model the rows unless `shown`, what it was last given, holds the same already;
// whether it did.
bool refill_if_changed(BoardModel* model, std::optional<BoardEntries>& shown, const BoardEntries& rows);

}  // namespace functions::macro
