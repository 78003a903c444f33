// The economic calendar and the today board typed into a started terminal: each runs through
// the command bar against the stand-in, paints its boards, and is grabbed at 1500×900 and in
// a half-width split.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include "functions/news/dayb_panel.h"
#include "functions/news/econ_calendar_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::news;

// One server and one signed-in token serve all the rows, while each row starts a terminal of its
// own, so no panel or command carries over to the next.
class TestEconCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("ECO") << "ECO" << "ECO" << "ECO_all";
        // The wait goes by mnemonic alone. The argument after it appears in the command and the
        // image name.
        QTest::newRow("ECO US") << "ECO US" << "ECO" << "ECO_US";
        QTest::newRow("DAYB") << "DAYB" << "DAYB" << "DAYB_today";
        QTest::newRow("DAYB 1W") << "DAYB 1W" << "DAYB" << "DAYB_1W";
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
        // The predicate decides when the panel is ready to be grabbed. It asks for rows as well as
        // a settled status line, because a load that failed is settled too. A panel of another
        // type gives false and is never accepted.
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            if (auto* eco = qobject_cast<EconCalendarPanel*>(p)) return load_settled(eco->status_label()) && find_named<BoardModel>(*eco, "board_model")->rowCount() > 0;
            if (auto* dayb = qobject_cast<DaybPanel*>(p))
                // The rail's tables have taken the height of their rows (a deferred relayout).
                return load_settled(dayb->status_label()) && find_named<BoardModel>(*dayb, "hours_model")->rowCount() > 0 &&
                       find_named<QTableView>(*dayb, "news_view")->height() >= find_named<QTableView>(*dayb, "news_view")->sizeHint().height() &&
                       find_named<QTableView>(*dayb, "hours_view")->height() >= find_named<QTableView>(*dayb, "hours_view")->sizeHint().height();
            return false;
        });
        QVERIFY(panel);
        // Rows on the board don't rule out a complaint on the status line, so its text is checked
        // separately before the images are taken.
        QVERIFY(!malformed(panel));
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    // Works through the Panel base class, so both panel types are covered without a cast. The
    // match is on the start of the text, whichever answer is named after it.
    static bool malformed(Panel* panel)
    {
        return panel->status_label()->text().startsWith(QLatin1String("malformed"));
    }

    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestEconCommands)
#include "test_econ_commands.moc"
