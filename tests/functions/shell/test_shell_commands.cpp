// The shell's own functions typed into a started terminal: HOME (also the first screen of a
// start with no saved layout) and HELP open from the command bar against the stand-in, show
// their whole menu and reference, and are grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::shell;

class TestShellCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    // A start with no saved layout opens on HOME, whose rows draw their own cells: every row
    // of the main menu is there, numbered, with its cells drawn whole at full width.
    void starts_on_home()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        auto* home = qobject_cast<HomePanel*>(started.window().dock_shell()->focused_panel());
        QVERIFY(home);
        const QList<MenuRowWidget*> rows = home->findChildren<MenuRowWidget*>();
        QCOMPARE(rows.size(), 28);
        for (MenuRowWidget* row : rows) {
            QVERIFY(row->isVisible());
            for (auto cell : {MenuRowWidget::Cell::number, MenuRowWidget::Cell::text, MenuRowWidget::Cell::hint})
                QCOMPARE(row->shown_text(cell), row->cell_text(cell));
        }
        QVERIFY(started.grab_full_and_half(home, QStringLiteral("HOME_start")));
    }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("HOME") << "HOME" << "HOME_typed";
        QTest::newRow("HOME EQUITIES") << "HOME EQUITIES" << "HOME_equities";
        QTest::newRow("HELP") << "HELP" << "HELP";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        const QString mnemonic = command.section(QLatin1Char(' '), 0, 0);
        QVERIFY(started.open_and_grab(command, mnemonic, [&](Panel* p) {
            if (auto* home = qobject_cast<HomePanel*>(p))
                return !home->findChildren<MenuRowWidget*>().isEmpty() && home->args() == command.split(QLatin1Char(' ')).mid(1);
            return qobject_cast<HelpPanel*>(p) != nullptr;
        }, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestShellCommands)
#include "test_shell_commands.moc"
