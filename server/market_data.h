#pragma once
// Deterministic market data for the stand-in: daily bars and quotes generated per security id.
//
// Each security's close follows a mean-reverting random walk in log price around its level,
// kept within a fixed band, stepped one weekday at a time from a fixed epoch. Every draw is
// seeded from the security id and the day alone, so a bar for a given date is the same in
// every requested range and in every run.
#include <QDate>
#include <QDateTime>

#include <optional>
#include <vector>

struct DailyBar {
    QDate date;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    qint64 volume = 0;
};

struct Quote {
    qint64 security_id = 0;
    QDate date;          // session the price belongs to
    double price = 0;
    double prev_close = 0;
    double change = 0;     // price - prev_close
    double change_pct = 0; // percent
    double open = 0;
    double high = 0;
    double low = 0;
    qint64 volume = 0;
    QDateTime as_of;     // UTC
};

namespace market_data {

// First generated session.
QDate epoch();

// Weekday bars from `from` to `to` inclusive, never past `today` nor before the epoch,
// ascending. Empty for an unknown id or an empty range.
std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today);
// Same, with today's date in UTC.
std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to);

// The latest price at `now`: on a weekday the session of that day, part-way through between
// its open and close by the time of day (08:00 to 16:30 UTC); at weekends the last Friday's
// close. `prev_close` is the close of the session before. None for an unknown id.
std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now);

}  // namespace market_data
