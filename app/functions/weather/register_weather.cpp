/*
 * Adds the weather panel to the builders the caller hands in.
 */
#include "functions/weather/register_weather.h"

#include "functions/weather/wetr_panel.h"

namespace functions::weather {

void register_weather(PanelBuilders& builders)
{
    add_panel<WetrPanel>(builders);
}

}  // namespace functions::weather
