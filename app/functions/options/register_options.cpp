/*
 * Adds the option calculator and the volatility monitor to the table of panel builders, in that
 * order.
 */
#include "functions/options/register_options.h"

#include "functions/options/ovml_panel.h"
#include "functions/options/volx_panel.h"

namespace functions::options {

void register_options(PanelBuilders& builders)
{
    add_panel<OvmlPanel>(builders);
    add_panel<VolxPanel>(builders);
}

}  // namespace functions::options
