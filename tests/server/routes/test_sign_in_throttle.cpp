// Guessing on the real server: one address trying many accounts' passwords, or many
// accounts' codes, is answered 429 once it passes the limit, while the owner of an account
// that signed in from that address before still signs in.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/login_throttle.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

class TestSignInThrottle : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
    }
    void cleanup() { server_.reset(); }

    void failed_sign_ins_over_many_addresses_are_held_back()
    {
        QVERIFY(!server_->demo_token().isEmpty());  // the owner signs in from here first
        const int limit = LoginThrottle::Limits{}.per_client;
        for (int i = 0; i < limit; ++i) {
            const Json body = {{"username", "guess" + std::to_string(i) + "@tavrel.test"}, {"password", "wrong-password"}};
            QCOMPARE(server_->call("POST", "/v1/auth/login", QByteArray::fromStdString(body.dump())).status, 401);
        }
        const Json next = {{"username", "one-more@tavrel.test"}, {"password", "wrong-password"}};
        const auto held = server_->call("POST", "/v1/auth/login", QByteArray::fromStdString(next.dump()));
        QCOMPARE(held.status, 429);
        QVERIFY(held.body.contains("try again in"));
        // The owner's correct sign-in from its own earlier address still goes through.
        QVERIFY(!server_->demo_token().isEmpty());
    }

    void wrong_codes_over_many_addresses_are_held_back()
    {
        const int limit = LoginThrottle::Limits{}.per_client;
        auto verify = [&](int i) {
            const Json body = {{"email", "code" + std::to_string(i) + "@tavrel.test"}, {"code", "AAAA-BBBB"}};
            return server_->call("POST", "/v1/auth/verify", QByteArray::fromStdString(body.dump())).status;
        };
        for (int i = 0; i < limit; ++i) QCOMPARE(verify(i), 400);
        QCOMPARE(verify(limit), 429);
        // Codes and passwords count apart: a sign-in is not held back by code guesses.
        QVERIFY(!server_->demo_token().isEmpty());
    }

private:
    std::unique_ptr<ServerProcess> server_;
};

QTEST_MAIN(TestSignInThrottle)
#include "test_sign_in_throttle.moc"
