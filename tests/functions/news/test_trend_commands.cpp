// The news trend and topic functions typed into a started terminal: AAPL NT, AAPL NT 1Y,
// EQNR:OL NT, NI and NI 3M with a topic run through the command bar against the stand-in, show
// their charts and boards with data, and are grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/news/ni_panel.h"
#include "functions/news/nt_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"

using namespace functions::news;

class TestTrendCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("image");
        QTest::newRow("AAPL NT") << "AAPL NT" << "NT" << "NT AAPL" << "NT_AAPL";
        QTest::newRow("AAPL NT 1Y") << "AAPL NT 1Y" << "NT" << "NT AAPL" << "NT_AAPL_1Y";
        QTest::newRow("EQNR:OL NT") << "EQNR:OL NT" << "NT" << "NT EQNR.OL" << "NT_EQNR";
        QTest::newRow("NI") << "NI" << "NI" << "NI " << "NI_all";
        QTest::newRow("NI 3M ai") << "NI 3M AI" << "NI" << "NI ai" << "NI_ai";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, title);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            if (auto* nt = qobject_cast<NtPanel*>(p))
                return find_named<BoardModel>(*nt, "board_model")->rowCount() > 0 && find_named<DualAxisChart>(*nt, "chart")->left_bar_count() > 0 &&
                       nt->status_label()->text().endsWith(QLatin1String("closes"));
            auto* ni = qobject_cast<NiPanel*>(p);
            return ni && find_named<BoardModel>(*ni, "board_model")->rowCount() > 0 && find_named<BoardModel>(*ni, "headline_model")->rowCount() > 0 &&
                   find_named<DualAxisChart>(*ni, "chart")->left_bar_count() > 0;
        });
        QVERIFY(panel);
        QVERIFY2(panel->display_title().startsWith(title), qPrintable(panel->display_title()));
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestTrendCommands)
#include "test_trend_commands.moc"
