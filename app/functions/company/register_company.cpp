/*
 * Puts the company panels into the builder table that the caller passes in, one templated call per
 * panel type. The stylesheet entry takes another path: it is a constant at namespace scope,
 * constructed during static initialisation and not by the registration call. Keeping both in one
 * source file means that linking the function also brings in the stylesheet entry.
 */
#include "functions/company/register_company.h"

#include "functions/company/bdvd_panel.h"
#include "functions/company/cast_panel.h"
#include "functions/company/cf_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/des_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/eqrv_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/company/hds_panel.h"
#include "functions/company/insd_panel.h"
#include "functions/company/insf_panel.h"
#include "functions/company/invp_panel.h"
#include "functions/company/lqa_panel.h"
#include "functions/company/mgmt_panel.h"
#include "functions/company/nco_panel.h"
#include "functions/company/phdc_panel.h"
#include "functions/company/nown_panel.h"
#include "functions/company/own_panel.h"
#include "functions/company/qscr_panel.h"
#include "functions/company/rv_panel.h"
#include "functions/company/shrc_panel.h"
#include "functions/company/si_panel.h"
#include "functions/company/wacc_panel.h"
#include "functions/company/xlpd_panel.h"
#include "core/palette.h"

namespace functions::company {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/company/company.qss");

}  // namespace

// Fills the caller's table and keeps nothing itself. A new panel needs two edits in this file, its
// header among the includes and a line below; with the include alone the code still compiles, but
// this function does not register the panel.
void register_company(PanelBuilders& builders)
{
    add_panel<DesPanel>(builders);
    add_panel<FaPanel>(builders);
    add_panel<DvdPanel>(builders);
    add_panel<BdvdPanel>(builders);
    add_panel<WaccPanel>(builders);
    add_panel<DdmPanel>(builders);
    add_panel<CastPanel>(builders);
    add_panel<QscrPanel>(builders);
    add_panel<EqrvPanel>(builders);
    add_panel<CfPanel>(builders);
    add_panel<LqaPanel>(builders);
    add_panel<ShrcPanel>(builders);
    add_panel<XlpdPanel>(builders);
    add_panel<RvPanel>(builders);
    add_panel<NcoPanel>(builders);
    add_panel<InsfPanel>(builders);
    add_panel<PhdcPanel>(builders);
    add_panel<InvpPanel>(builders);
    add_panel<NownPanel>(builders);
    add_panel<HdsPanel>(builders);
    add_panel<InsdPanel>(builders);
    add_panel<MgmtPanel>(builders);
    add_panel<SiPanel>(builders);
    add_panel<OwnPanel>(builders);
}

}  // namespace functions::company
