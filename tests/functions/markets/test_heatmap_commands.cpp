// The tinted index boards typed into a started terminal: the heat map of an index's members
// runs through the command bar against the stand-in, shows its data, and is grabbed at
// 1500×900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/markets/imap_panel.h"
#include "main_window.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::markets;

namespace {

bool imap_ready(Panel* p)
{
    auto* imap = qobject_cast<ImapPanel*>(p);
    return imap && imap->has_members() && imap->grid_model()->rowCount() > 0 && imap->sector_model()->rowCount() > 0;
}

}  // namespace

class TestHeatmapCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("status");  // what the status line holds once the data is in
        QTest::newRow("IMAP") << "GSPC:INDX IMAP" << "IMAP_GSPC" << " members · EOD ";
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
        const QString mnemonic = command.section(QLatin1Char(' '), -1);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) { return imap_ready(p); });
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));
        QVERIFY(started.split_half(panel));
        QVERIFY(controls_whole(panel));
        if (auto* imap = qobject_cast<ImapPanel*>(panel)) QTRY_VERIFY(imap->stacked());  // the rail under the grid
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestHeatmapCommands)
#include "test_heatmap_commands.moc"
