#include "functions/fx/register_fx.h"

namespace functions::fx {

void register_fx([[maybe_unused]] PanelBuilders& builders)
{
}

}  // namespace functions::fx
