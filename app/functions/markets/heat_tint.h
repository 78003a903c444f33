#pragma once
// The heat tint of the market boards (the index heat map, the world trends board and the
// sector returns): the panel ground blended toward the up or down colour in proportion to
// the size of a move in percent, saturating at the clamp.
#include <QColor>

#include <optional>

namespace functions::markets {

// The move, in percent, at which the tint stops deepening.
inline constexpr double CLAMP_PCT = 3.0;
// The largest share of the target colour in a tint.
inline constexpr double BLEND_MAX = 0.85;

// PANEL_BG for a missing (or non-finite) move; otherwise each channel of PANEL_BG moved
// toward UP_GREEN (a move at or above 0) or DOWN_RED (below 0) by
// min(|move| / CLAMP_PCT, 1) × BLEND_MAX, rounded to the nearest whole number (halves to
// even). A move of 0 gives PANEL_BG; every move of ±3 % or more the same deepest tint.
QColor cell_color(std::optional<double> move);

}  // namespace functions::markets
