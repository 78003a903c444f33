// The Norwegian housing boards typed into a started terminal: NHP, NMAT and NANL each run
// through the command bar against the stand-in, paint every board row with its history (and,
// with a chart, the first overlay), fit a quarter-screen dock and are grabbed at 1500×900 and
// in a half-width split; a double-click on a board row opens that series in the workbench.
#include <QtTest>

#include <QComboBox>
#include <QScrollBar>
#include <QTableView>

#include "functions/macro/housing_board.h"
#include "functions/macro/ecwb_panel.h"
#include "widgets/board_model.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool painted(Panel* p)
{
    auto* board = qobject_cast<HousingBoard*>(p);
    if (!board || !board->settled()) return false;
    const QString status = board->status_label()->text();
    const qsizetype keys = board->board_keys().size();
    if (!status.startsWith(QStringLiteral("%1/%1 ").arg(keys))) return false;
    // The rail's tables were filled by the last answers: wait for the body to give the rail
    // the width it asks for, as it does at these sizes once the layout has run.
    if (const auto* rail = p->findChild<QWidget*>(QStringLiteral("rail")); rail && rail->parentWidget()) {
        const QWidget* area = rail->parentWidget()->parentWidget();
        if (area && area->width() < area->sizeHint().width()) return false;
        // and for its tables to take their columns' widths.
        for (const QTableView* table : rail->findChildren<QTableView*>())
            if (table->horizontalScrollBar()->isVisible()) return false;
    }
    if (board->recipe().overlays.isEmpty()) return true;
    const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
    return chart && chart->series_count() == board->recipe().overlays.front().series.size();
}

}  // namespace

class TestHousingCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void board_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"NHP", "NMAT", "NANL"}) QTest::newRow(c) << QString::fromLatin1(c);
    }

    void board_from_the_command_bar()
    {
        QFETCH(QString, command);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command.toLower(), command, painted, command, 30000);
        QVERIFY(panel);
        QVERIFY2(!panel->status_label()->text().contains(QStringLiteral(": ")), qPrintable(panel->status_label()->text()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void drill_down_lands_in_the_workbench()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("NMAT"));
        Panel* panel = started.wait_for_panel(QStringLiteral("NMAT"), painted, 30000);
        QVERIFY(panel);
        auto* view = panel->findChild<QTableView*>(QStringLiteral("board_view"));
        // Row 0 is the materials band, row 2 the ready-mix row.
        emit view->doubleClicked(view->model()->index(2, 0));
        Panel* workbench = started.wait_for_panel(QStringLiteral("ECWB"), [](Panel* p) {
            const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
            return chart && chart->series_count() == 1;
        }, 30000);
        QVERIFY(workbench);
        QCOMPARE(workbench->findChild<QComboBox*>(QStringLiteral("series_a"))->currentData().toString(), QStringLiteral("NO.MAT.CONCRETE"));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestHousingCommands)
#include "test_housing_commands.moc"
