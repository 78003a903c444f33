// Entry point: crash hook, look, application object, language, settings, main window.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "crash_log.h"
#include "curl_loader.h"
#include "functions/function_table.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "panels/panel.h"
#include "resources.h"
#include "session_read.h"
#include "settings.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "translation.h"
#include "widgets/navigation/command_bar.h"

#include <time.h>
#include <cstdlib>
namespace {
double tnow(){ timespec ts; clock_gettime(CLOCK_MONOTONIC,&ts); double t0 = getenv("T0")? atof(getenv("T0")):0; return (ts.tv_sec*1e9+ts.tv_nsec - t0)/1e6; }
#define STAMP(x) if (getenv("T0")) std::fprintf(stderr, "STAMP %-20s %8.2f\n", x, tnow());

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

// For measurement only (the start-up benchmark): with TAVREL_EXIT_AFTER_FIRST_PAINT=1 in the
// environment the process quits once the start-up panel has painted its first frame, so that
// the whole process, from exec to exit, can be timed against a bare Qt window.
class ExitAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            STAMP("first-paint");
            // The frame is flushed once this paint pass ends; the exit comes after it. The event
            // loop ends without closing the window, so nothing of the shut-down is timed, and
            // the settings are left as they were for the next measured start.
            QTimer::singleShot(0, qApp, [] { STAMP("exit-timer"); QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

void watch_first_paint(MainWindow& window, ExitAfterFirstPaint& watch)
{
    const auto panels = window.dock_shell()->open_panels();
    QObject* target = panels.isEmpty() ? static_cast<QObject*>(&window) : panels.front().second;
    target->installEventFilter(&watch);
}

}  // namespace

int main(int argc, char** argv)
{
    STAMP("main");
    crash_log::install();
    init_theme();

    TerminalApplication app(argc, argv);
    // Loads libcurl beside the start-up, once the platform plugin is in.
    const LibcurlPreload curl_preload;
    STAMP("app");
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    QApplication::setWindowIcon(QIcon(resource_path(QStringLiteral("assets/tavrel.ico"))));
    try {
        apply_theme(app);
    } catch (const ThemeError& error) {
        std::fprintf(stderr, "terminal: %s\n", error.what());
        return 1;
    }
    STAMP("theme");
    translation::activate_stored();
    // The session token is opened off the GUI thread; the window paints meanwhile.
    const StartSettings start = load_start_settings();
    SessionRead session(start.stored_session);

    STAMP("settings");
    register_all();
    STAMP("register");
    MainWindow window(ClientSettings{start.api_url, QString()}, &session);
    STAMP("window");
    ExitAfterFirstPaint first_paint;
    if (qEnvironmentVariable("TAVREL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        watch_first_paint(window, first_paint);
    window.show();
    STAMP("show");
    window.command_bar()->setFocus(Qt::OtherFocusReason);
    STAMP("loop0");
    return app.exec();
}
