// Threads started away from their starter's core: the thread begins on another core the
// starter may use, and its work may use all of those again; a starter held to one core still
// gets its thread, there; join waits for the work, and a detached thread outlives its object.
#include <QtTest>

#include <sched.h>

#include <atomic>
#include <vector>

#include "core/spare_core_thread.h"

namespace {

std::vector<int> cores_of(const cpu_set_t& set)
{
    std::vector<int> out;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) out.push_back(core);
    return out;
}

cpu_set_t set_of(const std::vector<int>& cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores) CPU_SET(core, &set);
    return set;
}

// Holds the calling thread to `cores`, until the end of the scope.
class Pinned {
public:
    explicit Pinned(const std::vector<int>& cores)
    {
        sched_getaffinity(0, sizeof before_, &before_);
        const cpu_set_t held = set_of(cores);
        sched_setaffinity(0, sizeof held, &held);
    }
    ~Pinned() { sched_setaffinity(0, sizeof before_, &before_); }

private:
    cpu_set_t before_;
};

struct Seen {
    int starter_core = -1;
    int first_core = -1;
    std::vector<int> allowed;  // the cores the work may use
};

Seen run_one()
{
    Seen seen;
    SpareCoreThread thread([&seen] {
        cpu_set_t mine;
        sched_getaffinity(0, sizeof mine, &mine);
        seen.allowed = cores_of(mine);
    });
    thread.join();
    seen.starter_core = thread.starter_core();
    seen.first_core = thread.first_core();
    return seen;
}

}  // namespace

class TestSpareCoreThread : public QObject {
    Q_OBJECT
private slots:
    void starts_on_another_core_then_may_use_all()
    {
        cpu_set_t mine;
        QCOMPARE(sched_getaffinity(0, sizeof mine, &mine), 0);
        const std::vector<int> cores = cores_of(mine);
        if (cores.size() < 2) QSKIP("one core only");
        const std::vector<int> two{cores[0], cores[1]};
        Pinned pinned(two);
        for (int round = 0; round < 20; ++round) {
            const Seen seen = run_one();
            // The starter may itself move between the two (another program's load).
            QVERIFY(seen.starter_core == two[0] || seen.starter_core == two[1]);
            QCOMPARE(seen.first_core, seen.starter_core == two[0] ? two[1] : two[0]);
            QCOMPARE(seen.allowed, two);
        }
    }

    void a_starter_held_to_one_core_still_gets_its_thread()
    {
        cpu_set_t mine;
        QCOMPARE(sched_getaffinity(0, sizeof mine, &mine), 0);
        const std::vector<int> one{cores_of(mine).front()};
        Pinned pinned(one);
        const Seen seen = run_one();
        QCOMPARE(seen.starter_core, one[0]);
        QCOMPARE(seen.first_core, one[0]);
        QCOMPARE(seen.allowed, one);
    }

    void join_waits_for_the_work()
    {
        std::atomic<bool> done{false};
        SpareCoreThread thread([&done] {
            QThread::msleep(50);
            done = true;
        });
        QVERIFY(thread.joinable());
        thread.join();
        QVERIFY(done);
        QVERIFY(!thread.joinable());
        thread.join();  // a second join is nothing
    }

    // A detached thread runs on after its object has gone (the request pool's idle workers end
    // this way).
    void a_detached_thread_outlives_its_object()
    {
        std::atomic<bool> done{false};
        {
            SpareCoreThread thread([&done] {
                QThread::msleep(50);
                done = true;
            });
            thread.detach();
            QVERIFY(!thread.joinable());
        }
        QVERIFY(!done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    }
};

QTEST_GUILESS_MAIN(TestSpareCoreThread)
#include "test_spare_core_thread.moc"
