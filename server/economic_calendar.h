#pragma once
// The stand-in's economic calendar: the regular releases of a few economies (inflation, jobs,
// growth, activity surveys, weekly claims) and their central banks' rate decisions, on their
// usual schedules and release times. Each series' figures follow a persistent random path
// fixed per series and release, so a release prints the same figure in every run; releases
// after `now` carry a forecast and the previous figure but no actual yet. Countries use the
// calendar's own codes ("US", "EU", "UK", "DE", "NO", "SE", "DK", "JP"). Thread safe.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace economic_calendar {

struct Event {
    QDateTime ts;       // release instant, UTC
    QString ts_text;    // as served: UTC, with "Z", "+00:00" or no offset by country
    QString date;       // the release day, "YYYY-MM-DD"
    QString country;
    QString event;
    QString comparison;  // "yoy", "mom", "qoq"; empty when the figure has none
    QString period;      // "Nov", "Q3", "Dec 20"
    std::optional<QString> actual;  // none before the release; "" for a release due today
    QString forecast;
    QString previous;
};

struct Query {
    QDate from;
    QDate to;
    int limit = 500;
    QString country;  // empty: every country
    QString q;        // text the event name must hold (any case)
};

// The calendar's country codes.
const std::vector<QString>& countries();

// The rate-decision days of a country's central bank (the calendar's code) from the start of
// `first_year` through `last_year`, ascending; none for a country without them. The calendar
// itself lists those from 2015 on.
// The macro catalogue's policy rates step on these days, and each decision prints the rate
// its policy series holds from that day on, so the decisions and the rate are one history.
std::vector<QDate> decision_days(const QString& country, int first_year, int last_year);

// The releases from `from` to `to` (release days, inclusive) that match, ascending by time,
// at most `limit`, as known at `now`.
std::vector<Event> events(const Query& query, const QDateTime& now);

}  // namespace economic_calendar
