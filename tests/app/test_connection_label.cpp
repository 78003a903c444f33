// The connection label of the started terminal tells the truth when the stand-in dies and
// comes back on the same port (a route that only stalls is another matter: see
// test_stalled_route): it turns offline by itself, the probes run again until the
// server answers, the label turns back, the metadata is fetched anew and a panel whose load
// failed for the network loads again.
#include <QtTest>

#include <QLabel>
#include <QSignalSpy>

#include <memory>

#include "core/api_client.h"
#include "functions/charting/chart_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "shell/navigation/command_bar.h"

using functions::charting::ChartPanel;

namespace {

QString label(const MainWindow& window) { return window.connection_label()->text(); }
ChartPanel* chart_in(const MainWindow& window, const QString& dock)
{
    return qobject_cast<ChartPanel*>(window.dock_shell()->panel(dock));
}
QString look(const MainWindow& window) { return window.connection_label()->objectName(); }

bool connected(const MainWindow& window)
{
    return look(window) == QLatin1String("connOk") && label(window).startsWith(QLatin1String("client v"));
}

}  // namespace

class TestConnectionLabel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServerProcess> server_;
    QString token_;

    std::unique_ptr<MainWindow> open_window()
    {
        auto window = start_terminal(ClientSettings{server_->base_url(), token_});
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    static void type(MainWindow& window, const QString& text)
    {
        CommandBar* bar = window.command_bar();
        bar->clear();
        QTest::keyClicks(bar, text);
        QTest::keyClick(bar, Qt::Key_Return);
    }

    QString offline_text() const { return QStringLiteral("%1 OFFLINE ●").arg(server_->base_url()); }

private slots:
    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }

    void cleanup() { server_.reset(); }

    // The server dies under a quiet terminal: the label turns offline within 5 s with no user
    // action. A chart opened meanwhile fails; when the server is back on the same port the
    // label turns back, the metadata comes again and the chart loads, once.
    void server_dies_and_comes_back()
    {
        auto window = open_window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->api().meta() != nullptr, 10000);
        QVERIFY(connected(*window));
        type(*window, QStringLiteral("EQNR:OL GP"));
        QTRY_VERIFY_WITH_TIMEOUT(chart_in(*window, QStringLiteral("HOME-1")) &&
                                     find_named<PriceChart>(chart_in(*window, QStringLiteral("HOME-1")), "chart")->bar_count() > 0,
                                 15000);

        server_->stop();
        QTRY_COMPARE_WITH_TIMEOUT(label(*window), offline_text(), 5000);
        QCOMPARE(look(*window), QStringLiteral("connBad"));

        // From the symbol cache, so it opens; its load fails for want of the network.
        type(*window, QStringLiteral("EQNR:OL CNDL"));
        ChartPanel* chart = nullptr;
        QTRY_VERIFY((chart = chart_in(*window, QStringLiteral("HOME-1"))) && chart->MNEMONIC() == QLatin1String("CNDL"));
        QTRY_VERIFY_WITH_TIMEOUT(chart->status_label() && chart->status_label()->text().contains(QLatin1String("network")), 10000);
        QCOMPARE(find_named<PriceChart>(chart, "chart")->bar_count(), 0);
        const int loads = chart->generation();

        QSignalSpy metas(&window->api(), &ApiClient::meta_changed);
        QSignalSpy restored(window->session(), &SessionController::connection_restored);
        QVERIFY(server_->restart());
        QTRY_VERIFY_WITH_TIMEOUT(connected(*window), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(metas.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(find_named<PriceChart>(chart, "chart")->bar_count() > 0, 15000);
        QCOMPARE(restored.count(), 1);
        QCOMPARE(chart->generation(), loads + 1);  // reloaded once
    }

    // Started while the server is down: offline, and no longer once the server is back; the
    // metadata arrives without a sign-in.
    void started_while_the_server_is_down()
    {
        const QString address = server_->base_url();
        server_->stop();
        auto window = open_window();
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(label(*window), offline_text(), 5000);
        QVERIFY(window->session()->offline());
        QVERIFY(!window->api().meta());
        // The probes run again, each retry waiting twice as long as the one before.
        QTRY_COMPARE_WITH_TIMEOUT(window->session()->retry_delay_ms(), 2 * SessionController::RETRY_FIRST_MS, 2000);
        QSignalSpy chains(window->session(), &SessionController::probes_finished);
        QTRY_COMPARE_WITH_TIMEOUT(chains.count(), 1, 5000);
        QCOMPARE(chains.at(0).at(0).toBool(), false);
        QCOMPARE(window->session()->retry_delay_ms(), 4 * SessionController::RETRY_FIRST_MS);

        QVERIFY(server_->restart());
        QCOMPARE(server_->base_url(), address);
        QTRY_VERIFY_WITH_TIMEOUT(connected(*window), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window->api().meta() != nullptr, 5000);
        QVERIFY(!window->session()->offline());
        QVERIFY(!window->session()->login_dialog());
    }

    // A request that fails for the network sends a health probe at once, and the probe's
    // failure turns the label offline: within a second of the failure shown.
    void a_failed_request_turns_the_label()
    {
        auto window = open_window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->api().meta() != nullptr, 10000);
        QVERIFY(connected(*window));
        server_->stop();
        type(*window, QStringLiteral("NHY GP"));  // not cached: the search itself fails
        QTRY_VERIFY_WITH_TIMEOUT(window->command_bar()->has_error(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(label(*window), offline_text(), 1000);
    }
};

QTEST_MAIN(TestConnectionLabel)
#include "test_connection_label.moc"
