/*
 * Runs real server processes and checks how they offer an installer for download, from the version
 * option on the command line to the script run by a shell. The offered version is fixed when a
 * server starts, so each test that needs one starts its own and shares nothing with the others. A
 * manifest gives the installer's address and hash, and the test follows that address back to the
 * same server to compare the bytes. The installer's log is checked by running the script in a
 * temporary folder. The option's parsing is tested directly, with no server.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>

#include "server/server_options.h"
#include "support/server_process.h"

class TestDownloadsRoutes : public QObject {
    Q_OBJECT
private slots:
    void manifest_names_its_installer_data();
    void manifest_names_its_installer();
    void unknown_files_and_test_variants_are_not_found();
    void installer_records_arguments_and_time_data();
    void installer_records_arguments_and_time();
    void offer_version_option_data();
    void offer_version_option();
};

namespace {

// Anything but a 200, or a body that is no JSON object, gives an empty object. Its members then
// read as empty text, so the caller's version check fails instead of crashing.
QJsonObject manifest_of(const ServerProcess& server)
{
    const ServerProcess::Reply r = server.call("GET", QStringLiteral("/downloads/latest.json"));
    if (r.status != 200) return {};
    return QJsonDocument::fromJson(r.body).object();
}

}  // namespace

void TestDownloadsRoutes::manifest_names_its_installer_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("version");
    // Without the option the server has to offer the version this test was built with.
    QTest::newRow("no option: the current client") << QStringList{} << TAVREL_VERSION;
    QTest::newRow("offered") << QStringList{"--offer-version", "0.107.0"} << "0.107.0";
    QTest::newRow("leading v kept") << QStringList{"--offer-version", "v0.108.1"} << "v0.108.1";
}

void TestDownloadsRoutes::manifest_names_its_installer()
{
    QFETCH(QStringList, args);
    QFETCH(QString, version);
    ServerProcess server(args);
    QVERIFY(server.start());

    // No token: the manifest and the installer are public.
    const QJsonObject m = manifest_of(server);
    QCOMPARE(m.value("version").toString(), version);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also refuses extra members.
    QCOMPARE(m.keys(), (QStringList{"notes", "sha256", "url", "version"}));
    QVERIFY(!m.value("notes").toString().isEmpty());

    const QUrl url(m.value("url").toString());
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    // The port is known only once the server runs, so the address in the manifest must be built
    // from the live one.
    QCOMPARE(url.port(), int(server.port()));
    // The version goes into the file name as written: v0.108.1 gives terminal-setup-v0.108.1.sh,
    // with the v.
    QCOMPARE(url.path(), QStringLiteral("/downloads/terminal-setup-%1.sh").arg(version));

    const ServerProcess::Reply file = server.call("GET", url.path());
    QCOMPARE(file.status, 200);
    QVERIFY(file.body.startsWith("#!/bin/sh\n"));
    // The hash is taken over the bytes as served, in lower-case hex, so the installer must come
    // out the same as when the manifest was made.
    QCOMPARE(m.value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()));
}

void TestDownloadsRoutes::unknown_files_and_test_variants_are_not_found()
{
    ServerProcess server({"--offer-version", "0.107.0"});
    QVERIFY(server.start());
    // Another version's installer, a near miss of the manifest's name and the test variants all
    // get the same answer, so nothing tells a switched-off route from an unknown one.
    for (const QString& path : {QStringLiteral("/downloads/terminal-setup-0.106.0.sh"), QStringLiteral("/downloads/latest.js"),
                               QStringLiteral("/downloads/test/manifest/big"), QStringLiteral("/downloads/test/file/big")}) {
        const ServerProcess::Reply r = server.call("GET", path);
        QCOMPARE(r.status, 404);
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("detail").toString(), QStringLiteral("not found"));
    }
    // With test routes the variants answer.
    ServerProcess testing({"--offer-version", "0.107.0", "--test-routes"});
    QVERIFY(testing.start());
    // 798777 bytes: three blocks of 256 KiB and a remainder, so a body cut at a block boundary
    // would show.
    QCOMPARE(testing.call("GET", "/downloads/test/file/big").body.size(), 3 * 262144 + 12345);
    QCOMPARE(testing.call("GET", "/downloads/test/file/status-403").status, 403);
    QCOMPARE(testing.call("GET", "/downloads/test/manifest/no-sha256").status, 200);
}

void TestDownloadsRoutes::installer_records_arguments_and_time_data()
{
    QTest::addColumn<bool>("named_log");
    QTest::newRow("TAVREL_INSTALLER_LOG") << true;
    QTest::newRow("state folder") << false;
}

void TestDownloadsRoutes::installer_records_arguments_and_time()
{
    QFETCH(bool, named_log);
    ServerProcess server({"--offer-version", "0.107.0"});
    QVERIFY(server.start());
    const ServerProcess::Reply file = server.call("GET", "/downloads/terminal-setup-0.107.0.sh");
    QCOMPARE(file.status, 200);

    QTemporaryDir dir;
    const QString script = dir.filePath("setup.sh");
    {
        // The inner scope closes the file, which flushes it to disk before the shell reads it.
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.body);
    }
    // The state folder does not exist yet, so in the second case the script has to create the path
    // to its log.
    const QString log = named_log ? dir.filePath("named.log") : dir.filePath("state/tavrel-terminal/installer.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in both cases, so that a fallback to the state folder stays inside the temporary
    // directory.
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    // The environment is inherited, so a variable already set on the machine must be removed for
    // the fallback to be tested.
    if (named_log) env.insert("TAVREL_INSTALLER_LOG", log);
    else env.remove("TAVREL_INSTALLER_LOG");

    // The second run shows that the log is appended to, not overwritten.
    for (int run = 0; run < 2; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {script, "/SILENT", "/NORESTART"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 3);  // two runs appended, then the final newline
    QVERIFY(lines.at(0).endsWith(" /SILENT /NORESTART"));
    // The first 20 characters are a UTC time such as 2024-05-01T12:00:00Z; the arguments follow
    // after a space.
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(lines.at(0).left(20)), Qt::ISODate);
    QVERIFY(at.isValid());
    QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 120);
}

void TestDownloadsRoutes::offer_version_option_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");
    // A whole argument list, program name first. Each row adds to a copy, so base stays the same
    // for the next.
    const QStringList base{"terminal-server", "--port", "0", "--data", "/tmp/x"};
    QTest::newRow("absent") << base << true << TAVREL_VERSION;
    QTest::newRow("plain") << (base + QStringList{"--offer-version", "0.107.0"}) << true << "0.107.0";
    QTest::newRow("junk is served as written") << (base + QStringList{"--offer-version", "0.107-beta"}) << true
                                               << "0.107-beta";
    // The version becomes part of the installer's path, where a slash would lead to another
    // folder.
    QTest::newRow("slash refused") << (base + QStringList{"--offer-version", "../0.107"}) << false << "";
    QTest::newRow("empty refused") << (base + QStringList{"--offer-version", ""}) << false << "";
    QTest::newRow("blank refused") << (base + QStringList{"--offer-version", "0.1 7"}) << false << "";
}

void TestDownloadsRoutes::offer_version_option()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, version);
    ServerOptions options;
    QString error;
    QCOMPARE(parse_server_options(args, &options, &error), ok);
    // The version is compared only when parsing succeeds; the empty one in the refused rows is a
    // filler.
    if (ok) QCOMPARE(options.offer_version, version);
    else QVERIFY(error.startsWith("bad offer version"));
}

QTEST_MAIN(TestDownloadsRoutes)
#include "test_downloads_routes.moc"
