#pragma once
// The process-wide pool of threads that carry ApiClient's requests. Threads start as requests
// queue behind busy ones, up to one per processor; once the traffic has passed, the threads
// beyond the first few end after a while of idling, so that a burst leaves no threads behind.
namespace request_pool {

// Threads kept however long they idle.
constexpr int KEPT_THREADS = 2;
// How long a thread beyond those idles before it ends.
constexpr int IDLE_EXPIRY_MS = 5000;

// The pool's threads now (starting or running ones; ended ones are not counted).
int threads();
// For tests only: a shorter idle expiry.
void set_idle_expiry_for_testing(int ms);

}  // namespace request_pool
