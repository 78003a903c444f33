/*
 * Checks the path of an update check: reading and comparing versions, choosing and judging the
 * address, fetching the manifest, and announcing an offer. The first steps are plain functions
 * tested from tables. The fetch and the checker run against a shared ServerProcess, a new one for
 * each offered version, or an in-process server that answers with a body of an exact size. For the
 * checker, the checked signal marks the end of a run, and update_available is counted after it.
 * TERMINAL_UPDATE_URL takes the place of the server's address, so cleanup() unsets it after each
 * run.
 */
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtConcurrent>

#include <memory>

#include "support/server_process.h"
#include "core/update_checker.h"

namespace {

// Answers every request with a 200 whose body (`body_bytes` long) is `start`, then letters,
// then `end`, announced by Content-Length or sent chunked.
class PaddedAnswerServer : public QTcpServer {
public:
    // Together they must not be longer than body_bytes, or the body cannot have the length asked
    // for.
    QByteArray start, end;
    qint64 body_bytes = 0;
    bool chunked = false;

    PaddedAnswerServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back with serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting when the signal arrives, so the loop takes them
            // until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A blank line ends the request headers, so the answer goes out once it is
                    // seen.
                    if (s->readAll().contains("\r\n\r\n")) s->write(answer());
                });
                // Frees the socket as soon as the client is gone, instead of with the server.
                // deleteLater() waits until the socket's own signal has been handled.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/latest.json").arg(serverPort()); }

private:
    QByteArray answer() const
    {
        // The letters fill what the two ends leave over: for 100 bytes with a start of 20 and an
        // end of 5, 75 letters go in between.
        const QByteArray body = start + QByteArray(body_bytes - start.size() - end.size(), 'a') + end;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // The client learns the size before it reads any of the body.
        if (!chunked) return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QByteArray out = head + "Transfer-Encoding: chunked\r\n\r\n";
        // Cuts the body into pieces of up to 4096 bytes, each led by its size in hexadecimal. A
        // body of 10000 bytes goes out as 1000, 1000 and 710, that is 4096, 4096 and 1808 bytes,
        // and the total is never announced.
        for (qsizetype at = 0; at < body.size(); at += 4096) {
            const QByteArray piece = body.mid(at, 4096);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        // The chunk of size zero ends the body. Without it the client would go on waiting for
        // more.
        return out + "0\r\n\r\n";
    }
};

// A version `delta` minor versions from the client's own ("0.106.0" and 1: "0.107.0").
QString minor_step(int delta)
{
    const QList<quint64> v = parse_version(QString::fromLatin1(CLIENT_VERSION));
    // The last piece is always 0, so the minor number alone decides: from 0.106.3, a delta of 1
    // gives 0.107.0 and a delta of -1 gives 0.105.0.
    return QStringLiteral("%1.%2.0").arg(v.value(0)).arg(static_cast<qint64>(v.value(1)) + delta);
}

}  // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void version_order_data();
    void version_order();
    void parse_version_pieces_data();
    void parse_version_pieces();
    void check_url_from_server_or_environment_data();
    void check_url_from_server_or_environment();
    void address_policy_data();
    void address_policy();

    void fetch_latest_counts_only_whole_manifests_data();
    void fetch_latest_counts_only_whole_manifests();
    void fetch_latest_refuses_oversized_manifests_data();
    void fetch_latest_refuses_oversized_manifests();
    void checker_offers_only_newer_versions_data();
    void checker_offers_only_newer_versions();
    void checker_is_silent_on_failures_data();
    void checker_is_silent_on_failures();

private:
    std::unique_ptr<ServerProcess> server_;  // offers 0.107.0, with the test variants
};

void TestUpdateChecker::initTestCase()
{
    // One server serves the whole class. If it does not start, Qt Test skips the test functions
    // instead of failing them one by one.
    server_ = std::make_unique<ServerProcess>(QStringList{"--offer-version", "0.107.0", "--test-routes"});
    QVERIFY(server_->start());
}

void TestUpdateChecker::cleanupTestCase() { server_.reset(); }

// The environment belongs to the whole process, so a value left behind would steer the checkers of
// later tests.
void TestUpdateChecker::cleanup() { qunsetenv("TERMINAL_UPDATE_URL"); }

void TestUpdateChecker::version_order_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    // Versions compare piece by piece as numbers, and the first difference decides. If one runs
    // out without a difference, the longer one is newer, even when the extra piece is 0.
    QTest::newRow("leading v, newer") << "v0.107.0" << "0.106.0" << true;
    QTest::newRow("several leading v") << "vv0.107.0" << "0.106.0" << true;
    QTest::newRow("equal") << "0.106.0" << "0.106.0" << false;
    QTest::newRow("older") << "0.105.99" << "0.106.0" << false;
    QTest::newRow("longer is newer") << "0.106.0.1" << "0.106.0" << true;
    QTest::newRow("longer zero is newer") << "0.106.0" << "0.106" << true;
    QTest::newRow("shorter is older") << "0.106" << "0.106.0" << false;
    // As numbers 1000 is above 999, while as text "1000" would sort before "999".
    QTest::newRow("numeric, not text order") << "0.1000.0" << "0.999.0" << true;
    QTest::newRow("major wins") << "1.0" << "0.999.999" << true;
    QTest::newRow("blanks trimmed") << "  0.107.0\n" << "0.106.0" << true;
    // From here on one side cannot be read as a version, and then nothing counts as newer.
    QTest::newRow("beta unreadable") << "0.107-beta" << "0.106.0" << false;
    QTest::newRow("empty") << "" << "0.106.0" << false;
    QTest::newRow("only v") << "v" << "0.106.0" << false;
    QTest::newRow("empty piece") << "0..107" << "0.106.0" << false;
    QTest::newRow("trailing dot") << "0.107." << "0.106.0" << false;
    QTest::newRow("sign") << "0.+107.0" << "0.106.0" << false;
    QTest::newRow("capital V") << "V0.107.0" << "0.106.0" << false;
    // An unreadable current version must also give no. Comparing with an empty list by length
    // alone would make any readable version look newer.
    QTest::newRow("current unreadable") << "0.107.0" << "x" << false;
}

void TestUpdateChecker::version_order()
{
    QFETCH(QString, latest);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(is_newer(latest, current), newer);
}

void TestUpdateChecker::parse_version_pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint64>>("pieces");
    QTest::newRow("plain") << "0.106.0" << QList<quint64>{0, 106, 0};
    QTest::newRow("v") << "v0.107.0" << QList<quint64>{0, 107, 0};
    // The pieces are numbers, so leading zeros vanish: "01.007" equals "1.7".
    QTest::newRow("leading zeros") << "01.007" << QList<quint64>{1, 7};
    QTest::newRow("single") << "7" << QList<quint64>{7};
    // One bad piece spoils the whole text. The result is an empty list, not the pieces read before
    // it.
    QTest::newRow("junk") << "0.107-beta" << QList<quint64>{};
    // A "v" is dropped only at the front of the text, not at the front of a piece.
    QTest::newRow("inner v") << "0.v107" << QList<quint64>{};
}

void TestUpdateChecker::parse_version_pieces()
{
    QFETCH(QString, text);
    QFETCH(QList<quint64>, pieces);
    QCOMPARE(parse_version(text), pieces);
}

void TestUpdateChecker::check_url_from_server_or_environment_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("url");
    QTest::newRow("server") << "" << "https://t.example" << "https://t.example/downloads/latest.json";
    // All slashes at the end go before the path is added, so no "//downloads" arises.
    QTest::newRow("trailing slashes") << "" << "https://t.example//" << "https://t.example/downloads/latest.json";
    // An address from the environment is complete: it gets no path and keeps its own last slash.
    QTest::newRow("environment unchanged") << "https://u.example/x/latest.json/" << "https://t.example"
                                           << "https://u.example/x/latest.json/";
}

void TestUpdateChecker::check_url_from_server_or_environment()
{
    QFETCH(QString, env);
    QFETCH(QString, server);
    QFETCH(QString, url);
    qputenv("TERMINAL_UPDATE_URL", env.toUtf8());  // empty counts as unset
    QCOMPARE(check_url(server), url);
    // The checker must use the same address as the free function, so both are compared with the
    // same text.
    QCOMPARE(UpdateChecker(server).url(), url);
}

void TestUpdateChecker::address_policy_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    // HTTPS may go to any host, plain HTTP only to this machine.
    QTest::newRow("https") << "https://updates.example/latest.json" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/latest.json" << true;
    QTest::newRow("http localhost") << "http://localhost/latest.json" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:9/latest.json" << true;
    QTest::newRow("http elsewhere") << "http://updates.example/latest.json" << false;
    // This host merely starts like the loopback address, so the host has to be compared whole, not
    // by its beginning.
    QTest::newRow("http lookalike") << "http://127.0.0.1.example/latest.json" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://updates.example/x" << false;
    QTest::newRow("not an address") << "latest.json" << false;
    QTest::newRow("blank inside") << "https://updates.example/a b" << false;
}

void TestUpdateChecker::address_policy()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // The function returns the reason for a refusal, and an empty text means the address is
    // allowed.
    QCOMPARE(update_url_error(url).isEmpty(), allowed);
}

void TestUpdateChecker::fetch_latest_counts_only_whole_manifests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("counts");
    QTest::newRow("latest") << "/downloads/latest.json" << true;
    // A redirect is followed while it stays on the same host. The last row leaves the host and
    // must give no manifest.
    QTest::newRow("redirect on the same host") << "/downloads/test/manifest/redirect-same" << true;
    QTest::newRow("upper-case digest") << "/downloads/test/manifest/upper-sha256" << true;
    // A manifest counts only as a whole: without its digest or its url it is dropped, though the
    // rest can be read.
    QTest::newRow("empty sha256") << "/downloads/test/manifest/no-sha256" << false;
    QTest::newRow("url missing") << "/downloads/test/manifest/no-url" << false;
    QTest::newRow("not JSON") << "/downloads/test/manifest/not-json" << false;
    QTest::newRow("not an object") << "/downloads/test/manifest/array" << false;
    QTest::newRow("404") << "/downloads/nothing.json" << false;
    QTest::newRow("403") << "/downloads/test/file/status-403" << false;
    QTest::newRow("redirect to another host") << "/downloads/test/manifest/redirect-away" << false;
}

void TestUpdateChecker::fetch_latest_counts_only_whole_manifests()
{
    QFETCH(QString, path);
    QFETCH(bool, counts);
    const std::optional<QVariantMap> m = fetch_latest(server_->base_url() + path);
    QCOMPARE(m.has_value(), counts);
    if (!counts) return;
    QCOMPARE(m->value("version").toString(), QStringLiteral("0.107.0"));
    QVERIFY(m->value("url").toString().startsWith(server_->base_url() + "/downloads/"));
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    QCOMPARE(m->value("sha256").toString().size(), 64);
    QVERIFY(m->contains("notes"));
}

void TestUpdateChecker::fetch_latest_refuses_oversized_manifests_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("counts");
    // The cap itself is still allowed; one byte more is refused.
    QTest::newRow("at the cap") << MANIFEST_MAX_BYTES << false << true;
    QTest::newRow("announced, over the cap") << MANIFEST_MAX_BYTES + 1 << false << false;
    // No length is announced here, so the limit has to hold on the bytes as they come in.
    QTest::newRow("chunked, over the cap") << MANIFEST_MAX_BYTES + 1 << true << false;
    QTest::newRow("chunked, far over the cap") << (qint64{8} << 20) << true << false;
}

void TestUpdateChecker::fetch_latest_refuses_oversized_manifests()
{
    QFETCH(qint64, size);
    QFETCH(bool, chunked);
    QFETCH(bool, counts);
    // A whole manifest, padded in its notes.
    PaddedAnswerServer fake;
    // The text stops inside the open quotes of the notes. The padding lands there and the end
    // closes them, so the JSON stays valid at each size and only the size decides.
    fake.start = R"({"version":"0.107.0","url":"https://updates.example/setup.sh","sha256":")" +
                 QByteArray(64, 'c') + R"(","notes":")";
    fake.end = R"("})";
    fake.body_bytes = size;
    fake.chunked = chunked;
    // The fetch blocks; the fake answers on this thread meanwhile.
    QFuture<std::optional<QVariantMap>> fetched = QtConcurrent::run([url = fake.url()] { return fetch_latest(url); });
    // Waiting here keeps this thread's event loop running, which the fake needs to accept and
    // answer. Asking for result() straight away would block it, and the fetch could not get its
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), 15000);
    QCOMPARE(fetched.result().has_value(), counts);
    // The notes hold exactly the padding, so nothing was cut off at the cap.
    if (counts) QCOMPARE(fetched.result()->value("notes").toString().size(), size - fake.start.size() - fake.end.size());
}

void TestUpdateChecker::checker_offers_only_newer_versions_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("offer");
    // Around the client's own version, whatever the project's version is.
    const QString current = QString::fromLatin1(CLIENT_VERSION);
    QTest::newRow("newer") << minor_step(1) << true;
    QTest::newRow("newer with v") << "v" + minor_step(1) << true;
    // With one more piece the version is newer, as the longer one wins.
    QTest::newRow("one more piece") << current + ".1" << true;
    QTest::newRow("equal") << current << false;
    QTest::newRow("older") << minor_step(-1) << false;
    // The number is higher, but the suffix makes it unreadable, so no offer follows.
    QTest::newRow("junk") << minor_step(1) + "-beta" << false;
}

void TestUpdateChecker::checker_offers_only_newer_versions()
{
    QFETCH(QString, offered);
    QFETCH(bool, offer);
    // The offered version is fixed when the server starts, so each row needs a server of its own.
    ServerProcess server({"--offer-version", offered});
    QVERIFY(server.start());
    UpdateChecker checker(server.base_url() + "/");
    // Both spies are connected before start(), so no signal can slip past them.
    QSignalSpy spy(&checker, &UpdateChecker::update_available);
    QSignalSpy ended(&checker, &UpdateChecker::checked);
    checker.start();
    // checked comes with or without an offer. The count below is read right after it, so
    // update_available must have been sent by then.
    QVERIFY(ended.wait(20000));
    QCOMPARE(spy.count(), offer ? 1 : 0);
    if (offer) {
        const QVariantMap m = spy.at(0).at(0).toMap();
        // The version is passed on as the server wrote it, with a leading "v" if it had one.
        QCOMPARE(m.value("version").toString(), offered);
        QCOMPARE(m.value("url").toString(), server.base_url() + "/downloads/terminal-setup-" + offered + ".sh");
    }
}

void TestUpdateChecker::checker_is_silent_on_failures_data()
{
    QTest::addColumn<QString>("url");
    // The server's port is known only at run time, so the test puts the address in place of
    // {base}.
    QTest::newRow("404") << "{base}/downloads/nothing.json";
    QTest::newRow("empty sha256") << "{base}/downloads/test/manifest/no-sha256";
    QTest::newRow("not JSON") << "{base}/downloads/test/manifest/not-json";
    QTest::newRow("redirect to another host") << "{base}/downloads/test/manifest/redirect-away";
    QTest::newRow("nothing listening") << "http://127.0.0.1:9/latest.json";
    // The address policy refuses this one, and even then the check has to end with checked.
    QTest::newRow("plain http elsewhere") << "http://updates.example/latest.json";
}

void TestUpdateChecker::checker_is_silent_on_failures()
{
    QFETCH(QString, url);
    url.replace("{base}", server_->base_url());
    qputenv("TERMINAL_UPDATE_URL", url.toUtf8());
    UpdateChecker checker(server_->base_url());
    // Makes sure the failing address is the one in use. Otherwise the silence below would say
    // nothing about it.
    QCOMPARE(checker.url(), url);
    QSignalSpy spy(&checker, &UpdateChecker::update_available);
    QSignalSpy ended(&checker, &UpdateChecker::checked);
    checker.start();
    QVERIFY(ended.wait(20000));
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestUpdateChecker)
#include "test_update_checker.moc"
