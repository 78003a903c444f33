#pragma once
// A thread started on any core but its starter's. A new thread is often queued on the core
// of the thread that made it, and then one of the two waits out the other's time slice
// (3 ms on the development machine, a third of the time) while other cores idle: on the way
// to the first frame that wait falls on the GUI thread or on work it is about to wait for.
// Once running, the thread may use every core its starter may, the starter's own included.
#include <functional>
#include <memory>

#include <pthread.h>

class SpareCoreThread {
public:
    // Starts `run`; when no thread can be had, runs it here before returning.
    explicit SpareCoreThread(std::function<void()> run);
    SpareCoreThread(const SpareCoreThread&) = delete;
    SpareCoreThread& operator=(const SpareCoreThread&) = delete;
    // Joins the thread, unless it was detached.
    ~SpareCoreThread();

    void join();
    // Lets the thread run on by itself: this object may go at once.
    void detach();
    bool joinable() const { return started_; }
    // The core the starter ran on as it started the thread, and the core the thread began on
    // once it has begun (else -1).
    int starter_core() const { return starter_core_; }
    int first_core() const;

private:
    struct Start;
    static void* body(void* start);

    std::shared_ptr<Start> start_;
    pthread_t thread_{};
    bool started_ = false;
    int starter_core_ = -1;
};
