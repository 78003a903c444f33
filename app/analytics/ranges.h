#pragma once
// Range buttons over a daily history: each button's span counted back from today, and the
// first index of an ascending label list that falls inside it. Shared by every chart panel
// that windows a loaded history with "1M … MAX" buttons.
#include "core/app_clock.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A span of calendar days, the year to date, or everything.
struct RangeSpan {
    enum class Kind { All, Days, Ytd };
    Kind kind = Kind::All;
    int days = 0;

    static RangeSpan all() { return {}; }
    static RangeSpan of_days(int d) { return {Kind::Days, d}; }
    static RangeSpan ytd() { return {Kind::Ytd, 0}; }
    bool operator==(const RangeSpan&) const = default;
};

struct RangeButton {
    QString label;
    RangeSpan span;
};

// "1M" 31 days, "3M" 92, "6M" 183, "YTD", "1Y" 366, "3Y" 1096, "5Y" 1827, "MAX" all.
const QList<RangeButton>& DAILY_RANGES();
// The span of a daily range label; none for a label outside DAILY_RANGES.
std::optional<RangeSpan> daily_range_span(const QString& label);

// The first index of `labels` (ascending texts that sort like ISO dates, days or days with a
// time) not earlier than the cut-off, but never past the last index: the cut-off is
// 1 January of today's year for the year to date, otherwise today minus the span's days.
// 0 for no labels and for the span "all". A label on the cut-off day counts as inside.
int range_start_index(const QStringList& labels, const RangeSpan& span,
                      const QDate& today = app_clock::today());
