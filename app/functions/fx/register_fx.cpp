#include "functions/fx/register_fx.h"

#include "functions/fx/nrgy_panel.h"
#include "functions/fx/reer_panel.h"

namespace functions::fx {

void register_fx(PanelBuilders& builders)
{
    add_panel<NrgyPanel>(builders);
    add_panel<ReerPanel>(builders);
}

}  // namespace functions::fx
