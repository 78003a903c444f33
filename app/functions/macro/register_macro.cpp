/*
 * Passes 25 panel classes to the caller's PanelBuilders, one call per class and nothing else. No
 * panel is constructed in this function itself: each call carries the class as a template argument
 * and the shared builders object as its only value. The calls run from top to bottom, so builders
 * meets the classes in the order written.
 */
#include "functions/macro/register_macro.h"

#include "functions/macro/btmm_panel.h"
#include "functions/macro/cenb_panel.h"
#include "functions/macro/crvs_panel.h"
#include "functions/macro/ecfc_panel.h"
#include "functions/macro/ecst_panel.h"
#include "functions/macro/ecsu_panel.h"
#include "functions/macro/ecwb_panel.h"
#include "functions/macro/fwcv_panel.h"
#include "functions/macro/gc3d_panel.h"
#include "functions/macro/labr_panel.h"
#include "functions/macro/liq_panel.h"
#include "functions/macro/macro_dash_panel.h"
#include "functions/macro/nanl_panel.h"
#include "functions/macro/nbyg_panel.h"
#include "functions/macro/nkrd_panel.h"
#include "functions/macro/nsqm_panel.h"
#include "functions/macro/nkom_panel.h"
#include "functions/macro/nhp_panel.h"
#include "functions/macro/nmat_panel.h"
#include "functions/macro/mmr_panel.h"
#include "functions/macro/rec_panel.h"
#include "functions/macro/tayl_panel.h"
#include "functions/macro/wem_panel.h"
#include "functions/macro/wb_panel.h"
#include "functions/macro/yc_panel.h"

namespace functions::macro {

// A further panel needs its header included above and one line here. The caller owns builders, and
// it is changed in place.
void register_macro(PanelBuilders& builders)
{
    add_panel<YcPanel>(builders);
    add_panel<WbPanel>(builders);
    add_panel<Gc3dPanel>(builders);
    add_panel<FwcvPanel>(builders);
    add_panel<CrvsPanel>(builders);
    add_panel<MmrPanel>(builders);
    add_panel<TaylPanel>(builders);
    // CenbPanel and, further down, MacroDashPanel are passed through add_panel_modes, while the
    // others use add_panel.
    add_panel_modes<CenbPanel>(builders);
    add_panel<BtmmPanel>(builders);
    add_panel<EcwbPanel>(builders);
    add_panel<RecPanel>(builders);
    add_panel<LabrPanel>(builders);
    add_panel<LiqPanel>(builders);
    add_panel_modes<MacroDashPanel>(builders);
    add_panel<EcstPanel>(builders);
    add_panel<EcfcPanel>(builders);
    add_panel<EcsuPanel>(builders);
    add_panel<WemPanel>(builders);
    add_panel<NhpPanel>(builders);
    add_panel<NmatPanel>(builders);
    add_panel<NanlPanel>(builders);
    add_panel<NbygPanel>(builders);
    add_panel<NkrdPanel>(builders);
    add_panel<NsqmPanel>(builders);
    add_panel<NkomPanel>(builders);
}

}  // namespace functions::macro
