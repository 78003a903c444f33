#pragma once
// The research tools, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::tools {

void register_tools(PanelBuilders& builders);

}  // namespace functions::tools
