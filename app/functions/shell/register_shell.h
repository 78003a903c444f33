#pragma once
// The shell's own functions (HOME, HELP, SETTINGS, WKSP), handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::shell {

void register_shell(PanelBuilders& builders);

}  // namespace functions::shell
