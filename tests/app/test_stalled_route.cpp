// One route of the stand-in stalls while the rest of it answers, in a started terminal: the
// panel typed on that route ends in its own timeout error with its controls usable, the
// connection label stays connected (it follows the health probe, which answers), the shell
// fetches nothing again and the panel does not reload by itself. A slow answer within the
// time-out still loads.
#include <QtTest>

#include <QLabel>
#include <QTimer>

#include "core/api_client.h"
#include "shell/main_window.h"
#include "shell/panels/panel.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"

namespace {

bool connected(MainWindow& window)
{
    return window.connection_label()->objectName() == QLatin1String("connOk") &&
           window.connection_label()->text().startsWith(QLatin1String("client v"));
}

bool shows_error(Panel* p)
{
    return p->status_label() && p->status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN;
}

}  // namespace

class TestStalledRoute : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }
    void init() { QVERIFY(clear_faults()); }

    void stalled_route_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::newRow("ERN") << "/v1/securities/" << "AAPL ERN" << "ERN";
        QTest::newRow("DES") << "/v1/securities/" << "AAPL DES" << "DES";
        QTest::newRow("MOV") << "/v1/indices/" << "GSPC:INDX MOV" << "MOV";
    }

    void stalled_route()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        // A stalled answer gives up after 2 s here instead of 15.
        terminal->api().set_timeouts_for_testing(2.0, 2.0);
        QVERIFY(connected(terminal.window()));

        // Whether the label ever left "connected", watched every 20 ms.
        QString left;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (left.isEmpty() && !connected(terminal.window())) left = terminal->connection_label()->text();
        });
        watch.start(20);

        const int me = server_.answered("GET", QStringLiteral("/v1/auth/me"));
        const int meta = server_.answered("GET", QStringLiteral("/v1/meta"));
        const QByteArray fault = "{\"prefix\": \"" + prefix.toUtf8() + "\", \"kind\": \"stall\"}";
        QCOMPARE(server_.call("POST", QStringLiteral("/test/faults"), fault).status, 201);

        terminal.type_command(command);
        Panel* panel = terminal.wait_for_panel(mnemonic, shows_error, 15000);
        QVERIFY(panel);
        const QString status = panel->status_label()->text();
        QVERIFY2(status.contains(QStringLiteral("network: timeout on ") + prefix), qPrintable(status));
        QVERIFY(terminal.grab_to_artifact(QStringLiteral("stalled_route_%1.png").arg(mnemonic)));

        // Every request sent with the one that timed out has timed out too within one more
        // read time-out (2 s), and each has set off a health check; the quiet terminal's
        // heartbeat asks for health after each second without an answer. Once the stand-in has
        // answered three more of those and their answers are in: nothing reloads, nothing is
        // fetched again, the label holds.
        const int generation = panel->generation();
        const int health = server_.answered("GET", QStringLiteral("/health"));
        QTRY_VERIFY_WITH_TIMEOUT(server_.answered("GET", QStringLiteral("/health")) >= health + 3, 15000);
        QVERIFY(probe_answered(terminal->api()));
        QVERIFY2(left.isEmpty(), qPrintable(left));
        QVERIFY(!terminal->session()->offline());
        QCOMPARE(panel->generation(), generation);
        // A panel whose several requests stalled writes each time-out as it comes in; the line
        // still names a time-out on the stalled route, never a reload's "loading…".
        QVERIFY2(panel->status_label()->text().contains(QStringLiteral("network: timeout on ") + prefix),
                 qPrintable(panel->status_label()->text()));
        QCOMPARE(server_.answered("GET", QStringLiteral("/v1/auth/me")), me);
        QCOMPARE(server_.answered("GET", QStringLiteral("/v1/meta")), meta);

        // Its controls still work: with the route back, the panel loads again on request.
        QVERIFY(panel->isEnabled());
        QVERIFY(clear_faults());
        panel->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!shows_error(panel) && !panel->status_label()->text().startsWith(QLatin1String("loading")),
                                 10000);
        QVERIFY(left.isEmpty());
    }

    // An answer 5 s late, within the terminal's own 15 s time-out, loads as usual.
    void slow_answer_loads()
    {
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        QCOMPARE(server_.call("POST", QStringLiteral("/test/faults"),
                              "{\"prefix\": \"/v1/securities/\", \"kind\": \"stall\", \"stall_ms\": 5000}")
                     .status,
                 201);
        terminal.type_command(QStringLiteral("AAPL ERN"));
        Panel* panel = terminal.wait_for_panel(
            QStringLiteral("ERN"),
            [](Panel* p) {
                return p->main_model() && p->main_model()->rowCount() > 0 && !shows_error(p);
            },
            15000);
        QVERIFY(panel);
        QVERIFY(connected(terminal.window()));
        QVERIFY(terminal.grab_to_artifact(QStringLiteral("stalled_route_slow_ERN.png")));
    }

private:
    bool clear_faults()
    {
        const int status = server_.call("DELETE", QStringLiteral("/test/faults")).status;
        return status >= 200 && status < 300;
    }

    ServerProcess server_{QStringList{QStringLiteral("--test-routes")}};
    QString token_;
};

QTEST_MAIN(TestStalledRoute)
#include "test_stalled_route.moc"
