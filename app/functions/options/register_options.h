#pragma once
// The options and volatility functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::options {

void register_options(PanelBuilders& builders);

}  // namespace functions::options
