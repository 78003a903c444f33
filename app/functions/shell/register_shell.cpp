#include "functions/shell/register_shell.h"

#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "functions/shell/settings_panel.h"
#include "functions/shell/wksp_panel.h"

namespace functions::shell {

void register_shell(PanelBuilders& builders)
{
    add_panel<HomePanel>(builders);
    add_panel<HelpPanel>(builders);
    add_panel<SettingsPanel>(builders);
    add_panel<WkspPanel>(builders);
}

}  // namespace functions::shell
