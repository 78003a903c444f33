#pragma once
// The terminal's function table: all 138 functions with their titles, categories, usage lines,
// descriptions and security type sets, and register_all, which files every function whose
// panel class is built into the registry.
//
// A row names its panel class and the options bound to it. Classes that serve several rows
// (ChartPanel, CompPanel, MoversPanel, SovereignCreditPanel, CenbPanel, NewsPanel,
// MacroDashPanel) get those options per row, so each instance carries its own row's mnemonic.
// A panel class becomes reachable by one builder line in function_table.cpp
// (built_in_builders()); a row whose class has no builder is left out of register_all, so the
// command line calls it unknown and the main menu shows it dim.
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "command/registry.h"

class ApiClient;
class Panel;

// The fixed options a row binds to its panel class; an unset field takes the class default.
struct BoundOptions {
    std::optional<QString> mode;        // ChartPanel, CompPanel, MoversPanel, SovereignCreditPanel
    std::optional<QString> mnemonic;    // ChartPanel, CenbPanel, NewsPanel
    std::optional<QString> chart_type;  // ChartPanel
    bool vwap = false;                  // ChartPanel
    std::optional<QString> country;     // CenbPanel
    std::optional<QString> preset;      // MacroDashPanel: the name of the DashPreset object
};

// One row of the table, without its factory.
struct FunctionRow {
    QString mnemonic;
    QString title;
    QString category;
    bool needs_symbol = false;
    // One of the type sets of type_sets, or none (no gate).
    std::optional<QSet<QString>> supported_types;
    QString panel_class;  // the class the factory builds
    BoundOptions options;
    QString usage;
    QString description;
};

// Builds a panel of one class from the shared client and the row's bound options.
using PanelBuilder = std::function<Panel*(ApiClient&, const BoundOptions&)>;

// Every row, in table order, whether or not its panel class is built.
const std::vector<FunctionRow>& function_rows();

// The row of a mnemonic (any letter case), or nullptr.
const FunctionRow* function_row(const QString& mnemonic);

// The factory of a row: its class's builder with the row's options bound, or an empty
// function when the class has no builder yet.
PanelFactory factory_for(const FunctionRow& row);

// A row as a registry record, its factory filled by factory_for (possibly empty).
FunctionSpec to_spec(const FunctionRow& row);

// Every row as a registry record, in table order, including rows without a factory. For the
// screens and tests that need the whole table; the shell's registry gets only register_all.
std::vector<FunctionSpec> function_specs();

// Adds or replaces the builder of a panel class at run time (tests, plug-in style wiring).
// Takes effect for rows registered afterwards.
void register_panel_builder(const QString& panel_class, PanelBuilder builder);

// Whether a panel class has a builder.
bool has_panel_builder(const QString& panel_class);

// Fills the registry with every row whose panel class has a builder, in table order. Does
// nothing when the registry already holds any row. Registration failures (a duplicate
// mnemonic, an unknown category) propagate as RegistrationError.
void register_all(MnemonicRegistry& registry = REGISTRY);
