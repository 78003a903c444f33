/*
 * Turns one percentage move into a background colour by interpolating red, green and blue
 * separately between the panel ground and the chosen end colour.
 */
#include "functions/markets/heat_tint.h"

#include <algorithm>
#include <cmath>

#include "core/palette.h"

namespace functions::markets {

QColor cell_color(std::optional<double> move)
{
    const QColor base(PANEL_BG);
    if (!move || !std::isfinite(*move)) return base;
    const QColor target(*move >= 0 ? UP_GREEN : DOWN_RED);
    // A move of 1.5 gives 1.5 / 3 × 0.85 = 0.425; a move of -6 is capped and gives 0.85.
    const double t = std::min(std::abs(*move) / CLAMP_PCT, 1.0) * BLEND_MAX;
    // nearbyint rounds to the nearest whole number with halves to even.
    const auto blend = [t](int from, int to) {
        return std::clamp(static_cast<int>(std::nearbyint(from + (to - from) * t)), 0, 255);
    };
    return QColor(blend(base.red(), target.red()), blend(base.green(), target.green()), blend(base.blue(), target.blue()));
}

}  // namespace functions::markets
