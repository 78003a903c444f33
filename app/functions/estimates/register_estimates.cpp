/*
 * Adds the five estimates panels to the builders it is given; another panel of this group needs
 * its include and one more add_panel line here.
 */
#include "functions/estimates/register_estimates.h"

#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "functions/estimates/surp_panel.h"

namespace functions::estimates {

void register_estimates(PanelBuilders& builders)
{
    add_panel<ErnPanel>(builders);
    add_panel<EePanel>(builders);
    add_panel<EegPanel>(builders);
    add_panel<AnrPanel>(builders);
    add_panel<SurpPanel>(builders);
}

}  // namespace functions::estimates
