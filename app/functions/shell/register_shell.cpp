/*
 * Hands ten panel classes to the function table through the caller's PanelBuilders. Each add_panel
 * call pairs a panel type with a small capture-free lambda that takes the API client and the
 * parent widget and returns a new panel made in that parent. STYLE stands at namespace scope, so
 * its constructor runs without any call from register_shell.
 */
#include "functions/shell/register_shell.h"

#include "functions/shell/admin_panel.h"
#include "functions/shell/cost_panel.h"
#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "functions/shell/my_panel.h"
#include "functions/shell/ops_panel.h"
#include "functions/shell/priv_panel.h"
#include "functions/shell/settings_panel.h"
#include "functions/shell/sub_panel.h"
#include "functions/shell/wksp_panel.h"
#include "core/palette.h"

namespace functions::shell {

namespace {

// The category's looks, joined to the application stylesheet after terminal.qss.
const StyleSheetEntry STYLE("app/functions/shell/shell.qss");

}  // namespace

void register_shell(PanelBuilders& builders)
{
    // The nulls here and below fill optional constructor arguments, so the panel falls back on its
    // own default. SettingsPanel, for one, takes a null settings store and opens the account's
    // store itself when it has to report a failed write.
    add_panel<HomePanel>(builders, [](ApiClient& api, QWidget* parent) {
        return new HomePanel(api, nullptr, nullptr, nullptr, parent);
    });
    add_panel<HelpPanel>(builders, [](ApiClient& api, QWidget* parent) { return new HelpPanel(api, REGISTRY, parent); });
    add_panel<SettingsPanel>(builders,
                             [](ApiClient& api, QWidget* parent) { return new SettingsPanel(api, nullptr, parent); });
    add_panel<WkspPanel>(builders, [](ApiClient& api, QWidget* parent) { return new WkspPanel(api, nullptr, parent); });
    add_panel<OpsPanel>(builders, [](ApiClient& api, QWidget* parent) { return new OpsPanel(api, parent); });
    add_panel<AdminPanel>(builders, [](ApiClient& api, QWidget* parent) { return new AdminPanel(api, parent); });
    add_panel<PrivPanel>(builders, [](ApiClient& api, QWidget* parent) { return new PrivPanel(api, parent); });
    add_panel<MyPanel>(builders, [](ApiClient& api, QWidget* parent) { return new MyPanel(api, parent); });
    add_panel<SubPanel>(builders, [](ApiClient& api, QWidget* parent) { return new SubPanel(api, parent); });
    add_panel<CostPanel>(builders, [](ApiClient& api, QWidget* parent) { return new CostPanel(api, parent); });
}

}  // namespace functions::shell
