/*
 * Turns the calendar's served texts into values that can be compared and shown. Figures pass
 * through read_figure, which surprise calls for both sides before subtracting; stamps pass through
 * read_stamp, on which split_ts builds its labels. Unreadable input comes back as an empty
 * optional or a dash instead of an error. The functions keep no state, and today and now are
 * passed in by the caller.
 */
#include "functions/news/release_rules.h"

#include <QStringList>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::news::eco {

namespace {

// Indexed by QDate::dayOfWeek() minus one, which runs from 1 for Monday to 7 for Sunday, so the
// order must stay.
constexpr const char* WEEKDAYS[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

// Whether each of `keys` is absent, null or a JSON string.
bool texts_or_null(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const Json* m = wire::member(object, key);
        if (m && !m->is_null() && !m->is_string()) return false;
    }
    return true;
}

}  // namespace

ReleaseFigure read_figure(const QString& text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(','));
    while (s.endsWith(QLatin1Char('%'))) s.chop(1);
    QString suffix;
    if (!s.isEmpty()) {
        const QChar last = s.back().toUpper();
        if (last == QLatin1Char('K') || last == QLatin1Char('M') || last == QLatin1Char('B') || last == QLatin1Char('T')) {
            suffix = QString(last);
            s.chop(1);
        }
    }
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return {};
    return {v, suffix};
}

std::optional<double> surprise(const QString& actual, const QString& forecast)
{
    const ReleaseFigure a = read_figure(actual);
    const ReleaseFigure f = read_figure(forecast);
    // Because numbers stay unscaled, only equal suffixes can be subtracted: "256K" against "240K"
    // gives 16, while "1.2M" against "950K" gives none.
    if (!a.number || !f.number || a.suffix != f.suffix) return std::nullopt;
    const double d = *a.number - *f.number;
    // Two finite numbers of opposite sign can still overflow to infinity when subtracted.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool released(const EconomicEvent& event) { return !event.actual.isEmpty(); }

std::optional<QDateTime> read_stamp(const QString& stamp)
{
    const QString s = stamp.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // Ten characters is the length of a bare date such as 2024-03-05.
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return QDateTime(d, QTime(0, 0), QTimeZone::utc());
    }
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    // Without an offset the calendar writes UTC; with one, the instant is shown in UTC.
    if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    return t.toUTC();
}

ReleaseStamp split_ts(const QString& stamp, QDate today)
{
    const std::optional<QDateTime> t = read_stamp(stamp);
    // A blank stamp shows the dash, while an unreadable one keeps its untrimmed text.
    if (!t) return {stamp.trimmed().isEmpty() ? MISSING_TEXT : stamp, MISSING_TEXT, std::nullopt};
    const QDate d = t->date();
    QString day = d.toString(Qt::ISODate) + QStringLiteral("  ") + QString::fromLatin1(WEEKDAYS[d.dayOfWeek() - 1]);
    if (d == today) day.prepend(QStringLiteral("TODAY · "));
    return {day, t->time().toString(QStringLiteral("HH:mm")), t};
}

QString event_text(const EconomicEvent& event)
{
    QStringList parts{event.event.isEmpty() ? MISSING_TEXT : event.event};
    if (!event.comparison.isEmpty()) parts << event.comparison;
    if (!event.period.isEmpty()) parts << event.period;
    return parts.join(QStringLiteral(" · "));
}

QString countdown(const std::optional<QDateTime>& instant, const QDateTime& now)
{
    if (!instant) return MISSING_TEXT;
    // Truncation means that a release less than a second past gives 0 and still reads "in 0m", not
    // "awaiting print".
    const qint64 s = now.msecsTo(*instant) / 1000;  // truncated toward zero
    if (s < 0) return QStringLiteral("awaiting print");
    // For 187200 seconds, days is 2 and rest 14400, which gives "in 2d 4h"; minutes are dropped
    // once a day or more remains.
    const qint64 days = s / 86400;
    const qint64 rest = s % 86400;
    const qint64 hours = rest / 60 / 60;
    const qint64 minutes = (rest / 60) % 60;
    if (days > 0) return QStringLiteral("in %1d %2h").arg(days).arg(hours);
    if (hours > 0) return QStringLiteral("in %1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("in %1m").arg(minutes);
}

bool well_formed(const Json& event)
{
    if (!event.is_object() || !texts_or_null(event, {"ts", "country", "event", "comparison", "period"})) return false;
    for (const char* key : {"actual", "forecast", "previous"}) {
        const Json* m = wire::member(event, key);
        // Figures may also be JSON numbers, unlike the text members above; absent and null pass in
        // both groups.
        if (m && !m->is_null() && !m->is_string() && !m->is_number()) return false;
    }
    return true;
}

}  // namespace functions::news::eco
