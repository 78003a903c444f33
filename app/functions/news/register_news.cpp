/*
 * Fills the builders table it is given with the panel classes of the news and calendar category,
 * one template call per class, and holds the category's stylesheet entry in a file-level constant.
 * That constant is built as a static object, so no step in register_news has to create it.
 */
#include "functions/news/register_news.h"

#include "functions/news/cdr_panel.h"
#include "functions/news/dayb_panel.h"
#include "functions/news/ecdr_panel.h"
#include "functions/news/econ_calendar_panel.h"
#include "functions/news/event_calendar_panel.h"
#include "functions/news/news_panel.h"
#include "functions/news/ni_panel.h"
#include "functions/news/nse_panel.h"
#include "functions/news/nt_panel.h"
#include "functions/news/top_panel.h"
#include "core/palette.h"

namespace functions::news {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/news/news.qss");

}  // namespace

void register_news(PanelBuilders& builders)
{
    // NewsPanel goes in through add_panel_modes, while the other classes here use add_panel.
    add_panel_modes<NewsPanel>(builders);
    add_panel<TopNewsPanel>(builders);
    add_panel<NsePanel>(builders);
    add_panel<EvtsPanel>(builders);
    add_panel<CacsPanel>(builders);
    add_panel<CdrPanel>(builders);
    add_panel<EcdrPanel>(builders);
    add_panel<NtPanel>(builders);
    add_panel<NiPanel>(builders);
    add_panel<EconCalendarPanel>(builders);
    add_panel<DaybPanel>(builders);
}

}  // namespace functions::news
