// The quote stream and the session behind it: an upgrade needs a live token, every socket
// of a session closes when the session ends, and the token is checked again on every
// subscribe message.
#include "support/server_process.h"

#include "server/accounts.h"
#include "server/database.h"

#include <QtTest>
#include <QWebSocket>

#include <memory>

namespace {

// A stream client with what it received.
struct Stream {
    QWebSocket socket;
    int quotes = 0;
    bool closed = false;
    // Starts as the normal code, so a test expecting CloseCodePolicyViolated cannot pass on the
    // initial value.
    QWebSocketProtocol::CloseCode close_code = QWebSocketProtocol::CloseCodeNormal;

    // The handlers are connected before open is called, so no event is missed. They capture this,
    // so a Stream has to stay at one address while its socket lives.
    Stream(quint16 port, const QString& token)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& m) {
            // Matches the raw text instead of parsing it, so it counts only messages written
            // without a space after the colon.
            if (m.contains(QLatin1String("\"type\":\"quote\""))) ++quotes;
        });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] {
            closed = true;
            close_code = socket.closeCode();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/stream").arg(port)));
        // An empty token sends no Authorization header at all, which is what the "no token" row
        // relies on.
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        socket.open(request);
    }
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // The ids go into the JSON array as given, already separated by commas: "2001,1001" becomes
    // [2001,1001].
    void subscribe(const QByteArray& ids) { socket.sendTextMessage(R"({"op":"subscribe","ids":[)" + ids + "]}"); }
};

QByteArray login_body(const QString& email, const QString& password)
{
    return QJsonDocument(QJsonObject{{"username", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestStreamSessions : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> server_;
    const QString email_ = QStringLiteral("streamer@tavrel.test");
    // Not const, unlike the address: the password test changes it, and later tests sign in with
    // the new value.
    QString password_ = QStringLiteral("streamer-password-1");

    // Opens a stream and waits for its first quote.
    void open_flowing(Stream& s)
    {
        // The socket opens asynchronously, so the subscription has to wait until it is connected.
        QTRY_VERIFY_WITH_TIMEOUT(s.open(), 10000);
        s.subscribe("2001,1001");
        QTRY_VERIFY_WITH_TIMEOUT(s.quotes > 0, 10000);
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>(QStringList{"--quote-rate", "20"});
        QVERIFY(server_->start());
        // The account is written straight into the database of the running server, already
        // confirmed, so the tests can sign in without going through a registration.
        Database db;
        QString error;
        QVERIFY2(db.open(server_->data_dir(), &error), qPrintable(error));
        NewAccount a;
        a.email = email_;
        a.password = password_;
        a.confirmed = true;
        QVERIFY(create_account(db.connection(), a).has_value());
    }
    void cleanupTestCase() { server_.reset(); }

    void upgrade_needs_a_live_token_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("no token") << QString();
        QTest::newRow("unknown token") << QStringLiteral("bm90LWEtdG9rZW4");
    }
    void upgrade_needs_a_live_token()
    {
        QFETCH(QString, token);
        Stream s(server_->port(), token);
        // QWebSocket::error names both a getter and a signal; QOverload picks the signal by its
        // argument. Attaching the spy after open still works, as the failure arrives through the
        // event loop.
        QSignalSpy failed(&s.socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() > 0 || s.closed, 10000);
        QVERIFY(!s.open());
    }

    void sign_out_closes_the_sessions_streams()
    {
        const QString token = server_->login(email_, password_);
        // A second sign-in to the same account gives a session of its own, the one that must
        // survive.
        const QString other = server_->login(email_, password_);
        Stream mine(server_->port(), token);
        Stream also_mine(server_->port(), token);
        Stream other_session(server_->port(), other);
        // All three streams deliver before the sign-out, so a later close comes from a working
        // stream and not from a failed upgrade.
        open_flowing(mine);
        open_flowing(also_mine);
        open_flowing(other_session);

        QCOMPARE(server_->call("POST", "/v1/auth/logout", {}, token).status, 204);
        QTRY_VERIFY_WITH_TIMEOUT(mine.closed && also_mine.closed, 10000);
        QCOMPARE(mine.close_code, QWebSocketProtocol::CloseCodePolicyViolated);
        // Another session of the same account keeps its stream.
        const int before = other_session.quotes;
        // The count has to grow past the snapshot, which proves the stream still delivers; an open
        // socket alone could have gone silent.
        QTRY_VERIFY_WITH_TIMEOUT(other_session.quotes > before, 10000);
        QVERIFY(!other_session.closed);
    }

    void password_change_closes_every_stream_of_the_account()
    {
        const QString a = server_->login(email_, password_);
        const QString b = server_->login(email_, password_);
        const QString demo = server_->demo_token();
        Stream sa(server_->port(), a);
        Stream sb(server_->port(), b);
        Stream sdemo(server_->port(), demo);
        open_flowing(sa);
        open_flowing(sb);
        open_flowing(sdemo);

        const QString next = QStringLiteral("streamer-password-2");
        const QByteArray body = QJsonDocument(QJsonObject{{"current_password", password_}, {"new_password", next}})
                                    .toJson(QJsonDocument::Compact);
        // The change is made with the token of session a, yet the stream of a must close along
        // with that of b: the session making the change is not spared.
        QCOMPARE(server_->call("POST", "/v1/auth/change-password", body, a).status, 200);
        // Reached only after the 200, because QCOMPARE returns on a mismatch, so password_ stays
        // equal to what the server accepts.
        password_ = next;
        QTRY_VERIFY_WITH_TIMEOUT(sa.closed && sb.closed, 10000);
        // Another account's stream flows on.
        const int before = sdemo.quotes;
        QTRY_VERIFY_WITH_TIMEOUT(sdemo.quotes > before, 10000);
        QVERIFY(!sdemo.closed);
    }

    void every_subscription_checks_the_token()
    {
        const QString token = server_->login(email_, password_);
        Stream s(server_->port(), token);
        open_flowing(s);
        // The session ends behind the server's back (straight in the database): the next
        // subscribe message finds out.
        {
            // The inner block closes this second connection before the stream is used again.
            Database db;
            QString error;
            QVERIFY2(db.open(server_->data_dir(), &error), qPrintable(error));
            QVERIFY(revoke_session(db.connection(), token));
        }
        QVERIFY(!s.closed);
        // This message makes the server look at the token again; the quotes already flowing did
        // not depend on it.
        s.subscribe("2002");
        QTRY_VERIFY_WITH_TIMEOUT(s.closed, 10000);
        QCOMPARE(s.close_code, QWebSocketProtocol::CloseCodePolicyViolated);
        // Only the session was revoked: the account itself still signs in, with whatever password_
        // holds by now.
        QCOMPARE(server_->call("POST", "/v1/auth/login", login_body(email_, password_)).status, 200);
    }
};

QTEST_MAIN(TestStreamSessions)
#include "test_stream_sessions.moc"
