// The news functions typed into a started terminal: N, EQNR:OL CN, TOP 1W and NSE equinor run through the command
// bar against the stand-in, show their boards with data, and are grabbed at 1500×900
// and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/news/news_panel.h"
#include "functions/news/nse_panel.h"
#include "functions/news/top_panel.h"
#include "main_window.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

using namespace functions::news;

class TestNewsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("N") << "N" << "N" << "N_all";
        QTest::newRow("EQNR:OL CN") << "EQNR:OL CN" << "CN" << "CN_EQNR";
        QTest::newRow("TOP 1W") << "TOP 1W" << "TOP" << "TOP_1W";
        QTest::newRow("NSE equinor") << "NSE equinor" << "NSE" << "NSE_equinor";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            if (auto* nse = qobject_cast<NsePanel*>(p))
                return !nse->in_flight() && nse->model()->rowCount() > 0;
            if (auto* top = qobject_cast<TopNewsPanel*>(p))
                return top->model()->rowCount() > 0 && top->status_label()->text().contains(QLatin1String("with sentiment"));
            auto* n = qobject_cast<NewsPanel*>(p);
            return n && n->board_model()->rowCount() > 1 && n->mention_model()->rowCount() > 0 &&
                   n->ribbon()->cells().size() == 9 && n->status_label()->text().endsWith(QLatin1String("articles"));
        });
        QVERIFY(panel);
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNewsCommands)
#include "test_news_commands.moc"
