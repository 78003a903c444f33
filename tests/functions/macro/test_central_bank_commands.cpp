// The central-bank, money-market and Taylor-rule panels typed into a started terminal: each
// command runs through the command bar against the stand-in, paints its panel with data, and
// is grabbed at 1500×900 and in a half-width split beside a second dock.
#include <QtTest>

#include <QLabel>

#include "functions/macro/btmm_panel.h"
#include "functions/macro/cenb_panel.h"
#include "functions/macro/tayl_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/client/find_named.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

// Drives the macro panels the way a user does, typing a command and waiting for the panel it opens
// to fill with data. One signed-in server process serves the whole run, while every data row
// builds its own terminal, so no panel or layout carries over between rows. A row polls until a
// panel of the expected type meets that type's data conditions, then checks focus, title and the
// screen grabs. The FED row goes on to switch the same panel to its projections view and grabs it
// again.
class TestCentralBankCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("title");
        // The image column is separate because the command may hold a space, as in "CENB NO" saved
        // as CENB_NO. The title column leaves the country argument out, so that row expects plain
        // "CENB".
        QTest::newRow("TAYL") << "TAYL" << "TAYL" << "TAYL";
        QTest::newRow("CENB") << "CENB" << "CENB" << "CENB";
        QTest::newRow("CENB NO") << "CENB NO" << "CENB_NO" << "CENB";
        QTest::newRow("FED") << "FED" << "FED" << "FED";
        QTest::newRow("BTMM NO") << "BTMM NO" << "BTMM_NO" << "BTMM";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, title);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        started.type_command(command);

        Panel* panel = nullptr;
        // Polled repeatedly, so it must stay cheap and free of side effects beyond setting panel.
        // A panel that exists but is still loading fails its predicate and leaves panel null until
        // a later poll.
        const auto ready = [&]() -> bool {
            if (command == QLatin1String("TAYL"))
                panel = started.find_panel<TaylPanel>([](TaylPanel& p) {
                    return find_named<MultiLineChart>(p, "chart")->series_count() == 3 &&
                           !find_named<QLabel>(p, "readout")->text().isEmpty();
                });
            else if (command.startsWith(QLatin1String("CENB")) || command == QLatin1String("FED"))
                panel = started.find_panel<CenbPanel>([&](CenbPanel& p) {
                    // CENB and FED share one panel class, so the mnemonic tells them apart. For
                    // "CENB NO" the section before the first space is "CENB", which matches; a FED
                    // panel would be passed over.
                    return p.MNEMONIC() == command.section(QLatin1Char(' '), 0, 0) && find_named<MultiLineChart>(p, "chart")->series_count() == 3 &&
                           find_named<BoardModel>(p, "decisions_model")->rowCount() > 10 &&
                           p.status_label()->text().startsWith(QLatin1String("2 series plotted"));
                });
            else if (command.startsWith(QLatin1String("BTMM")))
                panel = started.find_panel<BtmmPanel>([](BtmmPanel& p) {
                    return find_named<MultiLineChart>(p, "chart")->series_count() == 2 &&
                           find_named<QLabel>(p, "strip")->text().contains(QLatin1String("overnight:")) &&
                           find_named<QLabel>(p, "curve_line")->text().contains(QLatin1String("short curve (")) &&
                           find_named<QLabel>(p, "meeting_line")->text().contains(QLatin1String("Decision"));
                });
            return panel != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        // The TAYL and BTMM predicates do not look at the status line, so it is checked here for
        // them.
        QVERIFY(!panel->status_label()->text().isEmpty());
        QCOMPARE(window.dock_shell()->focused_panel(), panel);
        QCOMPARE(panel->display_title(), title);
        QVERIFY2(started.grab_full_and_half(panel, image),
                 qPrintable(QStringLiteral("panel %1 px wide, at least %2").arg(panel->width()).arg(panel->minimumSizeHint().width())));

        // FED: the projections view, at half width too.
        if (auto* fed = qobject_cast<CenbPanel*>(panel); fed && command == QLatin1String("FED")) {
            // The switch starts another load, so the wait covers the status text, the table and
            // the chart together before anything is grabbed.
            find_named<QComboBox>(*fed, "view_box")->setCurrentIndex(1);
            QTRY_VERIFY_WITH_TIMEOUT(fed->status_label()->text().contains(QLatin1String("SEP of 20")) &&
                                         find_named<BoardModel>(*fed, "sep_model")->rowCount() >= 3 && find_named<MultiLineChart>(*fed, "chart")->series_count() == 6,
                                     15000);
            QVERIFY(controls_whole(panel));
            QVERIFY(started.grab_to_artifact(QStringLiteral("FED_SEP_half.png")));
        }
    }

private:
    ServerProcess server_;
    QString token_;
};

// The class is defined in this source file, so its moc output has to be included after it for the
// Q_OBJECT code to link.
QTEST_MAIN(TestCentralBankCommands)
#include "test_central_bank_commands.moc"
