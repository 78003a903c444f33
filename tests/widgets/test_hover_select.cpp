// Key-value values that turn selectable on the pointer's first entry: laid out as plain text
// until then, at exactly the size the selectable label has (the short values these labels
// hold, wrapping or not), and from then on selecting by mouse as any selectable label does.
#include <QtTest>

#include <QEnterEvent>
#include <QLabel>

#include "widgets/blocks.h"
#include "widgets/hover_select.h"

namespace {

void enter(QLabel* label)
{
    const QPointF at(2, 2);
    QEnterEvent event(at, label->mapTo(label->window(), at), label->mapToGlobal(at));
    QCoreApplication::sendEvent(label, &event);
}

}  // namespace

class TestHoverSelect : public QObject {
    Q_OBJECT
private slots:
    void sized_as_a_selectable_label_data();
    void sized_as_a_selectable_label();
    void selects_once_the_pointer_entered();
    void long_values_select_at_once();
};

void TestHoverSelect::sized_as_a_selectable_label_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("short figure") << QStringLiteral("4.33%") << 200;
    QTest::newRow("dash") << QStringLiteral("\u2014") << 200;
    QTest::newRow("figure on a date") << QStringLiteral("+295.0 on 2019-09-17") << 200;
    QTest::newRow("wraps in a narrow box") << QStringLiteral("+295.0 on 2019-09-17") << 70;
    QTest::newRow("one long word") << QStringLiteral("SOFR\u2212EFFR\u2212BGCR\u2212TGCR\u2212OBFR") << 60;
    QTest::newRow("a name") << QStringLiteral("SOFR minus EFFR") << 150;
    QTest::newRow("a phrase") << QStringLiteral("one week, by construction") << 150;
    QTest::newRow("a phrase that wraps") << QStringLiteral("currency in circulation") << 90;
}

void TestHoverSelect::sized_as_a_selectable_label()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // One box whose values are selectable from the start, one whose values wait for the
    // pointer (as the kit makes them); the same entries.
    auto [selectable_box, selectable] = kv_box(QStringLiteral("a"), 1);
    auto [hover_box, hover] = kv_box(QStringLiteral("b"), 1);
    for (const auto& pair : selectable) pair.second->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const KvEntries entries{{QStringLiteral("Widest"), text}};
    fill_kv(selectable, entries);
    fill_kv(hover, entries);
    QLabel* a = selectable.front().second;
    QLabel* b = hover.front().second;
    QCOMPARE(b->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(b->sizeHint(), a->sizeHint());
    QCOMPARE(b->minimumSizeHint(), a->minimumSizeHint());
    QCOMPARE(b->heightForWidth(width), a->heightForWidth(width));
    // Turning selectable moves nothing either.
    enter(b);
    QCOMPARE(b->sizeHint(), a->sizeHint());
    QCOMPARE(b->heightForWidth(width), a->heightForWidth(width));
    delete selectable_box;
    delete hover_box;
}

void TestHoverSelect::selects_once_the_pointer_entered()
{
    auto [box, pairs] = kv_box(QStringLiteral("c"), 2);
    select_values_on_hover(pairs);
    fill_kv(pairs, {{QStringLiteral("Spread"), QStringLiteral("SOFR minus EFFR")}, {QStringLiteral("Today"), 3.5}});
    box->resize(300, 100);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QLabel* value = pairs.front().second;
    enter(value);
    QCOMPARE(value->textInteractionFlags(), Qt::TextSelectableByMouse);
    // A drag across the value selects it, for copying.
    const int y = value->height() / 2;
    QTest::mousePress(value, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(value, QPoint(value->width() - 1, y));
    QTest::mouseRelease(value, Qt::LeftButton, {}, QPoint(value->width() - 1, y));
    QCOMPARE(value->selectedText(), QStringLiteral("SOFR minus EFFR"));
    // The other value still waits for the pointer; leaving and coming back changes nothing.
    QCOMPARE(pairs.at(1).second->textInteractionFlags(), Qt::NoTextInteraction);
    enter(value);
    QCOMPARE(value->textInteractionFlags(), Qt::TextSelectableByMouse);
    delete box;
}

void TestHoverSelect::long_values_select_at_once()
{
    auto [box, pairs] = kv_box(QStringLiteral("d"), 2);
    const QString longest_short(HOVER_SELECT_LONGEST, QLatin1Char('x'));
    fill_kv(pairs, {{QStringLiteral("Short"), longest_short}, {QStringLiteral("Long"), longest_short + QLatin1Char('y')}});
    QCOMPARE(pairs.at(0).second->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(pairs.at(1).second->textInteractionFlags(), Qt::TextSelectableByMouse);
    // A refill with a short text keeps a selectable value selectable.
    fill_kv(pairs, {{QStringLiteral("Short"), longest_short}, {QStringLiteral("Now short"), QStringLiteral("3.5")}});
    QCOMPARE(pairs.at(1).second->textInteractionFlags(), Qt::TextSelectableByMouse);
    delete box;
}

QTEST_MAIN(TestHoverSelect)
#include "test_hover_select.moc"
