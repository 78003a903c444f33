// Entry point: crash hook, look, application object, language, settings, main window, and
// the end of the process once the window has closed (run_terminal).
#include <QApplication>
#include <QIcon>
#include <QString>

#include <cstdio>

#include "crash_log.h"
#include "functions/function_table.h"
#include "main_window.h"
#include "resources.h"
#include "settings.h"
#include "terminal_application.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "translation.h"
#include "widgets/navigation/command_bar.h"

int main(int argc, char** argv)
{
    crash_log::install();
    init_theme();

    TerminalApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    QApplication::setWindowIcon(QIcon(resource_path(QStringLiteral("assets/tavrel.ico"))));
    try {
        apply_theme(app);
    } catch (const ThemeError& error) {
        std::fprintf(stderr, "terminal: %s\n", error.what());
        return 1;
    }
    translation::activate_stored();
    const ClientSettings settings = load_settings();

    register_all();
    MainWindow window(settings);
    window.show();
    window.command_bar()->setFocus(Qt::OtherFocusReason);
    run_terminal(app, window);
}
