// The calculators' input grid: rows of up to the given number of cells, fewer in a narrower
// room, one column at its minimum.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/field_grid.h"

namespace {

constexpr int FIELD_WIDTH = 130;

QList<FieldSpec> eight_fields()
{
    QList<FieldSpec> specs;
    for (int i = 0; i < 8; ++i) specs.push_back({QStringLiteral("f%1").arg(i), QStringLiteral("field %1").arg(i)});
    return specs;
}

}  // namespace

class TestFieldGrid : public QObject {
    Q_OBJECT
private slots:
    void reflows_to_its_width_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        const int cell = FIELD_WIDTH + FieldGrid::H_SPACING;
        QTest::newRow("four fit") << 4 * cell + 200 << 4;
        QTest::newRow("four just fit") << 4 * cell - FieldGrid::H_SPACING << 4;
        QTest::newRow("one pixel short of four") << 4 * cell - FieldGrid::H_SPACING - 1 << 3;
        QTest::newRow("two") << 2 * cell + 20 << 2;
        QTest::newRow("one") << FIELD_WIDTH + 40 << 1;
        QTest::newRow("below its minimum") << 60 << 1;
    }

    // Cells fill rows left to right in their order, as many per row as the width holds; the
    // grid asks for the height its rows need there, and for one cell's width at least.
    void reflows_to_its_width()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QWidget host;
        auto* box = new QVBoxLayout(&host);
        box->setContentsMargins(0, 0, 0, 0);
        auto* grid = new FieldGrid(eight_fields(), 4, FIELD_WIDTH);
        box->addWidget(grid);
        box->addStretch(1);
        QCOMPARE(grid->minimumSizeHint().width(), FIELD_WIDTH);
        QCOMPARE(grid->sizeHint().width(), 4 * FIELD_WIDTH + 3 * FieldGrid::H_SPACING);
        host.resize(width, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(grid->columns(), columns);
        const int rows = (8 + columns - 1) / columns;
        QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));
        for (int i = 0; i < 8; ++i) {
            QLineEdit* field = grid->field(QStringLiteral("f%1").arg(i));
            QLabel* caption = grid->caption(QStringLiteral("f%1").arg(i));
            const QRect f(field->mapTo(grid, QPoint(0, 0)), field->size());
            const QRect c(caption->mapTo(grid, QPoint(0, 0)), caption->size());
            QVERIFY2(grid->rect().contains(f), qPrintable(QString::number(i)));
            QVERIFY(c.bottom() < f.top());
            QCOMPARE(f.left(), (i % columns) * (FIELD_WIDTH + FieldGrid::H_SPACING));
            if (i >= columns) {
                QLineEdit* above = grid->field(QStringLiteral("f%1").arg(i - columns));
                QVERIFY(above->mapTo(grid, QPoint(0, 0)).y() < c.top());
            }
        }
        QVERIFY(grid->heightForWidth(width) >= rows * grid->field(QStringLiteral("f0"))->height());
    }
};

QTEST_MAIN(TestFieldGrid)
#include "test_field_grid.moc"
