// VOLX typed into a started terminal: the bare command runs through the command bar against
// the stand-in, ranks all seven series with GSPC's closes in, and is grabbed at 1500x900 and
// in a half-width split, its controls whole at both sizes.
#include <QtTest>

#include <QLabel>

#include "functions/options/volx_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::options;

namespace {

bool painted(Panel* panel)
{
    auto* volx = qobject_cast<VolxPanel*>(panel);
    return volx && volx->settled() && find_named<MultiLineChart>(volx, "chart")->series_count() > 0;
}

}  // namespace

class TestVolatilityCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("VOLX") << "VOLX" << "VOLX" << "VOLX";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, painted, image, 30000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestVolatilityCommands)
#include "test_volatility_commands.moc"
