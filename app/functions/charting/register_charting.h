#pragma once
// The price charts and the other charting functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::charting {

void register_charting(PanelBuilders& builders);

}  // namespace functions::charting
