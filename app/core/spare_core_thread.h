#pragma once
// A thread started on any core but its starter's. A new thread is often queued on the core
// of the thread that made it, and then one of the two waits out the other's time slice
// (3 ms on the development machine, a third of the time) while other cores idle: on the way
// to the first frame that wait falls on the GUI thread or on work it is about to wait for.
// Once running, the thread may use every core its starter may, the starter's own included.
#include <atomic>
#include <functional>

#include <pthread.h>
#include <sched.h>

class SpareCoreThread {
public:
    // Starts `run`; when no thread can be had, runs it here before returning.
    explicit SpareCoreThread(std::function<void()> run);
    SpareCoreThread(const SpareCoreThread&) = delete;
    SpareCoreThread& operator=(const SpareCoreThread&) = delete;
    // Joins the thread.
    ~SpareCoreThread();

    void join();
    bool joinable() const { return started_; }
    // The core the starter ran on as it started the thread, and the core the thread began on
    // once it has begun (else -1).
    int starter_core() const { return starter_core_; }
    int first_core() const { return first_core_.load(std::memory_order_acquire); }

private:
    static void* body(void* self);

    std::function<void()> run_;
    cpu_set_t home_;       // the cores the starter may use
    bool placed_ = false;  // started away from the starter's core
    pthread_t thread_{};
    bool started_ = false;
    int starter_core_ = -1;
    std::atomic<int> first_core_{-1};
};
