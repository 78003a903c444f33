// Price charts typed into a started terminal: "AAPL GP", "EQNR:OL CNDL" and "MSFT VWAP"
// run through the command bar against the stand-in and show their charts.
#include <QtTest>

#include "functions/charting/chart_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::charting;

namespace {

// The chart as it stays: the layout at rest, then the range update the last resize would
// run a moment later, run now, and once more after the replot it causes, whose axis
// geometry the tick caption reads.
bool settle_chart(ChartPanel& chart)
{
    if (!run_deferred_work(10)) return false;
    find_named<PriceChart>(&chart, "chart")->flush_range_change();
    if (!run_deferred_work()) return false;
    find_named<PriceChart>(&chart, "chart")->flush_range_change();
    return true;
}

}  // namespace

class TestChartCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_chart_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("image");
        QTest::newRow("GP") << "AAPL GP" << "GP" << "AAPL" << "terminal_gp_aapl.png";
        QTest::newRow("CNDL") << "EQNR:OL CNDL" << "CNDL" << "EQNR.OL" << "terminal_cndl_eqnr.png";
        QTest::newRow("VWAP") << "MSFT VWAP" << "VWAP" << "MSFT" << "terminal_vwap_msft.png";
    }

    void typed_chart_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, symbol);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        MainWindow& window = terminal.window();
        const LoadAnswers answers(window.api());
        terminal.type_command(command);

        ChartPanel* chart = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (chart = window.findChild<ChartPanel*>()) != nullptr && find_named<PriceChart>(chart, "chart")->bar_count() > 0, 15000);
        QCOMPARE(chart->MNEMONIC(), mnemonic);
        QVERIFY(chart->security().has_value());
        QCOMPARE(chart->security()->symbol(), symbol);
        QTRY_VERIFY_WITH_TIMEOUT(!chart->status_text().isEmpty(), 5000);
        QVERIFY2(chart->status_text().contains(QLatin1String("bars")), qPrintable(chart->status_text()));
        // The rail's reads too, the metrics and the index returns beside the bars (an intraday
        // chart has none); once the layout they change has come to rest, the coalesced range
        // update of the last resize, now.
        QTRY_VERIFY_WITH_TIMEOUT(chart->intraday() || answers.of(*chart) == 3, 10000);
        QVERIFY(settle_chart(*chart));
        QVERIFY(terminal.grab_to_artifact(image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestChartCommands)
#include "test_chart_commands.moc"
