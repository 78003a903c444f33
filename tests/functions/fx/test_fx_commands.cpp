// FX, FRD and GX24 typed into a started terminal: each command runs through the command bar
// on the real function table against the stand-in, waits for its painted panel with the
// stand-in's data, and is grabbed at 1500×900 and in a half-width split; then each is swept
// through the full, half and quarter docks of a 1920 px screen, where nothing may be cut or
// out of reach and the panel is at most 460 px wide at its minimum.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include "functions/fx/frd_panel.h"
#include "functions/fx/fx_panel.h"
#include "functions/fx/gx24_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/price_chart.h"

using namespace functions::fx;

namespace {

bool painted(Panel* panel)
{
    const QString status = panel->status_label()->text();
    if (qobject_cast<FxPanel*>(panel))
        return status.contains(QStringLiteral(" fixings · ")) && find_named<MultiLineChart>(panel, "chart")->series_count() == 1 &&
               !find_named<QLabel>(panel, "live_label")->text().isEmpty() &&
               find_named<QLabel>(panel, "forwardsTitle")->text().startsWith(QLatin1String("IMPLIED FORWARDS (CIP)"));
    if (qobject_cast<FrdPanel*>(panel))
        return status.contains(QStringLiteral(" tenors · ")) &&
               find_named<QTableView>(panel, "forwards_table")->model()->rowCount() == 4;
    if (qobject_cast<Gx24Panel*>(panel))
        return status.contains(QStringLiteral(" bars · ")) && find_named<PriceChart>(panel, "chart")->bar_count() > 0;
    return false;
}

}  // namespace

class TestFxCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("title");
        QTest::newRow("FX") << "FX EURNOK" << "FX" << "FX EURNOK";
        QTest::newRow("FRD") << "FRD" << "FRD" << "FRD EURUSD";
        QTest::newRow("GX24") << "GX24 USDNOK" << "GX24" << "GX24 USDNOK";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, title);
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, painted, QString(command).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(panel->status_label()->text()));
        QCOMPARE(panel->display_title(), title);
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    void fits_every_dock_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("FX") << "FX EURNOK" << "FX";
        QTest::newRow("FRD") << "FRD USDNOK" << "FRD";
        QTest::newRow("GX24") << "GX24 USDNOK" << "GX24";
    }

    void fits_every_dock()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        const QStringList faults = sweep_panel(server_, token_, command, mnemonic, QStringLiteral("sweep_") + mnemonic);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n  "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestFxCommands)
#include "test_fx_commands.moc"
