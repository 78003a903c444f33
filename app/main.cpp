// Entry point: crash hook, look, application object, language, settings, main window.
#include <QApplication>
#include <QIcon>
#include <QString>

#include <cstdio>
#include <exception>

#include "crash_log.h"
#include "functions/function_table.h"
#include "main_window.h"
#include "resources.h"
#include "settings.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "translation.h"
#include "widgets/navigation/command_bar.h"

namespace {

// The GUI loop's event-dispatch catch: an exception escaping a handler is logged (packaged
// builds) and the loop goes on with the next event instead of ending the process.
class TerminalApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            crash_log::report_unhandled(QStringLiteral("std::exception"),
                                        QString::fromLocal8Bit(error.what()), QString());
        } catch (...) {
            crash_log::report_unhandled(QStringLiteral("unknown"),
                                        QStringLiteral("non-standard exception"), QString());
        }
        return false;
    }
};

}  // namespace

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
    return app.exec();
}
