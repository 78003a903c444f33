/*
 * Adds the eleven panels of the category to the builder table the caller passes in, one add_panel
 * call per type. The stylesheet entry sits at namespace scope, so it is constructed on its own and
 * register_fx() does not touch it. A new panel needs its include and one more line in
 * register_fx().
 */
#include "functions/fx/register_fx.h"

#include "core/palette.h"
#include "functions/fx/cot_panel.h"
#include "functions/fx/crr_panel.h"
#include "functions/fx/frd_panel.h"
#include "functions/fx/fx_panel.h"
#include "functions/fx/glco_panel.h"
#include "functions/fx/fxc_panel.h"
#include "functions/fx/fxca_panel.h"
#include "functions/fx/gx24_panel.h"
#include "functions/fx/nrgy_panel.h"
#include "functions/fx/reer_panel.h"
#include "functions/fx/wcrs_panel.h"

namespace functions::fx {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/fx/fx.qss");

}  // namespace

void register_fx(PanelBuilders& builders)
{
    add_panel<CotPanel>(builders);
    add_panel<CrrPanel>(builders);
    add_panel<GlcoPanel>(builders);
    add_panel<FxPanel>(builders);
    add_panel<FrdPanel>(builders);
    add_panel<Gx24Panel>(builders);
    add_panel<NrgyPanel>(builders);
    add_panel<ReerPanel>(builders);
    add_panel<FxcPanel>(builders);
    add_panel<FxcaPanel>(builders);
    add_panel<WcrsPanel>(builders);
}

}  // namespace functions::fx
