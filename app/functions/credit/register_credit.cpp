#include "functions/credit/register_credit.h"

#include "functions/credit/gc_panel.h"

namespace functions::credit {

void register_credit(PanelBuilders& builders)
{
    add_panel<GcPanel>(builders);
}

}  // namespace functions::credit
