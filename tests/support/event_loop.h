#pragma once
// Barriers over the event loop, for checks that nothing more comes of something: instead of
// waiting a while, run the loop until a later event that must come after has come.

// Runs the event loop until a zero-interval timer started now has fired, `passes` times
// over. Whatever the code deferred to a later pass of the event loop before the call (zero
// timers, queued calls, posted events, deferred deletes) has run by then, and so has what
// that work deferred in turn, `passes` levels deep. False when a pass did not end within 5 s.
bool run_deferred_work(int passes = 3);

// Runs the event loop until a timer of `ms` started now has fired. Every timer of at most
// `ms` that was already running has fired by then: due timers fire in the order of their
// deadlines, and the wait allows for a coarse timer firing up to 5 % late. For checks that a
// timer of the code under test (stopped, or never started) fires no more.
void outlast_timers(int ms);
