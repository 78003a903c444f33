#include "functions/options/register_options.h"

#include "functions/options/ovml_panel.h"

namespace functions::options {

void register_options(PanelBuilders& builders)
{
    add_panel<OvmlPanel>(builders);
}

}  // namespace functions::options
