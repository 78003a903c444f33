// The economic workbench typed into a started terminal: ECWB with two catalogue keys runs
// through the command bar against the stand-in, draws both series, and is grabbed at
// 1500×900 and in a half-width split beside a second dock; then each transform on both slots,
// with their spread.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/macro/ecwb_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

class TestEconomicsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void workbench_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("ECWB us.cpi US.CPI.CORE"));
        Panel* panel = started.wait_for_panel(QStringLiteral("ECWB"), [](Panel* p) {
            const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
            return chart && chart->series_count() == 2;
        });
        QVERIFY(panel);
        const QString status = panel->status_label()->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^US\\.CPI \\d+ obs · US\\.CPI\\.CORE \\d+ obs$")).match(status).hasMatch(),
                 qPrintable(status));
        QCOMPARE(panel->findChild<QComboBox*>(QStringLiteral("series_a"))->currentData().toString(), QStringLiteral("US.CPI"));
        // The series boxes give way in a narrow dock instead of growing to their longest title.
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        QVERIFY(started.grab_full_and_half(panel, QStringLiteral("ECWB_US.CPI")));

        // Each transform on both slots draws both lines again, with the spread between them.
        panel->findChild<QComboBox*>(QStringLiteral("operation"))->setCurrentText(ECWB_SPREAD);
        for (const QString& transform : ECWB_TRANSFORMS) {
            panel->findChild<QComboBox*>(QStringLiteral("transform_a"))->setCurrentText(transform);
            panel->findChild<QComboBox*>(QStringLiteral("transform_b"))->setCurrentText(transform);
            const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
            QVERIFY2(QTest::qWaitFor([&] {
                         return chart->series_count() == 3 &&
                                panel->status_label()->text().contains(QStringLiteral(" · shared "));
                     }, 15000),
                     qPrintable(transform + QStringLiteral(": ") + panel->status_label()->text() + QStringLiteral(" lines ") + QString::number(chart->series_count())));
            QVERIFY(!panel->status_label()->text().contains(QLatin1String("shared 0")));
            QVERIFY(started.grab_to_artifact(QStringLiteral("ECWB_%1.png").arg(transform)));
        }
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestEconomicsCommands)
#include "test_economics_commands.moc"
