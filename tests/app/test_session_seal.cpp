/*
 * Checks that a session token survives sealing and opening, both through the seal functions
 * directly and through the settings store, where the key server/session holds the sealed form.
 * Tests read the raw stored value next to the loaded token, so they see what was written as well
 * as what a start would use. init() empties the shared store before each test, so no case depends
 * on another. The case without a service needs another bus address, so it starts this same program
 * again with an environment variable set; that variable decides which tests run and which skip
 * themselves.
 */
#include <QtTest>

#include "core/session_seal.h"
#include "core/settings.h"

#include <QProcess>

// Token sealing against the sandbox's real Secret Service (a private session bus with an
// unlocked keyring). The "no Secret Service" case runs in a child copy of this program
// whose session bus address points nowhere.
class SessionSealTest : public QObject {
    Q_OBJECT

    static bool child_mode() { return qEnvironmentVariableIsSet("TAVREL_SEAL_CHILD"); }

    // Opens a new store object on each call, so it reads what save_session or load_settings wrote
    // through their own. A missing key and an empty value both come back as an empty string; tests
    // that must tell them apart ask contains() instead.
    static QString stored_session()
    {
        return open_qsettings()->value(QStringLiteral("server/session")).toString();
    }

private slots:
    // A skip here skips the whole run, since Qt Test runs no test function after initTestCase is
    // skipped. The child returns first because it is meant to run without a usable bus.
    void initTestCase()
    {
        if (child_mode())
            return;
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run through run-test.sh");
    }

    // Runs in the child too, which inherits the parent's environment and so empties the same store
    // before its own test.
    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
    }

    // The second row mixes characters of two and three UTF-8 bytes with one outside the basic
    // plane, which is a surrogate pair in QString, so a loss in either encoding would show up in
    // the comparison.
    void round_trip_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("ascii") << "tok_0123456789abcdef";
        QTest::newRow("non-ascii") << QStringLiteral("t\u00f8k\u00e9n \u2713 \u65e5\u672c \U0001F511");
        QTest::newRow("long") << QString(4096, u'x');
    }

    void round_trip()
    {
        if (child_mode())
            QSKIP("parent only");
        QFETCH(QString, token);
        const std::optional<QString> sealed = session_seal::protect(token);
        QVERIFY(sealed.has_value());
        QVERIFY(sealed->startsWith(QLatin1String(session_seal::PREFIX)));
        // Looks for the first eight characters rather than the whole token, so a sealed value
        // carrying only a shortened token would fail as well.
        QVERIFY(!sealed->contains(token.left(8)));
        QCOMPARE(session_seal::unprotect(*sealed), token);

        // Through the store: only the sealed form is written, and the next start reads it.
        QVERIFY(save_session(token));
        const QString stored = stored_session();
        QVERIFY(stored.startsWith(QLatin1String(session_seal::PREFIX)));
        QVERIFY(!stored.contains(token.left(8)));
        QCOMPARE(load_settings().session_token, token);
        // This value came from the direct protect() call and was not written to the store here, so
        // it is discarded by hand, while clear_session() deals with the one that save_session()
        // stored.
        session_seal::discard(*sealed);
        clear_session();
    }

    // None of these may be taken for a clear token. Both a broken handle after the known prefix
    // and a value with the dpapi: prefix must read as empty, whereas text with no such prefix is
    // handed back unchanged, as the legacy test shows.
    void unreadable_values_read_empty_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("unknown handle (another user's store)")
            << "secret:0123456789abcdef0123456789abcdef";
        QTest::newRow("damaged handle") << "secret:0123456789abcdef0123456789abcde!";
        QTest::newRow("upper-case handle") << "secret:0123456789ABCDEF0123456789ABCDEF";
        QTest::newRow("prefix only") << "secret:";
        QTest::newRow("windows sealed") << "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+s=";
        QTest::newRow("empty") << "";
    }

    void unreadable_values_read_empty()
    {
        if (child_mode())
            QSKIP("parent only");
        QFETCH(QString, stored);
        QCOMPARE(session_seal::unprotect(stored), QString());
        open_qsettings()->setValue(QStringLiteral("server/session"), stored);
        QCOMPARE(load_settings().session_token, QString());
    }

    // The first load returns the clear token and rewrites the key in sealed form; the second load
    // has only that sealed form to work from and must give the same token. After clear_session()
    // the remembered handle opens to nothing, so the secret itself is gone and not just the key.
    void legacy_plain_token_is_sealed_at_once()
    {
        if (child_mode())
            QSKIP("parent only");
        const QString plain = QStringLiteral("legacy-plain-token");
        QCOMPARE(session_seal::unprotect(plain), plain);
        open_qsettings()->setValue(QStringLiteral("server/session"), plain);

        QCOMPARE(load_settings().session_token, plain);
        const QString stored = stored_session();
        QVERIFY(stored.startsWith(QLatin1String(session_seal::PREFIX)));
        QCOMPARE(session_seal::unprotect(stored), plain);
        QCOMPARE(load_settings().session_token, plain);
        clear_session();
        QCOMPARE(session_seal::unprotect(stored), QString());
    }

    void empty_token_stored_as_empty()
    {
        if (child_mode())
            QSKIP("parent only");
        // An optional holding an empty string means success with nothing to seal; an optional
        // without a value means that sealing failed. Callers have to keep the two apart.
        QCOMPARE(session_seal::protect(QString()), std::optional<QString>(QString()));
        QVERIFY(save_session(QString()));
        auto store = open_qsettings();
        QVERIFY(store->contains(QStringLiteral("server/session")));
        QCOMPARE(stored_session(), QString());
        QCOMPARE(load_settings().session_token, QString());
    }

    // Handles are kept in local variables so they can be tried after the store has moved on: the
    // first must stop opening once the second is saved, and the second once the session is
    // cleared. Otherwise old tokens would pile up in the keyring.
    void replacing_or_clearing_drops_the_previous_secret()
    {
        if (child_mode())
            QSKIP("parent only");
        QVERIFY(save_session(QStringLiteral("first")));
        const QString first = stored_session();
        QVERIFY(save_session(QStringLiteral("second")));
        const QString second = stored_session();
        QVERIFY(first != second);
        QCOMPARE(session_seal::unprotect(first), QString());
        QCOMPARE(session_seal::unprotect(second), QStringLiteral("second"));
        clear_session();
        QVERIFY(!open_qsettings()->contains(QStringLiteral("server/session")));
        QCOMPARE(session_seal::unprotect(second), QString());
    }

    void without_secret_service_nothing_is_stored()
    {
        // Also keeps a child that is run without a function name from starting a child of its own.
        if (child_mode())
            QSKIP("parent only");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVREL_SEAL_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/tavrel-no-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        // A function name on the command line makes Qt Test run just that function, together with
        // initTestCase() and init().
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("no_service_child")});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // A skipped test also exits with code 0, so the PASS line is what proves that the child
        // really ran its checks.
        QVERIFY2(output.contains("PASS   : SessionSealTest::no_service_child()"), output.constData());
        // Tighter than the 30 second wait above: a child that finishes but spends 20 seconds or
        // more on the unreachable bus still fails.
        QVERIFY(timer.elapsed() < 20000);
    }

    // Runs only in the child started above.
    void no_service_child()
    {
        if (!child_mode())
            QSKIP("child only");
        // The result must have no value at all, since an empty string would mean that an empty
        // token had been sealed successfully.
        QVERIFY(!session_seal::protect(QStringLiteral("token")).has_value());

        // An earlier sealed value is replaced by nothing: the key is removed.
        open_qsettings()->setValue(QStringLiteral("server/session"),
                                    QStringLiteral("secret:0123456789abcdef0123456789abcdef"));
        QVERIFY(!save_session(QStringLiteral("token")));
        QVERIFY(!open_qsettings()->contains(QStringLiteral("server/session")));

        // A token kept in clear is still used by this run, but removed from the store.
        open_qsettings()->setValue(QStringLiteral("server/session"), QStringLiteral("plain"));
        QCOMPARE(load_settings().session_token, QStringLiteral("plain"));
        QVERIFY(!open_qsettings()->contains(QStringLiteral("server/session")));

        // A sealed value cannot be opened: no token, key kept for a later start.
        open_qsettings()->setValue(QStringLiteral("server/session"),
                                    QStringLiteral("secret:0123456789abcdef0123456789abcdef"));
        QCOMPARE(load_settings().session_token, QString());
    }
};

QTEST_MAIN(SessionSealTest)
#include "test_session_seal.moc"
