// COT, GLCO and CRR typed into a started terminal: each command runs through the command bar
// on the real function table against the stand-in, waits for its painted panel with the
// stand-in's data, and is grabbed at 1500×900 and in a half-width split; COT also with
// another market's chart and trader rail. Each is then swept through the full, half and
// quarter docks of a 1920 px screen, where nothing may be cut or out of reach.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

#include "functions/fx/cot_panel.h"
#include "functions/fx/crr_panel.h"
#include "functions/fx/glco_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::fx;

namespace {

bool cot_drawn(Panel* p)
{
    auto* cot = qobject_cast<CotPanel*>(p);
    const auto* legs = p ? p->findChild<BoardModel*>(QStringLiteral("legs")) : nullptr;
    return cot && cot->settled() && cot->plotted().size() >= 3 && legs && legs->rowCount() >= 4;
}

bool glco_drawn(Panel* p)
{
    auto* glco = qobject_cast<GlcoPanel*>(p);
    return glco && glco->complete() && p->status_label()->text().contains(QStringLiteral(" sparklines (30d)"));
}

bool crr_drawn(Panel* p)
{
    auto* crr = qobject_cast<CrrPanel*>(p);
    return crr && p->status_label()->text().contains(QStringLiteral(" with data"));
}

bool down(Panel* p) { return p->status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

}  // namespace

class TestPositioningCommoditiesCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void positioning_board_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(QStringLiteral("COT GOLD"), QStringLiteral("COT"), cot_drawn, QStringLiteral("COT_GOLD"), 30000);
        QVERIFY(panel);
        QVERIFY2(!down(panel), qPrintable(panel->status_label()->text()));
        QCOMPARE(panel->display_title(), QStringLiteral("COT GOLD"));
        QCOMPARE(qobject_cast<CotPanel*>(panel)->selected()->label, QStringLiteral("Gold"));

        // A legacy market: three categories drawn, three legs and the open interest row.
        auto* board = panel->findChild<BoardModel*>(QStringLiteral("board"));
        auto* view = panel->findChild<QTableView*>(QStringLiteral("board_view"));
        int corn = -1;
        for (int r = 0; r < board->rowCount(); ++r)
            if (board->index(r, 0).data().toString() == QLatin1String("Corn")) corn = r;
        QVERIFY(corn >= 0);
        emit view->clicked(board->index(corn, 0));
        QCOMPARE(qobject_cast<CotPanel*>(panel)->plotted().size(), 3);
        QCOMPARE(panel->findChild<BoardModel*>(QStringLiteral("legs"))->rowCount(), 4);
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("COT_corn_half.png")));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    void commodity_boards_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("title");
        QTest::newRow("GLCO") << "GLCO" << "GLCO" << "GLCO";
        QTest::newRow("CRR 1M") << "CRR 1M" << "CRR" << "CRR 1M";
    }

    void commodity_boards_from_the_command_bar()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, title);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        const auto drawn = mnemonic == QLatin1String("GLCO") ? glco_drawn : crr_drawn;
        Panel* panel = started.open_and_grab(command, mnemonic, drawn, QString(command).replace(QLatin1Char(' '), QLatin1Char('_')), 30000);
        QVERIFY(panel);
        QVERIFY2(!down(panel), qPrintable(panel->status_label()->text()));
        QCOMPARE(panel->display_title(), title);
        // The ranked table fills its dock: every column in view, none hugged into a scroll.
        if (auto* table = panel->findChild<QTableView*>(QStringLiteral("returns_view")))
            QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    void fits_every_dock_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("COT") << "COT" << "COT";
        QTest::newRow("GLCO") << "GLCO" << "GLCO";
        QTest::newRow("CRR") << "CRR YTD" << "CRR";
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

QTEST_MAIN(TestPositioningCommoditiesCommands)
#include "test_positioning_commodities_commands.moc"
