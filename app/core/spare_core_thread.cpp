#include "core/spare_core_thread.h"

#include <sched.h>

#include <atomic>
#include <utility>

// What the thread needs, shared with its object (which may go first once detached).
struct SpareCoreThread::Start {
    std::function<void()> run;
    cpu_set_t home;        // the cores the starter may use
    bool placed = false;   // started away from the starter's core
    std::atomic<int> first_core{-1};
};

SpareCoreThread::SpareCoreThread(std::function<void()> run) : start_(std::make_shared<Start>())
{
    Start& start = *start_;
    start.run = std::move(run);
    CPU_ZERO(&start.home);
    cpu_set_t away;
    CPU_ZERO(&away);
    starter_core_ = sched_getcpu();
    if (starter_core_ >= 0 && sched_getaffinity(0, sizeof start.home, &start.home) == 0 &&
        CPU_ISSET(starter_core_, &start.home) && CPU_COUNT(&start.home) > 1) {
        away = start.home;
        CPU_CLR(starter_core_, &away);
        start.placed = true;
    }
    // The thread's own reference, handed over once it runs.
    auto* handed = new std::shared_ptr<Start>(start_);
    pthread_attr_t attr;
    if (start.placed && pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setaffinity_np(&attr, sizeof away, &away) == 0)
            started_ = pthread_create(&thread_, &attr, &SpareCoreThread::body, handed) == 0;
        pthread_attr_destroy(&attr);
    }
    // No core to keep away from, or a mask the system refused: started anywhere instead.
    if (!started_) {
        start.placed = false;
        started_ = pthread_create(&thread_, nullptr, &SpareCoreThread::body, handed) == 0;
    }
    if (!started_) {
        delete handed;
        start.first_core.store(sched_getcpu(), std::memory_order_release);
        start.run();
    }
}

SpareCoreThread::~SpareCoreThread() { join(); }

void SpareCoreThread::join()
{
    if (started_) pthread_join(thread_, nullptr);
    started_ = false;
}

void SpareCoreThread::detach()
{
    if (started_) pthread_detach(thread_);
    started_ = false;
}

int SpareCoreThread::first_core() const { return start_->first_core.load(std::memory_order_acquire); }

void* SpareCoreThread::body(void* handed)
{
    const std::shared_ptr<Start> start = std::move(*static_cast<std::shared_ptr<Start>*>(handed));
    delete static_cast<std::shared_ptr<Start>*>(handed);
    start->first_core.store(sched_getcpu(), std::memory_order_release);
    // Running now: free again to use every core its starter may.
    if (start->placed) sched_setaffinity(0, sizeof start->home, &start->home);
    start->run();
    return nullptr;
}
