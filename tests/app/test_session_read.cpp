// The stored session opened off the GUI thread, as the program starts: the token arrives
// through `finished`, a legacy clear token is sealed on the way, and the main window built
// before the token is there holds back the commands typed meanwhile and then runs them,
// signed in, against the real stand-in. Needs the sandbox's Secret Service (run-test.sh).
#include <QtTest>

#include <QSignalSpy>

#include <memory>

#include "core/api_client.h"
#include "functions/function_table.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/session_read.h"
#include "core/session_seal.h"
#include "core/settings.h"
#include "support/server_process.h"

namespace {

QString stored_session(AccountSettings& store)
{
    return store.value(QStringLiteral("server/session")).toString();
}

QStringList mnemonics_on_screen(const MainWindow& window)
{
    QStringList out;
    for (const auto& [name, panel] : window.dock_shell()->open_panels()) out << panel->MNEMONIC();
    return out;
}

}  // namespace

class SessionReadTest : public QObject {
    Q_OBJECT

    ServerProcess server_;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run through run-test.sh");
        register_all();
        QVERIFY(server_.start());
    }

    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
    }

    void nothing_stored_is_ready_at_once()
    {
        SessionRead read(QString{});
        QVERIFY(read.ready());
        QVERIFY(read.token().isEmpty());
    }

    // Each stored form arrives later, on the GUI thread, with the token behind it (or none).
    void opens_off_the_gui_thread_data()
    {
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("token");
        QTest::newRow("sealed") << true << QString() << "tok_sealed_0123456789";
        QTest::newRow("unknown handle") << false << "secret:0123456789abcdef0123456789abcdef" << "";
        QTest::newRow("legacy clear token") << false << "tok_legacy_0123456789" << "tok_legacy_0123456789";
    }

    void opens_off_the_gui_thread()
    {
        QFETCH(bool, sealed);
        QFETCH(QString, stored);
        QFETCH(QString, token);
        auto store = open_qsettings();
        if (sealed) {
            QVERIFY(save_session(token, store.get()));
            stored = stored_session(*store);
        } else {
            store->setValue(QStringLiteral("server/session"), stored);
            store->sync();
        }

        SessionRead read(stored, store.get());
        QSignalSpy finished(&read, &SessionRead::finished);
        read.start();
        QVERIFY(!read.ready());  // delivered through the event loop, never inside start()
        QVERIFY(finished.wait(10000));
        QVERIFY(read.ready());
        QCOMPARE(read.token(), token);
        QCOMPARE(finished.at(0).at(0).toString(), token);

        // A legacy clear token leaves the store sealed; the others leave it as it was.
        const QString after = stored_session(*store);
        if (stored == token) {
            QVERIFY(after.startsWith(QLatin1String(session_seal::PREFIX)));
            QVERIFY(!after.contains(token));
            QCOMPARE(session_seal::unprotect(after), token);
        } else {
            QCOMPARE(after, stored);
        }
        if (after.startsWith(QLatin1String(session_seal::PREFIX))) session_seal::discard(after);
    }

    // The window is up before the token; a command typed meanwhile opens once the token is
    // there, and the client holds the token by then.
    void commands_wait_for_the_token()
    {
        const QString token = server_.demo_token();
        QVERIFY(!token.isEmpty());
        auto store = open_qsettings();
        QVERIFY(save_session(token, store.get()));
        const QString stored = stored_session(*store);

        SessionRead read(stored);
        MainWindow window(ClientSettings{server_.base_url(), QString()}, &read);
        read.start();  // as the program does, once the window is built
        QVERIFY(!read.ready());
        QVERIFY(window.api().token().isEmpty());
        window.execute(QStringLiteral("HELP"));
        QVERIFY(!mnemonics_on_screen(window).contains(QStringLiteral("HELP")));

        QTRY_VERIFY_WITH_TIMEOUT(mnemonics_on_screen(window).contains(QStringLiteral("HELP")), 10000);
        QCOMPARE(window.api().token(), token);
        session_seal::discard(stored);
    }
};

QTEST_MAIN(SessionReadTest)
#include "test_session_read.moc"
