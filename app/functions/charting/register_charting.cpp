#include "functions/charting/register_charting.h"

#include "functions/charting/chart_panel.h"
#include "functions/charting/comp_panel.h"
#include "functions/charting/hp_panel.h"

namespace functions::charting {

void register_charting(PanelBuilders& builders)
{
    add_panel_modes<ChartPanel>(builders);
    add_panel<HpPanel>(builders);
    add_panel_modes<CompPanel>(builders);
}

}  // namespace functions::charting
