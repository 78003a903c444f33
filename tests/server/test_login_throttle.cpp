// The sign-in throttle's three limits: one client spraying many addresses, many clients
// guessing one address, and one client failing for one address; the owner's own earlier
// client is never held back by the others' failures.
#include "server/login_throttle.h"

#include <QtTest>

class LoginThrottleTest : public QObject {
    Q_OBJECT
private slots:
    void one_client_spraying_addresses_is_held_back()
    {
        LoginThrottle t;  // 30 failures per client over every address
        const qint64 t0 = 1'000'000;
        t.clear(QStringLiteral("10.0.0.1"), QStringLiteral("owner@x.test"), t0);
        for (int i = 0; i < 29; ++i) t.record_failure("10.0.0.1", QStringLiteral("a%1@x.test").arg(i), t0 + i);
        QCOMPARE(t.blocked_minutes("10.0.0.1", "fresh@x.test", t0 + 100), 0);
        t.record_failure("10.0.0.1", "a29@x.test", t0 + 29);
        QCOMPARE(t.blocked_minutes("10.0.0.1", "fresh@x.test", t0 + 100), 10);
        // Another client is not held back, nor this one for an address it signed in to.
        QCOMPARE(t.blocked_minutes("10.0.0.2", "fresh@x.test", t0 + 100), 0);
        QCOMPARE(t.blocked_minutes("10.0.0.1", "owner@x.test", t0 + 100), 0);
        // The window slides: free again once the first failure has left it.
        QCOMPARE(t.blocked_minutes("10.0.0.1", "fresh@x.test", t0 + 600'000), 0);
    }

    void many_clients_guessing_one_account_do_not_lock_out_its_owner()
    {
        LoginThrottle t;  // 50 failures per address from clients it does not know
        const qint64 t0 = 5'000'000;
        const QString owner = QStringLiteral("owner@x.test");
        t.clear(QStringLiteral("192.168.1.7"), owner, t0);  // the owner signed in from here
        for (int i = 0; i < 50; ++i) t.record_failure(QStringLiteral("203.0.113.%1").arg(i), owner, t0 + 10 + i);
        QVERIFY(t.blocked_minutes(QStringLiteral("198.51.100.1"), owner, t0 + 100) > 0);
        QCOMPARE(t.blocked_minutes(QStringLiteral("192.168.1.7"), owner, t0 + 100), 0);
        QCOMPARE(t.blocked_minutes(QStringLiteral("198.51.100.1"), QStringLiteral("other@x.test"), t0 + 100), 0);
        // The owner's own typos count for its client only, never against the address.
        LoginThrottle u;
        u.clear(QStringLiteral("192.168.1.7"), owner, t0);
        for (int i = 0; i < 9; ++i) u.record_failure(QStringLiteral("192.168.1.7"), owner, t0 + i);
        for (int i = 0; i < 49; ++i) u.record_failure(QStringLiteral("203.0.113.%1").arg(i), owner, t0 + 10 + i);
        QCOMPARE(u.blocked_minutes(QStringLiteral("198.51.100.1"), owner, t0 + 100), 0);
        // A password reset forgets the address's failures.
        t.clear_email(owner);
        QCOMPARE(t.blocked_minutes(QStringLiteral("198.51.100.1"), owner, t0 + 100), 0);
    }

    void a_known_client_is_forgotten_after_the_remembering_time()
    {
        LoginThrottle::Limits limits;
        limits.remember_ms = 1000;
        LoginThrottle t(limits);
        t.clear(QStringLiteral("192.168.1.7"), QStringLiteral("owner@x.test"), 0);
        for (int i = 0; i < 50; ++i) t.record_failure(QStringLiteral("203.0.113.%1").arg(i), "owner@x.test", 2000 + i);
        QVERIFY(t.blocked_minutes(QStringLiteral("192.168.1.7"), "owner@x.test", 3000) > 0);
    }
};

QTEST_MAIN(LoginThrottleTest)
#include "test_login_throttle.moc"
