#pragma once
// One function as a user opens it on a 1920x1080 screen: typed into a started terminal, its
// reads landed, then looked at full size, in a half-width dock and in a quarter dock. At each
// size the window stays within the screen and the panel passes fit_faults; the full and half
// layouts are grabbed as <image>_full.png and <image>_half.png.
//
//   const QStringList faults = sweep_panel(server_, token_, "AAPL HP", "HP", "sweep_HP");
//   QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
#include <QString>
#include <QStringList>

class MainWindow;
class Panel;
class ServerProcess;

inline constexpr int SWEEP_SCREEN_WIDTH = 1920;
inline constexpr int SWEEP_SCREEN_HEIGHT = 1080;
// The dock widths of the half and quarter views.
inline constexpr int SWEEP_HALF_WIDTH = 840;
inline constexpr int SWEEP_QUARTER_WIDTH = 460;

// The faults found, each prefixed with the view ("full:", "half:", "quarter:"); a step that
// could not be taken (no panel, no split) is a fault of its own.
QStringList sweep_panel(ServerProcess& server, const QString& token, const QString& command, const QString& mnemonic,
                        const QString& image);

// Runs the event loop until the panel's reads have all been answered: its status line has
// left "loading…" (a panel without one aside), every answer the stand-in has given has been
// delivered through the window's client with the work deferred after it, and the stand-in then
// gives no new answer for a short while (the wait ends at once when it does, and starts over).
// False when it is still answering after `timeout_ms`.
bool wait_for_reads(ServerProcess& server, MainWindow& window, const Panel* panel = nullptr, int timeout_ms = 20000);
