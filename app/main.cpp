// Entry point: crash hook, look, application object, language, settings, main window, and
// the end of the process once the window has closed (run_terminal).
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdio>

#include <fontconfig/fontconfig.h>

#include "core/crash_log.h"
#include "core/heap_trim.h"
#include "core/prefaulted_heap.h"
#include "functions/function_table.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/resources.h"
#include "core/session_read.h"
#include "core/spare_core_thread.h"
#include "core/settings.h"
#include "shell/terminal_application.h"
#include "shell/window_icon.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "core/translation.h"
#include "shell/navigation/command_bar.h"

namespace {

// For measurement only (the start-up benchmark): with TAVREL_EXIT_AFTER_FIRST_PAINT=1 in the
// environment the process quits once the start-up panel has painted its first frame, so that
// the whole process, from exec to exit, can be timed against a bare Qt window.
class ExitAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // The frame is flushed once this paint pass ends; the exit comes after it.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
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
    limit_heap_arenas();
    // Fontconfig reads its configuration and font caches (some 7 ms of XML) the first time a
    // font is asked for: a thread does that while the application object is made and the
    // settings are read. It is joined before the look asks for the first font (two first calls
    // would both read).
    SpareCoreThread font_config([] { FcInit(); });
    crash_log::install();
    init_theme();

    TerminalApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    translation::activate_stored();
    // The session token is opened off the GUI thread, once the window is built; the window
    // paints meanwhile.
    const StartSettings start = load_start_settings();
    SessionRead session(start.stored_session);
    register_all();

    // The stylesheet needs no font: it is rendered while fontconfig may still be reading.
    QString sheet;
    try {
        sheet = render_qss();
    } catch (const ThemeError& error) {
        std::fprintf(stderr, "terminal: %s\n", error.what());
        return 1;
    }
    font_config.join();
    apply_theme(app, sheet);
    MainWindow window(ClientSettings{start.api_url, QString()}, &session);
    // Reading the icon file loads an image plugin: a worker reads it while the window is
    // shown, and the icon is set once the first frame is out.
    read_icon_async(resource_path(QStringLiteral("assets/tavrel.ico")), &window, [&window](const QIcon& icon) {
        window.after_first_frame([icon] { QApplication::setWindowIcon(icon); });
    });
    session.start();
    ExitAfterFirstPaint first_paint;
    if (qEnvironmentVariable("TAVREL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        watch_first_paint(window, first_paint);
    // The first paint's back buffer, faulted in on another core while the window is shown.
    PrefaultedHeap back_buffer(static_cast<std::size_t>(window.width() * window.devicePixelRatioF()) *
                                   static_cast<std::size_t>(window.height() * window.devicePixelRatioF()) * 4 +
                               (std::size_t{2} << 20));
    window.show();
    back_buffer.release();
    window.command_bar()->setFocus(Qt::OtherFocusReason);
    run_terminal(app, window);
}
