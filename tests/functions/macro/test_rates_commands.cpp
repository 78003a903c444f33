// The curve workbench and the money-market board typed into a started terminal: CRVS US and
// MMR run through the command bar against the stand-in, show their boards, rails and charts
// with data, and are grabbed at 1500×900 and in a half-width split beside a second dock (the
// whole 1680 px window, the panel in its left half).
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <functional>

#include "functions/macro/crvs_panel.h"
#include "functions/macro/mmr_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/board_model.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/multi_line_chart.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::macro;

namespace {

// Every box and button of the panel is at least as wide as its text.
bool controls_whole(QWidget* panel)
{
    for (QComboBox* box : panel->findChildren<QComboBox*>())
        if (box->isVisible() && box->width() < box->fontMetrics().horizontalAdvance(box->currentText()) + 16) return false;
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->isVisible() && button->width() < button->fontMetrics().horizontalAdvance(button->text())) return false;
    return true;
}

template <class P>
P* loaded(MainWindow& window, const std::function<bool(P&)>& ready)
{
    for (P* p : window.findChildren<P*>())
        if (ready(*p)) return p;
    return nullptr;
}

}  // namespace

class TestRatesCommands : public QObject {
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

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("CRVS US") << "CRVS US" << "CRVS_US";
        QTest::newRow("MMR") << "MMR" << "MMR";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        CommandBar* bar = window.command_bar();
        bar->setFocus();
        bar->clear();
        QTest::keyClicks(bar, command);
        QTest::keyClick(bar, Qt::Key_Return);

        Panel* panel = nullptr;
        const auto ready = [&]() -> bool {
            if (command.startsWith(QLatin1String("CRVS")))
                panel = loaded<CrvsPanel>(window, [](CrvsPanel& p) {
                    return p.view().country == QStringLiteral("US") && p.view().structures.size() == 7 &&
                           !p.view().cross.isEmpty() && p.chart()->left_lines().size() == 1;
                });
            else
                panel = loaded<MmrPanel>(window, [](MmrPanel& p) {
                    return p.view().pending == 0 && p.rates_model()->rowCount() > 10 &&
                           p.stress_model()->rowCount() > 5 && p.chart()->series_count() == 1;
                });
            return panel != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        QVERIFY(!panel->status_label()->text().isEmpty());
        QCOMPARE(window.dock_shell()->focused_panel(), panel);
        QCOMPARE(panel->display_title(), command.section(QLatin1Char(' '), 0, 0));
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));

        // Half width: a second dock split off beside it in a window of 1680 px.
        window.resize(1680, 900);
        auto* neighbour = new DockWidget(QStringLiteral("neighbour"));
        neighbour->setWidget(new QLabel(QStringLiteral("neighbour")));
        started->dock_shell()->manager()->addDockWidget(RightDockWidgetArea, neighbour);
        // The panel takes the half: nothing in it holds it wider.
        QTRY_VERIFY2_WITH_TIMEOUT(panel->width() > 780 && panel->width() < 880,
                                  qPrintable(QStringLiteral("panel %1 px wide, at least %2")
                                                 .arg(panel->width())
                                                 .arg(panel->minimumSizeHint().width())),
                                  5000);
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestRatesCommands)
#include "test_rates_commands.moc"
