#pragma once
// The terminal's one answer to "what day is it, what time is it". It reads the machine's
// clock; a test can pin it to an instant that then runs on at the machine's pace, so panels
// that build windows around today ("the last month", "this season") see the day the test
// states, whatever the machine's clock reads.
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace app_clock {

// The current instant in UTC, and in the machine's zone.
QDateTime now_utc();
QDateTime now_local();
// Today's date and the time of day in the machine's zone.
QDate today();
QTime time_now();

// Starts the clock at `start` and lets it run on from here; an invalid `start` goes back to the
// machine's clock. For tests; safe from any thread.
void pin(const QDateTime& start);

}  // namespace app_clock
