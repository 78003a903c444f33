// The macro panels on Saturday 2 January 2027 at 07:00 UTC: a weekend, the first days of a
// year and hours before any exchange opens. The newest monthly prints are December's, the
// quarterly ones October's, weekly and daily ones end in the last days of 2026 (or on New
// Year's Day), every age counts to 2 January, a year-on-year change reaches back into 2025,
// forecast editions stop at December's, surprise composites end on the last day that
// brought a scored release, and nothing is left reading "loading…".
#include <QtTest>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableView>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/macro/ecfc_panel.h"
#include "functions/macro/ecsu_panel.h"
#include "functions/macro/ecst_panel.h"
#include "functions/macro/labr_panel.h"
#include "functions/macro/liq_panel.h"
#include "functions/macro/macro_dash_panel.h"
#include "functions/macro/rec_panel.h"
#include "functions/macro/us_dashboard.h"
#include "functions/macro/wem_panel.h"
#include "payloads/macro_loader.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Has to name the same day as the clock handed to the fixture at the end of the class. The
// expected dates in misfit are written out for this day too, so moving it means changing all three
// together.
const QDate PINNED(2027, 1, 2);

// The first ten characters are enough for a plain date and for a full timestamp alike. Anything
// else gives an invalid date, which callers test for.
QDate day_of(const QString& text) { return QDate::fromString(text.left(10), Qt::ISODate); }

// Whether a series' newest print is the one a feed has out by the pinned day: the previous
// month's, the previous quarter's, last year's, a weekly or daily print of the last days of
// 2026 (a daily one on a weekday); an overdue feed is three months or quarters behind.
QString misfit(const QString& frequency, const QString& date, bool stale)
{
    // An empty result means the date fits; otherwise the text is the reason, ready for a failure
    // message. The order counts: unreadable and future dates are refused first, whatever the
    // frequency, and an overdue feed is excused only after that.
    const QDate d = day_of(date);
    if (!d.isValid()) return QStringLiteral("no date: ") + date;
    if (d > PINNED) return QStringLiteral("after the pinned day: ") + date;
    // A missing frequency becomes a question mark, which matches no case below, so such a series
    // only has to carry a valid date no later than the pinned day.
    const QChar f = frequency.isEmpty() ? QLatin1Char('?') : frequency.at(0);
    QDate expected;
    // Monthly and quarterly prints are dated on the first day of their period, so one exact date
    // fits each. A stale monthly series sits at 1 September, three months before December's; a
    // stale quarterly one at 1 January, three quarters before October's.
    if (f == QLatin1Char('M')) expected = stale ? QDate(2026, 9, 1) : QDate(2026, 12, 1);
    else if (f == QLatin1Char('Q')) expected = stale ? QDate(2026, 1, 1) : QDate(2026, 10, 1);
    else if (f == QLatin1Char('A') && !stale) expected = QDate(2026, 1, 1);
    // Only frequencies with one exact date end here. A stale annual series has none and goes on to
    // the next line, which accepts it.
    if (expected.isValid()) return d == expected ? QString() : QStringLiteral("%1 print dated %2").arg(f).arg(date);
    // How far an overdue weekly or daily feed lags is not fixed, so no window is applied to it.
    if (stale) return {};
    // Seven days hold one print of a weekly series whatever weekday it is dated on: 30 December
    // passes, 24 December is a week too old.
    if (f == QLatin1Char('W') && (d < QDate(2026, 12, 25) || d > QDate(2026, 12, 31)))
        return QStringLiteral("weekly print dated ") + date;
    // The window opens on Monday 28 December and has no upper end of its own, because later dates
    // were refused above. Friday 1 January passes, while the pinned Saturday itself fails on its
    // weekday.
    if (f == QLatin1Char('D') && (d < QDate(2026, 12, 28) || d.dayOfWeek() > 5))
        return QStringLiteral("daily print dated ") + date;
    return {};
}

// An error can show as the tone property or as the label's colour, and either one counts.
bool error_toned(QLabel* status)
{
    return status->property(TONE_PROPERTY).toString() == TONE_DOWN || PanelFixture::error_coloured(status);
}

// Columns are looked up by their exact header text so that the tests survive a reordering. Callers
// must check for -1 before they use the result as an index.
int column_titled(const QAbstractItemModel* m, const QString& title)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == title) return c;
    return -1;
}

}  // namespace

class TestMacroCalendarEdges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(5.0, 5.0);
    }

    void ecst_latest_prints_data();
    void ecst_latest_prints();
    void ecfc_stops_at_the_newest_edition();
    void ecsu_composite_ends_on_the_last_release();
    void wem_counts_ages_to_the_pinned_day();
    void us_dashboards_data();
    void us_dashboards();
    void macro_dashboards_data();
    void macro_dashboards();

private:
    // The server is started on the pinned moment, and its answers are what the expected dates are
    // measured against.
    PanelFixture fx_{{QStringLiteral("--clock"), QStringLiteral("2027-01-02T07:00:00Z")}};
};

void TestMacroCalendarEdges::ecst_latest_prints_data()
{
    QTest::addColumn<QString>("country");
    QTest::newRow("US") << "US";
    QTest::newRow("NO") << "NO";
    QTest::newRow("JP") << "JP";
}

void TestMacroCalendarEdges::ecst_latest_prints()
{
    QFETCH(QString, country);
    auto p = fx_.open<EcstPanel>(QString(), PanelFixture::Opening{{country}});
    auto* strip = find_named<QTableView>(p.get(), "strip_view")->model();
    // Rows alone would not do: the status must have reached its final wording as well, because its
    // tone is checked right after.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return p->status_label()->text().contains(QStringLiteral(" series · ")) && strip->rowCount() > 0;
    }));
    QVERIFY2(!error_toned(p->status_label()), qPrintable(p->status_label()->text()));
    const int date_col = column_titled(strip, QStringLiteral("Date"));
    const int delta_col = column_titled(strip, QStringLiteral("Δ"));
    QVERIFY(date_col >= 0 && delta_col >= 0);
    // The frequency is the letter in brackets that ends the series name. A name without one
    // captures nothing, and misfit then treats the frequency as unknown.
    static const QRegularExpression frequency(QStringLiteral("\\[([A-Z?])\\]$"));
    for (int r = 0; r < strip->rowCount(); ++r) {
        const QString series = strip->index(r, 0).data().toString();
        const QString date = strip->index(r, date_col).data().toString();
        // Staleness is taken from what the user sees, the red name in the first column, so a stale
        // series that lost its colour would be held to the dates of a fresh one and fail.
        const bool stale = strip->index(r, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(DOWN_RED);
        // A projection line ends on the last of the three years ahead; the longer-run one is
        // dated on its newest meeting, December's.
        const QString projection = series.contains(QStringLiteral("longer-run")) ? QStringLiteral("2026-12-15")
                                                                                 : QStringLiteral("2030-12-31");
        // Projections must not reach misfit: a line that ends on 2030-12-31 lies after the pinned
        // day and would be refused there. They are held to their one exact date instead.
        const QString why = !series.contains(QStringLiteral("projection")) ? misfit(frequency.match(series).captured(1), date, stale)
                            : date == projection                          ? QString()
                                                                          : QStringLiteral("projection dated ") + date;
        QVERIFY2(why.isEmpty(), qPrintable(series + QStringLiteral(": ") + why));
        // Every print has the one before it, across the turn of the year too.
        QVERIFY2(strip->index(r, delta_col).data().toString() != MISSING_TEXT, qPrintable(series));
    }
}

void TestMacroCalendarEdges::ecfc_stops_at_the_newest_edition()
{
    // Editions of the last three calendar years: April and October (IMF), June and December
    // (OECD) of 2024 to 2026; none of 2027 is out yet.
    auto p = fx_.open<EcfcPanel>(QString(), PanelFixture::Opening{{"US", "CPI.YOY"}});
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    // Three years, two editions a year and two sources give twelve vintages, and the chart draws
    // one line more than that. Waiting for the full thirteen keeps the comparisons below from
    // seeing a half-drawn chart.
    QVERIFY(fx_.wait_painted(*p, [&] { return p->status_label()->text().contains(QStringLiteral(" vintages · ")) && chart->series_count() == 13; }));
    QCOMPARE(p->status_label()->text(), QStringLiteral("12 vintages · % y/y"));
    const QAbstractItemModel* table = find_named<QTableView>(p.get(), "table_view")->model();
    QStringList headers;
    // Column 0 holds the years, so the edition headers start at column 1.
    for (int c = 1; c < table->columnCount(); ++c) headers << table->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers.size(), 12);
    // Taking the last match relies on the editions of a source standing oldest first, since
    // filtering keeps the column order.
    QCOMPARE(headers.filter(QStringLiteral("imf ")).last(), QStringLiteral("imf 2026-10"));
    QCOMPARE(headers.filter(QStringLiteral("oecd ")).last(), QStringLiteral("oecd 2026-12"));
    // The space before and the dash after tie the match to an edition's year.
    QVERIFY(headers.filter(QStringLiteral(" 2027-")).isEmpty());
    // December's edition forecasts 2026 and 2027 and estimates 2025.
    const int oecd = int(headers.indexOf(QStringLiteral("oecd 2026-12"))) + 1;
    // The list of headers starts one column later than the table, hence the added one: a header at
    // position 11 is column 12. The check on the newest OECD header above has already proved that
    // it is found. The suffix " e" marks an estimate, and 2028 must be blank because it lies
    // beyond the edition's horizon.
    for (int r = 0; r < table->rowCount(); ++r) {
        const int year = table->index(r, 0).data().toInt();
        const QString text = table->index(r, oecd).data().toString();
        if (year == 2025) QVERIFY2(text.endsWith(QStringLiteral(" e")), qPrintable(text));
        if (year == 2026 || year == 2027) QVERIFY2(!text.endsWith(QStringLiteral(" e")) && text != MISSING_TEXT, qPrintable(text));
        if (year == 2028) QCOMPARE(text, MISSING_TEXT);
    }
}

void TestMacroCalendarEdges::ecsu_composite_ends_on_the_last_release()
{
    auto p = fx_.open<EcsuPanel>(QString(), PanelFixture::Opening{{}});
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    const QAbstractItemModel* table = find_named<QTableView>(p.get(), "releases_view")->model();
    // The composites and the releases table are waited for together, as the test compares the end
    // of one with the top row of the other.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return chart->series_count() == 3 && table->rowCount() > 0 && p->status_label()->text().contains(QStringLiteral("US: "));
    }));
    QVERIFY2(!error_toned(p->status_label()) && p->status_label()->text().startsWith(QStringLiteral("3 composites plotted · US: ")),
             qPrintable(p->status_label()->text()));
    // The newest US release with a score; the table is newest first.
    QDate newest_scored;
    // The loop stops at the first row that has a score, because its condition fails once a valid
    // date is held. Rows whose score is still missing are passed over.
    for (int r = 0; r < table->rowCount() && !newest_scored.isValid(); ++r)
        if (table->index(r, 5).data().toString() != MISSING_TEXT) newest_scored = day_of(table->index(r, 0).data().toString());
    QVERIFY(newest_scored.isValid() && newest_scored < PINNED);
    const auto extents = chart->data_extents();
    // The extent is optional and must be tested before it is read; a chart without data has no
    // right edge.
    QVERIFY(extents.x_max);
    const QDate last = day_of(::macro::epoch_to_iso(*extents.x_max));
    // The extent belongs to the chart and not to the US line, so another composite may carry it
    // past the newest US score. It may not fall short of that score, reach the pinned day or land
    // on a weekend.
    QVERIFY2(last >= newest_scored && last < PINNED && last.dayOfWeek() <= 5, qPrintable(last.toString(Qt::ISODate)));
    // The chart's window ends there too, not on the empty Saturday.
    const auto window = chart->applied_window();
    QVERIFY(window);
    // Chart positions are seconds, so the allowance is five days of 86400 seconds, room for some
    // padding to the right of the last point.
    QVERIFY(window->second < *extents.x_max + 5 * 86400.0);
}

void TestMacroCalendarEdges::wem_counts_ages_to_the_pinned_day()
{
    auto p = fx_.open<WemPanel>(QString(), PanelFixture::Opening{{}});
    const QAbstractItemModel* grid = find_named<QTableView>(p.get(), "grid_view")->model();
    QVERIFY(fx_.wait_painted(*p, [&] { return grid->rowCount() > 0; }));
    QVERIFY2(!error_toned(p->status_label()) && !p->status_label()->text().contains(QStringLiteral("loading")),
             qPrintable(p->status_label()->text()));
    QCOMPARE(ribbon_value(*p, QStringLiteral("as of")), QStringLiteral("2027-01-02"));
    auto* combo = find_named<QComboBox>(p.get(), "indicator_box");
    const QAbstractItemModel* detail = find_named<QTableView>(p.get(), "detail_view")->model();
    // The columns are found once, before the loop, which requires that switching the indicator
    // refills the same model without moving its columns.
    const int date_col = column_titled(detail, QStringLiteral("As of"));
    const int age_col = column_titled(detail, QStringLiteral("Age"));
    const int change_col = column_titled(detail, QStringLiteral("Δ1y"));
    QVERIFY(date_col >= 0 && age_col >= 0 && change_col >= 0);
    // Each indicator is selected in turn and its table read at once, without a wait, so the switch
    // has to be served from what the panel has already loaded.
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        QVERIFY(detail->rowCount() > 0);
        for (int r = 0; r < detail->rowCount(); ++r) {
            const QString where = combo->itemText(i) + QLatin1Char(' ') + detail->index(r, 0).data().toString();
            const QDate d = day_of(detail->index(r, date_col).data().toString());
            // Dates on the first of a month are exempt from the weekday test that follows, as they
            // stand for a whole period and can fall on a weekend: 1 November 2026 is a Sunday.
            QVERIFY2(d.isValid() && d < PINNED, qPrintable(where));
            // A print dated inside a month is a trading day's, never the weekend's.
            if (d.day() != 1) QVERIFY2(d.dayOfWeek() <= 5, qPrintable(where));
            // Ages are whole calendar days: a print of 31 December is "2d" old and one dated 1
            // December is "32d".
            QCOMPARE(detail->index(r, age_col).data().toString(), QStringLiteral("%1d").arg(d.daysTo(PINNED)));
            // A missing yearly change would mean that the history does not reach back far enough
            // from the print.
            QVERIFY2(detail->index(r, change_col).data().toString() != MISSING_TEXT, qPrintable(where));
        }
    }
}

void TestMacroCalendarEdges::us_dashboards_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::newRow("REC") << "REC";
    QTest::newRow("LABR") << "LABR";
    QTest::newRow("LIQ") << "LIQ";
}

void TestMacroCalendarEdges::us_dashboards()
{
    QFETCH(QString, mnemonic);
    const PanelFixture::Opening opening{.args = {}, .size = {1500, 900}};
    // Held by the common base, so that one body can check all three dashboards through the
    // interface they share.
    std::unique_ptr<UsDashboard> p;
    if (mnemonic == QLatin1String("REC")) p = fx_.open<RecPanel>(QString(), opening);
    else if (mnemonic == QLatin1String("LABR")) p = fx_.open<LabrPanel>(QString(), opening);
    else p = fx_.open<LiqPanel>(QString(), opening);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    const QString status = p->status_label()->text();
    QVERIFY2(!error_toned(p->status_label()) && !status.contains(QStringLiteral("loading")), qPrintable(status));
    // Every series must have points before the loop below reads the first and last of them.
    for (const QString& key : p->keys()) QVERIFY2(!p->points(key).empty(), qPrintable(key));
    const BoardModel* board = find_named<BoardModel>(p.get(), "board");
    int rows = 0;
    for (int r = 0; r < board->rowCount(); ++r) {
        // The board mixes series rows with others. Those without an entry, or whose entry has no
        // latest value, have no print to check and are skipped.
        const auto entry = board->entry_at(r);
        if (!entry) continue;
        const QVariantMap row = entry->map();
        if (!row.contains(QStringLiteral("latest"))) continue;
        // The board row carries only a label, so its key and frequency are looked up in the recipe
        // by that label. Labels need to be unique across the sections: with a duplicate, the later
        // row would win.
        const UsDashRow* spec = nullptr;
        for (const UsDashSection& section : p->recipe().sections)
            for (const UsDashRow& s : section.rows)
                if (s.spec.label == row.value(QStringLiteral("name")).toString()) spec = &s;
        QVERIFY(spec);
        ++rows;
        const QString key = spec->spec.key;
        const QString date = row.value(QStringLiteral("date")).toString();
        // The stale flag comes from the loader's latest answer and not from the painted row, so
        // the date shown is checked against the data behind it.
        const QString why = misfit(spec->spec.frequency, date, p->loader().latest.value(key).stale);
        QVERIFY2(why.isEmpty(), qPrintable(key + QStringLiteral(": ") + why));
        if (row.contains(QStringLiteral("age")))
            QCOMPARE(row.value(QStringLiteral("age")).toString(), QStringLiteral("%1d").arg(day_of(date).daysTo(PINNED)));
        // The long change is anchored on the series' own newest print, a year back from it.
        const Series points = p->points(key);
        // A long change is demanded only where the history can supply it, with 31 days to spare.
        // For a look-back of 365 days the first point must lie more than 396 days before the
        // newest; a shorter history may leave the cell empty.
        if (spec->spec.long_back > 0 && points.front().first < points.back().first - spec->spec.long_back - 31 * 86400.0)
            QVERIFY2(row.value(QStringLiteral("dlong")).isValid(), qPrintable(key));
    }
    // Without this count, a board whose rows were all skipped would pass with nothing checked.
    QVERIFY(rows > 0);
}

void TestMacroCalendarEdges::macro_dashboards_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("frequency");  // of every series in the strip
    // An empty frequency leaves ILBE's strip with the loosest rule: a valid date no later than the
    // pinned day. The other presets name one frequency that holds for their whole strip.
    QTest::newRow("ILBE") << "ILBE" << 3 << "";
    QTest::newRow("FCON") << "FCON" << 2 << "W";
    QTest::newRow("IFMO") << "IFMO" << 6 << "M";
    QTest::newRow("LEAD") << "LEAD" << 4 << "M";
}

void TestMacroCalendarEdges::macro_dashboards()
{
    QFETCH(QString, mnemonic);
    QFETCH(int, lines);
    QFETCH(QString, frequency);
    const MacroDashPanel::Options* preset = nullptr;
    // The address is kept after the loop, so the presets must live in a lasting list and not in a
    // temporary.
    for (const auto& o : MacroDashPanel::FUNCTIONS())
        if (o.mnemonic == mnemonic) preset = &o;
    QVERIFY(preset);
    auto p = fx_.open<MacroDashPanel>(QString(), {.args = {}, .size = {1500, 900}}, *preset);
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    // IFMO's lines are year-on-year changes: each needs the print twelve months before
    // December's, in 2025.
    QVERIFY(fx_.wait_painted(*p, [&] { return chart->series_count() == lines; }, 30000));
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 series plotted").arg(lines));
    // The strip is one rich-text label, cut at its separator into one piece per series. It covers
    // the whole preset, including series that are not checked, so the expected count comes from
    // the preset and not from the drawn lines.
    const QStringList chunks = find_named<QLabel>(p.get(), "strip")->text().split(QStringLiteral(" &nbsp;\u00b7&nbsp; "));
    QCOMPARE(chunks.size(), int(p->preset().series.size()));
    // The date has to be the last thing before the closing tag, so a piece that ends in anything
    // else fails as undated.
    static const QRegularExpression dated(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})</span>$"));
    for (const QString& chunk : chunks) {
        const QRegularExpressionMatch m = dated.match(chunk);
        QVERIFY2(m.hasMatch(), qPrintable(chunk));
        // The warning sign in a piece is what marks its series as overdue, and misfit then expects
        // the older date.
        const bool stale = chunk.contains(QStringLiteral("\u26a0"));
        const QString why = misfit(frequency, m.captured(1), stale);
        QVERIFY2(why.isEmpty(), qPrintable(chunk + QStringLiteral(": ") + why));
    }
}

QTEST_MAIN(TestMacroCalendarEdges)
#include "test_macro_calendar_edges.moc"
