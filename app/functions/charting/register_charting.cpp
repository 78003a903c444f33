#include "functions/charting/register_charting.h"

#include "functions/charting/chart_panel.h"

namespace functions::charting {

void register_charting(PanelBuilders& builders)
{
    add_panel_modes<ChartPanel>(builders);
}

}  // namespace functions::charting
