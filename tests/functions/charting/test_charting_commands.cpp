// HP, COMP and TRA typed into a started terminal: "AAPL HP", "AAPL COMP MSFT GSPC:INDX" and
// "EQNR:OL TRA DNB:OL" run through the command bar against the stand-in, show their boards
// and charts with data, and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/charting/comp_panel.h"
#include "functions/charting/hp_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::charting;

namespace {

// Whether the panel shows data: HP's table has rows, a comparison draws every line it asked for.
bool painted(Panel* panel, int lines)
{
    if (auto* hp = qobject_cast<HpPanel*>(panel)) return find_named<HpModel>(hp, "model")->rowCount() > 0;
    if (auto* comp = qobject_cast<CompPanel*>(panel)) return int(comp->drawn().size()) == lines;
    return false;
}

}  // namespace

class TestChartingCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("image");
        QTest::newRow("HP") << "AAPL HP" << "HP" << 0 << "HP_AAPL";
        QTest::newRow("COMP") << "AAPL COMP MSFT GSPC:INDX" << "COMP" << 3 << "COMP_AAPL";
        QTest::newRow("TRA") << "EQNR:OL TRA DNB:OL" << "TRA" << 2 << "TRA_EQNR_OL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(int, lines);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, [lines](Panel* p) { return painted(p, lines); }, image);
        QVERIFY(panel);
        QVERIFY(panel->status_label());
        QVERIFY2(!panel->status_label()->text().contains(QLatin1String("no match")), qPrintable(panel->status_label()->text()));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestChartingCommands)
#include "test_charting_commands.moc"
