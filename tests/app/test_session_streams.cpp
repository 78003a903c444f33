// Quote streams follow the session of the shared request client, against the real stand-in:
// at sign-out the client closes an open stream itself (even when the server never hears of
// the sign-out), a signed-out stream makes no attempt, and after the next sign-in it
// connects again under the new session, not the old one.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include "core/api_client.h"
#include "core/pref_sync.h"
#include "core/quote_stream.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "core/usage_reporter.h"
#include "shell/account/login_dialog.h"

namespace {

// A window as the shell builds it, reduced to what the controller talks to.
struct Rig {
    QWidget window;
    QLabel* label = nullptr;
    std::unique_ptr<AccountSettings> store;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PreferenceSync> prefs;
    std::unique_ptr<ActivityReporter> activity;
    std::unique_ptr<SessionController> session;

    Rig(const QString& url, const QString& token, const QString& store_file)
    {
        label = new QLabel(QStringLiteral("connecting…"), &window);
        store = std::make_unique<AccountSettings>(store_file);
        api = std::make_unique<ApiClient>(url, token);
        prefs = std::make_unique<PreferenceSync>(*api, store.get());
        activity = std::make_unique<ActivityReporter>(*api);
        session = std::make_unique<SessionController>(
            *api, label, [](const QString&, int) {}, *prefs, *activity, [] {}, &window, store.get());
        window.show();
    }
};

}  // namespace

class TestSessionStreams : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> server_;
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>(
            QStringList{QStringLiteral("--test-routes"), QStringLiteral("--quote-rate"), QStringLiteral("50")});
        QVERIFY(server_->start());
    }
    void cleanupTestCase() { server_.reset(); }

    void stream_follows_sign_out_and_sign_in()
    {
        const QString old_token = server_->demo_token();
        QVERIFY(!old_token.isEmpty());
        // The revocation fails on the server, so only the client can end the old stream.
        QCOMPARE(server_->call("POST", QStringLiteral("/test/faults"),
                               R"({"path": "/v1/auth/logout", "method": "POST", "kind": "500"})")
                     .status,
                 201);

        Rig r(server_->base_url(), old_token, dir_.filePath(QStringLiteral("store.ini")));
        StreamClient stream(*r.api);
        QSignalSpy connected(&stream, &StreamClient::connected_changed);
        QSignalSpy quotes(&stream, &StreamClient::quote);
        stream.set_subscriptions({2001});
        stream.start();
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() > 0, 10000);

        r.session->logout();
        QVERIFY(!stream.is_connected());
        QCOMPARE(connected.count(), 2);
        QCOMPARE(connected.last().at(0).toBool(), false);
        QVERIFY(stream.is_active());
        QVERIFY(stream.is_waiting_for_session());
        // The server still holds the old session: the client closed the stream by itself.
        QTRY_COMPARE_WITH_TIMEOUT(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, old_token).status, 200, 5000);
        QCOMPARE(server_->call("DELETE", QStringLiteral("/test/faults")).status, 204);

        // The next sign-in: the stream connects again, under the new session.
        LoginDialog* dialog = r.session->login_dialog();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("email"))->setText(server_->demo_email());
        dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(server_->demo_password());
        QSignalSpy signed_in(r.session.get(), &SessionController::signed_in);
        dialog->_sign_in();
        QTRY_COMPARE_WITH_TIMEOUT(signed_in.count(), 1, 10000);
        const QString new_token = r.api->token();
        QVERIFY(!new_token.isEmpty() && new_token != old_token);
        QVERIFY(!stream.is_waiting_for_session());
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 3, 10000);
        QCOMPARE(connected.last().at(0).toBool(), true);

        // Ending the old session leaves the stream alone: quotes go on arriving.
        QCOMPARE(server_->call("POST", QStringLiteral("/v1/auth/logout"), {}, old_token).status, 204);
        const int after_old = static_cast<int>(quotes.count());
        QTRY_VERIFY_WITH_TIMEOUT(quotes.count() > after_old + 20, 10000);
        QCOMPARE(connected.count(), 3);
        // Ending the new one closes it: the stream held the new session.
        QCOMPARE(server_->call("POST", QStringLiteral("/v1/auth/logout"), {}, new_token).status, 204);
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 4, 10000);
        QCOMPARE(connected.last().at(0).toBool(), false);
        stream.stop();
    }

    // A stream built before any session waits for one instead of knocking with no token,
    // and a reconfigure to another address moves it there.
    void reconfigure_moves_a_stream()
    {
        ApiClient api(QStringLiteral("http://127.0.0.1:9"), QString());
        StreamClient stream(api);
        QSignalSpy connected(&stream, &StreamClient::connected_changed);
        stream.set_subscriptions({1001});
        stream.start();
        QVERIFY(stream.is_active());
        QVERIFY(stream.is_waiting_for_session());

        api.reconfigure(server_->base_url(), server_->demo_token());
        reconfigure_streams(api);
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
        QVERIFY(stream.is_connected());

        api.reconfigure(server_->base_url(), QString());
        reconfigure_streams(api);
        QCOMPARE(connected.count(), 2);
        QVERIFY(!stream.is_connected());
        QVERIFY(stream.is_waiting_for_session());
        api.close();
    }
};

QTEST_MAIN(TestSessionStreams)
#include "test_session_streams.moc"
