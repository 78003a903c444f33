#include "functions/company/register_company.h"

#include "functions/company/bdvd_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/des_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/company/wacc_panel.h"

namespace functions::company {

void register_company(PanelBuilders& builders)
{
    add_panel<DesPanel>(builders);
    add_panel<FaPanel>(builders);
    add_panel<DvdPanel>(builders);
    add_panel<BdvdPanel>(builders);
    add_panel<WaccPanel>(builders);
    add_panel<DdmPanel>(builders);
}

}  // namespace functions::company
