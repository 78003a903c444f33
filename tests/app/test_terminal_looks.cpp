// The started terminal takes every look from its application stylesheet: with HOME, HELP,
// SETTINGS and a price chart open, no widget but the dock manager (which holds the docking
// chrome's rules) carries a style sheet of its own, so docking a panel restyles nothing
// widget by widget.
#include <QtTest>

#include <QWidget>

#include "functions/charting/chart_panel.h"
#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "functions/shell/settings_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/docking/dock_manager.h"
#include "shell/navigation/command_bar.h"

class TestTerminalLooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        init_theme();
        apply_theme(*qApp);
    }

    void no_widget_styles_itself()
    {
        const std::unique_ptr<MainWindow> started = start_terminal(ClientSettings{server_.base_url(), token_});
        MainWindow& window = *started;
        window.resize(1500, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (const QString& command : {QStringLiteral("HOME"), QStringLiteral("HELP"), QStringLiteral("SETTINGS"),
                                       QStringLiteral("AAPL GP")}) {
            CommandBar* bar = window.command_bar();
            bar->setFocus();
            bar->clear();
            QTest::keyClicks(bar, command);
            QTest::keyClick(bar, Qt::Key_Return, Qt::ControlModifier);  // each in a dock of its own
        }
        QTRY_VERIFY(window.findChild<functions::shell::HomePanel*>());
        QTRY_VERIFY(window.findChild<functions::shell::HelpPanel*>());
        QTRY_VERIFY(window.findChild<functions::shell::SettingsPanel*>());
        functions::charting::ChartPanel* chart = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chart = window.findChild<functions::charting::ChartPanel*>()) && !chart->bars().empty(),
                                 15000);

        QStringList styled;
        for (const QWidget* widget : window.findChildren<QWidget*>()) {
            if (widget->styleSheet().isEmpty() || qobject_cast<const DockManager*>(widget)) continue;
            styled << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                     widget->objectName());
        }
        QCOMPARE(styled, QStringList());
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestTerminalLooks)
#include "test_terminal_looks.moc"
