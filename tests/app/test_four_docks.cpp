// Four docks side by side in a started terminal at 1920x1080: one panel of each kind (a board,
// a chart, a card, a calculator, a heat map, rail panels) typed into the command bar, each
// into a dock of its own right of the last. The window stays within the screen, can be made
// 1920 px wide again after a wider request, and no figure column of any board in the panels
// is narrower than its title or its values. The layouts are grabbed.
#include <QtTest>


#include <qcustomplot.h>

#include "functions/markets/scr_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "panels/panel.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/navigation/command_bar.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_axis.h"
#include "widgets/plot/plot_layout.h"

namespace {

constexpr int SCREEN_WIDTH = 1920;
constexpr int SCREEN_HEIGHT = 1080;

DockWidget* dock_of(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* dock = qobject_cast<DockWidget*>(p)) return dock;
    return nullptr;
}

}  // namespace

class TestFourDocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void four_docks_fit_the_screen_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("mnemonics");
        QTest::addColumn<QString>("image");
        QTest::newRow("board chart card calculator")
            << QStringList{"WEI", "AAPL GP", "EQNR:OL DES", "AAPL WACC"} << QStringList{"WEI", "GP", "DES", "WACC"}
            << "four_docks_board_chart_card_calc";
        QTest::newRow("heat map and rail panels")
            << QStringList{"GSPC:INDX IMAP", "PFAC", "GSPC:INDX MEMB", "TAYL"} << QStringList{"IMAP", "PFAC", "MEMB", "TAYL"}
            << "four_docks_heatmap_rails";
        QTest::newRow("boards") << QStringList{"W", "YC US", "SCR", "PORT"} << QStringList{"W", "YC", "SCR", "PORT"}
                                << "four_docks_boards";
    }

    void four_docks_fit_the_screen()
    {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, mnemonics);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();
        DockManager* manager = window.dock_shell()->manager();

        QList<Panel*> panels;
        DockArea* last = nullptr;
        for (const QString& command : commands) {
            const QString mnemonic = mnemonics.at(panels.size());
            if (panels.isEmpty()) {
                started.type_command(command);
            } else {
                CommandBar* bar = window.command_bar();
                bar->setFocus();
                bar->clear();
                QTest::keyClicks(bar, command);
                QTest::keyClick(bar, Qt::Key_Return, Qt::ControlModifier);
            }
            // A new dock need not take the focus: the new panel of that mnemonic, wherever it is.
            Panel* panel = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    for (const auto& [name, p] : window.dock_shell()->open_panels())
                        if (p && p->MNEMONIC() == mnemonic && !panels.contains(p)) panel = p;
                    return panel != nullptr;
                },
                15000);
            QVERIFY2(panel, qPrintable(command));
            DockWidget* dock = dock_of(panel);
            QVERIFY(dock);
            // Each panel in a dock of its own, right of the last.
            last = last ? manager->addDockWidget(RightDockWidgetArea, dock, last) : dock->dockAreaWidget();
            panels << panel;
        }
        // Their reads land and the layout settles.
        QTest::qWait(3000);

        QSet<DockArea*> areas;
        for (Panel* p : panels) areas.insert(dock_of(p)->dockAreaWidget());
        QCOMPARE(areas.size(), 4);
        QVERIFY2(window.minimumSizeHint().width() <= SCREEN_WIDTH, qPrintable(QString::number(window.minimumSizeHint().width())));
        QVERIFY2(window.minimumWidth() <= SCREEN_WIDTH, qPrintable(QString::number(window.minimumWidth())));
        QTRY_VERIFY2(window.width() <= SCREEN_WIDTH, qPrintable(QString::number(window.width())));
        qInfo() << "window" << window.width() << "minimum" << window.minimumSizeHint().width();
        for (Panel* p : panels) {
            qInfo() << p->MNEMONIC() << "dock" << dock_of(p)->width() << "panel minimum"
                    << p->minimumSizeHint().width() << "dock minimum" << dock_of(p)->minimumSizeHint().width();
            QVERIFY2(dock_of(p)->minimumSizeHint().width() <= MAX_DOCK_MIN_WIDTH, qPrintable(p->MNEMONIC()));
        }
        QVERIFY(started.grab_to_artifact(image + QStringLiteral(".png")));
        for (Panel* p : panels) {
            const QStringList faults = cut_figures(p);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        }

        // Made wider than the screen, it can be given the screen's width back.
        window.resize(2600, SCREEN_HEIGHT);
        QTest::qWait(100);
        window.resize(SCREEN_WIDTH, SCREEN_HEIGHT);
        QTRY_COMPARE(window.width(), SCREEN_WIDTH);
    }

    void named_boards_keep_their_figures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("SCR") << "SCR" << "SCR";
        QTest::newRow("LQA") << "AAPL LQA" << "LQA";
        QTest::newRow("WEI") << "WEI" << "WEI";
        QTest::newRow("MEMB") << "GSPC:INDX MEMB" << "MEMB";
        QTest::newRow("MOST") << "MOST OL" << "MOST";
        QTest::newRow("EE") << "AAPL EE" << "EE";
        QTest::newRow("RV") << "AAPL RV" << "RV";
        QTest::newRow("ERN") << "AAPL ERN" << "ERN";
        QTest::newRow("VOLX") << "VOLX" << "VOLX";
        QTest::newRow("PFAC") << "PFAC" << "PFAC";
        QTest::newRow("PDVD") << "PDVD" << "PDVD";
    }

    // The boards whose figures and titles were cut: at full width and in a half-width split
    // every figure column holds its title and values whole (what does not fit scrolls).
    void named_boards_keep_their_figures()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel*) { return true; });
        QVERIFY(panel);
        QTest::qWait(2500);
        if (auto* scr = qobject_cast<functions::markets::ScrPanel*>(panel)) {
            // A screen run through the controls: P/E under 60.
            scr->field_box()->setCurrentIndex(scr->field_box()->findData(QStringLiteral("pe_ttm")));
            scr->op_box()->setCurrentIndex(2);  // <
            scr->value_edit()->setText(QStringLiteral("60"));
            scr->add_button()->click();
            scr->run_button()->click();
            QTRY_VERIFY_WITH_TIMEOUT(scr->last_answer() && scr->model()->rowCount() > 0, 15000);
            QTest::qWait(500);
        }
        QStringList faults = cut_figures(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("fit_%1_full.png").arg(mnemonic)));
        QVERIFY(started.split_half(panel));
        QTest::qWait(300);
        faults = cut_figures(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("fit_%1_half.png").arg(mnemonic)));
    }

    void charts_keep_legends_and_labels_clear_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("EEG") << "AAPL EEG" << "EEG";
        QTest::newRow("SHRC") << "AAPL SHRC" << "SHRC";
        QTest::newRow("CF") << "AAPL CF" << "CF";
        QTest::newRow("CRVS") << "CRVS US" << "CRVS";
        QTest::newRow("TAYL") << "TAYL" << "TAYL";
        QTest::newRow("EQBT") << "EQBT" << "EQBT";
    }

    // Every legend of the panel's charts lies outside their plot areas, no tick label is in
    // scientific notation, and an axis of a chart with nothing drawn names no values.
    void charts_keep_legends_and_labels_clear()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel*) { return true; });
        QVERIFY(panel);
        QTest::qWait(3000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("chart_%1_full.png").arg(mnemonic)));
        const QList<plot::Plot*> plots = panel->findChildren<plot::Plot*>();
        QVERIFY(!plots.isEmpty());
        for (plot::Plot* p : plots) {
            if (!p->layout()->isVisible()) continue;
            const QRect area = p->native()->rect();
            if (p->has_legend() && p->legend()->entry_count() > 0 && p->legend()->native()->visible()) {
                const QRect legend = p->legend()->native()->rect();
                QVERIFY2(!legend.intersects(area.adjusted(1, 1, -1, -1)),
                         qPrintable(QStringLiteral("legend %1,%2 %3x%4 over the plot area %5,%6 %7x%8")
                                        .arg(legend.x()).arg(legend.y()).arg(legend.width()).arg(legend.height())
                                        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
            }
            bool drawn = false;
            for (QCPAbstractPlottable* item : p->native()->plottables())
                drawn = drawn || (item->interface1D() && item->interface1D()->dataCount() > 0);
            for (plot::Axis* axis : {p->bottom_axis(), p->left_axis(), p->right_axis()}) {
                if (!axis->is_visible()) continue;
                for (const QString& label : axis->drawn_labels())
                    QVERIFY2(!label.contains(QLatin1String("e+")), qPrintable(label));
                if (!drawn && p->native()->items().isEmpty())
                    QVERIFY2(axis->drawn_labels().join(QString()).isEmpty(), qPrintable(axis->drawn_labels().join(',')));
            }
        }
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestFourDocks)
#include "test_four_docks.moc"
