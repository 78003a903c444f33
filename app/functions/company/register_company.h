#pragma once
// The company functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::company {

void register_company(PanelBuilders& builders);

}  // namespace functions::company
