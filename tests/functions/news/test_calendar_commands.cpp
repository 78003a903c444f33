// The market calendars typed into a started terminal: EVTS, CACS, CDR and ECDR run through the
// command bar against the stand-in, paint their tables, and are grabbed at 1500×900 and in a
// half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "functions/news/cdr_panel.h"
#include "functions/news/ecdr_panel.h"
#include "functions/news/event_calendar_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::news;

class TestCalendarCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("EVTS") << "EVTS" << "EVTS" << "EVTS_all";
        QTest::newRow("CACS") << "CACS" << "CACS" << "CACS_all";
        QTest::newRow("CDR OL") << "CDR OL" << "CDR" << "CDR_OL";
        QTest::newRow("CDR") << "CDR" << "CDR" << "CDR_all";
        QTest::newRow("ECDR") << "ECDR" << "ECDR" << "ECDR_all";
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
            if (auto* ecdr = qobject_cast<EcdrPanel*>(p)) return load_settled(ecdr->status_label()) && find_named<BoardModel>(*ecdr, "board_model")->rowCount() > 0;
            if (auto* cdr = qobject_cast<CdrPanel*>(p))
                return load_settled(cdr->status_label()) && find_named<BoardModel>(*cdr, "hours_model")->rowCount() > 0 && find_named<BoardModel>(*cdr, "holiday_model")->rowCount() > 0;
            auto* calendar = qobject_cast<EventCalendarPanel*>(p);
            // The earnings calendar of a quiet week may hold no report: settled is enough there.
            return calendar && load_settled(calendar->status_label()) &&
                   (find_named<BoardModel>(*calendar, "board_model")->rowCount() > 0 || qobject_cast<EvtsPanel*>(p) != nullptr);
        });
        QVERIFY(panel);
        if (auto* evts = qobject_cast<EvtsPanel*>(panel)) {
            // Reports bunch in the weeks after each quarter: a month ahead shows the next ones.
            find_named<QComboBox>(*evts, "range_box")->setCurrentText(QStringLiteral("+1M"));
            QTRY_VERIFY_WITH_TIMEOUT(load_settled(evts->status_label()), 15000);
        }
        QVERIFY(!panel->status_label()->text().startsWith(QLatin1String("malformed")));
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCalendarCommands)
#include "test_calendar_commands.moc"
