#pragma once
// Trading calendars of the exchanges the stand-in serves: weekends, yearly holidays (fixed
// dates, Easter-based days and weekday rules with their weekend observance), one-off closures,
// early closes and the session hours in each exchange's own time zone.
//
// Every dated series of the server asks this module which days and hours trade: daily and
// intraday bars, index boards, quotes, market status and holiday calendars. Everything is
// computed from the rules on each call (no shared state), so any thread may call it. The rules
// are those in force over the stored history (2000 on), rule changes within it included.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace exchange_calendar {

struct Exchange {
    QString code;       // "US", "OL", "LSE", ... as the security master names it
    QString name;
    QByteArray zone;    // IANA time zone of the session hours
    QTime open;         // regular session, local time (the current hours)
    QTime close;
    QTime break_start;  // midday break without trading; null when there is none
    QTime break_end;
    QTime early_close;  // close on a half day; null when the exchange has none
};

// A day the exchange is shut although it is not a weekend day.
struct Holiday {
    QDate date;
    QString name;
    bool special = false;  // a one-off closure (mourning, storm, royal event), not a yearly holiday
};

// A trading day that closes early.
struct EarlyClose {
    QDate date;
    QString name;
    QTime close;  // local time
};

// One trading day's hours as instants in the exchange's zone.
struct Session {
    QDate date;
    QDateTime open;
    QDateTime close;
    QDateTime break_start;  // invalid when the day has no break
    QDateTime break_end;
    bool early_close = false;

    bool has_break() const { return break_start.isValid(); }
    // Minutes of trading, the break left out.
    int trading_minutes() const;
};

// Every calendar, in a fixed order.
const std::vector<Exchange>& exchanges();
// The calendar of that code, or nullptr. An unknown code trades every weekday 09:00 to 16:00
// UTC with no holidays in the functions below.
const Exchange* find_exchange(const QString& code);
// The exchange's zone (UTC for an unknown code or a zone this system lacks).
QTimeZone time_zone(const QString& code);

// Easter Sunday of the Gregorian calendar (the anonymous computus), for years 1583 on.
QDate easter_sunday(int year);

// Whether the exchange trades on `date`: not a weekend day, not a holiday.
bool is_trading_day(const QString& code, QDate date);
// The trading days from `from` to `to` inclusive, ascending.
std::vector<QDate> trading_days(const QString& code, QDate from, QDate to);
// The nearest trading day on or before (after) `date`.
QDate trading_day_on_or_before(const QString& code, QDate date);
QDate trading_day_on_or_after(const QString& code, QDate date);

// The closures between `from` and `to` inclusive that fall on days the exchange would
// otherwise trade (a holiday on a Saturday is not listed), ascending, one entry per date (two
// holidays on one date share it, their names joined by " / ").
std::vector<Holiday> holidays(const QString& code, QDate from, QDate to);
// The early closes between `from` and `to` inclusive, ascending.
std::vector<EarlyClose> early_closes(const QString& code, QDate from, QDate to);

// The session of `date`, or none when the exchange does not trade that day.
std::optional<Session> session(const QString& code, QDate date);
// Whether the exchange is trading at `at` (inside a session and outside its break).
bool is_open(const QString& code, const QDateTime& at);

}  // namespace exchange_calendar
