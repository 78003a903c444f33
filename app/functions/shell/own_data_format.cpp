/*
 * Turns timestamps and counts from server answers into display text and checks the types in an
 * answer before a screen uses it. own_day() and own_minute() share one lenient ISO reader and fall
 * back to the start of the raw text when it fails. The functions keep no state and can be called
 * in any order.
 */
#include "functions/shell/own_data_format.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <cmath>

namespace functions::shell {

namespace {

inline const QString DASH = QStringLiteral("\u2014");

// The stamp read with its own offset kept; invalid when it is not an ISO date-time.
QDateTime read_iso(QString text)
{
    // The trailing Z is rewritten as an explicit zero offset, so both spellings of UTC take the
    // same path.
    if (text.endsWith(QLatin1Char('Z'))) text = text.left(text.size() - 1) + QStringLiteral("+00:00");
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    // A bare date is accepted last, as midnight, so own_minute() prints it with 00:00.
    if (!at.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) at = QDateTime(day, QTime(0, 0));
    }
    return at;
}

}  // namespace

QString own_day(const QString& stamp)
{
    if (stamp.isEmpty()) return DASH;
    const QDateTime at = read_iso(stamp);
    // The date is taken in the stamp's own offset: 23:30 at +02:00 stays on that day, although it
    // is 21:30 in UTC.
    return at.isValid() ? at.date().toString(Qt::ISODate) : stamp.left(10);
}

QString own_minute(const QString& stamp)
{
    if (stamp.isEmpty()) return DASH;
    const QDateTime at = read_iso(stamp);
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : stamp.left(16);
}

QString own_thousands(const Json* value)
{
    qint64 n = 0;
    if (value && !value->is_null()) {
        if (value->is_number_integer()) n = value->get<qint64>();
        else if (value->is_number_float() && std::isfinite(value->get<double>())) n = qint64(value->get<double>());
        else if (value->is_boolean() && !value->get<bool>()) n = 0;
        else return DASH;
    }
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Works from the right, so earlier insertions do not shift later ones: "1234567" becomes "1234
    // 567" and then "1 234 567". The sign is added afterwards and never takes part in the
    // grouping.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(' '));
    return negative ? QLatin1Char('-') + digits : digits;
}

bool own_wrong_types(const Json& answer, std::initializer_list<std::pair<const char*, char>> members)
{
    if (!answer.is_object() && !answer.is_null()) return true;
    for (const auto& [path, kind] : members) {
        const Json* at = &answer;
        for (const QString& step : QString::fromLatin1(path).split(QLatin1Char('.'))) {
            // A step into something that is not an object counts as missing. To have a wrongly
            // typed parent refused, list the parent as well, with 'o'.
            if (!at->is_object()) {
                at = nullptr;
                break;
            }
            const auto it = at->find(step.toStdString());
            at = it == at->end() ? nullptr : &*it;
            if (!at) break;
        }
        if (!at || at->is_null()) continue;
        const bool right = (kind == 'n' && at->is_number()) || (kind == 'b' && at->is_boolean()) ||
                           (kind == 'o' && at->is_object()) || (kind == 'l' && at->is_array());
        if (!right) return true;
    }
    return false;
}

}  // namespace functions::shell
