#pragma once
// The release rules of the economic calendar, shared by the today board: a figure read as a
// number with its magnitude suffix, the surprise (actual minus forecast where both compare),
// whether a release has printed, the stamp's band day and UTC time, the event text and the
// countdown to a release. Pure functions over the served records: no widgets.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

#include "payloads/market_payloads.h"
#include "core/json.h"

namespace functions::news::eco {

// A release figure read as a number with its magnitude suffix ("K", "M", "B", "T", or empty
// for a plain number or a percent); no number for null, empty or non-numeric text.
struct ReleaseFigure {
    std::optional<double> number;
    QString suffix;
};
ReleaseFigure read_figure(const QString& text);

// Actual minus forecast when both read as numbers with the same suffix, in the release's own
// unit; none otherwise.
std::optional<double> surprise(const QString& actual, const QString& forecast);
// Whether a release has printed: a non-empty actual (a past stamp alone does not count).
bool released(const EconomicEvent& event);
// A release stamp read once: the band's day label, "HH:MM", and the instant (UTC). A stamp
// that carries an offset is converted to UTC first; one without is UTC; a date alone reads
// as midnight. A stamp that does not read keeps its raw text as the label ("—" when empty),
// time "—" and no instant.
struct ReleaseStamp {
    QString day;
    QString time;
    std::optional<QDateTime> instant;
};
ReleaseStamp split_ts(const QString& stamp, QDate today);
// The stamp as a UTC instant under the same reading; none when it does not read.
std::optional<QDateTime> read_stamp(const QString& stamp);
// The release name ("—" when empty) with its comparison and period, joined by " · ".
QString event_text(const EconomicEvent& event);
// The time left to a release: "—", "awaiting print", "in 2d 4h", "in 3h 5m", "in 1m".
QString countdown(const std::optional<QDateTime>& instant, const QDateTime& now);

// Whether a served release has the member types the board reads (texts where texts belong,
// figures as text or numbers); a release that fails makes the answer malformed.
bool well_formed(const Json& event);

}  // namespace functions::news::eco
