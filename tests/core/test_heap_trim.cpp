// The heap trim after panels go: a run of marks costs one trim, after the last of them, and
// a later mark brings another.
#include <QtTest>

#include "core/heap_trim.h"

class TestHeapTrim : public QObject {
    Q_OBJECT
private slots:
    void a_run_of_marks_trims_once_after_the_last()
    {
        HeapTrim trim(100);
        for (int i = 0; i < 5; ++i) {
            trim.mark();
            QTest::qWait(20);
        }
        QCOMPARE(trim.trims(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(trim.trims(), 1, 5000);
        trim.mark();
        QTRY_COMPARE_WITH_TIMEOUT(trim.trims(), 2, 5000);
    }
};

QTEST_GUILESS_MAIN(TestHeapTrim)
#include "test_heap_trim.moc"
