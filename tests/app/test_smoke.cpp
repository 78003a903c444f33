/*
 * Checks the time zone and config directory the process inherits.
 */
#include <QtTest>

class SmokeTest : public QObject {
    Q_OBJECT
private slots:
    void environment_is_sealed()
    {
        // An unset TZ fails too, reading as empty.
        QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }
};

QTEST_MAIN(SmokeTest)
#include "test_smoke.moc"
