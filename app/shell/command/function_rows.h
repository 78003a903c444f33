#pragma once
// The terminal's table of functions: all 138 with their titles, categories, usage lines,
// descriptions and security type sets, in one place whether or not their panels are built.
// The panels themselves come from the function categories (see functions/function_table.h).
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "shell/command/registry.h"

// One row of the table, without its factory.
struct FunctionRow {
    QString mnemonic;
    QString title;
    QString category;
    bool needs_symbol = false;
    // One of the type sets of type_sets, or none (no gate).
    std::optional<QSet<QString>> supported_types;
    QString usage;
    QString description;
};

// Every row, in table order. Row order carries no meaning: the registry sorts by mnemonic and
// the reference groups by category.
const std::vector<FunctionRow>& function_rows();

// The row of a mnemonic (any letter case), or nullptr.
const FunctionRow* function_row(const QString& mnemonic);

// A row as a registry record with the given factory (none: a row without a panel).
FunctionSpec to_spec(const FunctionRow& row, PanelFactory factory = {});
