#include "core/spare_core_thread.h"

#include <utility>

SpareCoreThread::SpareCoreThread(std::function<void()> run) : run_(std::move(run))
{
    CPU_ZERO(&home_);
    cpu_set_t away;
    CPU_ZERO(&away);
    const int here = sched_getcpu();
    starter_core_ = here;
    if (here >= 0 && sched_getaffinity(0, sizeof home_, &home_) == 0 && CPU_ISSET(here, &home_) &&
        CPU_COUNT(&home_) > 1) {
        away = home_;
        CPU_CLR(here, &away);
        placed_ = true;
    }
    pthread_attr_t attr;
    if (placed_ && pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setaffinity_np(&attr, sizeof away, &away) == 0)
            started_ = pthread_create(&thread_, &attr, &SpareCoreThread::body, this) == 0;
        pthread_attr_destroy(&attr);
    }
    // No core to keep away from, or a mask the system refused: started anywhere instead.
    if (!started_) {
        placed_ = false;
        started_ = pthread_create(&thread_, nullptr, &SpareCoreThread::body, this) == 0;
    }
    if (!started_) {
        first_core_.store(sched_getcpu(), std::memory_order_release);
        run_();
    }
}

SpareCoreThread::~SpareCoreThread() { join(); }

void SpareCoreThread::join()
{
    if (started_) pthread_join(thread_, nullptr);
    started_ = false;
}

void* SpareCoreThread::body(void* self)
{
    auto* thread = static_cast<SpareCoreThread*>(self);
    thread->first_core_.store(sched_getcpu(), std::memory_order_release);
    // Running now: free again to use every core its starter may.
    if (thread->placed_) sched_setaffinity(0, sizeof thread->home_, &thread->home_);
    thread->run_();
    return nullptr;
}
