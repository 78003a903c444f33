// The energy board and the real effective exchange rates typed into a started terminal: NRGY
// with a weekly line drawn inside its five-year band, then that band for another line, and
// REER with its history against the window mean; each grabbed at 1500×900 and in a
// half-width split beside a second dock, and each fitting a quarter of a 1920 px screen.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/fx/nrgy_panel.h"
#include "functions/fx/reer_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::fx;

namespace {

bool band_drawn(Panel* p)
{
    auto* nrgy = qobject_cast<NrgyPanel*>(p);
    const auto* chart = p ? p->findChild<MultiLineChart*>(QStringLiteral("chart")) : nullptr;
    return nrgy && nrgy->settled() && chart && chart->band_extent() && chart->series_count() == 3;
}

bool history_drawn(Panel* p)
{
    auto* reer = qobject_cast<ReerPanel*>(p);
    const auto* chart = p ? p->findChild<MultiLineChart*>(QStringLiteral("chart")) : nullptr;
    return reer && reer->settled() && chart && chart->series_count() == 2;
}

}  // namespace

class TestEnergyRatesCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void energy_board_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(QStringLiteral("NRGY"), QStringLiteral("NRGY"), band_drawn, QStringLiteral("NRGY"), 30000);
        QVERIFY(panel);
        const QString status = panel->status_label()->text();
        QVERIFY2(status.startsWith(QStringLiteral("11/11 series loaded \u00b7 8/8 with a 5-year band \u00b7 1 stale")), qPrintable(status));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));

        // Another weekly line's band, grabbed in the half-width dock the split left.
        panel->findChild<QComboBox*>(QStringLiteral("line_box"))->setCurrentIndex(7);
        QVERIFY(QTest::qWaitFor([&] { return band_drawn(panel); }, 5000));
        QVERIFY(panel->findChild<QLabel*>(QStringLiteral("chartNote"))->text().startsWith(QStringLiteral("Bcf \u00b7 band = the ")));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("NRGY_gas_storage_half.png")));
    }

    void real_effective_rates_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(QStringLiteral("REER"), QStringLiteral("REER"), history_drawn, QStringLiteral("REER"), 30000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().startsWith(QStringLiteral("1 stale \u00b7 newest print ")), qPrintable(panel->status_label()->text()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestEnergyRatesCommands)
#include "test_energy_rates_commands.moc"
