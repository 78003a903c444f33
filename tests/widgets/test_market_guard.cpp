// The market boards' guard: a board with no market chosen waits for the /v1/meta list, a
// chosen code that is no exchange code is refused as an error, and a plain code goes through.
#include <QtTest>

#include "widgets/market_guard.h"

class TestMarketGuard : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
};

// An empty text column means the code is accepted. A text with error false is the waiting state,
// and one with error true is a refused code.
void TestMarketGuard::refusals_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("text");  // empty: asked for
    QTest::addColumn<bool>("error");
    const QString no_markets = QStringLiteral("no markets in /v1/meta yet — reload later");
    QTest::newRow("nothing chosen") << QString() << no_markets << false;
    QTest::newRow("plain") << QStringLiteral("OL") << QString() << false;
    QTest::newRow("digits and dash") << QStringLiteral("XETR-2") << QString() << false;
    // A to P is exactly 16 characters, the longest code allowed; the next row adds Q and is
    // refused.
    QTest::newRow("sixteen") << QStringLiteral("ABCDEFGHIJKLMNOP") << QString() << false;
    QTest::newRow("seventeen") << QStringLiteral("ABCDEFGHIJKLMNOPQ")
                               << QStringLiteral("ABCDEFGHIJKLMNOPQ: not an exchange code (1-16 of A-Z, 0-9 and -)")
                               << true;
    QTest::newRow("lower case") << QStringLiteral("ol") << QStringLiteral("ol: not an exchange code (1-16 of A-Z, 0-9 and -)")
                                << true;
    QTest::newRow("path characters") << QStringLiteral("../OL")
                                     << QStringLiteral("../OL: not an exchange code (1-16 of A-Z, 0-9 and -)") << true;
    QTest::newRow("blank inside") << QStringLiteral("O L")
                                  << QStringLiteral("O L: not an exchange code (1-16 of A-Z, 0-9 and -)") << true;
    // A blank is not the same as nothing chosen: it is not trimmed away, so it gives an error
    // instead of the wait for markets.
    QTest::newRow("blank only") << QStringLiteral(" ") << QStringLiteral(" : not an exchange code (1-16 of A-Z, 0-9 and -)")
                                << true;
}

void TestMarketGuard::refusals()
{
    QFETCH(QString, exchange);
    QFETCH(QString, text);
    QFETCH(bool, error);
    const std::optional<MarketRefusal> refusal = market_refusal(exchange);
    QCOMPARE(refusal.has_value(), !text.isEmpty());
    // The two functions must agree on every row. The empty code counts as no exchange code too,
    // although its refusal is not an error.
    QCOMPARE(is_exchange_code(exchange), !refusal);
    // An accepted code has no refusal to read, so the optional must not be dereferenced below.
    if (!refusal) return;
    QCOMPARE(refusal->text, text);
    QCOMPARE(refusal->error, error);
}

// No application object is created; these checks need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestMarketGuard)
#include "test_market_guard.moc"
