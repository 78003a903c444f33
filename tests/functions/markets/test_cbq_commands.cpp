// The country overview typed into a started terminal: CBQ (its first market), CBQ NO (a country
// code for its exchange) and CBQ XETRA run through the command bar against the stand-in, show
// every block with data, and are grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/markets/cbq_panel.h"
#include "shell/panels/panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"

using namespace functions::markets;

class TestCbqCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("image");
        QTest::newRow("CBQ") << "CBQ" << "OL" << "CBQ_OL";
        QTest::newRow("CBQ NO") << "CBQ NO" << "OL" << "CBQ_NO";
        QTest::newRow("CBQ XETRA") << "CBQ XETRA" << "XETRA" << "CBQ_XETRA";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, market);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(QStringLiteral("CBQ"), [&](Panel* p) {
            auto* cbq = qobject_cast<CbqPanel*>(p);
            return cbq && find_named<QComboBox>(*cbq, "market_box")->currentText() == market && load_landed(cbq->status_label()) &&
                   find_named<BoardModel>(*cbq, "active_model")->rowCount() > 0 &&
                   find_named<BoardModel>(*cbq, "prints_model")->rowCount() > 0;
        });
        QVERIFY(panel);
        const QString status = panel->status_label()->text();
        QVERIFY2(!status.contains(QLatin1String(" — ")), qPrintable(status));  // no part failed
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCbqCommands)
#include "test_cbq_commands.moc"
