#pragma once
// Where the data files that travel with the program live (the window icon, the stylesheet
// templates), at the same relative paths in a packaged build and a development run.
//
// A packaged build is one compiled with TAVREL_PACKAGED defined (the install build sets it);
// its root is <prefix>/share/tavrel-terminal beside the installed executable's bin folder.
// A development run uses the source checkout.
#include <QString>

#include <optional>

// True in a packaged build, false in a development run.
bool packaged_build();
// Overrides packaged_build() for tests; std::nullopt restores the compiled-in answer.
void set_packaged_build_for_testing(std::optional<bool> packaged);

// The folder of the running executable, also before the application object exists.
QString executable_dir();

// The application root: the folder that holds "assets" and "app".
QString app_root();
// The application root joined with `relative` ("assets/tavrel.ico", "app/theme/dock.qss").
QString resource_path(const QString& relative);
