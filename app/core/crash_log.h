#pragma once
// The crash log of packaged builds: unhandled errors are appended to crash.log in the
// per-user log folder, then passed on to the default handling. Development runs keep the
// default console report only.
//
// Entry format (UTF-8):
//   <empty line>
//   ── 2026-01-05T14:03:27+00:00 ──
//   <kind>: <message>
//   <stack lines>
// A log larger than 1,000,000 bytes is deleted before the next entry is appended.
#include <QString>

namespace crash_log {

inline constexpr qint64 MAX_LOG_BYTES = 1000000;

// In a packaged build, makes the crash hook the handler of exceptions escaping the main
// routine (std::set_terminate); in a development run, does nothing. Call it first in main.
void install();
// Whether install() has put the hook in place.
bool installed();
// $LOCALAPPDATA/terminal/logs when LOCALAPPDATA is set and not empty, else
// ${XDG_STATE_HOME:-~/.local/state}/terminal/logs.
QString log_dir();
// Creates the folder (0700), deletes an oversized log, appends one entry (file 0600).
// Answers whether the entry was written.
bool write_crash(const QString& kind, const QString& message, const QString& stack);
// For the event-dispatch catch of the GUI loop: logs an error that escaped a handler when
// the hook is installed (never throws), so the loop can go on with the next event.
void report_unhandled(const QString& kind, const QString& message, const QString& stack);
// The same for the exception being handled; call it inside a catch block. The entry reads
// as one for an exception escaping main: the exception's own type (demangled), its message
// and the call stack of the throw, which every throw on a thread records as it starts (the
// stack of the catch, when the throw was not seen).
void report_current_exception();

}  // namespace crash_log
