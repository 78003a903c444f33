#pragma once
// What the market calendars (EVTS, CACS, CDR) share: the window combo and its ranges, the
// window a request asks for, the toolbar's "reload" button beside the status line, and the
// half-hourly reload.
#include <QDate>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

#include "core/api_client.h"

class Panel;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace functions::news {

// One entry of the window combo: its label and the days it reaches back and ahead of today.
struct CalendarRange {
    QString label;
    int back = 0;
    int ahead = 0;
};

// "today", "-1W..+2W", "+1M".
const std::vector<CalendarRange>& CALENDAR_RANGES();
inline const QString DEFAULT_CALENDAR_RANGE = QStringLiteral("-1W..+2W");
inline constexpr int CALENDAR_REFRESH_MS = 30 * 60 * 1000;
inline constexpr int CALENDAR_LIMIT = 2000;

// The IPO calendar's own ranges: "-1W..+3W" (its default), "today", "+1M".
const std::vector<CalendarRange>& IPO_RANGES();
inline const QString DEFAULT_IPO_RANGE = QStringLiteral("-1W..+3W");

// The combo of the ranges' labels with the default selected (built before anything listens).
QComboBox* calendar_range_box(const std::vector<CalendarRange>& ranges = CALENDAR_RANGES(),
                              const QString& chosen = DEFAULT_CALENDAR_RANGE);

// from, to (ISO days around `today`; the `fallback` range for an unknown label) and limit.
QueryParams calendar_window(const QString& range_label, QDate today,
                            const std::vector<CalendarRange>& ranges = CALENDAR_RANGES(),
                            const QString& fallback = DEFAULT_CALENDAR_RANGE);

// "reload" placed between the toolbar's stretch and its status line; a click reloads.
QPushButton* add_reload_button(QHBoxLayout* toolbar, QLabel* status, Panel* panel);

// Reloads `panel` every CALENDAR_REFRESH_MS while it lives; detach stops it.
void start_calendar_timer(Panel* panel);
void stop_calendar_timer(Panel* panel);

// The command's first word as the chosen market: upper-cased, added to `box` when missing and
// selected without the box announcing it (the load that follows asks for it). Nothing when
// there are no arguments.
void choose_market_argument(QComboBox* box, const QStringList& arguments);

// The text an optional wire text shows: "—" when missing or empty.
QString dash_if_empty(const std::optional<QString>& text);

// Whether each of `keys` of `object` is absent, null or a JSON string: a member of another
// type means the answer is not what the calendar reads (shown as an error, never as dashes).
bool texts_or_null(const Json& object, std::initializer_list<const char*> keys);

}  // namespace functions::news
