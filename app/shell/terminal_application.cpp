/*
 * Wraps Qt's event dispatch; an event whose handler threw is reported as not handled.
 */
#include "shell/terminal_application.h"

#include "core/crash_log.h"

bool TerminalApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        crash_log::report_current_exception();
    }
    return false;
}
