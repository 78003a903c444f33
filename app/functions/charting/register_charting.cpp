/*
 * Adds the builders of the charting panels to the caller's table: ChartPanel and CompPanel through
 * add_panel_modes, the others through add_panel. A further charting panel needs its header
 * included above and its own call in register_charting(), or this function will not add it.
 */
#include "functions/charting/register_charting.h"

#include "functions/charting/beta_panel.h"
#include "functions/charting/chart_panel.h"
#include "functions/charting/comp_panel.h"
#include "functions/charting/corr_panel.h"
#include "functions/charting/gf_panel.h"
#include "functions/charting/hp_panel.h"
#include "functions/charting/hs_panel.h"
#include "functions/charting/hvg_panel.h"
#include "functions/charting/rrg_panel.h"
#include "functions/charting/seag_panel.h"

namespace functions::charting {

void register_charting(PanelBuilders& builders)
{
    add_panel_modes<ChartPanel>(builders);
    add_panel<HpPanel>(builders);
    add_panel_modes<CompPanel>(builders);
    add_panel<HsPanel>(builders);
    add_panel<HvgPanel>(builders);
    add_panel<SeagPanel>(builders);
    add_panel<GfPanel>(builders);
    add_panel<CorrPanel>(builders);
    add_panel<BetaPanel>(builders);
    add_panel<RrgPanel>(builders);
}

}  // namespace functions::charting
