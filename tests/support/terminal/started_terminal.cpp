#include "support/terminal/started_terminal.h"

#include "functions/function_table.h"

std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings)
{
    register_all();
    return std::make_unique<MainWindow>(settings);
}
