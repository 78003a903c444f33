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
#include <QSize>
#include <QString>

#include <memory>

#include "main_window.h"
#include "settings.h"

class QSignalSpy;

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

private:
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QSignalSpy> probes_;
};

// The bare window, for tests that drive it themselves.
std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings);
