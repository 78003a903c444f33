// Watchlist analytics typed into a started terminal against the stand-in: WLA on the first
// list and WLA ENERGY on the list of that name (matched ignoring case), grabbed at 1500×900
// and in a half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/portfolio/wla_panel.h"
#include "shell/main_window.h"
#include "widgets/board_model.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::portfolio;

// One server process and one signed-in token, set up in initTestCase, serve both data rows, while
// the terminal is built anew inside each row.
class TestWlaCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void wla_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("image");
        QTest::newRow("WLA") << "WLA" << "Oslo core" << "WLA_oslo_core";
        // The command is typed in lower case and the list is stored as "Energy", so the title
        // check passes only if the panel shows the list's own spelling.
        QTest::newRow("WLA ENERGY") << "WLA energy" << "Energy" << "WLA_energy";
    }

    void wla_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, list);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        // The cast comes first because the predicate may be handed another kind of panel. Name and
        // rows are both awaited, since the combo box can show the list before its board has rows.
        auto* p = qobject_cast<WlaPanel*>(started.wait_for_panel(QStringLiteral("WLA"), [&](Panel* panel) {
            auto* w = qobject_cast<WlaPanel*>(panel);
            return w && find_named<QComboBox>(*w, "wlaLists")->currentText() == list && find_named<BoardModel>(*w, "board_model")->rowCount() > 0;
        }));
        // A null panel ends the slot here, before p is dereferenced.
        QVERIFY(p);
        QCOMPARE(p->display_title(), QStringLiteral("WLA ") + list);
        QVERIFY(started.grab_full_and_half(p, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestWlaCommands)
#include "test_wla_commands.moc"
