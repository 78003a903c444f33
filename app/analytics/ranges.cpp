/*
 * Maps a range button's label to a span and the span to a starting index in a chart's date labels.
 * daily_range_span looks the label up in the one table that DAILY_RANGES holds, and
 * range_start_index turns the resulting span into a cut-off and searches for it.
 */
#include "analytics/ranges.h"

#include <algorithm>

const QList<RangeButton>& DAILY_RANGES()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<RangeButton> ranges = {
        {QStringLiteral("1M"), RangeSpan::of_days(31)},   {QStringLiteral("3M"), RangeSpan::of_days(92)},
        {QStringLiteral("6M"), RangeSpan::of_days(183)},  {QStringLiteral("YTD"), RangeSpan::ytd()},
        {QStringLiteral("1Y"), RangeSpan::of_days(366)},  {QStringLiteral("3Y"), RangeSpan::of_days(1096)},
        {QStringLiteral("5Y"), RangeSpan::of_days(1827)}, {QStringLiteral("MAX"), RangeSpan::all()},
    };
    return ranges;
}

std::optional<RangeSpan> daily_range_span(const QString& label)
{
    for (const RangeButton& b : DAILY_RANGES())
        if (b.label == label) return b.span;
    return std::nullopt;
}

int range_start_index(const QStringList& labels, const RangeSpan& span, const QDate& today)
{
    if (labels.isEmpty() || span.kind == RangeSpan::Kind::All) return 0;
    // With today at 2024-03-15, a 31-day span cuts at 2024-02-13 and the year to date at
    // 2024-01-01.
    const QDate cut = span.kind == RangeSpan::Kind::Ytd ? QDate(today.year(), 1, 1) : today.addDays(-span.days);
    const QString cutoff = cut.toString(QStringLiteral("yyyy-MM-dd"));
    // Bisection over the text order: "2024-03-01 09:30" is not less than "2024-03-01".
    const auto it = std::lower_bound(labels.begin(), labels.end(), cutoff,
                                     [](const QString& label, const QString& c) { return label < c; });
    const int index = int(it - labels.begin());
    // When every label is older than the cut-off the search ends one past the list; stepping back
    // keeps the newest label in view.
    return std::min(index, int(labels.size()) - 1);
}
