/*
 * Both public launchers funnel into start_and_quit, which closes windows, launches and quits in
 * that order; launching and quitting go through replaceable hooks held in one function-local
 * static.
 */
#include "shell/relaunch.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

namespace {

RelaunchHooks& hooks()
{
    static RelaunchHooks h;
    return h;
}

bool start_detached(const QString& program, const QStringList& arguments)
{
    if (hooks().start) return hooks().start(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void quit_application()
{
    if (hooks().quit) {
        hooks().quit();
        return;
    }
    QCoreApplication::quit();
}

bool start_and_quit(const QString& program, const QStringList& arguments)
{
    close_windows_first();
    // An empty program path skips the launch and makes the answer false, yet the quit below still
    // runs.
    const bool started = !program.isEmpty() && start_detached(program, arguments);
    quit_application();
    return started;
}

}  // namespace

void set_relaunch_hooks(RelaunchHooks h) { hooks() = std::move(h); }

QCoreApplication* close_windows_first()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    // QApplication derives from QGuiApplication, so it has to be tested first; a plain
    // QCoreApplication matches neither branch and is returned with nothing closed.
    if (qobject_cast<QApplication*>(app)) {
        // Each window gets its close event now, so its shut-down runs before anything else.
        QApplication::closeAllWindows();
    } else if (qobject_cast<QGuiApplication*>(app)) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
    }
    return app;
}

bool run_installer_and_quit(const QString& installer_path) { return start_and_quit(installer_path, INSTALLER_ARGS); }

bool relaunch_and_quit() { return start_and_quit(QCoreApplication::applicationFilePath(), {}); }
