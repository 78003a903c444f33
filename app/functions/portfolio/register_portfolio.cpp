/*
 * Adds the panel types of this group to the builder table passed in, one add_panel call per type;
 * a new panel of the group needs its own include and its own call here.
 */
#include "functions/portfolio/register_portfolio.h"

#include "functions/portfolio/pdvd_panel.h"
#include "functions/portfolio/pfac_panel.h"
#include "functions/portfolio/port_panel.h"
#include "functions/portfolio/prsk_panel.h"
#include "functions/portfolio/prtu_panel.h"
#include "functions/portfolio/w_panel.h"
#include "functions/portfolio/wla_panel.h"

namespace functions::portfolio {

void register_portfolio(PanelBuilders& builders)
{
    add_panel<WPanel>(builders);
    add_panel<PortPanel>(builders);
    add_panel<PrtuPanel>(builders);
    add_panel<PrskPanel>(builders);
    add_panel<PfacPanel>(builders);
    add_panel<PdvdPanel>(builders);
    add_panel<WlaPanel>(builders);
}

}  // namespace functions::portfolio
