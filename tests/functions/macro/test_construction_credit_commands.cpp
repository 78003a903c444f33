// The construction activity, housing credit and price-per-m² boards typed into a started
// terminal: NBYG, NKRD and NSQM each run through the command bar against the stand-in, paint
// every board series with its history and the first chart preset, fit a quarter-screen dock
// and are grabbed at 1500×900 and in a half-width split; a double-click on a computed row
// opens nothing, one on a series row opens it in the workbench.
#include <QtTest>

#include <QComboBox>
#include <QScrollBar>
#include <QTableView>

#include "functions/macro/housing_board.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool painted(Panel* p)
{
    auto* board = qobject_cast<HousingBoard*>(p);
    if (!board || !board->settled()) return false;
    const qsizetype keys = board->board_keys().size();
    if (!board->status_label()->text().startsWith(QStringLiteral("%1/%1 ").arg(keys))) return false;
    // Wait for the body to give the rail the width it asks for and its tables their columns.
    if (const auto* rail = p->findChild<QWidget*>(QStringLiteral("rail")); rail && rail->parentWidget()) {
        const QWidget* area = rail->parentWidget()->parentWidget();
        if (area && area->width() < area->sizeHint().width()) return false;
        for (const QTableView* table : rail->findChildren<QTableView*>())
            if (table->horizontalScrollBar()->isVisible()) return false;
    }
    const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
    return chart && chart->series_count() == board->recipe().overlays.front().series.size();
}

// The board row whose label cell reads `label`; -1 without one.
int row_of(const QTableView* view, const QString& label)
{
    const auto* model = qobject_cast<const BoardModel*>(view->model());
    for (int r = 0; r < model->rowCount(); ++r)
        if (!model->is_section(r) && model->index(r, 0).data().toString() == label) return r;
    return -1;
}

}  // namespace

class TestConstructionCreditCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void board_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"NBYG", "NKRD", "NSQM"}) QTest::newRow(c) << QString::fromLatin1(c);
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

    void computed_rows_open_nothing_series_rows_open_the_workbench()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("NKRD"));
        Panel* panel = started.wait_for_panel(QStringLiteral("NKRD"), painted, 30000);
        QVERIFY(panel);
        auto* view = panel->findChild<QTableView*>(QStringLiteral("board_view"));
        QSignalSpy opened(panel, &Panel::command_requested);
        emit view->doubleClicked(view->model()->index(row_of(view, QStringLiteral("New − outstanding (spread)")), 0));
        QCOMPARE(opened.count(), 0);
        emit view->doubleClicked(view->model()->index(row_of(view, QStringLiteral("Outstanding mortgages")), 0));
        Panel* workbench = started.wait_for_panel(QStringLiteral("ECWB"), [](Panel* p) {
            const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
            return chart && chart->series_count() == 1;
        }, 30000);
        QVERIFY(workbench);
        QCOMPARE(workbench->findChild<QComboBox*>(QStringLiteral("series_a"))->currentData().toString(), QStringLiteral("NO.MORT.OUT"));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestConstructionCreditCommands)
#include "test_construction_credit_commands.moc"
