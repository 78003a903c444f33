#include "functions/tools/register_tools.h"

#include "functions/tools/alrt_panel.h"
#include "functions/tools/cix_panel.h"
#include "functions/tools/eqbt_panel.h"
#include "functions/tools/note_panel.h"
#include "core/palette.h"

namespace functions::tools {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/tools/tools.qss");

}  // namespace

void register_tools(PanelBuilders& builders)
{
    add_panel<AlrtPanel>(builders);
    add_panel<CixPanel>(builders);
    add_panel<EqbtPanel>(builders);
    add_panel<NotePanel>(builders);
}

}  // namespace functions::tools
