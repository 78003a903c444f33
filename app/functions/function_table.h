#pragma once
// The function table with its panels: the builders every function category hands over
// through its register_<category> function, and register_all, which files every row of the
// table (command/function_rows.h) that has a builder into the registry.
//
// Each builder names its function through the panel class itself (FUNCTION, or the options
// of a class serving several functions). A row without a builder is left out of register_all,
// so the command line calls it unknown and the main menu shows it dim.
#include <vector>

#include "shell/command/function_rows.h"
#include "shell/command/registry.h"
#include "shell/panels/panel_builder.h"

// The builders of every panel class built into this program, category by category.
const PanelBuilders& panel_builders();

// The factory of a row among `builders`, or an empty function when no builder serves it.
PanelFactory factory_for(const FunctionRow& row, const PanelBuilders& builders = panel_builders());

// Every row as a registry record, in table order, including rows without a factory.
std::vector<FunctionSpec> function_specs(const PanelBuilders& builders = panel_builders());

// Fills the registry with every row that has a builder, in table order. Does nothing when
// the registry already holds any row. Registration failures (a duplicate mnemonic, an unknown
// category) propagate as RegistrationError.
void register_all(MnemonicRegistry& registry = REGISTRY, const PanelBuilders& builders = panel_builders());
