#pragma once
// The currency and commodity functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::fx {

void register_fx(PanelBuilders& builders);

}  // namespace functions::fx
