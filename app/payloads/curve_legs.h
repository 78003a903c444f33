#pragma once
// A leg of a curve answer as the curve panels read it.
#include <optional>

#include "analytics/curves.h"
#include "core/json.h"

namespace curves {

// Reads a wire leg; null or anything but an object is a missing leg.
std::optional<CurveLeg> curve_leg(const Json& value);

}  // namespace curves
