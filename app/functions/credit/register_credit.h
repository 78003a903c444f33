#pragma once
// The credit functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::credit {

void register_credit(PanelBuilders& builders);

}  // namespace functions::credit
