// The index member boards typed into a started terminal: OSEBX:INDX MOV and GSPC:INDX MRR run
// through the command bar against the stand-in, show their ranked members, and are grabbed at
// 1500×900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/markets/movers_panel.h"
#include "main_window.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::markets;

class TestIndexCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("MOV") << "OSEBX:INDX MOV" << "MOV_OSEBX";
        QTest::newRow("MRR") << "GSPC:INDX MRR 1W" << "MRR_GSPC";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), 1, 1);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            auto* movers = qobject_cast<MoversPanel*>(p);
            return movers && movers->has_answer() && movers->main_model()->rowCount() > 0 &&
                   movers->sector_model()->rowCount() > 0;
        });
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(QLatin1String("with data")), qPrintable(panel->status_label()->text()));
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));
        QVERIFY(started.split_half(panel));
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestIndexCommands)
#include "test_index_commands.moc"
