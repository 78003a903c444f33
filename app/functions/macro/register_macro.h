#pragma once
// The macro-economic and rates functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::macro {

void register_macro(PanelBuilders& builders);

}  // namespace functions::macro
