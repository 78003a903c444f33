#include "payloads/curve_legs.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/wire.h"

namespace curves {

std::optional<CurveLeg> curve_leg(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    CurveLeg leg;
    leg.rate = wire::number(value, "rate");
    if (const auto flag = wire::boolean(value, "interpolated"))
        leg.interpolated = *flag;
    if (const Json* low = wire::member(value, "tenor_low"))
        leg.tenor_low = wire_text(*low);
    if (const Json* high = wire::member(value, "tenor_high"))
        leg.tenor_high = wire_text(*high);
    return leg;
}

}  // namespace curves
