#pragma once
// The estimates and earnings functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::estimates {

void register_estimates(PanelBuilders& builders);

}  // namespace functions::estimates
