// Price charts in narrow docks of a started terminal: at the window's smallest size and in
// a split the chart keeps half of the body and the rail scrolls, no text is squeezed or
// drawn over other text, a long status line gives way before the toolbar's controls, and
// opening, hiding, resizing, collapsing and tabbing chart docks paints nothing into an
// empty buffer.
#include <QtTest>

#include <QComboBox>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QWheelEvent>

#include <cmath>

#include <qcustomplot.h>

#include "functions/charting/chart_panel.h"
#include "functions/charting/chart_rail.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/board_model.h"
#include "widgets/calendar_axis.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "shell/navigation/command_bar.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot.h"
#include "widgets/price_chart.h"

using namespace functions::charting;

namespace {

// The paint warnings of a replot into a buffer of no size, counted while installed.
QStringList g_paint_warnings;
QtMessageHandler g_previous = nullptr;

void paint_warning_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Paint device returned engine == 0")) ||
        message.contains(QLatin1String("paint buffer returned inactive painter")) ||
        message.contains(QLatin1String("paint buffer returned nullptr painter")))
        g_paint_warnings << message;
    if (g_previous) g_previous(type, context, message);
}

struct PaintWarnings {
    PaintWarnings()
    {
        g_paint_warnings.clear();
        g_previous = qInstallMessageHandler(paint_warning_handler);
    }
    ~PaintWarnings() { qInstallMessageHandler(g_previous); }
};

void type_command(MainWindow& window, const QString& command, bool new_dock = false)
{
    CommandBar* bar = window.command_bar();
    bar->setFocus();
    bar->clear();
    QTest::keyClicks(bar, command);
    QTest::keyClick(bar, Qt::Key_Return, new_dock ? Qt::ControlModifier : Qt::NoModifier);
}

// The panel whose chart shows `symbol`, once its bars and its rail's answers are in (a daily
// chart asks for its bars, the metrics and the index returns; `answers` counts them back).
ChartPanel* loaded_chart(MainWindow& window, const LoadAnswers& answers, const QString& mnemonic)
{
    for (const auto& [name, panel] : window.dock_shell()->open_panels()) {
        auto* chart = qobject_cast<ChartPanel*>(panel);
        if (chart && chart->MNEMONIC() == mnemonic && find_named<PriceChart>(chart, "chart")->bar_count() > 0 &&
            (chart->intraday() || answers.of(*chart) == 3))
            return chart;
    }
    return nullptr;
}

// Whether a reload's bars are in: its status line names them again after "loading…".
bool reloaded(ChartPanel* chart)
{
    return chart->status_label()->text().contains(QLatin1String(" bars"));
}

// The widget that clips `w`: the viewport of the nearest scroll area around it, or `root`.
QWidget* clip_of(QWidget* w, QWidget* root)
{
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p->parentWidget()) &&
            static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport() == p)
            return p;
    return root;
}

// Labels, buttons and boxes of `root` that show less than their text needs, and pairs of
// them drawn over each other (compared within the same scrolled or unscrolled surface).
QStringList text_faults(QWidget* root)
{
    QStringList faults;
    QList<QWidget*> texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->window() != root->window()) continue;
        if (qobject_cast<QAbstractItemView*>(w) || w->inherits("QHeaderView")) continue;
        // (eliding buttons are checked for their whole labels on their own)
        const bool elides = qobject_cast<ElidedLabel*>(w) || qobject_cast<ElidedButton*>(w);
        auto* label = qobject_cast<QLabel*>(w);
        if (label && (label->text().isEmpty() || label->wordWrap())) continue;
        if (!label && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        if (!qobject_cast<QComboBox*>(w->parentWidget())) texts << w;
        if (elides) continue;
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height()) {
            const QString text = label ? label->text()
                                 : qobject_cast<QAbstractButton*>(w) ? static_cast<QAbstractButton*>(w)->text()
                                                                      : static_cast<QComboBox*>(w)->currentText();
            faults << QStringLiteral("'%1' squeezed to %2x%3 (needs %4x%5)")
                          .arg(text)
                          .arg(w->width())
                          .arg(w->height())
                          .arg(need.width())
                          .arg(need.height());
        }
    }
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts[i];
            QWidget* b = texts[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            QWidget* clip = clip_of(a, root);
            if (clip != clip_of(b, root)) continue;
            const QRect ra(a->mapTo(clip, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(clip, QPoint(0, 0)), b->size());
            if (ra.intersects(rb))
                faults << QStringLiteral("%1 over %2").arg(a->metaObject()->className(), b->metaObject()->className());
        }
    return faults;
}

// Neighbouring tick labels of a drawn axis that run together: for a horizontal axis their
// measured widths against the spacing, for a vertical one the text height.
QStringList axis_faults(plot::Axis* axis)
{
    QStringList faults;
    QCPAxis* native = axis->native();
    const QFontMetricsF fm(native->tickLabelFont());
    const std::vector<double> ticks = axis->drawn_ticks();
    const QStringList labels = axis->drawn_labels();
    const bool horizontal = native->orientation() == Qt::Horizontal;
    double prev_pos = 0.0, prev_extent = 0.0;
    QString prev_text;
    for (std::size_t i = 0; i < ticks.size() && int(i) < labels.size(); ++i) {
        const QString& text = labels[int(i)];
        if (text.isEmpty()) continue;
        const double pos = native->coordToPixel(ticks[i]);
        const double extent = horizontal ? fm.horizontalAdvance(text) / 2.0 : fm.height() / 2.0;
        if (!prev_text.isEmpty() && std::abs(pos - prev_pos) < prev_extent + extent)
            faults << QStringLiteral("'%1' runs into '%2'").arg(prev_text, text);
        prev_pos = pos;
        prev_extent = extent;
        prev_text = text;
    }
    return faults;
}

// The tick phrase of the labelled ticks the date axis drew ("monthly", "2-month"); of all
// its ticks when fewer than two carry a label (the plot leaves out one that would cross
// the axis's end).
QString drawn_phrase(PriceChart* plot)
{
    plot::Axis* axis = plot->price_plot()->bottom_axis();
    std::vector<int> ticks, all;
    const std::vector<double> at = axis->drawn_ticks();
    for (std::size_t i = 0; i < at.size(); ++i) {
        all.push_back(int(std::lround(at[i])));
        if (!axis->drawn_labels().value(int(i)).isEmpty()) ticks.push_back(all.back());
    }
    return plot->date_axis()->tick_phrase(plot->date_axis()->level(), ticks.size() >= 2 ? ticks : all);
}

void wheel(QWidget* canvas, QPoint at, int delta)
{
    QWheelEvent e(QPointF(at), canvas->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &e);
}

// How many colours an image holds (a blank chart holds its ground and a few rules).
int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The chart keeps at least half of the body, the rail its figures whole (scrolling when
// short), the table its twelve rows, the toolbar its controls' texts and the axes their
// labels apart.
void check_layout(ChartPanel* chart)
{
    PriceChart* plot = find_named<PriceChart>(chart, "chart");
    // The rail's outermost box beside the chart: its scroll area, or the rail itself.
    QWidget* rail = chart->rail();
    while (rail->parentWidget() && rail->parentWidget() != plot->parentWidget()) rail = rail->parentWidget();
    auto* scroller = qobject_cast<QAbstractScrollArea*>(rail);
    // The chart is drawn: its plot shows more than its ground.
    QTRY_VERIFY_WITH_TIMEOUT(colours(plot->grab().toImage()) > 12, 3000);
    // (the rows came with the answer: the rail's layout follows on the event loop)
    QTRY_VERIFY(chart->rail()->height() >= chart->rail()->minimumSizeHint().height());
    // (the split between chart and rail settles once the rail's new width is laid out)
    const auto body = [&] { return rail->geometry().right() - plot->geometry().left() + 1; };
    QTRY_VERIFY2(plot->width() * 2 >= body(),
                 qPrintable(QStringLiteral("chart %1 of %2").arg(plot->width()).arg(body())));
    QVERIFY(plot->width() > 0 && rail->width() > 0);
    // The rail never shows its content squeezed: it scrolls instead.
    QVERIFY(chart->rail()->width() >= chart->rail()->minimumSizeHint().width());
    // (a toolbar that wraps lays the panel out once more on the event loop: the bar follows)
    if (rail->height() < chart->rail()->minimumSizeHint().height())
        QTRY_VERIFY(scroller && scroller->verticalScrollBar()->isVisible());

    QTableView* table = chart->rail()->table_view();
    const int rows = chart->rail()->table_model()->rowCount();
    QCOMPARE(rows, chart_rail::RECENT_BARS);
    const auto last = [table, rows] { return table->visualRect(table->model()->index(rows - 1, 0)); };
    QTRY_VERIFY2(last().bottom() < table->viewport()->height(),
                 qPrintable(QStringLiteral("row 12 ends at %1 of %2").arg(last().bottom()).arg(table->viewport()->height())));

    for (ElidedButton* button : chart->findChildren<ElidedButton*>())
        QCOMPARE(button->shown_text(), button->text());
    // The readout strip over the chart shows all of its readings (wrapping when narrow).
    QTRY_VERIFY2(plot->readout()->fits(), qPrintable(plot->readout()->plain_text()));

    const QStringList faults = text_faults(chart);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    for (plot::Axis* axis : {plot->price_plot()->bottom_axis(), plot->price_plot()->left_axis()}) {
        const QStringList drawn = axis_faults(axis);
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn.join(QStringLiteral("; "))));
    }
    // The caption under the chart names the step of the ticks drawn.
    plot::Axis* host = plot->caption_host()->bottom_axis();
    const QString caption = host->label();
    QVERIFY2(caption.endsWith(QStringLiteral(" ticks")), qPrintable(caption));
    const QString shown = host->native()->label();
    QVERIFY2(QFontMetricsF(host->native()->labelFont()).horizontalAdvance(shown) <= host->length_px(), qPrintable(shown));
}

}  // namespace

class TestChartDocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        init_theme();
        qApp->setStyleSheet(render_qss());
    }

    void narrow_docks_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("image");
        QTest::newRow("smallest window") << QSize(840, 625) << false << "chart_dock_840x625.png";
        QTest::newRow("half-width split") << QSize(1500, 900) << true << "chart_dock_split_1500x900.png";
        QTest::newRow("wide window") << QSize(1500, 900) << false << "chart_dock_1500x900.png";
    }

    void narrow_docks()
    {
        QFETCH(QSize, window);
        QFETCH(bool, split);
        QFETCH(QString, image);
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show(window));
        QVERIFY(terminal.wait_for_start_up());
        MainWindow& main = terminal.window();
        const LoadAnswers answers(main.api());
        type_command(main, QStringLiteral("AAPL GP"));
        ChartPanel* chart = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chart = loaded_chart(main, answers, QStringLiteral("GP"))) != nullptr, 15000);
        if (split) {
            type_command(main, QStringLiteral("HOME"), true);
            DockShell* shell = main.dock_shell();
            QTRY_COMPARE_WITH_TIMEOUT(shell->open_panels().size(), 2, 5000);
            QString home;
            QString gp;
            for (const auto& [name, panel] : shell->open_panels()) (panel == chart ? gp : home) = name;
            DockArea* left = shell->dock(gp)->dockAreaWidget();
            DockArea* right = shell->manager()->addDockWidget(RightDockWidgetArea, shell->dock(home), left);
            auto* splitter = qobject_cast<QSplitter*>(right->parentWidget());
            QVERIFY(splitter);
            const int half = splitter->width() / 2;
            splitter->setSizes({half, splitter->width() - half});
            // Each dock as near half as its panel allows; GP is no wider than its toolbar needs.
            QTRY_VERIFY_WITH_TIMEOUT(chart->isVisible() && right->isVisible(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(shell->dock(gp)->width() <= std::max(half, chart->minimumSizeHint().width()) + 24,
                                     5000);
            QVERIFY(shell->dock(gp)->width() < splitter->width() * 3 / 5);
        }
        // Layout and the debounced caption settle.
        QTRY_VERIFY_WITH_TIMEOUT(find_named<PriceChart>(chart, "chart")->caption_host()->bottom_axis()->label() == find_named<PriceChart>(chart, "chart")->window_caption(),
                                 5000);
        check_layout(chart);
        QVERIFY(terminal.grab_to_artifact(image));
    }

    // A status text longer than the toolbar's spare room elides; no button or box shrinks.
    void long_status_gives_way_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("image");
        QTest::newRow("smallest window") << QSize(840, 625) << "chart_dock_gip_status_840x625.png";
        QTest::newRow("wide window") << QSize(1500, 900) << "chart_dock_gip_status_1500x900.png";
    }

    void long_status_gives_way()
    {
        QFETCH(QSize, window);
        QFETCH(QString, image);
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show(window));
        QVERIFY(terminal.wait_for_start_up());
        MainWindow& main = terminal.window();
        const LoadAnswers answers(main.api());
        type_command(main, QStringLiteral("MSFT GIP"));
        ChartPanel* chart = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chart = loaded_chart(main, answers, QStringLiteral("GIP"))) != nullptr, 15000);
        const QString message = QStringLiteral("HTTP 502 from /v1/securities/MSFT/intraday: upstream timed out ").repeated(4);
        chart->show_status(message);
        auto* status = qobject_cast<ElidedLabel*>(chart->status_label());
        QVERIFY(status);
        QTRY_VERIFY(status->is_elided());
        QCOMPARE(status->text(), message);
        for (const auto& [label, sessions] : ChartPanel::INTRADAY_RANGES()) {
            ElidedButton* button = find_labelled<ElidedButton>(chart, "range_group", label);
            QVERIFY(button->width() >= button->sizeHint().width());
            QCOMPARE(button->shown_text(), label);
        }
        QVERIFY(find_named<ElidedButton>(chart, "anchor_button")->width() >= find_named<ElidedButton>(chart, "anchor_button")->sizeHint().width());
        QCOMPARE(find_named<ElidedButton>(chart, "anchor_button")->shown_text(), QStringLiteral("anchor"));
        QVERIFY(find_named<QComboBox>(chart, "type_box")->width() >= find_named<QComboBox>(chart, "type_box")->sizeHint().width());
        QVERIFY(find_named<QComboBox>(chart, "type_box")->width() >= 80);
        QVERIFY(find_named<QPushButton>(chart, "studies_button")->width() >= find_named<QPushButton>(chart, "studies_button")->sizeHint().width());
        QVERIFY(find_named<QLabel>(chart, "panelTitle")->width() >= find_named<QLabel>(chart, "panelTitle")->sizeHint().width());
        check_layout(chart);
        QVERIFY(terminal.grab_to_artifact(image));
    }

    // Wheel zooms leave the date labels apart and the caption naming the step drawn; the
    // crosshair shows over a bar and goes when the pointer leaves the chart.
    void axes_after_wheel_zoom_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("delta");  // per notch: > 0 zooms in
        QTest::addColumn<int>("notches");
        QTest::addColumn<double>("at");  // where the pointer turns the wheel, across the plot
        QTest::newRow("daily, zoomed in") << "AAPL GP" << QSize(1500, 900) << 120 << 6 << 0.5;
        QTest::newRow("daily, zoomed in, smallest window") << "AAPL GP" << QSize(840, 625) << 120 << 3 << 0.5;
        QTest::newRow("daily, zoomed out, smallest window") << "AAPL GP" << QSize(840, 625) << -120 << 4 << 0.5;
        // Zoomed out about the left end: the view runs past the newest bar.
        QTest::newRow("daily, zoomed out past the newest bar") << "AAPL GP" << QSize(1500, 900) << -120 << 3 << 0.02;
        QTest::newRow("daily, past the newest bar, smallest window") << "AAPL GP" << QSize(840, 625) << -120 << 2 << 0.02;
        QTest::newRow("intraday, zoomed in") << "MSFT GIP" << QSize(1500, 900) << 120 << 5 << 0.5;
        QTest::newRow("intraday, zoomed out") << "MSFT GIP" << QSize(840, 625) << -120 << 3 << 0.5;
        QTest::newRow("intraday, past the newest bar") << "MSFT GIP" << QSize(1500, 900) << -120 << 3 << 0.02;
    }

    void axes_after_wheel_zoom()
    {
        QFETCH(QString, command);
        QFETCH(QSize, window);
        QFETCH(int, delta);
        QFETCH(int, notches);
        QFETCH(double, at);
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show(window));
        QVERIFY(terminal.wait_for_start_up());
        MainWindow& main = terminal.window();
        const LoadAnswers answers(main.api());
        type_command(main, command);
        const QString mnemonic = command.section(QLatin1Char(' '), 1);
        ChartPanel* chart = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chart = loaded_chart(main, answers, mnemonic)) != nullptr, 15000);
        PriceChart* plot = find_named<PriceChart>(chart, "chart");
        QTRY_VERIFY_WITH_TIMEOUT(!plot->price_plot()->bottom_axis()->drawn_labels().isEmpty(), 5000);
        QWidget* canvas = plot->canvas();
        plot::ViewBox* vb = plot->price_plot()->view_box();
        const QRectF view = vb->scene_bounding_rect();
        const QPoint centre = view.center().toPoint();
        const QPoint pointer(int(view.left() + at * view.width()), centre.y());
        const plot::Range before = vb->x_range();
        for (int i = 0; i < notches; ++i) wheel(canvas, pointer, delta);
        QVERIFY(delta > 0 ? vb->x_range().span() < before.span() : vb->x_range().span() > before.span());
        // The debounced caption follows the zoom, and names the step of the labels drawn.
        const auto settled = [plot] {
            const QString caption = plot->caption_host()->bottom_axis()->label();
            return caption == plot->window_caption() &&
                   caption.endsWith(QStringLiteral("  ·  %1 ticks").arg(drawn_phrase(plot)));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(plot->caption_host()->bottom_axis()->label() +
                                                        QStringLiteral(" / drawn ") + drawn_phrase(plot)),
                                  5000);
        for (plot::Axis* axis : {plot->price_plot()->bottom_axis(), plot->price_plot()->left_axis()}) {
            const QStringList drawn = axis_faults(axis);
            QVERIFY2(drawn.isEmpty(), qPrintable(drawn.join(QStringLiteral("; "))));
        }

        // The crosshair: over a bar it shows, off the chart it goes, and is painted away.
        QTest::mouseMove(canvas, centre);
        QTRY_VERIFY(plot->crosshair_v()->is_visible() && plot->crosshair_h()->is_visible());
        QTest::mouseMove(chart->status_label(), QPoint(2, 2));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(canvas, &leave);
        QTRY_VERIFY(!plot->crosshair_v()->is_visible() && !plot->crosshair_h()->is_visible());
        QVERIFY(terminal.grab_to_artifact(QStringLiteral("chart_axes_%1_%2x%3_%4%5.png")
                                              .arg(mnemonic)
                                              .arg(window.width())
                                              .arg(window.height())
                                              .arg(delta > 0 ? QStringLiteral("in") : QStringLiteral("out"))
                                              .arg(at < 0.1 ? QStringLiteral("_left") : QString())));
    }

    // Charts opened, tabbed, hidden, collapsed to nothing and resized never replot into a
    // buffer of no size, and a chart given its size again draws.
    void no_paint_into_empty_buffers()
    {
        const PaintWarnings warnings;
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1200, 800}));
        QVERIFY(terminal.wait_for_start_up());
        MainWindow& main = terminal.window();
        const LoadAnswers answers(main.api());
        DockShell* shell = main.dock_shell();

        type_command(main, QStringLiteral("AAPL GP"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded_chart(main, answers, QStringLiteral("GP")) != nullptr, 15000);
        // New tabs: each chart is built and filled while it is not the tab on screen.
        // (each command resolves its symbol first: the next is typed once its dock is there)
        type_command(main, QStringLiteral("MSFT GIP"), true);
        QTRY_COMPARE_WITH_TIMEOUT(shell->open_panels().size(), 2, 10000);
        type_command(main, QStringLiteral("EQNR:OL CNDL"), true);
        QTRY_COMPARE_WITH_TIMEOUT(shell->open_panels().size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(loaded_chart(main, answers, QStringLiteral("GIP")) && loaded_chart(main, answers, QStringLiteral("CNDL")),
                                 15000);
        ChartPanel* gp = loaded_chart(main, answers, QStringLiteral("GP"));
        ChartPanel* gip = loaded_chart(main, answers, QStringLiteral("GIP"));
        ChartPanel* cndl = loaded_chart(main, answers, QStringLiteral("CNDL"));
        QString gp_name, gip_name, cndl_name;
        for (const auto& [name, panel] : shell->open_panels()) {
            if (panel == gp) gp_name = name;
            if (panel == gip) gip_name = name;
            if (panel == cndl) cndl_name = name;
        }
        DockArea* area = shell->dock(gp_name)->dockAreaWidget();
        for (DockWidget* dock : area->dockWidgets()) {
            area->setCurrentDockWidget(dock);
            QTRY_VERIFY(dock->widget()->isVisible());
        }

        // CNDL beside the others, then its area collapsed to nothing and given room again.
        DockArea* side = shell->manager()->addDockWidget(RightDockWidgetArea, shell->dock(cndl_name), area);
        auto* splitter = qobject_cast<QSplitter*>(side->parentWidget());
        QVERIFY(splitter);
        // (the docking splitter keeps areas from collapsing; a dock squeezed to nothing is
        // what a collapsed one shows)
        splitter->setChildrenCollapsible(true);
        splitter->setSizes({splitter->width(), 0});
        QTRY_VERIFY_WITH_TIMEOUT(find_named<PriceChart>(cndl, "chart")->width() == 0 || !find_named<PriceChart>(cndl, "chart")->isVisible(), 5000);
        find_named<PriceChart>(cndl, "chart")->set_studies({{QStringLiteral("rsi"), 14}});  // replots while it has no size
        cndl->reload();
        QTRY_VERIFY_WITH_TIMEOUT(reloaded(cndl), 10000);
        splitter->setSizes({splitter->width() / 2, splitter->width() / 2});
        QTRY_VERIFY_WITH_TIMEOUT(find_named<PriceChart>(cndl, "chart")->width() > 100, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!find_named<PriceChart>(cndl, "chart")->price_plot()->bottom_axis()->drawn_labels().isEmpty(), 5000);

        // A tab in the back and a hidden window while their data changes, then shown; the
        // window squeezed and widened.
        area->setCurrentDockWidget(shell->dock(gp_name));
        find_named<PriceChart>(gip, "chart")->set_studies({{QStringLiteral("macd"), QVariantList{12, 26, 9}}});
        gip->reload();
        main.hide();
        gp->reload();
        QTRY_VERIFY_WITH_TIMEOUT(reloaded(gip) && reloaded(gp), 10000);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        area->setCurrentDockWidget(shell->dock(gip_name));
        for (const QSize size : {QSize(840, 625), QSize(1600, 1000), QSize(900, 640)}) {
            main.resize(size);  // (two panels side by side may need more than the smallest)
            QTRY_COMPARE(main.size(), size.expandedTo(main.minimumSizeHint()));
        }
        area->setCurrentDockWidget(shell->dock(gp_name));
        QTRY_VERIFY_WITH_TIMEOUT(find_named<PriceChart>(gp, "chart")->isVisible(), 5000);
        // Each chart brought back on screen is drawn.
        for (ChartPanel* chart : {gp, cndl})
            QTRY_VERIFY_WITH_TIMEOUT(colours(find_named<PriceChart>(chart, "chart")->grab().toImage()) > 12, 3000);
        QVERIFY2(g_paint_warnings.isEmpty(),
                 qPrintable(QStringLiteral("%1 paint warnings, first: %2")
                                .arg(g_paint_warnings.size())
                                .arg(g_paint_warnings.value(0))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestChartDocks)
#include "test_chart_docks.moc"
