/*
 * Joins the rows of the function table with the panel builders that the categories register. The
 * builders are gathered once, on first use, and each row is matched to its builder by mnemonic to
 * make a FunctionSpec. function_specs keeps the rows without a factory while register_all passes
 * over them, so the two can differ in length.
 */
#include "functions/function_table.h"

#include "functions/charting/register_charting.h"
#include "functions/company/register_company.h"
#include "functions/credit/register_credit.h"
#include "functions/macro/register_macro.h"
#include "functions/markets/register_markets.h"
#include "functions/estimates/register_estimates.h"
#include "functions/fx/register_fx.h"
#include "functions/options/register_options.h"
#include "functions/news/register_news.h"
#include "functions/portfolio/register_portfolio.h"
#include "functions/shell/register_shell.h"
#include "functions/tools/register_tools.h"
#include "functions/weather/register_weather.h"

namespace {

// Every category of functions hands over the builders of its panel classes here, one line
// per category.
PanelBuilders collect_builders()
{
    // The order of these calls is the search order of factory_for: if two builders carried one
    // mnemonic, the earlier would win.
    PanelBuilders builders;
    functions::charting::register_charting(builders);
    functions::macro::register_macro(builders);
    functions::markets::register_markets(builders);
    functions::credit::register_credit(builders);
    functions::company::register_company(builders);
    functions::estimates::register_estimates(builders);
    functions::fx::register_fx(builders);
    functions::options::register_options(builders);
    functions::news::register_news(builders);
    functions::portfolio::register_portfolio(builders);
    functions::shell::register_shell(builders);
    functions::tools::register_tools(builders);
    functions::weather::register_weather(builders);
    return builders;
}

}  // namespace

const PanelBuilders& panel_builders()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const PanelBuilders BUILDERS = collect_builders();
    return BUILDERS;
}

PanelFactory factory_for(const FunctionRow& row, const PanelBuilders& builders)
{
    for (const PanelBuilder& b : builders)
        if (b.mnemonic.compare(row.mnemonic, Qt::CaseInsensitive) == 0) return b.factory;
    // An empty factory tests false, which is how register_all recognises a row to leave out.
    return {};
}

std::vector<FunctionSpec> function_specs(const PanelBuilders& builders)
{
    std::vector<FunctionSpec> specs;
    specs.reserve(function_rows().size());
    for (const FunctionRow& r : function_rows()) specs.push_back(to_spec(r, factory_for(r, builders)));
    return specs;
}

void register_all(MnemonicRegistry& registry, const PanelBuilders& builders)
{
    // A registry holding even one row is left alone, so a later call does not add rows that are
    // absent.
    if (!registry.empty()) return;
    for (const FunctionRow& r : function_rows()) {
        FunctionSpec spec = to_spec(r, factory_for(r, builders));
        if (spec.factory) registry.register_(spec);
    }
}
