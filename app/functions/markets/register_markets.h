#pragma once
// The market and index boards, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::markets {

void register_markets(PanelBuilders& builders);

}  // namespace functions::markets
