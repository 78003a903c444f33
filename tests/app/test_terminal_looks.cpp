// The started terminal takes every look from its application stylesheet: with HOME, HELP,
// SETTINGS and a price chart open, no widget but the dock manager (which holds the docking
// chrome's rules) carries a style sheet of its own, so docking a panel restyles nothing
// widget by widget. Each category's own looks join that sheet from its registration.
#include <QtTest>

#include <QDirIterator>
#include <QLabel>
#include <QWidget>

#include "functions/charting/chart_panel.h"
#include "functions/shell/help_panel.h"
#include "functions/shell/home_panel.h"
#include "functions/shell/settings_panel.h"
#include "shell/main_window.h"
#include "core/resources.h"
#include "core/settings.h"
#include "support/client/find_named.h"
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
        QTRY_VERIFY_WITH_TIMEOUT((chart = window.findChild<functions::charting::ChartPanel*>()) && find_named<PriceChart>(chart, "chart")->bar_count() > 0,
                                 15000);

        QStringList styled;
        for (const QWidget* widget : window.findChildren<QWidget*>()) {
            if (widget->styleSheet().isEmpty() || qobject_cast<const DockManager*>(widget)) continue;
            styled << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                     widget->objectName());
        }
        QCOMPARE(styled, QStringList());
    }

    // Every category sheet beside its category is one a registration added, and nothing else is.
    void every_category_sheet_is_added()
    {
        QStringList on_disk;
        QDirIterator it(resource_path(QStringLiteral("app/functions")), {QStringLiteral("*.qss")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) on_disk << QDir(app_root()).relativeFilePath(it.next());
        on_disk.sort();
        QVERIFY(!on_disk.isEmpty());
        QCOMPARE(style_sheets(), on_disk);
    }

    // A rule from each category's sheet, and the calculators' shared one from the kit's, reach
    // the widget it names once the application sheet is set.
    void category_rules_reach_their_widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixel_size");
        QTest::newRow("markets: the P/E card's figure") << "wpeFigure" << 28;
        QTest::newRow("credit: a score line") << "creditScore" << 16;
        QTest::newRow("news: the next release's time") << "ecoNextTime" << 11;
        QTest::newRow("shell: a preview's mode caption") << "previewMode" << 10;
        QTest::newRow("kit: a calculator's result") << "calcValue" << 18;
    }
    void category_rules_reach_their_widgets()
    {
        QFETCH(QString, name);
        QFETCH(int, pixel_size);
        QLabel label(QStringLiteral("12.5"));
        label.setObjectName(name);
        label.ensurePolished();
        QCOMPARE(label.font().pixelSize(), pixel_size);
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestTerminalLooks)
#include "test_terminal_looks.moc"
