/*
 * Adds the credit panels to the caller's builder table and, through a namespace-level object, the
 * category's stylesheet.
 */
#include "functions/credit/register_credit.h"

#include "functions/credit/bdes_panel.h"
#include "functions/credit/bsrc_panel.h"
#include "functions/credit/drsk_panel.h"
#include "functions/credit/gc_panel.h"
#include "functions/credit/sovereign_credit_panel.h"
#include "core/palette.h"

namespace functions::credit {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/credit/credit.qss");

}  // namespace

void register_credit(PanelBuilders& builders)
{
    add_panel<GcPanel>(builders);
    add_panel<BsrcPanel>(builders);
    add_panel<BdesPanel>(builders);
    add_panel<DrskPanel>(builders);
    // Registered by modes because this one class serves two functions, SOVR and CSDR, listed in
    // its FUNCTIONS().
    add_panel_modes<SovereignCreditPanel>(builders);
}

}  // namespace functions::credit
