// Start-up, restart and shut-down of the real terminal-server binary.
#include "support/server_process.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

QByteArray login_body(const QString& email, const QString& password)
{
    return QJsonDocument(QJsonObject{{"username", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

}  // namespace

class ServerLifecycleTest : public QObject {
    Q_OBJECT
private slots:
    // Two servers run in turn over one folder. The password must be new in three ways: well
    // formed, unequal to the old one, and the old one refused at sign-in.
    void demo_password_changes_at_every_start()
    {
        ServerProcess first;
        QVERIFY(first.start());
        const QString old_password = first.demo_password();
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{16,}$").match(old_password).hasMatch());
        QVERIFY(!first.demo_token().isEmpty());
        first.stop();

        // The same data folder (a later --data wins over the one ServerProcess passes).
        ServerProcess second({"--data", first.data_dir()});
        QVERIFY(second.start());
        QVERIFY(second.demo_password() != old_password);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{16,}$").match(second.demo_password()).hasMatch());
        // A different printed password would not prove the old one is dead, so the running server
        // is asked: 401 means it no longer signs in.
        QCOMPARE(second.call("POST", "/v1/auth/login", login_body(second.demo_email(), old_password)).status, 401);
        QVERIFY(!second.demo_token().isEmpty());
    }

    void first_line_then_clean_stop_on_signals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void first_line_then_clean_stop_on_signals()
    {
        QFETCH(int, signal);
        QTemporaryDir root;
        const QString data = root.filePath("nested/data");  // missing: the server creates it
        QProcess p;
        p.start(QStringLiteral(TERMINAL_SERVER_BIN), {"--port", "0", "--data", data});
        QVERIFY(p.waitForStarted());
        // Waits for a whole line, since readLine on a partly arrived one would return a fragment
        // and fail the match below.
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 10000);
        const QString line = QString::fromUtf8(p.readLine());
        // The leading [1-9] rules out port 0: the server was asked for 0 and must print the port
        // it really got.
        QVERIFY2(QRegularExpression(R"(^listening on http://127\.0\.0\.1:[1-9][0-9]*\n$)").match(line).hasMatch(),
                 qPrintable(line));

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(data).constData(), &st), 0);
        // The mask drops the file-type bits of st_mode, leaving the permissions: 0700 is the owner
        // alone.
        QCOMPARE(int(st.st_mode & 0777), 0700);

        ::kill(static_cast<pid_t>(p.processId()), signal);
        QVERIFY(p.waitForFinished(5000));
        // Qt reports a process killed by an unhandled signal as CrashExit, so NormalExit shows
        // that the server caught the signal and ended itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Without --demo-account there is no second line on stdout.
        QVERIFY(!p.readAllStandardOutput().contains("demo account"));
    }

    void bad_command_lines_are_refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no port") << QStringList{"--data", "x"};
        // 70000 is above 65535, the highest TCP port.
        QTest::newRow("port out of range") << QStringList{"--port", "70000", "--data", "x"};
        QTest::newRow("no data") << QStringList{"--port", "0"};
        QTest::newRow("unknown option") << QStringList{"--port", "0", "--data", "x", "--open-to-all"};
    }
    void bad_command_lines_are_refused()
    {
        QFETCH(QStringList, args);
        QTemporaryDir root;
        QProcess p;
        // The relative folder "x" in the rows resolves here, so anything a server did create would
        // go away with root.
        p.setWorkingDirectory(root.path());
        p.start(QStringLiteral(TERMINAL_SERVER_BIN), args);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(ServerLifecycleTest)
#include "test_server_lifecycle.moc"
