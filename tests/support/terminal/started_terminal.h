#pragma once
// The terminal as the program starts it: the shared registry filled from the real function
// table (as main.cpp does), then a main window against the given server and session, whose
// start-up probes are watched from the first moment. Tests of the started terminal use this.
//
//   StartedTerminal terminal(ClientSettings{server.base_url(), token});
//   QVERIFY(terminal.show({1500, 900}));
//   QVERIFY(terminal.wait_for_start_up());             // connection label and status are final
//   terminal.window().execute(QStringLiteral("AAPL GP"));
//   QVERIFY(terminal.grab_to_artifact("terminal_gp_aapl.png"));
//
// A command typed as a user types it, its panel once loaded, and the grabs at full size and
// half width ("HP_AAPL_full.png", "HP_AAPL_half.png"):
//
//   Panel* panel = terminal.open_and_grab(QStringLiteral("AAPL HP"), QStringLiteral("HP"),
//                                         [](Panel* p) { return shows_rows(p); }, QStringLiteral("HP_AAPL"));
//   QVERIFY(panel);
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "shell/main_window.h"
#include "core/settings.h"

class Panel;
class QSignalSpy;
class ServerProcess;

class StartedTerminal {
public:
    explicit StartedTerminal(const ClientSettings& settings);
    ~StartedTerminal();
    StartedTerminal(const StartedTerminal&) = delete;
    StartedTerminal& operator=(const StartedTerminal&) = delete;

    MainWindow& window() { return *window_; }
    MainWindow* operator->() { return window_.get(); }

    // Shows the window at `size` and waits until it is exposed.
    bool show(QSize size);
    // Runs the event loop until the start-up probes have run to their end (health, account,
    // metadata) and the account's preferences have landed. True when the probes succeeded.
    bool wait_for_start_up(int timeout_ms = 15000);
    // Saves a grab of the whole window to test-artifacts/<file_name>, once everything the
    // window deferred to the next passes of the event loop has run.
    bool grab_to_artifact(const QString& file_name);
    // Puts a second dock to the right of the dock that holds `panel` and gives the panel's
    // dock `width` pixels: the half-width split of a 1500 px window at about 840. False when
    // the panel is in no dock.
    bool split_beside(QWidget* panel, int width);
    // split_beside(panel, 840), then runs the event loop until the panel is about 830 px wide
    // (within 30 px). False when the split could not be made or the panel kept another width.
    bool split_half(QWidget* panel);
    // What every typed-command test shows of its panel: every control's text whole at the
    // window's size, grabbed as "<image>_full.png", then the same in a half-width split as
    // "<image>_half.png". False (with the failed step in a warning) at the first step that fails.
    // `shown`, when given, is waited for before each grab (what the panel draws once it has its
    // data, again after the split).
    bool grab_full_and_half(QWidget* panel, const QString& image, const std::function<bool()>& shown = {},
                            int timeout_ms = 15000);
    // type_command(command), wait_for_panel(mnemonic, loaded, timeout_ms), then
    // grab_full_and_half with `loaded` waited for before each grab. The panel, or nullptr (with
    // the failed step and the panel's status line in a warning).
    Panel* open_and_grab(const QString& command, const QString& mnemonic, const std::function<bool(Panel*)>& loaded,
                         const QString& image, int timeout_ms = 15000);
    // Makes the window `window_width` px wide and adds a second dock on the right of the whole
    // dock area: at 1680 px each side gets about half.
    void add_neighbour_dock(int window_width = 1680);

    // Types `command` into the command bar, key by key, and presses Enter.
    void type_command(const QString& command);
    // Runs the event loop until the focused panel has the MNEMONIC `mnemonic` and `ready`
    // holds of it; that panel, or nullptr after `timeout_ms`.
    Panel* wait_for_panel(const QString& mnemonic, const std::function<bool(Panel*)>& ready, int timeout_ms = 15000);
    // A panel of class P in the window for which `ready` holds, or nullptr; for polling in
    // QTRY_VERIFY, where the panel to find is not the focused one or has no MNEMONIC to match.
    template <class P>
    P* find_panel(const std::function<bool(P&)>& ready)
    {
        for (P* p : window_->findChildren<P*>())
            if (ready(*p)) return p;
        return nullptr;
    }

private:
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QSignalSpy> probes_;
};

// Whether every visible combo box, spin box and push button of `panel` is at least as wide as
// its text: no control's text is cut.
bool controls_whole(QWidget* panel);

// Starts `server`, signs its demo account in (the token into `token`) and gives the application
// the terminal's look: what a started-terminal test does once, in initTestCase.
bool start_signed_in(ServerProcess& server, QString& token);

// The bare window, for tests that drive it themselves.
std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings);
