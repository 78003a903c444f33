// The index member boards typed into a started terminal: OSEBX:INDX MOV, GSPC:INDX MRR,
// GSPC:INDX MEMB and GSPC:INDX WPE run through the command bar against the stand-in, show
// their members (or the index's P/E card), and are grabbed at 1500×900 and in a half-width
// split.
#include <QtTest>

#include <QLabel>

#include "functions/markets/memb_panel.h"
#include "functions/markets/movers_panel.h"
#include "functions/markets/wpe_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::markets;

namespace {

// Whether the panel shows its data from the stand-in.
bool loaded(Panel* p)
{
    if (auto* movers = qobject_cast<MoversPanel*>(p))
        return load_landed(movers->status_label()) && movers->main_model()->rowCount() > 0 && find_named<BoardModel>(*movers, "sector_model")->rowCount() > 0;
    if (auto* memb = qobject_cast<MembPanel*>(p)) return load_landed(memb->status_label()) && find_named<MembModel>(*memb, "board_model")->rowCount() > 0;
    if (auto* wpe = qobject_cast<WpePanel*>(p)) return load_settled(wpe->status_label()) && find_named<QLabel>(*wpe, "wpeFigure")->text().endsWith(QLatin1Char('x'));
    return false;
}

}  // namespace

class TestIndexCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("status");
        QTest::newRow("MOV") << "OSEBX:INDX MOV" << "MOV_OSEBX" << "with data";
        QTest::newRow("MRR") << "GSPC:INDX MRR 1W" << "MRR_GSPC" << "with data";
        QTest::newRow("MEMB") << "GSPC:INDX MEMB" << "MEMB_GSPC" << "27 resolved";
        QTest::newRow("WPE") << "GSPC:INDX WPE" << "WPE_GSPC" << "";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, status);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), 1, 1);
        Panel* panel = started.wait_for_panel(mnemonic, loaded);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestIndexCommands)
#include "test_index_commands.moc"
