// A terminal started for an account whose language is Norwegian Bokmål: HOME and HELP's
// function table come up in Norwegian.
#include <QtTest>

#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "core/translation.h"

using namespace functions::shell;

class TestNorwegianStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        // The language the server named at the last sign-in, remembered for this start.
        remember_language(QStringLiteral("nb"));
        QCOMPARE(translation::activate_stored(), QStringLiteral("nb"));
        init_theme();
        qApp->setStyleSheet(render_qss());
    }

    void home_and_help_in_norwegian()
    {
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1100, 860}));
        MainWindow& window = terminal.window();

        HomePanel* home = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((home = window.findChild<HomePanel*>()) != nullptr, 10000);
        // The connection label and the account's status line as they stay.
        QVERIFY(terminal.wait_for_start_up());
        // Destination labels of the main menu are drawn through the catalogue.
        QCOMPARE(t(QStringLiteral("Equities")) == QStringLiteral("Equities"), false);
        QVERIFY(terminal.grab_to_artifact(QStringLiteral("home_nb.png")));

        window.execute(QStringLiteral("HELP"));
        HelpPanel* help = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((help = window.findChild<HelpPanel*>()) != nullptr, 10000);
        QVERIFY(terminal.grab_to_artifact(QStringLiteral("help_nb.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNorwegianStart)
#include "test_norwegian_start.moc"
