#pragma once
// The watchlists, portfolios and research tools, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::portfolio {

void register_portfolio(PanelBuilders& builders);

}  // namespace functions::portfolio
