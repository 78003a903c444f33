// Calendar ticks of bar-indexed charts: level choice, thinning, spacing, labels, caption.
#include "widgets/calendar_axis.h"

#include <QDate>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

#include <cmath>

namespace {

// ISO dates from Monday to Friday, both ends included; empty if from is after to. Leaving out
// weekends makes neighbouring indices up to three calendar days apart, which the day-level ticks
// and phrases have to cope with.
QStringList weekdays(const QDate& from, const QDate& to) {
    QStringList out;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            out << d.toString(Qt::ISODate);
    return out;
}

// Five-minute bars 09:30 … 16:00 of every weekday in [from, to].
QStringList five_minute(const QDate& from, const QDate& to) {
    QStringList out;
    // Minutes run from 570 to 960 in steps of 5, so a day gives 79 bars; minute 575 becomes
    // "09:35".
    for (const QString& day : weekdays(from, to))
        for (int m = 9 * 60 + 30; m <= 16 * 60; m += 5)
            out << QStringLiteral("%1 %2:%3").arg(day).arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
    return out;
}

// What one pass produced, taken from the first tick level alone. Labels and positions stay empty
// if the axis returned no levels.
struct Pass {
    QString level;
    QStringList labels;
    QString caption;
    std::vector<double> positions;
};

// One tick pass over the whole series at `size` pixels with an 8-pixel character.
Pass run_pass(IndexDateAxis& axis, const QStringList& labels, double size) {
    axis.set_labels(labels);
    // A fixed character width keeps the expected ticks independent of the fonts installed on the
    // machine.
    axis.set_char_px(8.0);
    const int n = int(labels.size());
    // Bar i covers i - 0.5 to i + 0.5, so this range shows the first and last bars in full.
    const auto levels = axis.tick_values(-0.5, n - 0.5, size);
    Pass p;
    if (!levels.empty()) {
        p.positions = levels.front().positions;
        p.labels = axis.tick_strings(levels.front().positions, 1.0, levels.front().spacing);
    }
    // Level and caption are read after tick_values because they describe the ticks of the latest
    // pass; asked earlier, they could not match this one.
    p.level = axis.level();
    p.caption = axis.caption(0, n - 1);
    return p;
}

// Five-minute bars 09:30 … 16:00 of the given days.
QStringList five_minute_days(const QStringList& days) {
    // Takes the days one by one, so a series can also skip a weekday such as a holiday, which the
    // range version cannot do.
    QStringList out;
    for (const QString& day : days)
        for (int m = 9 * 60 + 30; m <= 16 * 60; m += 5)
            out << QStringLiteral("%1 %2:%3").arg(day).arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
    return out;
}

}  // namespace

class TestCalendarAxis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_stamps_data();
    void parses_stamps();
    void tick_table_data();
    void tick_table();
    void span_texts_data();
    void span_texts();
    void tick_phrases_data();
    void tick_phrases();
    void undated_labels_fall_back();
    void window_outside_bars();
    void labels_never_overlap_data();
    void labels_never_overlap();
};

// Three kinds of input: stamps that must be read, texts of another shape, and texts of the right
// shape that name no real date or time, such as 29 February 2023 or 24:00. A plain date counts as
// midnight.
void TestCalendarAxis::parses_stamps_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::newRow("date") << "2024-03-07" << true << 0 << 0;
    QTest::newRow("intraday") << "2024-03-07 09:30" << true << 9 << 30;
    // Surrounding blanks are tolerated, and seconds are accepted although only hour and minute are
    // checked.
    QTest::newRow("T and seconds") << " 2024-03-07T09:30:15 " << true << 9 << 30;
    QTest::newRow("quarter name") << "Q1 2024" << false << 0 << 0;
    QTest::newRow("no such day") << "2023-02-29" << false << 0 << 0;
    QTest::newRow("short") << "2024-03" << false << 0 << 0;
    QTest::newRow("letters") << "2024-0x-07" << false << 0 << 0;
    QTest::newRow("T, no seconds") << "2024-03-07T16:05" << true << 16 << 5;
    QTest::newRow("no such hour") << "2024-03-07 24:00" << false << 0 << 0;
    QTest::newRow("no such minute") << "2024-03-07T09:60" << false << 0 << 0;
    QTest::newRow("letters in the time") << "2024-03-07 09:3x" << false << 0 << 0;
    QTest::newRow("year 0") << "0000-03-07" << false << 0 << 0;
}

void TestCalendarAxis::parses_stamps() {
    QFETCH(QString, label);
    QFETCH(bool, ok);
    QFETCH(int, hour);
    QFETCH(int, minute);
    const auto s = parse_stamp(label);
    QCOMPARE(s.has_value(), ok);
    // A rejected label has no hour or minute, so reading them outside this branch would
    // dereference an empty optional.
    if (ok) {
        QCOMPARE(s->hour, hour);
        QCOMPARE(s->minute, minute);
    }
}

// Each row pins the level, the labels and the caption for a series at a given width. Steps grow
// until labels fit, so the same year at two widths gives different ticks.
void TestCalendarAxis::tick_table_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("ticks");  // the first ticks, or all of them
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("caption");   // exact, or the ending with a leading "…"

    // 1985 has no label since its first bar is bar 0, which gets no tick. The span counts
    // completed months: 2 January 1985 to 31 December 2024 is one day or so short of 40 years,
    // hence 39y 11mo.
    QTest::newRow("40 years") << weekdays({1985, 1, 2}, {2024, 12, 31}) << 800.0 << "year"
                              << QStringList{"1990", "1995", "2000", "2005", "2010", "2015", "2020"} << true
                              << "1985-01-02 → 2024-12-31  ·  39y 11mo  ·  10435 bars  ·  5-year ticks";
    // Months lie about 67 pixels apart here and about 83 at 1000 pixels, while "Mar 2024" alone
    // takes 64 at 8 pixels a character, before any gap. So the narrower axis shows every second
    // month and the wider one all of them.
    QTest::newRow("2024 at 800") << weekdays({2024, 1, 2}, {2024, 12, 31}) << 800.0 << "month"
                                 << QStringList{"Mar 2024", "May", "Jul", "Sep", "Nov"} << true
                                 << "…11mo  ·  261 bars  ·  2-month ticks";
    QTest::newRow("2024 at 1000") << weekdays({2024, 1, 2}, {2024, 12, 31}) << 1000.0 << "month"
                                  << QStringList{"Feb 2024", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                                 "Oct", "Nov", "Dec"}
                                  << true << "…monthly ticks";
    // The year is on the second label, not the first. Bar 1 (4 March) is centred about 18 pixels
    // from the left edge, while half of the ten-character "4 Mar 2024" would need 40.
    QTest::newRow("spring") << weekdays({2024, 3, 1}, {2024, 5, 31}) << 800.0 << "week"
                            << QStringList{"4 Mar", "18 Mar 2024", "1 Apr", "15 Apr", "29 Apr", "13 May", "27 May"}
                            << true << "2024-03-01 → 2024-05-31  ·  2mo  ·  66 bars  ·  2-week ticks";
    // Two-day steps count bars, not calendar days: 5, 7 and 11 March are bars 2, 4 and 6, with a
    // weekend between the last two.
    QTest::newRow("March") << weekdays({2024, 3, 1}, {2024, 3, 28}) << 800.0 << "day"
                           << QStringList{"5 Mar 2024", "7 Mar", "11 Mar"} << false << "…3w  ·  20 bars  ·  2-day ticks";
    // The session opens at 09:30, so the first tick is 10:00. It carries the date and the later
    // ones only the time.
    QTest::newRow("one session") << five_minute({2024, 3, 7}, {2024, 3, 7}) << 800.0 << "hour"
                                 << QStringList{"7 Mar 10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00"}
                                 << true << "2024-03-07 09:30 → 2024-03-07 16:00  ·  6h 30m  ·  79 bars  ·  hourly ticks";
    // Ticks alternate between the start of a session and noon. From 12:00 to 09:30 the next day is
    // 21.5 hours, which the caption rounds to 22.
    QTest::newRow("five sessions") << five_minute({2024, 3, 4}, {2024, 3, 8}) << 800.0 << "hour"
                                   << QStringList{"4 Mar 12:00", "5 Mar", "12:00", "6 Mar"} << false
                                   << "…22-hour ticks";
}

void TestCalendarAxis::tick_table() {
    QFETCH(QStringList, labels);
    QFETCH(double, size);
    QFETCH(QString, level);
    QFETCH(QStringList, ticks);
    QFETCH(bool, all);
    QFETCH(QString, caption);
    IndexDateAxis axis;
    const Pass p = run_pass(axis, labels, size);
    QCOMPARE(p.level, level);
    if (all)
        QCOMPARE(p.labels, ticks);
    else
        QCOMPARE(p.labels.mid(0, ticks.size()), ticks);
    // The first bar never carries a tick of a calendar level.
    QVERIFY(!p.positions.empty());
    // Guarded by the check for emptiness before it, since front() on an empty vector is undefined.
    QVERIFY(p.positions.front() > 0);
    // The leading "…" is a marker of the table and not part of the caption; mid(1) drops it before
    // the endings are compared.
    if (caption.startsWith(QStringLiteral("…")))
        QVERIFY2(p.caption.endsWith(caption.mid(1)), qPrintable(p.caption));
    else
        QCOMPARE(p.caption, caption);
}

// Spans are cut down to completed units. 7 March to 5 September is two days short of six months,
// so 5mo; 14 days stay in days while 35 become 5w; and a whole number of years shows no "0mo".
void TestCalendarAxis::span_texts_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("span");
    QTest::newRow("5mo") << "2024-03-07" << "2024-09-05" << "5mo";
    QTest::newRow("14d") << "2024-01-02" << "2024-01-16" << "14d";
    QTest::newRow("5w") << "2024-01-02" << "2024-02-06" << "5w";
    QTest::newRow("4y 2mo") << "2020-01-15" << "2024-03-20" << "4y 2mo";
    QTest::newRow("2y") << "2020-01-15" << "2022-01-15" << "2y";
    QTest::newRow("75m") << "2024-03-07 09:30" << "2024-03-07 10:45" << "75m";
    // Elapsed clock time, with the closed hours included: 15:00 to 10:00 is 19 hours. Minutes are
    // padded to two digits.
    QTest::newRow("overnight") << "2024-03-07 15:00" << "2024-03-08 10:00" << "19h 00m";
}

void TestCalendarAxis::span_texts() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, span);
    IndexDateAxis axis;
    axis.set_labels({first, last});
    QCOMPARE(axis.span_text(0, 1), span);
}

// The phrase comes from the time between ticks, not from the level alone: month ticks three months
// apart read "quarterly", and quarter-hour ticks an hour apart read "hourly".
void TestCalendarAxis::tick_phrases_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("quarterly") << QStringList{"2024-01-02", "2024-04-01", "2024-07-01", "2024-10-01"} << "month"
                               << "quarterly";
    // The two bars are neighbours, but the phrase counts the three calendar days between them. The
    // next row uses the same dates at "bar" level, where dates do not matter.
    QTest::newRow("Friday to Monday") << QStringList{"2024-03-08", "2024-03-11"} << "day" << "3-day";
    QTest::newRow("bar level") << QStringList{"2024-03-08", "2024-03-11"} << "bar" << "per-bar";
    // A single tick leaves no gap to measure, so the level's own name is used.
    QTest::newRow("one tick") << QStringList{"2024-03-08"} << "week" << "weekly";
    QTest::newRow("every fourth quarter hour")
        << QStringList{"2024-03-07 10:00", "2024-03-07 11:00", "2024-03-07 12:00"} << "15min" << "hourly";
}

void TestCalendarAxis::tick_phrases() {
    QFETCH(QStringList, labels);
    QFETCH(QString, level);
    QFETCH(QString, phrase);
    IndexDateAxis axis;
    axis.set_labels(labels);
    std::vector<int> values;
    // The values are bar indices, so here there is a tick on each label.
    for (int i = 0; i < labels.size(); ++i)
        values.push_back(i);
    QCOMPARE(axis.tick_phrase(level, values), phrase);
}

// Labels that are not dates still get ticks: each tick shows the text of the bar it stands on, and
// the caption leaves out the time span.
void TestCalendarAxis::undated_labels_fall_back() {
    IndexDateAxis axis;
    const QStringList quarters{"Q1 2024", "Q2 2024", "Q3 2024", "Q4 2024"};
    axis.set_labels(quarters);
    axis.set_char_px(8.0);
    QVERIFY(!axis.parsed());
    const auto levels = axis.tick_values(-0.5, 3.5, 800);
    QVERIFY(!levels.empty());
    const QStringList texts = axis.tick_strings(levels.front().positions, 1.0, levels.front().spacing);
    for (int i = 0; i < texts.size(); ++i) {
        const double pos = levels.front().positions[std::size_t(i)];
        // The view reaches half a bar past both ends, so a tick may round to an index outside 0 to
        // 3. Such a tick must have an empty text instead of reading past the list.
        const long idx = long(std::nearbyint(pos));
        QCOMPARE(texts[i], (idx >= 0 && idx < 4) ? quarters[int(idx)] : QString());
    }
    QCOMPARE(axis.caption(0, 3), QStringLiteral("Q1 2024 → Q4 2024  ·  4 bars  ·  per-bar ticks"));

    // No tick pass is run on this axis, so the caption has to work without one. With one bar it
    // shows a single date, no arrow and no span, and "bar" in the singular.
    IndexDateAxis single;
    single.set_labels({"2024-03-07"});
    QCOMPARE(single.caption(0, 0), QStringLiteral("2024-03-07  ·  1 bar  ·  per-bar ticks"));
}

// The series has 22 bars, 0 to 21. Windows wholly beyond them, a reversed window and an axis
// without labels give empty results, not an error.
void TestCalendarAxis::window_outside_bars() {
    IndexDateAxis axis;
    axis.set_labels(weekdays({2024, 1, 2}, {2024, 1, 31}));
    QVERIFY(axis.tick_values(50, 60, 800).empty());
    QVERIFY(axis.caption(30, 40).isEmpty());
    QVERIFY(axis.caption(5, 2).isEmpty());
    IndexDateAxis empty;
    empty.set_labels({});
    QVERIFY(empty.caption(0, 0).isEmpty());
}

// Views as a wheel zoom leaves them (running past the newest bar by up to one span, or
// starting before the first) and narrow axes: the labels, measured in the tick font at the
// pixels they are drawn on, keep at least one character apart, and the caption names the
// step of the ticks drawn.
void TestCalendarAxis::labels_never_overlap_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("min_x");
    QTest::addColumn<double>("max_x");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("phrase");  // the caption's tick phrase; empty: not pinned

    const QStringList spring = weekdays({2026, 3, 2}, {2026, 6, 30});
    const int s = int(spring.size());
    // 50 real bars plus 40 units of empty space share 420 pixels, about 4.6 per bar. The next row
    // shows the same 50 bars alone at 8.4 per bar, which is why it can afford 2-week ticks and
    // this one only monthly ones.
    QTest::newRow("zoomed past the newest bar") << spring << s - 50.5 << s + 40.0 << 420.0 << "monthly";
    QTest::newRow("zoomed, whole axis") << spring << s - 50.5 << s - 0.5 << 420.0 << "2-week";
    QTest::newRow("one span of slack") << spring << s - 60.5 << s + 59.5 << 600.0 << "";
    QTest::newRow("before the first bar") << spring << -1.5 << 40.0 << 300.0 << "";
    const QStringList year = weekdays({2025, 12, 26}, {2026, 12, 24});
    const int y = int(year.size());
    // The same year at growing widths, to cross several step changes; only the spacing and the
    // agreement with the caption are checked.
    for (const double size : {140.0, 240.0, 411.0, 620.0, 850.0})
        QTest::newRow(qPrintable(QStringLiteral("a year at %1 px").arg(size))) << year << -0.5 << y - 0.5 << size << "";
    // About 510 units on 800 pixels leave roughly 34 pixels a month, too little for month labels,
    // but about 102 a quarter.
    QTest::newRow("a year and its slack") << year << -0.5 << y + 250.0 << 800.0 << "quarterly";
    const QStringList decade = weekdays({2014, 1, 2}, {2026, 12, 24});
    QTest::newRow("a decade at 300 px") << decade << -0.5 << decade.size() - 0.5 << 300.0 << "2-year";
    QTest::newRow("a decade at 90 px") << decade << -0.5 << decade.size() - 0.5 << 90.0 << "";

    // Goes from the 24th straight to the 28th, so one gap between sessions is days long while the
    // bars stay evenly spaced by index.
    const QStringList christmas = five_minute_days({"2026-12-22", "2026-12-23", "2026-12-24", "2026-12-28"});
    const int c = int(christmas.size());
    QTest::newRow("intraday zoomed past the newest bar") << christmas << c - 40.5 << c + 30.0 << 300.0 << "";
    // Two sessions of 79 bars are 158, so the window starts exactly at the opening bar of the
    // 24th.
    QTest::newRow("intraday two sessions") << christmas << c - 158.5 << c - 0.5 << 420.0 << "";
    QTest::newRow("intraday four sessions narrow") << christmas << -0.5 << c - 0.5 << 260.0 << "";
    QTest::newRow("intraday four sessions wide") << christmas << -0.5 << c - 0.5 << 1200.0 << "";
    // Twelve five-minute bars, 15 to 26, that is 10:45 to 11:40 of the first day.
    QTest::newRow("intraday an hour at 500 px") << christmas << 14.5 << 26.5 << 500.0 << "";
}

void TestCalendarAxis::labels_never_overlap() {
    QFETCH(QStringList, labels);
    QFETCH(double, min_x);
    QFETCH(double, max_x);
    QFETCH(double, size);
    QFETCH(QString, phrase);
    // No character width is set here, unlike in the tick table, so the axis has to fit its labels
    // to the real font.
    IndexDateAxis axis;
    axis.set_labels(labels);
    const auto levels = axis.tick_values(min_x, max_x, size);
    QVERIFY(!levels.empty());
    const std::vector<double>& ticks = levels.front().positions;
    const QStringList texts = axis.tick_strings(ticks, 1.0, levels.front().spacing);
    // The loop below indexes both lists together, so they must be of equal length first.
    QCOMPARE(texts.size(), int(ticks.size()));
    // Label centres in pixels along the axis; neighbours at least one "0" apart.
    const QFontMetricsF fm(QGuiApplication::font());
    const double air = fm.horizontalAdvance(QLatin1Char('0'));
    const double px_per_unit = size / (max_x - min_x);
    for (int i = 1; i < texts.size(); ++i) {
        const double gap = (ticks[std::size_t(i)] - ticks[std::size_t(i - 1)]) * px_per_unit;
        // Labels are centred on their ticks, so each reaches half its width towards the other.
        // Widths of 40 and 60 with 8 of air need 58 pixels between centres.
        const double need = (fm.horizontalAdvance(texts[i - 1]) + fm.horizontalAdvance(texts[i])) / 2.0 + air;
        QVERIFY2(gap >= need, qPrintable(QStringLiteral("'%1' and '%2': %3 px apart, need %4")
                                             .arg(texts[i - 1], texts[i])
                                             .arg(gap, 0, 'f', 1)
                                             .arg(need, 0, 'f', 1)));
    }
    // The caption of the window names the step of exactly these ticks.
    const int lo = std::max(0, int(std::floor(min_x + 0.5)));
    const int hi = std::min(int(labels.size()) - 1, int(std::ceil(max_x - 0.5)));
    std::vector<int> drawn;
    for (double t : ticks)
        drawn.push_back(int(std::lround(t)));
    // level() belongs to the latest tick pass, so this relies on tick_values having been called
    // for this very window.
    const QString drawn_phrase = axis.tick_phrase(axis.level(), drawn);
    const QString caption = axis.caption(lo, hi);
    QVERIFY2(caption.endsWith(QStringLiteral("  ·  %1 ticks").arg(drawn_phrase)), qPrintable(caption));
    // Rows with an empty phrase still had to agree with the caption above; the exact wording is
    // pinned just where the table gives one.
    if (!phrase.isEmpty())
        QCOMPARE(drawn_phrase, phrase);
}

QTEST_MAIN(TestCalendarAxis)
#include "test_calendar_axis.moc"
