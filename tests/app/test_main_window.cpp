// The main window against the real stand-in server: start-up desktop and its stash, the
// road of typed commands into docks, gate and resolver failures, Back/Forward, the
// workspace verbs, restart onto the same store and the shut-down writes.
#include <QtTest>

#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <nlohmann/json.hpp>

#include "api_client.h"
#include "command/mru_cache.h"
#include "command/registry.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "panels/panel.h"
#include "settings.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "usage_reporter.h"
#include "widgets/navigation/command_bar.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "workspace_store.h"

namespace {

// A panel whose "data" is there at once: refresh writes its title into a label.
class ProbePanel : public Panel {
public:
    ProbePanel(ApiClient& api, const QString& mnemonic, bool exports) : Panel(api), exports_(exports)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        layout->addWidget(label_);
        layout->addStretch(1);
    }
    bool EXPORTS() const override { return exports_; }
    void refresh() override
    {
        ++refreshes;
        label_->setText(display_title());
    }
    int refreshes = 0;

private:
    bool exports_;
    QLabel* label_ = nullptr;
};

FunctionSpec row(const QString& mnemonic, const QString& category, bool needs_symbol,
                 std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.needs_symbol = needs_symbol;
    spec.category = category;
    spec.supported_types = std::move(types);
    const bool exports = mnemonic != QLatin1String("HOME");
    spec.factory = [mnemonic, exports](ApiClient& api) -> Panel* {
        return new ProbePanel(api, mnemonic, exports);
    };
    return spec;
}

std::unique_ptr<MnemonicRegistry> make_registry()
{
    auto registry = std::make_unique<MnemonicRegistry>();
    registry->register_(row(QStringLiteral("HOME"), QStringLiteral("SYSTEM"), false));
    registry->register_(row(QStringLiteral("DES"), QStringLiteral("COMPANY"), true, type_sets::STOCKS));
    registry->register_(row(QStringLiteral("FA"), QStringLiteral("COMPANY"), true, type_sets::STOCKS));
    registry->register_(row(QStringLiteral("GP"), QStringLiteral("CHARTING"), true, type_sets::CHARTABLE));
    registry->register_(row(QStringLiteral("WEI"), QStringLiteral("MARKETS & INDICES"), false));
    registry->register_(row(QStringLiteral("WKSP"), QStringLiteral("TOOLS"), false));
    return registry;
}

QStringList mnemonics_on_screen(const MainWindow& window)
{
    QStringList out;
    for (const auto& [name, panel] : window.dock_shell()->open_panels()) out << panel->MNEMONIC();
    return out;
}

QString message(const MainWindow& window) { return window.statusBar()->currentMessage(); }

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    ServerProcess server_;
    QString token_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AccountSettings> store_;
    std::unique_ptr<MnemonicRegistry> registry_;
    std::unique_ptr<ApiClient> api_;

    std::unique_ptr<MainWindow> open_window()
    {
        auto window = std::make_unique<MainWindow>(ClientSettings{server_.base_url(), token_}, api_.get(),
                                                   registry_.get(), store_.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    static void type(MainWindow& window, const QString& text, bool new_dock = false)
    {
        CommandBar* bar = window.command_bar();
        bar->clear();
        QTest::keyClicks(bar, text);
        QTest::keyClick(bar, Qt::Key_Return, new_dock ? Qt::ControlModifier : Qt::NoModifier);
    }

private slots:
    void initTestCase()
    {
        // The real look, so the grab shows what a user sees.
        init_theme();
        apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        qputenv("TERMINAL_API_URL", server_.base_url().toUtf8());
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<AccountSettings>(dir_->filePath(QStringLiteral("store.ini")));
        registry_ = make_registry();
        // LOGOUT revokes its session on the server: every test signs in afresh.
        token_ = server_.demo_token();
        api_ = std::make_unique<ApiClient>(server_.base_url(), token_);
    }

    void cleanup()
    {
        api_->close();
        api_.reset();
        store_.reset();
        dir_.reset();
    }

    // First start with an empty store: one HOME dock, the tool bar, the connection label.
    void first_start()
    {
        auto window = std::make_unique<MainWindow>(ClientSettings{server_.base_url(), token_}, api_.get(),
                                                   registry_.get(), store_.get());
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
        type(*window, QStringLiteral("EQNR:OL DES"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        QCOMPARE(window->dock_shell()->open_panels().at(0).first, QStringLiteral("HOME-1"));
        QCOMPARE(message(*window), QStringLiteral("DES EQNR.OL"));
        QCOMPARE(window->history().back_stack(QStringLiteral("HOME-1")).size(), 1);
        QVERIFY(window->back_button()->isEnabled());
        QVERIFY(MRU.get(QStringLiteral("EQNR:OL")).has_value());

        // The same command again builds afresh but pushes nothing.
        Panel* before = window->dock_shell()->panel(QStringLiteral("HOME-1"));
        type(*window, QStringLiteral("EQNR:OL DES"));
        QTRY_VERIFY(window->dock_shell()->panel(QStringLiteral("HOME-1")) != before);
        QCOMPARE(window->history().back_stack(QStringLiteral("HOME-1")).size(), 1);

        // Ctrl+Enter: a new dock named from the same counter, which takes the focus.
        type(*window, QStringLiteral("WEI"), true);
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("DES"), QStringLiteral("WEI")}));
        QCOMPARE(window->dock_shell()->focused_dock_name(), QStringLiteral("WEI-2"));

        // A bare symbol-bound function replaces the focused dock's panel.
        type(*window, QStringLiteral("GP"));
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("DES"), QStringLiteral("GP")}));

        // The usage reporter saw every opening with its symbol.
        const auto& events = window->activity().buffered();
        QVERIFY(events.size() >= 4);
        QCOMPARE(events.at(1).first, QStringLiteral("DES"));
        QCOMPARE(events.at(1).second, std::optional<QString>(QStringLiteral("EQNR.OL")));

        // Empty Enter means HOME, into the focused dock.
        type(*window, QString());
        QCOMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("DES"), QStringLiteral("HOME")}));
    }

    void typed_command_with_no_focused_dock_opens_a_new_one()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("WEI"), true);
        type(*window, QStringLiteral("WKSP"), true);
        type(*window, QStringLiteral("WEI"), true);
        QCOMPARE(window->dock_shell()->open_panels().size(), 4);
        // Closing the focused dock leaves three and none focused: the next command opens a fourth.
        DockShell* shell = window->dock_shell();
        shell->manager()->closeDockWidget(shell->dock(shell->focused_dock_name()));
        QCOMPARE(shell->open_panels().size(), 3);
        QVERIFY(shell->focused_dock_name().isEmpty());
        type(*window, QStringLiteral("WEI"));
        QCOMPARE(shell->open_panels().size(), 4);
        // With exactly one dock, a typed command replaces its panel.
        shell->clear();
        type(*window, QStringLiteral("WEI"));
        type(*window, QStringLiteral("WKSP"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WKSP")});
    }

    // Failures mark the bar, show the message and leave every dock as it was.
    void failures_change_nothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown symbol") << "XYZ DES" << "no security matches 'XYZ'";
        QTest::newRow("gate") << "OSEBX FA" << "FA: not available for indices";
        QTest::newRow("parse") << "EQNR:OL NOPE" << QString();
    }
    void failures_change_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        auto window = open_window();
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
    }

    // Two commands submitted quickly: only the second opens, whatever answers last.
    void newer_command_drops_older_resolution()
    {
        auto window = open_window();
        QVERIFY(window);
        QVERIFY(probe_answered(*api_));  // what earlier tests left in flight has come back
        const int searches = server_.answered("GET", QStringLiteral("/v1/securities"));
        type(*window, QStringLiteral("AAPL DES"));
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
        type(*window, QStringLiteral("TEL DES"));
        window->dock_shell()->clear();
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        QCOMPARE(window->dock_shell()->open_panels().at(0).first, QStringLiteral("DES-2"));
    }

    // Function-tab retarget pushes; Back and Forward walk the dock's history.
    void retarget_back_forward()
    {
        auto window = open_window();
        QVERIFY(window);
        const QString dock = QStringLiteral("HOME-1");
        type(*window, QStringLiteral("EQNR:OL DES XYZ"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        emit window->dock_shell()->retarget_requested(dock, QStringLiteral("GP"));
        Panel* gp = window->dock_shell()->panel(dock);
        QCOMPARE(gp->MNEMONIC(), QStringLiteral("GP"));
        QCOMPARE(gp->security()->ticker(), QStringLiteral("EQNR"));
        QVERIFY(gp->args().isEmpty());  // arguments stay with the outgoing function
        QCOMPARE(message(*window), QStringLiteral("GP EQNR.OL"));

        window->back_button()->click();
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("DES"));
        QCOMPARE(window->dock_shell()->panel(dock)->args(), QStringList{QStringLiteral("XYZ")});
        QVERIFY(window->forward_button()->isEnabled());

        window->navigate_back();
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("HOME"));
        QVERIFY(!window->back_button()->isEnabled());
        window->navigate_back();  // nothing left: nothing happens
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("HOME"));

        window->forward_button()->click();
        window->navigate_forward(dock);
        QCOMPARE(window->dock_shell()->panel(dock)->MNEMONIC(), QStringLiteral("GP"));
        QVERIFY(!window->forward_button()->isEnabled());

        // A gated tab retarget is refused with the bar's message and moves nothing.
        type(*window, QStringLiteral("OSEBX GP"));
        QTRY_COMPARE(window->dock_shell()->panel(dock)->security()->ticker(), QStringLiteral("OSEBX"));
        const int depth = static_cast<int>(window->history().back_stack(dock).size());
        emit window->dock_shell()->retarget_requested(dock, QStringLiteral("FA"));
        QCOMPARE(message(*window), QStringLiteral("FA: not available for indices"));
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
        type(*window, QStringLiteral("WEI"));
        QVERIFY(window->back_button()->isEnabled());
        QTest::keyClick(window->command_bar(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("HOME")});
        QTest::keyClick(window->command_bar(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WEI")});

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

    // Save, list, restore (PREVIOUS kept), swap back, delete.
    void workspace_round_trip()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("EQNR:OL DES"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        type(*window, QStringLiteral("WKSP"), true);  // the board of workspaces, an ordinary function
        auto* board = static_cast<ProbePanel*>(window->dock_shell()->panel(QStringLiteral("WKSP-2")));
        QVERIFY(board);
        const int loads = board->refreshes;

        type(*window, QStringLiteral("wksp save macro"));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: saved 2 panels"));
        QCOMPARE(board->refreshes, loads + 1);
        QCOMPARE(window->workspaces().names(), QStringList{QStringLiteral("MACRO")});
        QCOMPARE(window->workspaces().get(QStringLiteral("MACRO"))->functions(),
                 (QStringList{QStringLiteral("DES"), QStringLiteral("WKSP")}));

        // Another desktop, then the restore: one event-loop turn later.
        window->dock_shell()->clear();
        type(*window, QStringLiteral("WEI"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WEI")});
        type(*window, QStringLiteral("WKSP MACRO"));
        QCOMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WEI")});
        QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("DES"), QStringLiteral("WKSP")}));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: 2 panels · WKSP PREVIOUS goes back"));
        const auto previous = window->workspaces().get(QStringLiteral("PREVIOUS"));
        QVERIFY(previous);
        QCOMPARE(previous->panels, 1);
        QCOMPARE(previous->functions(), QStringList{QStringLiteral("WEI")});

        // PREVIOUS swaps between the two desktops.
        type(*window, QStringLiteral("WKSP PREVIOUS"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("WEI")});
        QCOMPARE(window->workspaces().get(QStringLiteral("PREVIOUS"))->panels, 2);

        // Delete really removes it.
        type(*window, QStringLiteral("WKSP DEL macro"));
        QCOMPARE(message(*window), QStringLiteral("WKSP MACRO: deleted"));
        QVERIFY(!window->workspaces().get(QStringLiteral("MACRO")));
        QVERIFY(!window->store().contains(QStringLiteral("workspaces/MACRO")));
        type(*window, QStringLiteral("WKSP DEL MACRO"));
        QCOMPARE(message(*window), QStringLiteral("WKSP: no workspace MACRO"));
    }

    // A workspace with a function no longer registered, one of nothing restorable, one of
    // a newer format.
    void workspace_partial_restores()
    {
        auto window = open_window();
        QVERIFY(window);
        const QString three = QStringLiteral(
            R"([{"name":"WEI-7","mnemonic":"WEI","security":null,"args":[]},)"
            R"({"name":"GONE-8","mnemonic":"GONE","security":null,"args":[]},)"
            R"({"name":"HOME-9","mnemonic":"HOME","security":null,"args":[]}])");
        window->workspaces().save(QStringLiteral("PART"), three, QString(), 3);
        type(*window, QStringLiteral("WKSP PART"));
        QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("WEI"), QStringLiteral("HOME")}));
        QCOMPARE(message(*window), QStringLiteral("WKSP PART: 2 panels of 3 saved · WKSP PREVIOUS goes back"));
        // The counter moved past the restored names.
        type(*window, QStringLiteral("WEI"), true);
        QVERIFY(window->dock_shell()->panel(QStringLiteral("WEI-10")));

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

    // Shut-down writes, then a second window on the same store: the last desktop is stashed
    // as PREVIOUS, HOME opens alone, and WKSP PREVIOUS brings the desktop back.
    void restart_onto_same_desktop()
    {
        {
            auto window = open_window();
            QVERIFY(window);
            type(*window, QStringLiteral("EQNR:OL DES"), true);
            QTRY_COMPARE(mnemonics_on_screen(*window), (QStringList{QStringLiteral("HOME"), QStringLiteral("DES")}));
            QVERIFY(window->close());
            QVERIFY(window->close());  // twice: the same keys again, nothing else
        }
        QCOMPARE(store_->value(QStringLiteral("layout/geometry")).typeId(), QMetaType::QByteArray);
        QVERIFY(store_->value(QStringLiteral("layout/manifest")).toString().contains(QStringLiteral("\"DES\"")));
        QVERIFY(!store_->value(QStringLiteral("layout/dockState")).toString().isEmpty());
        QVERIFY(store_->value(QStringLiteral("mru/symbols")).toString().contains(QStringLiteral("EQNR:OL")));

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

        type(*second, QStringLiteral("WKSP PREVIOUS"));
        QTRY_COMPARE(mnemonics_on_screen(*second), (QStringList{QStringLiteral("HOME"), QStringLiteral("DES")}));
        QCOMPARE(second->dock_shell()->panel(QStringLiteral("DES-2"))->security()->ticker(), QStringLiteral("EQNR"));
    }

    // What the stash makes of stored manifests.
    void stash_previous_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<int>("panels");  // -1: nothing stashed
        QTest::newRow("home alone") << R"([{"name":"HOME-1","mnemonic":"HOME","security":null,"args":[]}])" << -1;
        QTest::newRow("empty list") << "[]" << -1;
        QTest::newRow("not json") << "{{" << -1;
        QTest::newRow("object") << R"({"mnemonic":"DES"})" << -1;
        QTest::newRow("number and des") << R"([5,{"mnemonic":"des"}])" << 1;
        QTest::newRow("home and des") << R"([{"mnemonic":"HOME"},{"mnemonic":"DES"}])" << 2;
    }
    void stash_previous()
    {
        QFETCH(QString, manifest);
        QFETCH(int, panels);
        WorkspaceStore(store_.get()).save(QStringLiteral("PREVIOUS"), QStringLiteral("[]"), QString(), 9);
        store_->setValue(QStringLiteral("layout/manifest"), manifest);
        store_->setValue(QStringLiteral("layout/dockState"), QString());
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

    // LOGIN and LOGOUT reach the sign-in; after a sign-out the shut-down writes none of the
    // signed-out account's keys.
    void logout_leaves_no_account_keys()
    {
        auto window = open_window();
        QVERIFY(window);
        QSignalSpy logins(window.get(), &MainWindow::login_requested);
        type(*window, QStringLiteral("LOGIN"));
        QCOMPARE(logins.count(), 1);
        type(*window, QStringLiteral("EQNR:OL DES"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        type(*window, QStringLiteral("wksp save mine"));
        type(*window, QStringLiteral("LOGOUT"));
        QCOMPARE(logins.count(), 2);
        QVERIFY(window->signed_out());
        QVERIFY(window->connection_label()->text().endsWith(QStringLiteral("SIGNED OUT — type LOGIN ●")));
        QVERIFY(window->close());
        store_->sync();
        for (const QString& key : store_->allKeys()) {
            QVERIFY2(!is_account_scoped(key), qPrintable(key));
        }
    }

    // Three docks, grabbed for people to look at.
    void grab_three_docks()
    {
        auto window = open_window();
        QVERIFY(window);
        type(*window, QStringLiteral("EQNR:OL DES"));
        QTRY_COMPARE(mnemonics_on_screen(*window), QStringList{QStringLiteral("DES")});
        type(*window, QStringLiteral("WEI"), true);
        type(*window, QStringLiteral("EQNR:OL GP"), true);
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
