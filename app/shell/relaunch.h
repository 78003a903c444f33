#pragma once
// Replacing the running terminal: starting the verified installer, or a fresh copy of the
// terminal's own executable. Both close every window first, so that the main window's
// shut-down writes the layout, the geometry and the symbol cache, then start the new process
// detached and quit. GUI thread only.
#include <QString>
#include <QStringList>

#include <functional>

class QCoreApplication;

// The installer's switches, in this order: no wizard pages, no message boxes, no reboot,
// close the running terminal.
inline const QStringList INSTALLER_ARGS = {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                           QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS")};

// Closes every top-level window; answers the application object, or none when there is none.
QCoreApplication* close_windows_first();

// Closes every window, starts the installer detached with INSTALLER_ARGS and quits. Answers
// whether the installer could be started (the application quits either way).
bool run_installer_and_quit(const QString& installer_path);

// Closes every window, starts the terminal's own executable detached without arguments and
// quits. Answers whether the new copy could be started.
bool relaunch_and_quit();

// What starting a detached process and quitting do; tests replace them. An empty member
// keeps the standard behaviour (QProcess::startDetached, QCoreApplication::quit).
struct RelaunchHooks {
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    std::function<void()> quit;
};
void set_relaunch_hooks(RelaunchHooks hooks);
