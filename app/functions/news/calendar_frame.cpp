/*
 * Supplies the parts that a market calendar panel is put together from: a range combo, the request
 * window for the chosen range, a reload button, a repeating reload timer and two small readers of
 * wire text. The range label ties the combo to the request, since calendar_window looks up the
 * same text that calendar_range_box put in the box. The timer is held only as a named child of the
 * panel, so stop_calendar_timer finds what start_calendar_timer made through that name.
 */
#include "functions/news/calendar_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "shell/panels/panel.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::news {

namespace {

const char* const TIMER_NAME = "calendarReload";

}  // namespace

const std::vector<CalendarRange>& CALENDAR_RANGES()
{
    static const std::vector<CalendarRange> ranges = {
        {QStringLiteral("today"), 0, 0},
        {QStringLiteral("-1W..+2W"), 7, 14},
        {QStringLiteral("+1M"), 7, 31},
    };
    return ranges;
}

const std::vector<CalendarRange>& IPO_RANGES()
{
    static const std::vector<CalendarRange> ranges = {
        {QStringLiteral("-1W..+3W"), 7, 21},
        {QStringLiteral("today"), 0, 0},
        {QStringLiteral("+1M"), 7, 31},
    };
    return ranges;
}

QComboBox* calendar_range_box(const std::vector<CalendarRange>& ranges, const QString& chosen)
{
    auto* box = new QComboBox;
    for (const CalendarRange& r : ranges) box->addItem(r.label);
    box->setCurrentText(chosen);
    return box;
}

QueryParams calendar_window(const QString& range_label, QDate today, const std::vector<CalendarRange>& ranges,
                            const QString& fallback)
{
    // The fallback is looked up first so that a known label overwrites it. "+1M" asks from 7 days
    // back to 31 ahead; if neither label is in `ranges`, both offsets stay 0 and the window is
    // today alone.
    CalendarRange chosen;
    for (const CalendarRange& r : ranges)
        if (r.label == fallback) chosen = r;
    for (const CalendarRange& r : ranges)
        if (r.label == range_label) chosen = r;
    return {{QStringLiteral("from"), today.addDays(-chosen.back).toString(Qt::ISODate)},
            {QStringLiteral("to"), today.addDays(chosen.ahead).toString(Qt::ISODate)},
            {QStringLiteral("limit"), CALENDAR_LIMIT}};
}

QPushButton* add_reload_button(QHBoxLayout* toolbar, QLabel* status, Panel* panel)
{
    QPushButton* button = ::reload_button(panel);
    // indexOf gives -1 for a status line that is not in this toolbar, and the button then goes at
    // the end.
    const int at = toolbar->indexOf(status);
    toolbar->insertWidget(at < 0 ? toolbar->count() : at, button);
    return button;
}

void start_calendar_timer(Panel* panel)
{
    auto* timer = new QTimer(panel);
    timer->setObjectName(QString::fromLatin1(TIMER_NAME));
    timer->setInterval(CALENDAR_REFRESH_MS);
    QObject::connect(timer, &QTimer::timeout, panel, &Panel::reload);
    timer->start();
}

void stop_calendar_timer(Panel* panel)
{
    // A panel whose timer was never started has no such child, and nothing happens.
    if (auto* timer = panel->findChild<QTimer*>(QString::fromLatin1(TIMER_NAME), Qt::FindDirectChildrenOnly))
        timer->stop();
}

void choose_market_argument(QComboBox* box, const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    const QString market = arguments.front().toUpper();
    // Both addItem on an empty box and setCurrentText would otherwise emit a change.
    const QSignalBlocker quiet(box);
    if (box->findText(market) < 0) box->addItem(market);
    box->setCurrentText(market);
}

QString dash_if_empty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("—");
}

bool texts_or_null(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const Json* m = wire::member(object, key);
        if (m && !m->is_null() && !m->is_string()) return false;
    }
    return true;
}

}  // namespace functions::news
