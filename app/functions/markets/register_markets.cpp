/*
 * Enters the market and index panels into the caller's builder table in one call, while a
 * file-level constant names the stylesheet they share.
 */
#include "functions/markets/register_markets.h"

#include "functions/markets/cbq_panel.h"
#include "functions/markets/memb_panel.h"
#include "functions/markets/grr_panel.h"
#include "functions/markets/imap_panel.h"
#include "functions/markets/brdt_panel.h"
#include "functions/markets/most_panel.h"
#include "functions/markets/movers_panel.h"
#include "functions/markets/scr_panel.h"
#include "functions/markets/sect_panel.h"
#include "functions/markets/wei_panel.h"
#include "functions/markets/wpe_panel.h"
#include "functions/markets/wt_panel.h"
#include "core/palette.h"

namespace functions::markets {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/markets/markets.qss");

}  // namespace

void register_markets(PanelBuilders& builders)
{
    add_panel<WeiPanel>(builders);
    add_panel<MostPanel>(builders);
    // MoversPanel takes Options that carry a mnemonic, so this one class serves both MOV and MRR
    // and goes through the modes variant; the other panels here are registered by their type
    // alone.
    add_panel_modes<MoversPanel>(builders);
    add_panel<SectPanel>(builders);
    add_panel<CbqPanel>(builders);
    add_panel<MembPanel>(builders);
    add_panel<WpePanel>(builders);
    add_panel<ImapPanel>(builders);
    add_panel<WtPanel>(builders);
    add_panel<GrrPanel>(builders);
    add_panel<ScrPanel>(builders);
    add_panel<BrdtPanel>(builders);
}

}  // namespace functions::markets
