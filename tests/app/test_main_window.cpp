// The started terminal (the real function table and main window) against the real stand-in
// server: start-up desktop and its stash, the road of typed commands into docks, gate and
// resolver failures, Back/Forward, the workspace verbs and the WKSP board, digits typed for
// HOME, refused commands that leave the context alone, restart onto the same store and the
// shut-down writes.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/menu_tree.h"
#include "shell/command/mru_cache.h"
#include "functions/shell/home_panel.h"
#include "functions/shell/wksp_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/pref_sync.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "core/usage_reporter.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "shell/navigation/command_bar.h"
#include "shell/workspace_store.h"

using functions::shell::HomePanel;
using functions::shell::MenuRowWidget;
using functions::shell::WkspPanel;

namespace {

QStringList mnemonics_on_screen(const MainWindow& window)
{
    QStringList out;
    for (const auto& [name, panel] : window.dock_shell()->open_panels()) out << panel->MNEMONIC();
    return out;
}

QString message(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// The menu row of HOME whose mnemonic cell reads `mnemonic`, or the first live destination
// row when `mnemonic` is empty.
MenuRowWidget* menu_row(const HomePanel* home, const QString& mnemonic = QString())
{
    for (MenuRowWidget* row : home->findChildren<MenuRowWidget*>()) {
        if (!row->row.number) continue;
        if (mnemonic.isEmpty() ? row->row.kind == menu_tree::RowKind::destination && row->row.live && row->has_arrow
                               : row->cell_text(MenuRowWidget::Cell::mnemonic) == mnemonic)
            return row;
    }
    return nullptr;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    ServerProcess server_;
    QString token_;

    std::unique_ptr<MainWindow> open_window()
    {
        auto window = start_terminal(ClientSettings{server_.base_url(), token_});
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    // A window whose probes have landed: the server metadata is there.
    std::unique_ptr<MainWindow> open_connected_window()
    {
        auto window = open_window();
        if (!window) return nullptr;
        if (!QTest::qWaitFor([&] { return window->api().meta() != nullptr; }, 10000)) return nullptr;
        return window;
    }

    static void type(MainWindow& window, const QString& text, bool new_dock = false)
    {
        CommandBar* bar = window.command_bar();
        bar->clear();
        QTest::keyClicks(bar, text);
        QTest::keyClick(bar, Qt::Key_Return, new_dock ? Qt::ControlModifier : Qt::NoModifier);
    }

    // The terminal's own settings store, as the started terminal opens it.
    static std::unique_ptr<AccountSettings> terminal_store() { return open_qsettings(); }

private slots:
    void initTestCase()
    {
        // The real look, so the grab shows what a user sees.
        init_theme();
        apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        QVERIFY(server_.start());
        qputenv("TERMINAL_API_URL", server_.base_url().toUtf8());
    }

    void init()
    {
        // Every test starts on an empty store and an empty symbol cache.
        auto store = terminal_store();
        store->clear();
        store->sync();
        MRU.restore(QVariant());
        // LOGOUT revokes its session on the server: every test signs in afresh.
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
    }

    // First start with an empty store: one HOME dock, the tool bar, the connection label.
    void first_start()
    {
        auto window = start_terminal(ClientSettings{server_.base_url(), token_});
        // Until the health probe answers.
        QCOMPARE(window->connection_label()->text(), QStringLiteral("connecting…"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavrel Terminal %1").arg(CLIENT_VERSION));
        QCOMPARE(window->dock_shell()->open_panels().size(), 1);
        QCOMPARE(window->dock_shell()->open_panels().at(0).first, QStringLiteral("HOME-1"));
        QCOMPARE(window->dock_shell()->focused_dock_name(), QStringLiteral("HOME-1"));
        QCOMPARE(message(*window), QStringLiteral("HOME"));  // no stash notice
        QVERIFY(!workspaces_has(*window, QStringLiteral("PREVIOUS")));
        QCOMPARE(window->activity().pending(), 1);  // HOME opened at start counts

        auto* back = window->findChild<QToolButton*>(QStringLiteral("navBack"));
        auto* forward = window->findChild<QToolButton*>(QStringLiteral("navForward"));
        auto* home = window->findChild<QToolButton*>(QStringLiteral("navHome"));
        QVERIFY(back && forward && home);
        QCOMPARE(back->text(), QStringLiteral("←"));
        QCOMPARE(forward->text(), QStringLiteral("→"));
        QCOMPARE(home->text(), QStringLiteral("HOME"));
        QVERIFY(!back->isEnabled());
        QVERIFY(!forward->isEnabled());

        // The health probe answers: the label shows both versions.
        QTRY_VERIFY_WITH_TIMEOUT(window->connection_label()->text().startsWith(
                                     QStringLiteral("client v%1 · server v").arg(CLIENT_VERSION)),
                                 5000);
        QCOMPARE(window->connection_label()->objectName(), QStringLiteral("connOk"));
    }

    // Typed commands: in place in the focused dock, Ctrl+Enter into a new dock, no push for
    // the same state, and the status bar naming what opened.
    void typed_commands_land_in_docks()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        QCOMPARE(window->dock_shell()->open_panels().at(0).first, QStringLiteral("HOME-1"));
        QCOMPARE(message(*window), QStringLiteral("GP EQNR.OL"));
        QCOMPARE(window->history().back_stack(QStringLiteral("HOME-1")).size(), 1);
        QVERIFY(find_named<QToolButton>(window.get(), "navBack")->isEnabled());
        QVERIFY(MRU.get(QStringLiteral("EQNR:OL")).has_value());

        // The same command again builds afresh but pushes nothing.
        Panel* before = window->dock_shell()->panel(QStringLiteral("HOME-1"));
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_VERIFY(window->dock_shell()->panel(QStringLiteral("HOME-1")) != before);
        QCOMPARE(window->history().back_stack(QStringLiteral("HOME-1")).size(), 1);

        // Ctrl+Enter: a new dock named from the same counter, which takes the focus.
        type(*window, QStringLiteral("HELP"), true);
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("GP"), QStringLiteral("HELP")}));
        QCOMPARE(window->dock_shell()->focused_dock_name(), QStringLiteral("HELP-2"));

        // A bare symbol-bound function replaces the focused dock's panel.
        type(*window, QStringLiteral("CNDL"));
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("GP"), QStringLiteral("CNDL")}));

        // The usage reporter saw every opening with its symbol.
        const auto& events = window->activity().buffered();
        QVERIFY(events.size() >= 4);
        QCOMPARE(events.at(1).first, QStringLiteral("GP"));
        QCOMPARE(events.at(1).second, std::optional<QString>(QStringLiteral("EQNR.OL")));

        // Empty Enter means HOME, into the focused dock.
        type(*window, QString());
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("GP"), QStringLiteral("HOME")}));
    }

    void typed_command_with_no_focused_dock_opens_a_new_one()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("HELP"), true);
        type(*window, QStringLiteral("WKSP"), true);
        type(*window, QStringLiteral("HELP"), true);
        QCOMPARE(window->dock_shell()->open_panels().size(), 4);
        // Closing the focused dock leaves three and none focused: the next command opens a fourth.
        DockShell* shell = window->dock_shell();
        shell->manager()->closeDockWidget(shell->dock(shell->focused_dock_name()));
        QCOMPARE(shell->open_panels().size(), 3);
        QVERIFY(shell->focused_dock_name().isEmpty());
        type(*window, QStringLiteral("HELP"));
        QCOMPARE(shell->open_panels().size(), 4);
        // With exactly one dock, a typed command replaces its panel.
        shell->clear();
        type(*window, QStringLiteral("HELP"));
        type(*window, QStringLiteral("WKSP"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WKSP")});
    }

    // Failures mark the bar, show the message and leave every dock as it was.
    void failures_change_nothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown symbol") << "XYZ GP" << "no security matches 'XYZ'";
        QTest::newRow("gate") << "OSEBX GIP" << "GIP: not available for indices";
        QTest::newRow("unknown exchange") << "EQNR:XX GP" << "unknown exchange 'XX'";
        QTest::newRow("parse") << "EQNR:OL NOPE" << QString();
    }
    void failures_change_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        auto window = open_connected_window();
        QVERIFY(window);
        QSignalSpy errors(window->command_bar(), &CommandBar::error);
        Panel* home = window->dock_shell()->panel(QStringLiteral("HOME-1"));
        type(*window, command);
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
        const QString shown = errors.at(0).at(0).toString();
        if (!expected.isEmpty()) QCOMPARE(shown, expected);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(message(*window), shown);
        QVERIFY(window->command_bar()->has_error());
        QCOMPARE(window->dock_shell()->panel(QStringLiteral("HOME-1")), home);
        QCOMPARE(window->dock_shell()->open_panels().size(), 1);
        QVERIFY(window->history().back_stack(QStringLiteral("HOME-1")).isEmpty());
        QCOMPARE(MRU.size(), 0);  // nothing opened, so no context was taken
    }

    // A refused command changes no context: after "GSPC GIP" is refused, HOME's context is
    // still the security on screen, and its GP entry opens that one. Refused from the cache
    // too: a hit is no more the context than a fresh answer.
    void refused_command_keeps_the_context()
    {
        auto window = open_connected_window();
        QVERIFY(window);
        QSignalSpy errors(window->command_bar(), &CommandBar::error);
        const auto on_screen = [&] { return window->dock_shell()->panel(QStringLiteral("HOME-1"))->security()->ticker(); };

        type(*window, QStringLiteral("AAPL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        QCOMPARE(MRU.newest()->first, QStringLiteral("AAPL:US"));
        type(*window, QStringLiteral("GSPC GIP"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("GIP: not available for indices"));
        QCOMPARE(MRU.newest()->first, QStringLiteral("AAPL:US"));

        type(*window, QStringLiteral("GSPC GP"));
        QTRY_COMPARE(on_screen(), QStringLiteral("GSPC"));
        type(*window, QStringLiteral("AAPL GP"));
        QTRY_COMPARE(on_screen(), QStringLiteral("AAPL"));
        const QString context = MRU.newest()->first;
        type(*window, QStringLiteral("GSPC GIP"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 5000);
        QCOMPARE(MRU.newest()->first, context);

        // HOME's equities page: its GP entry follows the security on screen.
        type(*window, QStringLiteral("HOME EQUITIES"));
        auto* home = qobject_cast<HomePanel*>(window->dock_shell()->panel(QStringLiteral("HOME-1")));
        QVERIFY(home);
        MenuRowWidget* gp = menu_row(home, QStringLiteral("GP"));
        QVERIFY(gp);
        QSignalSpy picks(home, &Panel::replace_requested);
        emit gp->activated(Qt::NoModifier);
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.at(0).at(0).toString(), context + QStringLiteral(" GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        QCOMPARE(on_screen(), QStringLiteral("AAPL"));
    }

    // Digits alone in the command bar, while the focused dock shows HOME, pick that row of
    // HOME's page exactly as digits typed into HOME do; elsewhere they stay a command.
    void digits_pick_a_row_of_home()
    {
        auto window = open_window();
        QVERIFY(window);
        auto* home = qobject_cast<HomePanel*>(window->dock_shell()->panel(QStringLiteral("HOME-1")));
        QVERIFY(home);
        MenuRowWidget* row = menu_row(home);
        QVERIFY(row);
        const QString number = QString::number(*row->row.number);
        const QString key = row->row.destination->key;

        QSignalSpy errors(window->command_bar(), &CommandBar::error);
        type(*window, number);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(window->dock_shell()->panel(QStringLiteral("HOME-1")), home);
        QCOMPARE(home->args(), QStringList{key});
        QCOMPARE(home->display_title(), QStringLiteral("HOME %1").arg(key));

        // The same number typed into HOME itself lands on the same page.
        QTest::keyClick(home, Qt::Key_Escape);
        QVERIFY(home->args().isEmpty());
        home->setFocus();
        QTest::keyClicks(home, number);
        QTRY_COMPARE(home->args(), QStringList{key});

        // A number without a row is HOME's own answer, not the command bar's.
        QTest::keyClick(home, Qt::Key_Escape);
        type(*window, QStringLiteral("99"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(home->status_label()->text(), QStringLiteral("no row 99 on this page"));

        // With a chart in the focused dock, digits are an unknown function again.
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        type(*window, number);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("unknown function '%1'").arg(number));
    }

    // Two commands submitted quickly: only the second opens, whatever answers last.
    void newer_command_drops_older_resolution()
    {
        auto window = open_window();
        QVERIFY(window);
        QVERIFY(probe_answered(window->api()));  // what earlier tests left in flight has come back
        const int searches = server_.answered("GET", QStringLiteral("/v1/securities"));
        type(*window, QStringLiteral("AAPL CNDL"));
        type(*window, QStringLiteral("NHY GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        // Both searches answered, and the older answer delivered (and dropped) before a
        // later probe's.
        QTRY_VERIFY(server_.answered("GET", QStringLiteral("/v1/securities")) >= searches + 2);
        QVERIFY(probe_answered(window->api()));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        QCOMPARE(window->dock_shell()->panel(QStringLiteral("HOME-1"))->security()->ticker(),
                 QStringLiteral("NHY"));
    }

    // The target dock closes while its symbol resolves: the panel opens in a new dock.
    void closed_target_gives_new_dock()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("TEL GP"));
        window->dock_shell()->clear();
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        QCOMPARE(window->dock_shell()->open_panels().at(0).first, QStringLiteral("GP-2"));
    }

    // Function-tab retarget pushes; Back and Forward walk the dock's history.
    void retarget_back_forward()
    {
        auto window = open_window();
        QVERIFY(window);
        const QString dock = QStringLiteral("HOME-1");
        type(*window, QStringLiteral("EQNR:OL CNDL XYZ"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("CNDL")});
        emit window->dock_shell()->retarget_requested(dock, QStringLiteral("GP"));
        Panel* gp = window->dock_shell()->panel(dock);
        QCOMPARE(gp->MNEMONIC(), QStringLiteral("GP"));
        QCOMPARE(gp->security()->ticker(), QStringLiteral("EQNR"));
        QVERIFY(gp->args().isEmpty());  // arguments stay with the outgoing function
        QCOMPARE(message(*window), QStringLiteral("GP EQNR.OL"));

        find_named<QToolButton>(window.get(), "navBack")->click();
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("CNDL"));
        QCOMPARE(window->dock_shell()->panel(dock)->args(), QStringList{QStringLiteral("XYZ")});
        QVERIFY(find_named<QToolButton>(window.get(), "navForward")->isEnabled());

        window->navigate_back();
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("HOME"));
        QVERIFY(!find_named<QToolButton>(window.get(), "navBack")->isEnabled());
        window->navigate_back();  // nothing left: nothing happens
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("HOME"));

        find_named<QToolButton>(window.get(), "navForward")->click();
        window->navigate_forward(dock);
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("GP"));
        QVERIFY(!find_named<QToolButton>(window.get(), "navForward")->isEnabled());

        // A gated tab retarget is refused with the bar's message and moves nothing.
        type(*window, QStringLiteral("OSEBX GP"));
        QTRY_COMPARE(window->dock_shell()->panel(dock)->security()->ticker(), QStringLiteral("OSEBX"));
        const int depth = static_cast<int>(window->history().back_stack(dock).size());
        emit window->dock_shell()->retarget_requested(dock, QStringLiteral("GIP"));
        QCOMPARE(message(*window), QStringLiteral("GIP: not available for indices"));
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("GP"));
        QCOMPARE(window->history().back_stack(dock).size(), depth);
    }

    // The "+" button: HOME in a new dock, the command bar focused, no usage record.
    void plus_button_opens_home()
    {
        auto window = open_window();
        QVERIFY(window);
        const int recorded = window->activity().pending();
        DockArea* area = window->dock_shell()->dock(QStringLiteral("HOME-1"))->dockAreaWidget();
        emit window->dock_shell()->new_tab_requested(area);
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("HOME"), QStringLiteral("HOME")}));
        QCOMPARE(window->dock_shell()->focused_dock_name(), QStringLiteral("HOME-2"));
        QCOMPARE(window->activity().pending(), recorded);
    }

    void shortcuts()
    {
        auto window = open_window();
        QVERIFY(window);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) QSKIP("no active window on this platform");
        type(*window, QStringLiteral("HELP"));
        QVERIFY(find_named<QToolButton>(window.get(), "navBack")->isEnabled());
        QTest::keyClick(window->command_bar(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HOME")});
        QTest::keyClick(window->command_bar(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HELP")});

        window->command_bar()->setText(QStringLiteral("EQNR"));
        window->dock_shell()->panel(QStringLiteral("HOME-1"))->setFocus();
        QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(window->command_bar()->hasFocus());
        QCOMPARE(window->command_bar()->selectedText(), QStringLiteral("EQNR"));
    }

    void csv_without_target()
    {
        auto window = open_window();
        QVERIFY(window);
        window->dock_shell()->clear();
        type(*window, QStringLiteral("CSV"));
        QCOMPARE(message(*window), QStringLiteral("CSV: click a panel first"));
    }

    // The workspace verbs' refusals.
    void workspace_messages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("save no name") << "WKSP SAVE" << "WKSP: workspace needs a name";
        QTest::newRow("list") << "WKSP LIST" << "WKSP: LIST is a WKSP command, not a name";
        QTest::newRow("del missing") << "WKSP DEL FOO" << "WKSP: no workspace FOO";
        QTest::newRow("delete missing") << "WKSP DELETE FOO" << "WKSP: no workspace FOO";
        QTest::newRow("restore missing") << "WKSP FOO" << "WKSP: no workspace FOO — type WKSP to list";
        QTest::newRow("bad name") << "WKSP SAVE MY-DESK" << "WKSP: MY-DESK: names are 1-24 of A-Z, 0-9 and _";
    }
    void workspace_messages()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        auto window = open_window();
        QVERIFY(window);
        type(*window, command);
        QCOMPARE(message(*window), expected);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HOME")});
    }

    // Save, list on the board, restore (PREVIOUS kept), swap back, delete.
    void workspace_round_trip()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        type(*window, QStringLiteral("WKSP"), true);  // the board of workspaces, a bare function
        auto* board = qobject_cast<WkspPanel*>(window->dock_shell()->panel(QStringLiteral("WKSP-2")));
        QVERIFY(board);
        QCOMPARE(board->main_model()->rowCount(), 0);

        type(*window, QStringLiteral("wksp save macro"));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: saved 2 panels"));
        // The shell reloaded the board: it lists the new workspace.
        QCOMPARE(board->main_model()->rowCount(), 1);
        QCOMPARE(board->main_model()->index(0, 0).data().toString(), QStringLiteral("MACRO"));
        QCOMPARE(window->workspaces().names(), QStringList{QStringLiteral("MACRO")});
        QCOMPARE(window->workspaces().get(QStringLiteral("MACRO"))->functions(),
                 (QStringList{QStringLiteral("GP"), QStringLiteral("WKSP")}));

        // Another desktop, then the restore: one event-loop turn later.
        window->dock_shell()->clear();
        type(*window, QStringLiteral("HELP"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HELP")});
        type(*window, QStringLiteral("WKSP MACRO"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HELP")});
        QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("GP"), QStringLiteral("WKSP")}));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: 2 panels · WKSP PREVIOUS goes back"));
        const auto previous = window->workspaces().get(QStringLiteral("PREVIOUS"));
        QVERIFY(previous);
        QCOMPARE(previous->panels, 1);
        QCOMPARE(previous->functions(), QStringList{QStringLiteral("HELP")});

        // PREVIOUS swaps between the two desktops.
        type(*window, QStringLiteral("WKSP PREVIOUS"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HELP")});
        QCOMPARE(window->workspaces().get(QStringLiteral("PREVIOUS"))->panels, 2);

        // Delete really removes it.
        type(*window, QStringLiteral("WKSP DEL macro"));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: deleted"));
        QVERIFY(!window->workspaces().get(QStringLiteral("MACRO")));
        QVERIFY(!window->store().contains(QStringLiteral("workspaces/MACRO")));
        type(*window, QStringLiteral("WKSP DEL MACRO"));
        QCOMPARE(message(*window), QStringLiteral("WKSP: no workspace MACRO"));
    }

    // The board's buttons emit the typed verbs, and only for a valid name: text in the name
    // field can never become another verb.
    void workspace_board_buttons()
    {
        auto window = open_window();
        QVERIFY(window);
        window->workspaces().save(QStringLiteral("X"), QStringLiteral("[]"), QString(), 0);
        type(*window, QStringLiteral("WKSP"));
        auto* board = qobject_cast<WkspPanel*>(window->dock_shell()->panel(QStringLiteral("HOME-1")));
        QVERIFY(board);
        QCOMPARE(board->main_model()->rowCount(), 1);

        // "DEL X" typed as a name: restore, save and delete all refuse it; X stays.
        for (const char* button_name : {"restore_button", "save_button", "delete_button"}) {
            QPushButton* button = find_named<QPushButton>(board, button_name);
            const QString before = message(*window);
            find_named<QLineEdit>(board, "name_field")->setText(QStringLiteral("DEL X"));
            button->click();
            QCOMPARE(board->status_label()->text(), QStringLiteral("DEL X: names are 1-24 of A-Z, 0-9 and _"));
            QCOMPARE(message(*window), before);
            QVERIFY(window->workspaces().get(QStringLiteral("X")));
        }
        find_named<QLineEdit>(board, "name_field")->setText(QStringLiteral("save"));
        find_named<QPushButton>(board, "save_button")->click();
        QCOMPARE(board->status_label()->text(), QStringLiteral("SAVE is a WKSP command, not a name"));
        QVERIFY(window->workspaces().names() == QStringList{QStringLiteral("X")});

        // A lower-case name is saved upper-cased, through the shell, and the board lists it.
        find_named<QLineEdit>(board, "name_field")->setText(QStringLiteral("desk"));
        QTest::keyClick(find_named<QLineEdit>(board, "name_field"), Qt::Key_Return);
        QCOMPARE(message(*window), QStringLiteral("WKSP DESK: saved 1 panel"));
        QCOMPARE(board->main_model()->rowCount(), 2);
        QCOMPARE(find_named<SectionBox>(board, "contents_box")->title_text(), QStringLiteral("CONTENTS · DESK"));

        // Delete through the button.
        find_named<QPushButton>(board, "delete_button")->click();
        QCOMPARE(message(*window), QStringLiteral("WKSP DESK: deleted"));
        QVERIFY(!window->workspaces().get(QStringLiteral("DESK")));
        QCOMPARE(board->main_model()->rowCount(), 1);
    }

    // A workspace with a function no longer registered, one of nothing restorable, one of
    // a newer format.
    void workspace_partial_restores()
    {
        auto window = open_window();
        QVERIFY(window);
        const QString three = QStringLiteral(
            R"([{"name":"HELP-7","mnemonic":"HELP","security":null,"args":[]},)"
            R"({"name":"GONE-8","mnemonic":"GONE","security":null,"args":[]},)"
            R"({"name":"HOME-9","mnemonic":"HOME","security":null,"args":[]}])");
        window->workspaces().save(QStringLiteral("PART"), three, QString(), 3);
        type(*window, QStringLiteral("WKSP PART"));
        QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("HELP"), QStringLiteral("HOME")}));
        QCOMPARE(message(*window), QStringLiteral("WKSP PART: 2 panels of 3 saved · WKSP PREVIOUS goes back"));
        // The counter moved past the restored names.
        type(*window, QStringLiteral("HELP"), true);
        QVERIFY(window->dock_shell()->panel(QStringLiteral("HELP-10")));

        window->workspaces().save(QStringLiteral("EMPTY"),
                                  QStringLiteral(R"([{"name":"GONE-1","mnemonic":"GONE","args":[]}])"),
                                  QString(), 1);
        type(*window, QStringLiteral("WKSP EMPTY"));
        QTRY_COMPARE(message(*window), QStringLiteral("WKSP EMPTY: nothing left to restore"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HOME")});

        window->store().setValue(QStringLiteral("workspaces/NEWER"),
                                 QStringLiteral(R"({"manifest":"[]","state":"","saved_at":"","client_version":"9","panels":0,"format":2})"));
        type(*window, QStringLiteral("WKSP NEWER"));
        QCOMPARE(message(*window),
                 QStringLiteral("WKSP NEWER: saved in format 2, this client reads 1 — update the terminal"));
    }

    // Shut-down writes, then a second start on the same store: the last desktop is stashed
    // as PREVIOUS, HOME opens alone with the notice, and WKSP PREVIOUS brings the desktop back.
    void restart_onto_same_desktop()
    {
        {
            auto window = open_window();
            QVERIFY(window);
            type(*window, QStringLiteral("EQNR:OL GP"), true);
            QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("HOME"), QStringLiteral("GP")}));
            QVERIFY(window->close());
            QVERIFY(window->close());  // twice: the same keys again, nothing else
        }
        auto store = terminal_store();
        QCOMPARE(store->value(QStringLiteral("layout/geometry")).typeId(), QMetaType::QByteArray);
        QVERIFY(store->value(QStringLiteral("layout/manifest")).toString().contains(QStringLiteral("\"GP\"")));
        QVERIFY(!store->value(QStringLiteral("layout/dockState")).toString().isEmpty());
        QVERIFY(store->value(QStringLiteral("mru/symbols")).toString().contains(QStringLiteral("EQNR:OL")));

        MRU.restore(QVariant());
        auto second = open_window();
        QVERIFY(second);
        QVERIFY(MRU.get(QStringLiteral("EQNR:OL")).has_value());  // refilled from the store
        QCOMPARE(mnemonics_on_screen(*second), QStringList{QStringLiteral("HOME")});
        QCOMPARE(message(*second), MainWindow::STASH_NOTICE);
        const auto previous = second->workspaces().get(QStringLiteral("PREVIOUS"));
        QVERIFY(previous);
        QCOMPARE(previous->panels, 2);
        QCOMPARE(previous->client_version, QString::fromLatin1(CLIENT_VERSION));
        // The notice has no time-out: it stands past the 6 s of an ordinary message... the
        // status bar holds it without a timer, so an event-loop turn leaves it in place.
        QVERIFY(run_deferred_work());
        QCOMPARE(message(*second), MainWindow::STASH_NOTICE);

        // What the notice promises: the verb parses and the desktop comes back.
        type(*second, QStringLiteral("WKSP PREVIOUS"));
        QTRY_COMPARE(mnemonics_on_screen(*second), (QStringList{QStringLiteral("HOME"), QStringLiteral("GP")}));
        QCOMPARE(second->dock_shell()->panel(QStringLiteral("GP-2"))->security()->ticker(), QStringLiteral("EQNR"));
        QVERIFY(message(*second).startsWith(QStringLiteral("WKSP PREVIOUS: 2 panels")));
    }

    // What the stash makes of stored manifests.
    void stash_previous_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<int>("panels");  // -1: nothing stashed
        QTest::newRow("home alone") << R"([{"name":"HOME-1","mnemonic":"HOME","security":null,"args":[]}])" << -1;
        QTest::newRow("empty list") << "[]" << -1;
        QTest::newRow("not json") << "{{" << -1;
        QTest::newRow("object") << R"({"mnemonic":"GP"})" << -1;
        QTest::newRow("number and gp") << R"([5,{"mnemonic":"gp"}])" << 1;
        QTest::newRow("home and gp") << R"([{"mnemonic":"HOME"},{"mnemonic":"GP"}])" << 2;
    }
    void stash_previous()
    {
        QFETCH(QString, manifest);
        QFETCH(int, panels);
        {
            auto store = terminal_store();
            WorkspaceStore(store.get()).save(QStringLiteral("PREVIOUS"), QStringLiteral("[]"), QString(), 9);
            store->setValue(QStringLiteral("layout/manifest"), manifest);
            store->setValue(QStringLiteral("layout/dockState"), QString());
            store->sync();
        }
        auto window = open_window();
        QVERIFY(window);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HOME")});
        const auto previous = window->workspaces().get(QStringLiteral("PREVIOUS"));
        QVERIFY(previous);
        if (panels < 0) {
            QCOMPARE(previous->panels, 9);  // an earlier stash survives
            QCOMPARE(message(*window), QStringLiteral("HOME"));
        } else {
            QCOMPARE(previous->panels, panels);
            QCOMPARE(previous->manifest, manifest);
            QCOMPARE(message(*window), MainWindow::STASH_NOTICE);
        }
    }

    // The shut-down's posts: the usage records and a pending preference push go out at the
    // close, and the end of the program waits for their answers.
    void final_posts_reach_the_server()
    {
        auto window = open_connected_window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->activity().running(), 5000);
        window->activity().record(QStringLiteral("QUIT"), QStringLiteral("MARKER"));
        window->store().setValue(QStringLiteral("chart/GP/type"), QStringLiteral("line"));
        QVERIFY(window->prefs().push_pending());
        QVERIFY(window->close());
        QVERIFY(window->activity().posts_in_flight() > 0 || window->prefs().pushes_in_flight() > 0);
        QVERIFY(window->finish_final_posts(10000));
        QCOMPARE(window->activity().posts_in_flight(), 0);
        QCOMPARE(window->prefs().pushes_in_flight(), 0);

        const ServerProcess::Reply recent =
            server_.call("GET", QStringLiteral("/v1/activity/recent?limit=1"), {}, token_);
        QCOMPARE(recent.status, 200);
        QVERIFY2(recent.body.contains("MARKER"), recent.body.constData());
        const ServerProcess::Reply prefs = server_.call("GET", QStringLiteral("/v1/prefs"), {}, token_);
        QVERIFY2(prefs.body.contains("\"line\""), prefs.body.constData());
    }

    // LOGIN and LOGOUT reach the sign-in; after a sign-out the shut-down writes none of the
    // signed-out account's keys.
    void logout_leaves_no_account_keys()
    {
        auto window = open_window();
        QVERIFY(window);
        QSignalSpy logins(window.get(), &MainWindow::login_requested);
        type(*window, QStringLiteral("LOGIN"));
        QCOMPARE(logins.count(), 1);
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        type(*window, QStringLiteral("wksp save mine"));
        type(*window, QStringLiteral("LOGOUT"));
        QCOMPARE(logins.count(), 2);
        QVERIFY(window->signed_out());
        QVERIFY(window->connection_label()->text().endsWith(QStringLiteral("SIGNED OUT — type LOGIN ●")));
        QVERIFY(window->close());
        auto store = terminal_store();
        for (const QString& key : store->allKeys()) {
            QVERIFY2(!is_account_scoped(key), qPrintable(key));
        }
    }

    // Three docks, grabbed for people to look at.
    void grab_three_docks()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("GP")});
        type(*window, QStringLiteral("HELP"), true);
        type(*window, QStringLiteral("EQNR:OL CNDL"), true);
        QTRY_COMPARE(window->dock_shell()->open_panels().size(), 3);
        // The start-up probe has labelled the connection (the label shows the server's version).
        QTRY_VERIFY(window->connection_label()->text().contains(QStringLiteral(" · server v")));
        QVERIFY(run_deferred_work());
        const QImage image = window->grab().toImage();
        QVERIFY(image.save(test_artifact_path(QStringLiteral("main_window.png"))));
    }

private:
    static bool workspaces_has(const MainWindow& window, const QString& name)
    {
        return window.workspaces().get(name).has_value();
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
