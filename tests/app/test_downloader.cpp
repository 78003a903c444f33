/*
 * Exercises the path an update takes on the client: parsing the answer's length, choosing a
 * private folder and file name, downloading and checking the digest, then closing the windows
 * before the installer or a new copy of the program starts. One server process, started before the
 * first test, offers a version newer than the client's and serves the test downloads; an
 * in-process server covers an answer with an oversized length. The tests read outcomes from the
 * downloader's signals and from the file at the target path, which the download tests share. Hooks
 * stand in for quitting, and in the last test for starting a program, so the test process outlives
 * both.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <memory>
#include <sys/stat.h>

#include "core/downloader.h"
#include "shell/relaunch.h"
#include "support/server_process.h"
#include "core/update_checker.h"

namespace {

// Records whether it was closed, and whether the installer had already run by then.
class ShutdownWindow : public QWidget {
public:
    QString log_path;
    bool closed = false;
    bool log_existed_at_close = false;

protected:
    // The log file is written by the installer, so its presence at this moment means the installer
    // started too early. The check has to happen here, because by the time the test looks the
    // installer may have run legitimately.
    void closeEvent(QCloseEvent* event) override
    {
        closed = true;
        log_existed_at_close = QFile::exists(log_path);
        QWidget::closeEvent(event);
    }
};

// The version the stand-in offers: one minor version past the client's own.
QString offered_version()
{
    // For a client version of 1.4.2 this gives 1.5.0. value() yields 0 for a part that the parsed
    // list lacks, so a short version still gives three parts.
    const QList<quint64> v = parse_version(QString::fromLatin1(CLIENT_VERSION));
    return QStringLiteral("%1.%2.0").arg(v.value(0)).arg(v.value(1) + 1);
}

// Answers every request with `head`, then `body`, then closes the connection.
class FixedAnswerServer : public QTcpServer {
public:
    QByteArray head, body;

    FixedAnswerServer()
    {
        // Port 0 lets the system pick a free port; url() reads the chosen one back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    // head and body are read when the request arrives, so a test may fill them
                    // after construction. disconnectFromHost() then closes only once the pending
                    // bytes are written.
                    s->write(head + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
};

int mode_of(const QString& path)
{
    struct stat st {};
    // lstat looks at a link itself, not at what it points to, so a planted link cannot pass for a
    // private folder. The mask drops the file type but keeps the setuid, setgid and sticky bits: a
    // directory's 040700 becomes 0700. -1 means the path could not be examined and equals no real
    // mode.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace

// Qt Test runs the test slots in the order declared, and a slot ending in _data supplies the rows
// for its namesake. The download tests work on one target path, so whatever a test leaves there
// meets the next one.
class TestDownloader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void content_length_parser_data();
    void content_length_parser();
    void installer_name_from_parsed_version_data();
    void installer_name_from_parsed_version();
    void installer_folder_is_private();
    void installer_folder_never_follows_a_link();
    void sha256_of_file();

    void download_reports_progress_and_verifies_data();
    void download_reports_progress_and_verifies();
    void download_failures_leave_no_file_data();
    void download_failures_leave_no_file();
    void unwritable_target_fails();
    void oversized_installer_is_refused();
    void cancel_mid_download_is_silent();

    void offered_update_installs();
    void relaunch_starts_own_executable_after_closing_windows();

private:
    QVariantMap manifest_for(const QString& file_path, const QString& sha256) const;
    QString big_sha256() const;
    QString target_for(const QString& version) const;

    // Started in initTestCase() and released in cleanupTestCase(); the helpers that build
    // addresses or fetch the big file need it running.
    std::unique_ptr<ServerProcess> server_;
};

void TestDownloader::initTestCase()
{
    // Tests close their windows on purpose. Without this, closing the last one would ask the
    // application to quit while tests are still running.
    qApp->setQuitOnLastWindowClosed(false);
    server_ = std::make_unique<ServerProcess>(QStringList{"--offer-version", offered_version(), "--test-routes"});
    QVERIFY(server_->start());
}

void TestDownloader::cleanupTestCase() { server_.reset(); }

// Runs after every test function and data row, failed ones included. The hooks capture a test's
// local variables by reference, so they must not outlive it, and the log variable would go on
// naming a file in a deleted temporary folder.
void TestDownloader::cleanup()
{
    set_relaunch_hooks({});
    qunsetenv("TAVREL_INSTALLER_LOG");
}

QVariantMap TestDownloader::manifest_for(const QString& file_path, const QString& sha256) const
{
    return {{"version", offered_version()}, {"url", server_->base_url() + file_path}, {"sha256", sha256}};
}

// Hashes the bytes the server really sends, so the expected digest does not depend on any
// manifest. The result is lower-case hex, and each call fetches the file again.
QString TestDownloader::big_sha256() const
{
    const ServerProcess::Reply r = server_->call("GET", "/downloads/test/file/big");
    return QString::fromLatin1(QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex());
}

// Built from the same two functions that the folder and name tests check; the successful download
// test confirms that the downloader saves to this path.
QString TestDownloader::target_for(const QString& version) const
{
    return QDir(installer_folder()).filePath(installer_file_name(version));
}

void TestDownloader::content_length_parser_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("expected");  // -1: not a number
    // A header that is missing, empty or blank counts as length 0, not as an error, so an answer
    // without a length can still be downloaded.
    QTest::newRow("missing") << QByteArray() << false << qint64(0);
    QTest::newRow("empty") << QByteArray("") << true << qint64(0);
    QTest::newRow("blank") << QByteArray("  ") << true << qint64(0);
    QTest::newRow("number") << QByteArray("798777") << true << qint64(798777);
    QTest::newRow("padded") << QByteArray(" 12 ") << true << qint64(12);
    QTest::newRow("letters") << QByteArray("abc") << true << qint64(-1);
    QTest::newRow("digits then letters") << QByteArray("12abc") << true << qint64(-1);
    QTest::newRow("negative") << QByteArray("-5") << true << qint64(-1);
    QTest::newRow("decimal") << QByteArray("1.5") << true << qint64(-1);
    QTest::newRow("list") << QByteArray("12, 12") << true << qint64(-1);
    // Longer than the 19 digits of the largest qint64, so it must be rejected rather than wrapped
    // or clamped.
    QTest::newRow("overflow") << QByteArray("99999999999999999999999") << true << qint64(-1);
}

void TestDownloader::content_length_parser()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, present);
    QFETCH(qint64, expected);
    // A null pointer means the header was absent, which is distinct from a header that is present
    // but empty.
    const std::optional<qint64> n = parse_content_length(present ? &header : nullptr);
    // The -1 rows expect no value at all; a row with 0 expects a value that equals 0.
    QCOMPARE(n.has_value(), expected >= 0);
    if (n) QCOMPARE(*n, expected);
}

void TestDownloader::installer_name_from_parsed_version_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "0.107.0" << "terminal-setup-0.107.0.sh";
    QTest::newRow("leading v dropped") << "v0.107.0" << "terminal-setup-0.107.0.sh";
    // The name comes from the parsed numbers, not from the raw text: 00 becomes 0 and 0107 becomes
    // 107, and no third part is added.
    QTest::newRow("zeros normalised") << "00.0107" << "terminal-setup-0.107.sh";
    QTest::newRow("path junk refused") << "../../0.107" << "";
    QTest::newRow("beta refused") << "0.107-beta" << "";
}

void TestDownloader::installer_name_from_parsed_version()
{
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(installer_file_name(version), name);
}

void TestDownloader::installer_folder_is_private()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY(!runtime.isEmpty());
    const QString expected = QDir(runtime).filePath("tavrel-terminal");
    QDir(expected).removeRecursively();
    QVERIFY(QDir().mkdir(expected));
    // Qt uses one hex digit each for owner, user, group and other, so 0x7777 is mode 0777 on disk.
    // installer_folder() must tighten an existing folder to 0700, not merely create new ones that
    // way.
    QVERIFY(QFile::setPermissions(expected, QFileDevice::Permissions(0x7777)));  // a loose leftover
    QCOMPARE(installer_folder(), expected);
    QCOMPARE(mode_of(expected), 0700);
}

void TestDownloader::installer_folder_never_follows_a_link()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString planted = QDir(runtime).filePath("tavrel-terminal");
    // The name has to be free, or the link below could not be created.
    QDir(planted).removeRecursively();
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), planted));
    const QString folder = installer_folder();
    // The link goes before the checks, since a failed QVERIFY returns at once and would leave it
    // in place for the later tests.
    QFile::remove(planted);
    QVERIFY(!folder.isEmpty());
    QVERIFY(folder != planted);
    // With the runtime folder's name taken by a link, a different folder must be chosen, and it is
    // held to the same 0700 mode.
    QVERIFY(folder.endsWith("/tavrel-terminal/updates"));
    QCOMPARE(mode_of(folder), 0700);
}

void TestDownloader::sha256_of_file()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("abc"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing flushes the buffered bytes; before that sha256_of() might read an empty file.
    f.close();
    QCOMPARE(sha256_of(f.fileName()), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(sha256_of(dir.filePath("missing")), QString());
}

void TestDownloader::download_reports_progress_and_verifies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("length");
    QTest::newRow("with length") << "/downloads/test/file/big" << false << true;
    QTest::newRow("upper-case digest") << "/downloads/test/file/big" << true << true;
    // The chunked file is checked against the big file's digest, so it must carry the same bytes;
    // only the announced length differs.
    QTest::newRow("no length header") << "/downloads/test/file/chunked" << false << false;
}

void TestDownloader::download_reports_progress_and_verifies()
{
    QFETCH(QString, path);
    QFETCH(bool, upper);
    QFETCH(bool, length);
    const QString sha = upper ? big_sha256().toUpper() : big_sha256();
    Downloader d(manifest_for(path, sha));
    QSignalSpy progress(&d, &Downloader::progress);
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    d.start();
    // Waiting for the sum ends the wait on either outcome, so a failure shows up at once in the
    // next check instead of as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 15000);
    QCOMPARE(failed.count(), 0);

    // Chunks of 262144 bytes, the last one shorter; the total is the length or 0.
    const qint64 size = 3 * 262144 + 12345;
    // The size is 3 * 262144 + 12345 = 798777 bytes: three full chunks and a last one of 12345,
    // hence four signals. Each carries the running count, not the size of its chunk.
    QCOMPARE(progress.count(), 4);
    const QList<qint64> received{262144, 524288, 786432, size};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(progress.at(i).at(0).toLongLong(), received.at(i));
        QCOMPARE(progress.at(i).at(1).toLongLong(), length ? size : 0);
    }
    const QString file = finished.at(0).at(0).toString();
    QCOMPARE(file, target_for(offered_version()));
    QCOMPARE(QFileInfo(file).size(), size);
    // sha256_of() returns lower-case hex, so the upper-case row has to be lowered to compare.
    QCOMPARE(sha256_of(file), sha.toLower());
    // The owner needs the execute bit to run the installer, and nobody else gets access.
    QCOMPARE(mode_of(file), 0700);
    QFile::remove(file);
}

void TestDownloader::download_failures_leave_no_file_data()
{
    QTest::addColumn<QString>("url");     // "{base}" is the server; "{manifest:X}" fetches variant X
    QTest::addColumn<QString>("sha256");  // "{big}": the right digest of the big file
    QTest::addColumn<QString>("message");  // exact, or a prefix when it ends in "…"
    QTest::newRow("digest mismatch") << "{manifest:bad-sha256}" << "" << "download corrupted (sha256 mismatch) — update aborted";
    QTest::newRow("no checksum") << "{base}/downloads/terminal-setup-{offered}.sh" << ""
                                 << "this update has no checksum — refusing to install it";
    // The rows from here on carry a real digest, so the refusal for a missing checksum cannot hide
    // the failure each one is about.
    QTest::newRow("403") << "{base}/downloads/test/file/status-403" << "{big}" << "download failed: HTTP 403";
    QTest::newRow("404") << "{base}/downloads/terminal-setup-9.9.9.sh" << "{big}" << "download failed: HTTP 404";
    QTest::newRow("length not a number") << "{base}/downloads/test/file/length-abc" << "{big}" << "download failed: …";
    QTest::newRow("length with letters") << "{base}/downloads/test/file/length-12abc" << "{big}"
                                         << "download failed: the answer's Content-Length is not a number";
    QTest::newRow("plain http elsewhere") << "http://updates.example/terminal-setup-0.107.0.sh" << "{big}"
                                          << "download failed: refusing plain http to updates.example";
    // localhost reaches the same machine, yet it counts as another host: the names are compared,
    // not where they lead.
    QTest::newRow("redirect to another host") << "{base}/downloads/test/file/redirect-away" << "{big}"
                                              << "download failed: refusing a redirect to another scheme, host or port: http://localhost:…";
    QTest::newRow("redirect to another port") << "{base}/downloads/test/file/redirect-port" << "{big}"
                                              << "download failed: refusing a redirect to another scheme, host or port: http://127.0.0.1:…";
    QTest::newRow("nothing listening") << "http://127.0.0.1:9/setup.sh" << "{big}" << "download failed: …";
}

void TestDownloader::download_failures_leave_no_file()
{
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(QString, message);
    QVariantMap manifest;
    if (url.startsWith("{manifest:")) {
        // "{manifest:" is 10 characters long, so "{manifest:bad-sha256}" leaves "bad-sha256}", and
        // chopping one character gives the variant "bad-sha256". The sha256 column is not used for
        // such rows.
        const QString variant = url.mid(10).chopped(1);
        const std::optional<QVariantMap> m = fetch_latest(server_->base_url() + "/downloads/test/manifest/" + variant);
        QVERIFY(m);
        manifest = *m;
    } else {
        url.replace("{base}", server_->base_url()).replace("{offered}", offered_version());
        manifest = {{"version", offered_version()}, {"url", url}, {"sha256", sha256 == "{big}" ? big_sha256() : sha256}};
    }
    // The file is named after the manifest's version, not its address, so this is the right path
    // even for the row that asks for 9.9.9. An old file is removed first, or the last check would
    // blame this download for it.
    const QString target = target_for(offered_version());
    QFile::remove(target);

    Downloader d(manifest);
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    d.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 15000);
    QCOMPARE(finished.count(), 0);
    const QString got = failed.at(0).at(0).toString();
    // 0x2026 is the "…" character: "download failed: …" accepts any message starting with
    // "download failed: ". Other rows must match in full.
    if (message.endsWith(QChar(0x2026))) QVERIFY2(got.startsWith(message.chopped(1)), qPrintable(got));
    else QCOMPARE(got, message);
    QVERIFY(!QFile::exists(target));
}

void TestDownloader::unwritable_target_fails()
{
    // Something that is not a file stands where the installer goes.
    const QString target = target_for(offered_version());
    QFile::remove(target);
    // A directory with something inside cannot be overwritten by a file or removed as an empty
    // one, so the download itself succeeds and only the final replacement fails.
    QVERIFY(QDir().mkpath(target + "/inside"));
    Downloader d(manifest_for("/downloads/test/file/big", big_sha256()));
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    d.start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QCOMPARE(finished.count(), 0);
    QVERIFY(failed.at(0).at(0).toString().startsWith("download failed: cannot replace "));
    // QFile::remove() does not delete directories, so leaving this one would make the later
    // downloads to the same path fail.
    QVERIFY(QDir(target).removeRecursively());
}

void TestDownloader::oversized_installer_is_refused()
{
    // Announced far over the limit; the first bytes follow, then the server hangs up.
    FixedAnswerServer fake;
    // The announced length is just one byte over the limit, which pins the boundary itself.
    fake.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(INSTALLER_MAX_BYTES + 1) + "\r\n\r\n";
    // Three full chunks are on offer, so a downloader that started on the body would report
    // progress and fail the check for none.
    fake.body = QByteArray(3 * DOWNLOAD_CHUNK_BYTES, 'x');
    const QString target = target_for(offered_version());
    QFile::remove(target);
    Downloader d({{"version", offered_version()}, {"url", fake.url("/setup.sh")}, {"sha256", big_sha256()}});
    QSignalSpy progress(&d, &Downloader::progress);
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    d.start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("download failed: the installer is too large (more than 512 MiB)"));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(progress.count(), 0);  // refused before any body byte
    QVERIFY(!QFile::exists(target));
}

void TestDownloader::cancel_mid_download_is_silent()
{
    // The server sends 300000 bytes, then the rest three seconds later.
    Downloader d(manifest_for("/downloads/test/file/slow", big_sha256()));
    QSignalSpy progress(&d, &Downloader::progress);
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    QSignalSpy ended(&d, &Downloader::ended);
    // Cancelling from the progress handler ties the cancel to the first chunk rather than to a
    // timer.
    connect(&d, &Downloader::progress, &d, [&d] { d.cancel(); });
    d.start();
    QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 1, 15000);
    QVERIFY(d.cancelled());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(target_for(offered_version())), 5000);
    // Until the download's thread is done: whatever it reported has arrived by then.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    // The counts are compared again after the end, since a late progress, finished or failed
    // signal would otherwise go unnoticed.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!QFile::exists(target_for(offered_version())));
}

void TestDownloader::offered_update_installs()
{
    const std::optional<QVariantMap> manifest = fetch_latest(server_->base_url() + "/downloads/latest.json");
    QVERIFY(manifest);
    // Holds because the server was started with a version one minor step past the client's.
    QVERIFY(is_newer(manifest->value("version").toString()));
    Downloader d(*manifest);
    QSignalSpy finished(&d, &Downloader::finished);
    QSignalSpy failed(&d, &Downloader::failed);
    d.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 15000);
    QCOMPARE(failed.count(), 0);
    const QString installer = finished.at(0).at(0).toString();

    QTemporaryDir dir;
    const QString log = dir.filePath("installer.log");
    // The installer is a separate process and inherits this variable, so it must be set before the
    // start.
    qputenv("TAVREL_INSTALLER_LOG", QFile::encodeName(log));
    ShutdownWindow window;
    window.log_path = log;
    window.show();
    int quits = 0;
    // The start hook is left empty, so the installer really runs; only quitting is replaced, by a
    // counter, as a real quit would end the tests.
    set_relaunch_hooks({{}, [&quits] { ++quits; }});

    QVERIFY(run_installer_and_quit(installer));
    QVERIFY(window.closed);
    QVERIFY(!window.log_existed_at_close);
    QCOMPARE(quits, 1);

    // The installer runs on its own after the call returns, so its log may appear later; waiting
    // for a size above 0 avoids reading a file just created.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, 10000);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray line = f.readAll();
    // Only the end of the line is compared, which fixes the arguments and their order but not the
    // text before them.
    QVERIFY2(line.endsWith(" /SILENT /SUPPRESSMSGBOXES /NORESTART /FORCECLOSEAPPLICATIONS\n"), line.constData());
    QFile::remove(installer);
}

void TestDownloader::relaunch_starts_own_executable_after_closing_windows()
{
    ShutdownWindow window;
    window.show();
    QStringList events;
    QString program;
    // The placeholder makes the emptiness check below meaningful: the list is empty only if the
    // hook ran and was given no arguments.
    QStringList arguments{"unset"};
    // This hook starts nothing and returns true to report success, so relaunch_and_quit() goes on
    // to the quit hook. Each entry records the window's state at that moment, which proves the
    // order close, start, quit.
    set_relaunch_hooks({[&](const QString& p, const QStringList& a) {
                            events << (window.closed ? "start after close" : "start before close");
                            program = p;
                            arguments = a;
                            return true;
                        },
                        [&] { events << "quit"; }});
    QVERIFY(relaunch_and_quit());
    QCOMPARE(events, (QStringList{"start after close", "quit"}));
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    QVERIFY(arguments.isEmpty());
    // With the window already closed, the call hands back the application object.
    QCOMPARE(close_windows_first(), QCoreApplication::instance());
}

// Creates the application object before any slot runs; initTestCase() and the windows depend on
// it.
QTEST_MAIN(TestDownloader)
#include "test_downloader.moc"
