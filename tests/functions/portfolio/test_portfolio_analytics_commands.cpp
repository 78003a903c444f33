// The portfolio analyses typed into a started terminal against the stand-in: each opens the
// demo account's portfolio with its boards, rail and chart drawn from the server's analysis,
// a typed portfolio number picks the portfolio, and each is grabbed at 1500x900 and in a
// half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/portfolio/pdvd_panel.h"
#include "functions/portfolio/pfac_panel.h"
#include "functions/portfolio/prsk_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/bar_chart.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::portfolio;

namespace {

// Whether the panel shows what its analysis brings.
bool painted(Panel* panel)
{
    if (auto* prsk = qobject_cast<PrskPanel*>(panel))
        return prsk->payload() && find_named<BoardModel>(*prsk, "board_model")->rowCount() > 0 && find_named<MultiLineChart>(*prsk, "chart")->series_count() == 1;
    if (auto* pfac = qobject_cast<PfacPanel*>(panel))
        return pfac->payload() && find_named<BoardModel>(*pfac, "board_model")->rowCount() > 0 && find_named<BoardModel>(*pfac, "holdings_model")->rowCount() > 0;
    if (auto* pdvd = qobject_cast<PdvdPanel*>(panel))
        return pdvd->payload() && find_named<BoardModel>(*pdvd, "board_model")->rowCount() > 0 && find_named<BarChart>(*pdvd, "chart")->bar_count() > 0;
    return false;
}

}  // namespace

class TestPortfolioAnalyticsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("PRSK") << "PRSK" << "PRSK_norway";
        QTest::newRow("PRSK 1") << "PRSK 1" << "PRSK_1";
        QTest::newRow("PRSK 2") << "PRSK 2" << "PRSK_2";
        QTest::newRow("PFAC") << "PFAC" << "PFAC_norway";
        QTest::newRow("PDVD") << "PDVD" << "PDVD_norway";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), 0, 0);
        Panel* panel = terminal.wait_for_panel(mnemonic, painted, 30000);
        QVERIFY(panel);
        auto* frame = qobject_cast<PortfolioAnalyticsPanel*>(panel);
        QVERIFY(frame);
        // The typed number picks that portfolio when it is the user's; the argument follows
        // whatever is shown.
        const QString wanted = command.section(QLatin1Char(' '), 1, 1);
        if (!wanted.isEmpty()) QCOMPARE(QString::number(*frame->current_id()), wanted);
        QCOMPARE(panel->args(), QStringList{QString::number(*frame->current_id())});
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
        QVERIFY(terminal.grab_full_and_half(panel, image, [panel] { return painted(panel); }));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestPortfolioAnalyticsCommands)
#include "test_portfolio_analytics_commands.moc"
