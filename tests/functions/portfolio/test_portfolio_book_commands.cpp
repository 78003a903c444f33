// PORT and PRTU typed into a started terminal against the stand-in: the demo account's first
// portfolio opens marked to market, with its ribbon, the book and its frozen totals row, and
// the time-weighted return chart against the benchmark; grabbed at 1500x900 and in a
// half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "functions/portfolio/port_panel.h"
#include "functions/portfolio/prtu_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/multi_line_chart.h"
#include "shell/navigation/command_bar.h"
#include "widgets/totals_model.h"

using namespace functions::portfolio;

namespace {

// Book, ribbon and chart all loaded.
bool loaded(const PortPanel& p)
{
    // The ribbon shows an em dash for twr until a figure is in, so the dash counts as not loaded.
    // The chart needs both lines, the portfolio's and the benchmark's. Rows alone would let the
    // grab run with an empty ribbon or half a chart.
    return find_named<HoldingsModel>(p, "board_model")->rowCount() > 0 && p.stat_value(QStringLiteral("twr")) != QStringLiteral("—") &&
           find_named<MultiLineChart>(p, "chart")->series_count() == 2;
}

}  // namespace

// Both tests share one server process and one demo token, set up once in initTestCase. Each builds
// its own StartedTerminal, so the split made at the end of one test does not carry over into the
// layout of the other.
class TestPortfolioBookCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The server has to be running before it can be asked for a token. A failed check here
        // makes Qt Test skip both tests instead of letting each run into its timeouts.
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        init_theme();
        // The style sheet goes on the application before any window exists, so all the grabs are
        // painted with the same look.
        qApp->setStyleSheet(render_qss());
    }

    void port_opens_the_first_portfolio_marked_to_market()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        CommandBar* bar = window.command_bar();
        bar->setFocus();
        // Without the clear, text already in the bar would run together with the typed command.
        bar->clear();
        QTest::keyClicks(bar, QStringLiteral("PORT"));
        QTest::keyClick(bar, Qt::Key_Return);
        PortPanel* p = nullptr;
        // The pointer is assigned inside the condition, so each retry looks at the focused panel
        // afresh. While another kind of panel has the focus the cast gives null, and the && keeps
        // loaded() from being called on it.
        QTRY_VERIFY_WITH_TIMEOUT((p = qobject_cast<PortPanel*>(window.dock_shell()->focused_panel())) && loaded(*p), 20000);
        QCOMPARE(find_named<QComboBox>(*p, "portfolios")->currentText(), QStringLiteral("Norway income"));
        // PORT was typed without an argument, yet the panel's args must name the portfolio it
        // settled on, as the decimal id held in the combo box's current item.
        QCOMPARE(p->args(), QStringList{QString::number(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong())});
        QCOMPARE(find_named<TotalsModel>(*p, "totals_model")->index(0, 0).data().toString(), QStringLiteral("TOTAL"));
        // The totals row is a table of its own, so its columns line up with the book only when
        // both views are equally wide. The layout may settle after the data is in, hence the
        // retry.
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QTableView>(*p, "holdingsTotals")->width(), find_named<QTableView>(*p, "holdingsBook")->width(), 5000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("PORT_norway_full.png")));

        // Half width: a second dock split off beside it in a window of 1680 px.
        window.resize(1680, 900);
        auto* neighbour = new DockWidget(QStringLiteral("neighbour"));
        neighbour->setWidget(new QLabel(QStringLiteral("neighbour")));
        window.dock_shell()->manager()->addDockWidget(RightDockWidgetArea, neighbour);
        // Half of 1680 is 840; the range from 780 to 880 leaves room for the splitter and the
        // frame.
        QTRY_VERIFY_WITH_TIMEOUT(p->width() > 780 && p->width() < 880, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QTableView>(*p, "holdingsTotals")->width(), find_named<QTableView>(*p, "holdingsBook")->width(), 5000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("PORT_norway_half.png")));
    }

    void prtu_opens_the_ledger_of_the_first_portfolio()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();
        CommandBar* bar = window.command_bar();
        bar->setFocus();
        bar->clear();
        QTest::keyClicks(bar, QStringLiteral("PRTU"));
        QTest::keyClick(bar, Qt::Key_Return);
        PrtuPanel* p = nullptr;
        // Rows in the model are not enough: the status text must also hold the trade count and
        // base currency, so the grab does not catch a line still about loading.
        QTRY_VERIFY_WITH_TIMEOUT((p = qobject_cast<PrtuPanel*>(window.dock_shell()->focused_panel())) &&
                                     find_named<TradesModel>(*p, "board_model")->rowCount() > 0 &&
                                     p->status_label()->text().contains(QStringLiteral(" trades · base ")),
                                 20000);
        QCOMPARE(find_named<QComboBox>(*p, "portfolios")->currentText(), QStringLiteral("Norway income"));
        QVERIFY(started.grab_to_artifact(QStringLiteral("PRTU_norway_full.png")));
        window.resize(1680, 900);
        auto* neighbour = new DockWidget(QStringLiteral("neighbour"));
        neighbour->setWidget(new QLabel(QStringLiteral("neighbour")));
        window.dock_shell()->manager()->addDockWidget(RightDockWidgetArea, neighbour);
        QTRY_VERIFY_WITH_TIMEOUT(p->width() > 780 && p->width() < 880, 5000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("PRTU_norway_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestPortfolioBookCommands)
#include "test_portfolio_book_commands.moc"
