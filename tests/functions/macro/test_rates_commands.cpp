// The curve workbench and the money-market board typed into a started terminal: CRVS US and
// MMR run through the command bar against the stand-in, show their boards, rails and charts
// with data, and are grabbed at 1500×900 and in a half-width split beside a second dock (the
// whole 1680 px window, the panel in its left half).
#include <QtTest>

#include <QLabel>

#include <functional>

#include "functions/macro/crvs_panel.h"
#include "functions/macro/mmr_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

class TestRatesCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("CRVS US") << "CRVS US" << "CRVS_US";
        QTest::newRow("MMR") << "MMR" << "MMR";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        started.type_command(command);

        Panel* panel = nullptr;
        const auto ready = [&]() -> bool {
            if (command.startsWith(QLatin1String("CRVS")))
                panel = started.find_panel<CrvsPanel>([](CrvsPanel& p) {
                    return p.view().country == QStringLiteral("US") && p.view().structures.size() == 7 &&
                           !p.view().cross.isEmpty() && find_named<DualAxisChart>(p, "chart")->left_lines().size() == 1;
                });
            else
                panel = started.find_panel<MmrPanel>([](MmrPanel& p) {
                    return p.view().pending == 0 && find_named<BoardModel>(p, "rates_model")->rowCount() > 10 &&
                           find_named<BoardModel>(p, "stress_model")->rowCount() > 5 && find_named<MultiLineChart>(p, "chart")->series_count() == 1;
                });
            return panel != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        QVERIFY(!panel->status_label()->text().isEmpty());
        QCOMPARE(window.dock_shell()->focused_panel(), panel);
        QCOMPARE(panel->display_title(), command.section(QLatin1Char(' '), 0, 0));
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));

        // Half width: a second dock split off beside it in a window of 1680 px.
        started.add_neighbour_dock(1680);
        // The panel takes the half: nothing in it holds it wider.
        QTRY_VERIFY2_WITH_TIMEOUT(panel->width() > 780 && panel->width() < 880,
                                  qPrintable(QStringLiteral("panel %1 px wide, at least %2")
                                                 .arg(panel->width())
                                                 .arg(panel->minimumSizeHint().width())),
                                  5000);
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestRatesCommands)
#include "test_rates_commands.moc"
