// The panels' choice lists: a list that follows its items' widths only from their first change
// on is, at every step, as wide as one that followed them from the start.
#include <QtTest>

#include <QComboBox>

#include <functional>

#include "widgets/combo_sizing.h"

using Change = std::function<void(QComboBox&)>;
// Lets QTest carry a std::function in a data column, as addColumn() and QFETCH need a type known
// to the meta-object system.
Q_DECLARE_METATYPE(Change)

class TestComboSizing : public QObject {
    Q_OBJECT
private slots:
    void follows_its_items_data();
    void follows_its_items();
};

// The changes count on the items set up in the test: index 0 is "US" and index 1 the longest, so
// removing 1 has to make the list narrower.
void TestComboSizing::follows_its_items_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("unchanged") << Change([](QComboBox&) {});
    QTest::newRow("longer item added") << Change([](QComboBox& b) { b.addItem(QStringLiteral("a much longer choice than any")); });
    QTest::newRow("longest item removed") << Change([](QComboBox& b) { b.removeItem(1); });
    QTest::newRow("item renamed") << Change([](QComboBox& b) { b.setItemText(0, QStringLiteral("renamed to something wider")); });
    QTest::newRow("refilled") << Change([](QComboBox& b) {
        b.clear();
        b.addItems({QStringLiteral("x"), QStringLiteral("yy")});
    });
}

// The eager list has its policy before it gets any items; the lazy one goes through
// adjust_to_contents() once filled. Their hints are compared before showing, after showing and
// after the change.
void TestComboSizing::follows_its_items()
{
    QFETCH(Change, change);
    const QStringList items{QStringLiteral("US"), QStringLiteral("a long second item")};
    QWidget host;
    auto* lazy = new QComboBox(&host);
    auto* eager = new QComboBox(&host);
    eager->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QComboBox* b : {lazy, eager}) b->addItems(items);
    adjust_to_contents(lazy);
    QCOMPARE(lazy->sizeHint(), eager->sizeHint());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(lazy->sizeHint(), eager->sizeHint());
    // Both lists get the same change, so a difference afterwards comes from how they follow their
    // items.
    change(*lazy);
    change(*eager);
    QCOMPARE(lazy->sizeHint(), eager->sizeHint());
    QCOMPARE(lazy->minimumSizeHint(), eager->minimumSizeHint());
}

QTEST_MAIN(TestComboSizing)
#include "test_combo_sizing.moc"
