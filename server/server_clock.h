#pragma once
// The stand-in's one "now". Every date and time the stand-in makes (bars, quotes and their
// mode, news, calendars, seasons, editions, intraday series, stored time stamps) is read from
// here. By default it is the machine's clock; `--clock` pins a start instant that then runs on
// at the machine's pace, so a run can be placed on a weekend, before an exchange opens or on a
// leap day whatever the machine's clock reads.
#include <QDate>
#include <QDateTime>

namespace server_clock {

// The current instant, in UTC.
QDateTime now();
// The current date in UTC.
QDate today();
// now() in milliseconds since the epoch.
qint64 now_ms();

// Starts the clock at `start` (any zone; read as that instant) and lets it run on from here.
// An invalid `start` goes back to the machine's clock. Safe from any thread.
void pin(const QDateTime& start);
// Whether pin() placed the clock.
bool pinned();

// Reads an instant as `--clock` takes it: ISO 8601 with a zone ("2027-01-04T10:00:00Z",
// "2027-01-04T11:00:00+01:00") or a bare date (midnight UTC). Invalid for anything else.
QDateTime parse_instant(const QString& text);

}  // namespace server_clock
