// Four docks side by side in a started terminal at 1920x1080: one panel of each kind (a board,
// a chart, a card, a calculator, a heat map, rail panels) typed into the command bar, each
// into a dock of its own right of the last. The window stays within the screen, can be made
// 1920 px wide again after a wider request, and no figure column of any board in the panels
// is narrower than its title or its values. The layouts are grabbed. The panels whose
// content was widest take a narrow form of their own in a quarter of the screen, and a window
// made wider than the screen comes back within it through maximize and restore. The test
// runs on a 1920x1080 screen of its own.
#include <QtTest>

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>

#include <qcustomplot.h>

#include "functions/company/wacc_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/markets/scr_panel.h"
#include "functions/portfolio/port_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/elided_label.h"
#include "widgets/field_grid.h"
#include "shell/navigation/command_bar.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_axis.h"
#include "widgets/plot/plot_layout.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

namespace {

constexpr int SCREEN_WIDTH = 1920;
constexpr int SCREEN_HEIGHT = 1080;

DockWidget* dock_of(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* dock = qobject_cast<DockWidget*>(p)) return dock;
    return nullptr;
}

// The figures a user opens the panel for: a calculator's result lines, the ribbon's values.
QList<QWidget*> headline(Panel* panel)
{
    QList<QWidget*> out;
    if (auto* wacc = qobject_cast<functions::company::WaccPanel*>(panel))
        for (const char* name : {"calcValue", "legs_label", "weights_label"})
            out << wacc->findChild<QLabel*>(QString::fromLatin1(name));
    if (auto* ribbon = panel->findChild<StatRibbon*>(); ribbon && ribbon->isVisible())
        for (int i = 0; ribbon->cell(i); ++i)
            if (ribbon->cell(i)->isVisible()) out << ribbon->cell(i)->value_label();
    return out;
}

// Why `w` is not seen whole ("" when it is): hidden, its text elided or missing lines, or
// lying partly outside one of its ancestors (a scroll area's viewport, a dock scrolled
// sideways, the window).
QString unseen(QWidget* w)
{
    const QString name = QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()),
                                                       qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString());
    if (!w->isVisible()) return name + QStringLiteral(" hidden");
    if (auto* elided = qobject_cast<ElidedLabel*>(w); elided && elided->is_elided()) return name + QStringLiteral(" elided");
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && label->heightForWidth(label->width()) > label->height())
        return name + QStringLiteral(" loses lines");
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(r))
            return name + QStringLiteral(" outside its %1 (%2,%3 %4x%5 in %6x%7)")
                              .arg(QString::fromLatin1(p->metaObject()->className()))
                              .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                              .arg(p->width()).arg(p->height());
        if (p->isWindow()) break;
    }
    return {};
}

// The figure columns of `view` that are not wholly inside its viewport as it stands.
QStringList figures_out_of_view(QTableView* view)
{
    QStringList out;
    QHeaderView* header = view->horizontalHeader();
    for (int c : figure_columns(view)) {
        if (view->isColumnHidden(c)) continue;
        const int left = header->sectionViewportPosition(c);
        if (left < 0 || left + header->sectionSize(c) > view->viewport()->width())
            out << view->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

// Whether the panel's load has landed: its status line, when it has one, no longer tells of
// a load still out (a card that has all its parts may say nothing at all).
bool landed(Panel* panel)
{
    const QLabel* status = panel->status_label();
    return !status || load_settled(status);
}

// Runs the event loop until every panel's load has landed, then until what that deferred
// (layout passes, the boards' column fits) has run. False when a load did not land in time.
bool settle(const QList<Panel*>& panels)
{
    const bool all = QTest::qWaitFor(
        [&] { return std::all_of(panels.begin(), panels.end(), [](Panel* p) { return landed(p); }); }, 15000);
    return run_deferred_work() && all;
}

// Gives the dock of `panel` `width` pixels of the splitter it shares with its neighbour.
bool give_width(QWidget* panel, int width)
{
    DockWidget* dock = dock_of(panel);
    auto* splitter = dock ? qobject_cast<QSplitter*>(dock->dockAreaWidget()->parentWidget()) : nullptr;
    if (!splitter || splitter->count() != 2) return false;
    splitter->setSizes({width, splitter->width() - width - splitter->handleWidth()});
    return QTest::qWaitFor([dock, width] { return std::abs(dock->width() - width) <= 12; }, 5000);
}

}  // namespace

class TestFourDocks : public QObject {
    Q_OBJECT

public:
    // The offscreen platform's own screen is 800x600: the test gives it the 1920x1080 screen
    // the docks are to fit, before the application starts.
    static void initMain()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the screen configuration");
        file.write(QStringLiteral(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": %1, "height": %2,
                                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(SCREEN_WIDTH)
                       .arg(SCREEN_HEIGHT)
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT));
        QVERIFY(start_signed_in(server_, token_));
    }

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
        QList<Panel*> panels;
        QVERIFY(open_side_by_side(started, commands, mnemonics, panels));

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
            QStringList faults;
            QTRY_VERIFY2((faults = cut_figures(p)).isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        }

        // Made wider than the screen, it can be given the screen's width back.
        window.resize(2600, SCREEN_HEIGHT);
        QTRY_COMPARE(window.width(), 2600);
        window.resize(SCREEN_WIDTH, SCREEN_HEIGHT);
        QTRY_COMPARE(window.width(), SCREEN_WIDTH);
    }

    // A window held wider than the screen (as four docks once made it) is maximized onto the
    // screen's available area, and restored within it too.
    void maximize_and_restore_stay_on_the_screen()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();
        QList<Panel*> panels;
        QVERIFY(open_side_by_side(started, {"W", "YC US", "AAPL GP", "TAYL"}, {"W", "YC", "GP", "TAYL"}, panels));
        window.resize(2600, SCREEN_HEIGHT);
        QTRY_COMPARE(window.width(), 2600);

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const auto within = [&] {
            return available.contains(window.frameGeometry()) && window.minimumSizeHint().width() <= available.width();
        };
        const auto where = [&] {
            const QRect g = window.frameGeometry();
            return QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                .arg(available.width()).arg(available.height());
        };
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY2(within(), qPrintable(where()));
        QVERIFY(started.grab_to_artifact(QStringLiteral("four_docks_maximized.png")));
        // The restore's geometry comes from the window system after the state change: the
        // window takes its wider normal width back before the terminal fits it.
        QSignalSpy restored(window.windowHandle(), &QWindow::widthChanged);
        window.showNormal();
        QTRY_VERIFY(!window.isMaximized());
        QTRY_VERIFY(!restored.isEmpty());
        QTRY_VERIFY2(within(), qPrintable(where()));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY2(within(), qPrintable(where()));
    }

    void narrow_forms_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("WACC") << "AAPL WACC" << "WACC";
        QTest::newRow("PORT") << "PORT" << "PORT";
        QTest::newRow("SCR") << "SCR" << "SCR";
    }

    // The panels whose content was widest fit a quarter of the screen: their minimum is the
    // dock's cap at most, and their headline figures are seen whole, without the dock
    // scrolling sideways, in a quarter-screen dock and at half width.
    void narrow_forms()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            if (auto* wacc = qobject_cast<functions::company::WaccPanel*>(p))
                return !find_named<FieldGrid>(*wacc, "fields")->text(QStringLiteral("beta")).isEmpty();
            if (auto* port = qobject_cast<functions::portfolio::PortPanel*>(p))
                return port->stat_value(QStringLiteral("value")) != QStringLiteral("—");
            return true;
        });
        QVERIFY(panel);
        if (auto* scr = qobject_cast<functions::markets::ScrPanel*>(panel)) {
            auto* field = find_named<QComboBox>(*scr, "field_box");
            QTRY_VERIFY_WITH_TIMEOUT(field->findData(QStringLiteral("pe_ttm")) >= 0, 15000);
            field->setCurrentIndex(field->findData(QStringLiteral("pe_ttm")));
            find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(2);  // <
            find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("60"));
            find_named<QPushButton>(*scr, "add_button")->click();
            find_named<QPushButton>(*scr, "run_button")->click();
            QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · primary listings")) && find_named<QAbstractItemModel>(*scr, "board_model")->rowCount() > 0, 15000);
        }
        QVERIFY(settle({panel}));
        QVERIFY2(panel->minimumSizeHint().width() <= MAX_DOCK_MIN_WIDTH,
                 qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QList<QWidget*> figures = headline(panel);
        QVERIFY(!figures.isEmpty());

        QVERIFY(started.split_beside(panel, MAX_DOCK_MIN_WIDTH));
        const struct {
            int width;
            const char* image;
        } widths[] = {{MAX_DOCK_MIN_WIDTH, "quarter"}, {840, "half"}};
        for (const auto& [width, image] : widths) {
            QVERIFY2(give_width(panel, width), image);
            QVERIFY(run_deferred_work());
            QVERIFY(started.grab_to_artifact(QStringLiteral("narrow_%1_%2.png").arg(mnemonic, QLatin1String(image))));
            QVERIFY2(!dock_of(panel)->scrollsSideways(), image);
            for (QWidget* figure : headline(panel)) {
                const QString why = unseen(figure);
                QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(image), why)));
            }
            // The screen's values beside the names, whole, without scrolling the board.
            if (auto* scr = qobject_cast<functions::markets::ScrPanel*>(panel)) {
                const QStringList out = figures_out_of_view(find_named<QTableView>(*scr, "board_view"));
                QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(image), out.join(", "))));
                const QStringList cut = cut_figures(panel);
                QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
            }
        }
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
        Panel* panel = started.wait_for_panel(mnemonic, landed);
        QVERIFY(panel);
        QVERIFY(settle({panel}));
        if (auto* scr = qobject_cast<functions::markets::ScrPanel*>(panel)) {
            // A screen run through the controls: P/E under 60.
            find_named<QComboBox>(*scr, "field_box")->setCurrentIndex(find_named<QComboBox>(*scr, "field_box")->findData(QStringLiteral("pe_ttm")));
            find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(2);  // <
            find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("60"));
            find_named<QPushButton>(*scr, "add_button")->click();
            find_named<QPushButton>(*scr, "run_button")->click();
            QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · primary listings")) && find_named<functions::markets::ScrModel>(*scr, "board_model")->rowCount() > 0, 15000);
            QVERIFY(settle({panel}));
        }
        QStringList faults;
        QTRY_VERIFY2((faults = cut_figures(panel)).isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("fit_%1_full.png").arg(mnemonic)));
        QVERIFY(started.split_half(panel));
        QVERIFY(run_deferred_work());
        QTRY_VERIFY2((faults = cut_figures(panel)).isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        QVERIFY(started.grab_to_artifact(QStringLiteral("fit_%1_half.png").arg(mnemonic)));
    }

    void charts_keep_legends_and_labels_clear_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        // EEG's measure to pick; a measure in currency reads its ticks abbreviated (380B).
        QTest::addColumn<QString>("measure");
        QTest::newRow("EEG") << "AAPL EEG" << "EEG" << QString();
        QTest::newRow("EEG revenue") << "AAPL EEG" << "EEG" << "Revenue avg";
        QTest::newRow("SHRC") << "AAPL SHRC" << "SHRC" << QString();
        QTest::newRow("CF") << "AAPL CF" << "CF" << QString();
        QTest::newRow("CRVS") << "CRVS US" << "CRVS" << QString();
        QTest::newRow("TAYL") << "TAYL" << "TAYL" << QString();
        QTest::newRow("EQBT") << "EQBT" << "EQBT" << QString();
    }

    // Every legend of the panel's charts lies outside their plot areas, no tick label is in
    // scientific notation, and an axis of a chart with nothing drawn names no values.
    void charts_keep_legends_and_labels_clear()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, measure);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({SCREEN_WIDTH, SCREEN_HEIGHT}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, landed);
        QVERIFY(panel);
        QVERIFY(settle({panel}));
        if (!measure.isEmpty()) {
            auto* eeg = qobject_cast<functions::estimates::EegPanel*>(panel);
            QVERIFY(eeg && eeg->measure_box()->findText(measure) >= 0);
            eeg->measure_box()->setCurrentIndex(eeg->measure_box()->findText(measure));
            QTRY_VERIFY(!eeg->drawn().isEmpty());
            QVERIFY(run_deferred_work());
        }
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(started.grab_to_artifact(QStringLiteral("chart_%1_full.png").arg(tag)));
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
            bool abbreviated_axis = false;
            static const QRegularExpression abbreviation(QStringLiteral("^-?\\d+(\\.\\d+)?[KMBT]$"));
            for (plot::Axis* axis : {p->bottom_axis(), p->left_axis(), p->right_axis()}) {
                if (!axis->is_visible()) continue;
                bool all_abbreviated = !axis->drawn_labels().isEmpty();
                for (const QString& label : axis->drawn_labels()) {
                    QVERIFY2(!label.contains(QLatin1String("e+")), qPrintable(label));
                    all_abbreviated = all_abbreviated && abbreviation.match(label).hasMatch();
                }
                abbreviated_axis = abbreviated_axis || all_abbreviated;
                if (!drawn && p->native()->items().isEmpty())
                    QVERIFY2(axis->drawn_labels().join(QString()).isEmpty(), qPrintable(axis->drawn_labels().join(',')));
            }
            if (!measure.isEmpty())
                QVERIFY2(abbreviated_axis, qPrintable(p->left_axis()->drawn_labels().join(QLatin1String(", "))));
        }
    }

private:
    // Types each command into a dock of its own, right of the last, and waits until the panels'
    // loads have landed and the layout has settled.
    static bool open_side_by_side(StartedTerminal& started, const QStringList& commands, const QStringList& mnemonics,
                                  QList<Panel*>& panels)
    {
        MainWindow& window = started.window();
        DockManager* manager = window.dock_shell()->manager();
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
            DockWidget* dock = panel ? dock_of(panel) : nullptr;
            if (!dock) {
                qWarning("%s opened no panel in a dock", qPrintable(command));
                return false;
            }
            last = last ? manager->addDockWidget(RightDockWidgetArea, dock, last) : dock->dockAreaWidget();
            panels << panel;
        }
        return settle(panels);
    }

    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestFourDocks)
#include "test_four_docks.moc"
