#pragma once
// The news and calendar functions, handed to the function table.
#include "shell/panels/panel_builder.h"

namespace functions::news {

void register_news(PanelBuilders& builders);

}  // namespace functions::news
