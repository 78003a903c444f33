// RV typed into a started terminal: "AAPL RV" runs through the command bar against the
// stand-in, shows the subject above its peers, and is grabbed at 1500x900 and in a half-width
// split.
#include <QtTest>

#include <QLabel>

#include "functions/company/rv_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"

using namespace functions::company;

namespace {

bool painted(Panel* panel)
{
    auto* rv = qobject_cast<RvPanel*>(panel);
    return rv && rv->peer_set() && find_named<RvModel>(rv, "model")->rowCount() > 1;
}

}  // namespace

class TestPeerCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("RV") << "AAPL RV" << "RV" << "RV_AAPL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, painted, image, 20000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestPeerCommands)
#include "test_peer_commands.moc"
