#include "functions/company/register_company.h"

#include "functions/company/des_panel.h"
#include "functions/company/fa_panel.h"

namespace functions::company {

void register_company(PanelBuilders& builders)
{
    add_panel<DesPanel>(builders);
    add_panel<FaPanel>(builders);
}

}  // namespace functions::company
