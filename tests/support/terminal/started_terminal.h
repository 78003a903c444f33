#pragma once
// The terminal as the program starts it: the shared registry filled from the real function
// table (as main.cpp does), then a main window against the given server and session.
#include <memory>

#include "main_window.h"
#include "settings.h"

std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings);
