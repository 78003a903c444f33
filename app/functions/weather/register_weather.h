#pragma once
// The weather functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::weather {

void register_weather(PanelBuilders& builders);

}  // namespace functions::weather
