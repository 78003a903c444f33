// WETR against the stand-in: the argument grammar, the remembered place, the forecast view's
// ribbon, hourly halves and outlook in the place's own offset, ad-hoc places, the search, the
// layout ladder with the export in clock order, the radar loop and the nowcast, the climate
// view, the all-locations board, and the faults.
// A second stand-in runs on New Year's Eve: the year turns inside the hourly table and the
// polar night reaches the ribbon. A third runs on the first Saturday of a new decade: the
// archive ends on Friday, the new year and decade are a few days old.
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QComboBox>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/settings.h"
#include "functions/weather/weather_format.h"
#include "functions/weather/wetr_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/image_loop.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::weather;

namespace {

// The tests poll this text, since most of the panel's asynchronous answers show themselves there
// first.
QString status(const WetrPanel& p) { return p.status_label()->text(); }
// Matches the words in "16 forecast days · 48 hourly steps · …". An ad-hoc place's "forecast-only"
// ending is not what matches, nor is the climate view's "archive …" or an error text.
bool forecast_shown(const WetrPanel& p) { return status(p).contains(QStringLiteral("forecast days")); }

// Every row is taken, section bands included, so positions in the list equal model rows. Callers
// that want only hours filter the result, and those that use value(i) get an empty string instead
// of an assertion when the row does not exist.
QStringList column(const QAbstractItemModel* m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, col).data().toString();
    return out;
}

// Counts rows that are not section bands. Two days and a bit of hours give 48 here, while
// rowCount() also counts the day bands between them.
int hour_rows(const BoardModel* m)
{
    int n = 0;
    for (int r = 0; r < m->rowCount(); ++r) n += m->is_section(r) ? 0 : 1;
    return n;
}

}  // namespace

class TestWetrPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The client's clock follows the stand-in started last: New Year's Eve's, as before.
        QVERIFY(decade_.start());
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
        QVERIFY(eve_.start());
    }
    void init() { fx_.settings().remove(LOCATION_SETTING); }
    // A failing QVERIFY returns from the test at once and skips its own clear_faults(). This slot
    // still runs after each test function and data row, so a fault cannot leak into the next one.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void arguments_data();
    void arguments();
    void remembered_place_is_asked_for_and_kept();
    void forecast_prints_in_the_places_own_offset_data();
    void forecast_prints_in_the_places_own_offset();
    void outlook_bands_and_dims_past_the_models_skill();
    void ad_hoc_place_has_no_archive();
    void search_data();
    void search();
    void ladder_splits_the_hours_and_export_keeps_clock_order();
    void views_switch_in_place();
    void radar_loop_plays_the_newest_frames();
    void outside_the_coverage_the_model_draws_the_nowcast();
    void climate_windows_the_archive_data();
    void climate_windows_the_archive();
    void climate_of_a_place_not_yet_synced_or_ad_hoc();
    void climate_read_for_a_place_left_is_dropped();
    void climate_on_a_weekend_days_into_a_new_decade();
    void board_lists_every_location();
    void export_file_names_the_place();
    void nowcast_radar_and_history_faults_data();
    void nowcast_radar_and_history_faults();
    void faults_data();
    void faults();
    void search_and_board_faults_data();
    void search_and_board_faults();
    void new_years_eve_in_the_arctic();

private:
    // Opens a panel on fx_ with its settings. The default 1300 by 800 lies below the width at
    // which the hourly table splits in two; a test of the split passes its own size. The caller
    // owns the panel, which goes when the pointer leaves the test's scope.
    std::unique_ptr<WetrPanel> open(const QStringList& args, QSize size = {1300, 800})
    {
        return fx_.open<WetrPanel>(QString(), PanelFixture::Opening{args, size}, &fx_.settings());
    }

    PanelFixture fx_;
    // 22:00 UTC is 23:00 at UTC+1, so a Norwegian place has exactly one hour left in the old year
    // and its second hourly row already belongs to 2027.
    PanelFixture eve_{{QStringLiteral("--clock"), QStringLiteral("2026-12-31T22:00:00Z")}};
    // Saturday 5 January 2030, 10:00 UTC.
    PanelFixture decade_{{QStringLiteral("--clock"), QStringLiteral("2030-01-05T10:00:00Z")}};
};

// The rows pin how the words are taken apart: a range or view word at the end is taken off, and
// what remains is joined with blanks into one place. With no place left the query falls back to
// Oslo, and with no range word the range is 1Y.
void TestWetrPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("range");
    QTest::newRow("nothing") << QStringList{} << "FORECAST" << "OSLO" << "1Y";
    QTest::newRow("two words are one place") << QStringList{"NEW", "YORK"} << "FORECAST" << "NEW YORK" << "1Y";
    // A range word alone is enough to choose the climate view; no view word is needed.
    QTest::newRow("range word opens climate") << QStringList{"OSLO", "5Y"} << "CLIMATE" << "OSLO" << "5Y";
    QTest::newRow("range alone") << QStringList{"10Y"} << "CLIMATE" << "OSLO" << "10Y";
    QTest::newRow("max") << QStringList{"MAX"} << "CLIMATE" << "OSLO" << "MAX";
    QTest::newRow("all") << QStringList{"ALL"} << "ALL" << "OSLO" << "1Y";
    // ALL outranks the range's pull towards the climate view, but the 30Y is still kept in the
    // range box.
    QTest::newRow("all keeps its range") << QStringList{"ALL", "30Y"} << "ALL" << "OSLO" << "30Y";
    // ALL means the board only when it stands alone or before a range word. Twice in a row the
    // words are joined like any other place name.
    QTest::newRow("all twice is a place") << QStringList{"ALL", "ALL"} << "FORECAST" << "ALL ALL" << "1Y";
    // Only 5Y is taken as the range. The 1Y before it is left over and becomes the place, odd as
    // that reads.
    QTest::newRow("only the last range word") << QStringList{"1Y", "5Y"} << "CLIMATE" << "1Y" << "5Y";
    QTest::newRow("menu's climate entry") << QStringList{"CLIMATE"} << "CLIMATE" << "OSLO" << "1Y";
    // Both words are taken off, first the range and then the view, which leaves no place and so
    // Oslo.
    QTest::newRow("view word and range") << QStringList{"CLIMATE", "5Y"} << "CLIMATE" << "OSLO" << "5Y";
    QTest::newRow("place and view word") << QStringList{"BERGEN", "FORECAST"} << "FORECAST" << "BERGEN" << "1Y";
}

// Nothing here waits for an answer: the view, the range and the title must follow from the
// arguments alone, as soon as the panel is open.
void TestWetrPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, view);
    QFETCH(QString, query);
    QFETCH(QString, range);
    auto p = open(args);
    // The stack's page number is compared with the position in VIEWS, so the pages must be added
    // in the order of that list. Adding a view to one and not the other breaks the check.
    QCOMPARE(find_named<QStackedWidget>(*p, "views_stack")->currentIndex(), int(VIEWS.indexOf(view)));
    // The buttons are found by the lower-case view word, for example "view_climate" for CLIMATE.
    QVERIFY(find_named<QAbstractButton>(*p, qPrintable(QStringLiteral("view_") + view.toLower()))->isChecked());
    QCOMPARE(find_named<QComboBox>(*p, "range")->currentText(), range);
    // Before any answer the title names the place asked for.
    const QString title = view == QLatin1String("ALL") ? QStringLiteral("WETR ALL")
                                                       : QStringLiteral("WETR ") + query +
                                                             (view == QLatin1String("CLIMATE") ? QStringLiteral(" CLIMATE") : QString());
    QCOMPARE(p->display_title(), title);
    // isVisibleTo() tells whether the widget would show once the panel does, so the result does
    // not depend on the window's own state.
    QCOMPARE(find_named<QWidget>(*p, "ribbon")->isVisibleTo(p.get()), view == QLatin1String("FORECAST"));
    QCOMPARE(find_named<QComboBox>(*p, "metric")->isVisibleTo(p.get()), view == QLatin1String("CLIMATE"));
}

// Runs the round trip of the setting: a bare WETR stores what it resolved to, and a second panel
// reads a value written in between.
void TestWetrPanel::remembered_place_is_asked_for_and_kept()
{
    auto p = open({});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    QCOMPARE(find_named<QLabel>(*p, "place_line")->text(), QStringLiteral("Oslo · Oslo · NO · Europe/Oslo · configured"));
    // The configured key is what is remembered, and what the next bare WETR asks for.
    QCOMPARE(fx_.settings().value(LOCATION_SETTING).toString(), QStringLiteral("oslo"));
    fx_.settings().setValue(LOCATION_SETTING, QStringLiteral("BERGEN"));
    // The stored value was written in capitals on purpose. The panel still finds the place and
    // then stores the server's spelling, "bergen", over it.
    auto q = open({});
    QVERIFY(fx_.wait_painted(*q, [&] { return forecast_shown(*q); }));
    QCOMPARE(q->display_title(), QStringLiteral("WETR BERGEN"));
    QCOMPARE(fx_.settings().value(LOCATION_SETTING).toString(), QStringLiteral("bergen"));
    // The picker lists the configured places by group after the board's entry.
    const QList<QAction*> actions = find_named<QMenu>(*q, "location_menu")->actions();
    // The board's entry and the 23 configured places make 24; the separators between groups come
    // on top, hence a lower bound.
    QVERIFY(actions.size() >= 24);
    QCOMPARE(actions.first()->text(), QStringLiteral("ALL LOCATIONS"));
    // A group's heading is a separator that carries text, so it cannot be chosen as a place.
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[1]->text(), QStringLiteral("Norway"));
}

// The three places share one instant, and only the offset differs, so a time printed in UTC or in
// the machine's own zone fails at least two of the rows.
void TestWetrPanel::forecast_prints_in_the_places_own_offset_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("observed");
    QTest::addColumn<QString>("first_band");
    QTest::addColumn<QString>("first_hour");
    // The stand-in's clock reads Wednesday 18 November 2026, 15:00 UTC.
    QTest::newRow("Bergen, UTC+1") << "BERGEN" << "Wed 18 Nov 16:00" << "WED 18 NOV" << "Wed 16:00";
    // Five hours behind: 15:00 UTC less 5 gives 10:00, still on the 18th.
    QTest::newRow("New York, UTC-5") << "NEW YORK" << "Wed 18 Nov 10:00" << "WED 18 NOV" << "Wed 10:00";
    // Nine hours ahead: 15:00 UTC plus 9 is midnight, so both the first hour and its day band move
    // on to the 19th. An hour shifted without its date would be caught by this row.
    QTest::newRow("Tokyo, already Thursday") << "TOKYO" << "Thu 19 Nov 00:00" << "THU 19 NOV" << "Thu 00:00";
}

void TestWetrPanel::forecast_prints_in_the_places_own_offset()
{
    QFETCH(QString, place);
    QFETCH(QString, observed);
    QFETCH(QString, first_band);
    QFETCH(QString, first_hour);
    auto p = open({place});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    // The counts are the same for every place, also for Tokyo, whose day has just begun: the table
    // holds the next 48 hours, not the rest of some days.
    QCOMPARE(status(*p), QStringLiteral("16 forecast days · 48 hourly steps · 16 model quarters · configured"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("observed")), observed);
    // Row 0 is the band of the first day and row 1 its first hour, so a band must exist even when
    // the day is already half over.
    const auto* hourly = find_named<BoardModel>(*p, "hourly_model");
    QVERIFY(hourly->is_section(0));
    QCOMPARE(hourly->index(0, 0).data().toString(), first_band);
    // The band's stat covers the day's hours from the first one shown.
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d / -?\\d+\\.\\d · \\d+\\.\\d mm$"))
                 .match(hourly->index(0, hourly->columnCount() - 1).data().toString()).hasMatch(),
             qPrintable(hourly->index(0, hourly->columnCount() - 1).data().toString()));
    // The first hour shown is the hour now running at the place, the same one that the ribbon
    // prints under "observed".
    QCOMPARE(hourly->index(1, 0).data().toString(), first_hour);
    QCOMPARE(hour_rows(hourly), 48);
    // Below the widest rung one table holds every hour.
    QVERIFY(!find_named<QTableView>(*p, "hourly_table_b")->isVisibleTo(p.get()));
    // Bergen is a configured place, so a missing archive reads "not synced" here; an ad-hoc place
    // gets another text.
    QCOMPARE(ribbon_value(*p, QStringLiteral("archive")), QStringLiteral("not synced"));
    QVERIFY(ribbon_value(*p, QStringLiteral("wind")).contains(QStringLiteral(" km/h ")));
    QVERIFY(ribbon_value(*p, QStringLiteral("pressure")).endsWith(QStringLiteral(" hPa")));
    QCOMPARE(p->findChildren<RibbonCell*>().size() >= 15, true);
    // A night hour keeps its hue and loses brightness; a day hour has the ramp's own colour.
    for (int r = 0; r < hourly->rowCount(); ++r) {
        // Bands have no hour and no temperature, so they are left out before the time is parsed.
        if (hourly->is_section(r)) continue;
        const QString time = hourly->index(r, 0).data().toString();
        // The text is a three-letter weekday, a blank and the time: in "Wed 16:00" the two
        // characters from position 4 are "16".
        const int hour = time.mid(4, 2).toInt();
        const QVariant temp = hourly->entry_at(r)->value(QStringLiteral("temp"));
        // The day runs from DAY_START_HOUR up to but not including DAY_END_HOUR, so the end hour
        // itself already counts as night. The hour is the place's own and not UTC.
        const bool night = hour < DAY_START_HOUR || hour >= DAY_END_HOUR;
        // The expected colour comes from the same temp_colour() with the row's raw value, so the
        // test ties the colour to the right hour and the right night flag, and leaves the ramp
        // itself free to change.
        QCOMPARE(hourly->entry_at(r)->value(QStringLiteral("temp_colour")).toString(), temp_colour(temp, night));
    }
}

void TestWetrPanel::outlook_bands_and_dims_past_the_models_skill()
{
    auto p = open({QStringLiteral("STOCKHOLM")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    const auto* daily = find_named<BoardModel>(*p, "daily_model");
    // Sixteen forecast days and one band make 17 rows.
    QCOMPARE(daily->rowCount(), 17);
    // The band stands at row 10, after the ten days in rows 0 to 9. The six remaining days fill
    // rows 11 to 16.
    QVERIFY(daily->is_section(10));
    QCOMPARE(daily->index(10, 0).data().toString(), SKILL_BAND);
    QCOMPARE(daily->index(0, 0).data().toString(), QStringLiteral("2026-11-18"));
    // The first and last row on either side of the band: 0 and 9 must have the full colour, 11 and
    // 16 the dimmed one, so a limit that is off by one day shows up.
    for (int r : {0, 9, 11, 16}) {
        const QVariant tmax = daily->entry_at(r)->value(QStringLiteral("tmax"));
        QCOMPARE(daily->entry_at(r)->value(QStringLiteral("tmax_colour")).toString(), temp_colour(tmax, r > 10));
        // The range cell prints nothing: its bar is drawn.
        QCOMPARE(daily->index(r, DAILY_RANGE_COLUMN).data().toString(), QString());
        // No archive yet: no normal to compare with.
        QCOMPARE(daily->index(r, DAILY_NORM_COLUMN).data().toString(), QStringLiteral("—"));
    }
    // The bar is painted without any text, so an empty cell must not be taken as a reason to hide
    // its column.
    QVERIFY(!find_named<QTableView>(*p, "daily_table")->isColumnHidden(DAILY_RANGE_COLUMN));
    QVERIFY(find_named<QTableView>(*p, "daily_table")->isColumnHidden(DAILY_SNOW_COLUMN));
}

// Lisbon is not among the configured places. It is found by geocoding, so it has a forecast, but
// nothing that compares with stored days can be filled in.
void TestWetrPanel::ad_hoc_place_has_no_archive()
{
    auto p = open({QStringLiteral("LISBON")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    QVERIFY(status(*p).endsWith(QStringLiteral("forecast-only (ad-hoc geocode)")));
    QCOMPARE(find_named<QLabel>(*p, "place_line")->text(),
             QStringLiteral("Lisbon · Lisbon · PT · Europe/Lisbon · forecast-only (ad-hoc geocode)"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("archive")), QStringLiteral("no archive (ad-hoc)"));
    // With no stored days there is no normal, so the ribbon prints a dash and not a difference of
    // zero.
    QCOMPARE(ribbon_value(*p, QStringLiteral("vs normal")), QStringLiteral("—"));
    auto* hint = find_named<QLabel>(*p, "records_hint");
    // The hint and the records box take turns: exactly one of them is checked as visible, which
    // keeps an empty records table off the view.
    QVERIFY(hint->isVisibleTo(p.get()));
    QVERIFY(hint->text().startsWith(QStringLiteral("no stored archive")));
    QVERIFY(!find_named<QWidget>(*p, "records_box")->isVisibleTo(p.get()));
    // A place without a key is remembered by its name.
    QCOMPARE(fx_.settings().value(LOCATION_SETTING).toString(), QStringLiteral("Lisbon"));
}

// The three rows stand for the three ways a search can end: one hit, several hits and none.
void TestWetrPanel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one hit loads it") << "trom" << "16 forecast days";
    // The blanks around the word must not change the result.
    QTest::newRow("several hits to pick from") << "  Springfield " << "3 matches — pick one";
    QTest::newRow("nothing found") << "Atlantis" << "no place found for “Atlantis”";
}

// Each row starts from a fully drawn Oslo forecast, so the test also shows what a search leaves in
// place when it does not load anything.
void TestWetrPanel::search()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    auto p = open({QStringLiteral("OSLO")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    auto* field = find_named<QLineEdit>(*p, "search");
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY2(status(*p).startsWith(shown) && !status(*p).contains(QStringLiteral("Oslo")), qPrintable(status(*p)));
    if (shown.startsWith(QLatin1String("16"))) {
        // The status of Oslo's own forecast begins with the same "16 forecast days", so that text
        // alone does not prove that the new place has come. The title does, and it is polled for
        // that reason.
        QTRY_COMPARE(p->display_title(), QStringLiteral("WETR TROMSØ"));
        // The arguments hold the resolved name and not the typed "trom", so a panel opened from
        // them asks for the place directly.
        QCOMPARE(p->args(), QStringList{QStringLiteral("Tromsø")});
    } else if (shown.startsWith(QLatin1String("3"))) {
        auto* menu = maybe_named<QMenu>(*p, "search_menu");
        // The menu is there only when there was something to pick from, so the pointer is checked
        // before it is used.
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Springfield · Missouri · US · pop 169k"));
        // An open popup keeps hold of the mouse and keyboard, so it is closed before the panel
        // goes away.
        menu->close();
    } else {
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        // A search without a hit is reported as an error but leaves the place alone: the title
        // still names Oslo.
        QCOMPARE(p->display_title(), QStringLiteral("WETR OSLO"));
    }
}

// The wide window gets two hourly tables of 24 hours side by side. The test checks the split, then
// that the export joins the halves again, and then that resizing moves the hours back and forth.
void TestWetrPanel::ladder_splits_the_hours_and_export_keeps_clock_order()
{
    auto p = open({QStringLiteral("BERGEN")}, {2700, 1400});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    auto* a = find_named<BoardModel>(*p, "hourly_model");
    auto* b = find_named<BoardModel>(*p, "hourly_model_b");
    // Polled, because the layout follows the window's size only once events have been handled.
    QTRY_COMPARE(hour_rows(b), 24);
    QCOMPARE(hour_rows(a), 24);
    QVERIFY(b->is_section(0));  // the second half opens with its own band
    auto* table_b = find_named<QTableView>(*p, "hourly_table_b");
    QVERIFY(table_b->isVisibleTo(p.get()));
    // The second table must be tall enough for its header and 20 pixels for each row, bands
    // included, so that no hour is out of sight.
    QVERIFY(table_b->height() >= table_b->horizontalHeader()->height() + b->rowCount() * 20);

    // An empty optional becomes an empty string here, so a panel without an export fails on the
    // header count below and does not crash.
    const QString csv = p->export_content().value_or(QString());
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header may appear only once. Writing the two tables one after the other, each with its
    // own header, would give two.
    QCOMPARE(lines.count(QStringLiteral("Time,Sky,Temp,Feels,Pre,Prob,Snow,Wind,Gust,Dir,RH")), 1);
    QCOMPARE(lines.first(), QStringLiteral("Time,Sky,Temp,Feels,Pre,Prob,Snow,Wind,Gust,Dir,RH"));
    // The pattern keeps texts like "Wed 16:00" and drops day bands such as "WED 18 NOV". First
    // half plus second half is then the order the clock would give.
    const QStringList times = column(a, 0).filter(QRegularExpression(QStringLiteral("^\\w{3} \\d\\d:00$"))) +
                              column(b, 0).filter(QRegularExpression(QStringLiteral("^\\w{3} \\d\\d:00$")));
    QCOMPARE(times.size(), 48);
    // Walks through the export once. Each time is searched for from the place of the one before,
    // so an hour that comes too early is not found and indexOf() returns -1, which fails the
    // check. A weekday with an hour is unique within 48 hours, so no time can match a wrong row.
    int at = 0;
    for (const QString& t : times) {
        // The line break in front and the comma behind tie the match to the first cell of a row.
        // The header fills the first line, so even the first hour is found beyond position 0.
        const qsizetype found = csv.indexOf(QLatin1Char('\n') + t + QLatin1Char(','), at);
        QVERIFY2(found > at, qPrintable(t));
        at = int(found);
    }

    // Narrower: one table again, taller than its rows would need and scrolling.
    p->resize(1500, 1000);
    QTRY_VERIFY(!table_b->isVisibleTo(p.get()));
    // All 48 hours are back in the first model and the second is emptied, not merely hidden;
    // otherwise the export would hold the later hours twice.
    QCOMPARE(hour_rows(a), 48);
    QCOMPARE(b->rowCount(), 0);
    QVERIFY(find_named<QTableView>(*p, "hourly_table")->minimumHeight() >= HOURLY_TABLE_MIN_H);
    // Back to the wide window, to show that the split is made anew from the hours still held.
    p->resize(2700, 1400);
    QTRY_COMPARE(hour_rows(b), 24);
}

// One panel is taken through all three views with the buttons, without being opened again.
void TestWetrPanel::views_switch_in_place()
{
    auto p = open({QStringLiteral("OSLO")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    find_named<QAbstractButton>(*p, "view_climate")->click();
    // The forecast was drawn before, but the archive is first asked for here and is large, hence
    // the longer limit.
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("archive ")), qPrintable(status(*p)), 20000);
    find_named<QAbstractButton>(*p, "view_all")->click();
    // The title changes with the click, before the board's list has arrived; the line below it is
    // polled.
    QCOMPARE(p->display_title(), QStringLiteral("WETR ALL"));
    QTRY_COMPARE(find_named<QLabel>(*p, "place_line")->text(), QStringLiteral("All locations · 23 configured · newest stored day"));
    QVERIFY(find_named<QLabel>(*p, "footnote")->text().contains(QStringLiteral("twenty-three cities")));
    find_named<QAbstractButton>(*p, "view_forecast")->click();
    // Checked without waiting: the forecast must come back from what the panel still holds and not
    // from a new request.
    QVERIFY(forecast_shown(*p));
    QCOMPARE(p->display_title(), QStringLiteral("WETR OSLO"));
}

void TestWetrPanel::radar_loop_plays_the_newest_frames()
{
    // The suite's clock is 15:00 UTC: the last frame is 15:00, the first 14:05.
    auto p = open({QStringLiteral("OSLO")});
    auto* loop = find_named<ImageLoop>(*p, "radar_loop");
    // Twelve frames 5 minutes apart span 11 steps, which is why the box says 55 minutes and not an
    // hour.
    QTRY_COMPARE_WITH_TIMEOUT(loop->frame_count(), RADAR_FRAMES, 20000);
    QVERIFY(loop->is_playing());
    const auto* box = find_named<SectionBox>(*p, "radar_box");
    // Compared in lower case, so the test does not depend on how the box writes its titles.
    QCOMPARE(box->title_text().toLower(), QStringLiteral("radar — observed precipitation · last 55 min"));
    const QString credit = find_named<QLabel>(*p, "radar_credit")->text();
    QVERIFY2(credit.startsWith(QStringLiteral("nordic composite · 12 frames · 5-min steps")), qPrintable(credit));
    QVERIFY2(credit.contains(QStringLiteral("the 5-min radar nowcast (MET Norway)")), qPrintable(credit));
    // 24 radar steps of 5 minutes, stamped in UTC.
    const auto* nowcast = find_named<SectionBox>(*p, "nowcast_box");
    QTRY_COMPARE(nowcast->title_text().toLower(), QStringLiteral("nowcast next 2h — 5-min radar steps"));
    const QString note = find_named<QLabel>(*p, "nowcast_note")->text();
    // Of the 24 steps, which make 120 minutes, those of the first 90 minutes are drawn bright; the
    // note must say so.
    QVERIFY2(note.startsWith(QStringLiteral("bright = next 90 min (")), qPrintable(note));
    QVERIFY(note.contains(QStringLiteral("temperature line: Open-Meteo's 15-min block")));
    // A list refresh with nothing new keeps the loop playing the same frames.
    const int index = loop->current_index();
    auto* timer = find_named<QTimer>(*p, "radar_timer");
    // The refresh normally comes after RADAR_REFRESH_MS, far too long for a test. At 50 ms several
    // refreshes fit into the 400 ms wait, and then the usual interval is put back so that none
    // disturbs the checks.
    timer->setInterval(50);
    QTest::qWait(400);
    timer->setInterval(RADAR_REFRESH_MS);
    QCOMPARE(loop->frame_count(), RADAR_FRAMES);
    QVERIFY(loop->is_playing());
    // The loop runs on during the wait, so its index may have grown or have wrapped round to the
    // first frame. Both are accepted.
    QVERIFY(loop->current_index() >= index || loop->current_index() == 0);
    // A new place forgets every frame.
    p->set_context(std::nullopt, {QStringLiteral("LONDON")});
    // Checked straight after the change and without waiting, so that Oslo's pictures can at no
    // time stand under London's name.
    QCOMPARE(loop->frame_count(), 0);
}

// London has a forecast but lies outside the radar composite. The nowcast must then be drawn from
// the model's quarter-hours and say that it is.
void TestWetrPanel::outside_the_coverage_the_model_draws_the_nowcast()
{
    auto p = open({QStringLiteral("LONDON")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    auto* hint = find_named<QLabel>(*p, "radar_hint");
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisibleTo(p.get()), 20000);
    // The hint gives the reason and names the place, which sets it apart from the "radar
    // unavailable" text of a failed request.
    QCOMPARE(hint->text(), QStringLiteral("no radar composite covers London"));
    QVERIFY(!find_named<SectionBox>(*p, "radar_box")->isVisibleTo(p.get()));
    // 16 model quarter-hours: 4 hours, the first 6 bright.
    const auto* nowcast = find_named<SectionBox>(*p, "nowcast_box");
    QTRY_COMPARE(nowcast->title_text().toLower(), QStringLiteral("nowcast next 4h — 15-min model steps"));
    // The note is read only after the title has changed to the model's, so it cannot be the text
    // from before the fallback.
    const QString note = find_named<QLabel>(*p, "nowcast_note")->text();
    QVERIFY2(note.contains(QStringLiteral("a model blend, not a refinement")), qPrintable(note));
    QVERIFY(note.endsWith(QStringLiteral("temperature on the right axis")));
}

// A window of n years starts n times 366 days before the client's today. For 1Y that is 31
// December 2026 less 366 days, 30 December 2025; up to the last stored day, the 30th, this makes
// 366 days with both ends counted.
void TestWetrPanel::climate_windows_the_archive_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("first");
    // New Year's Eve, 22:00 UTC: the client's today is 31 December and Bergen's archive ends
    // on the 30th.
    QTest::newRow("1Y") << "1Y" << "366 days" << "2025-12-30";
    // Five times 366 is 1,830 days before 31 December 2026, which is 27 December 2021.
    QTest::newRow("5Y") << "5Y" << "1,830 days" << "2021-12-27";
    // The 87 years 1940 to 2026 have 31,777 days with their 22 leap days; 31 December 2026 is not
    // stored yet, which leaves 31,776.
    QTest::newRow("MAX") << "MAX" << "31,776 days" << "1940-01-01";
}

void TestWetrPanel::climate_windows_the_archive()
{
    QFETCH(QString, range);
    QFETCH(QString, shown);
    QFETCH(QString, first);
    // The stand-in whose clock the client's follows: the window is cut at the client's today.
    auto p = eve_.open<WetrPanel>(QString(), PanelFixture::Opening{{QStringLiteral("BERGEN"), range}, {1300, 800}}, &eve_.settings());
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("archive ")), qPrintable(status(*p)), 30000);
    // The status prints plain digits where the rail groups them, so "1,830 days" is turned into
    // "1830" by removing the comma and keeping the first word.
    QCOMPARE(status(*p), QStringLiteral("archive %1 → 2026-12-30 · %2 days stored").arg(first, QString(shown).remove(QLatin1Char(',')).section(QLatin1Char(' '), 0, 0)));
    const auto* rail = find_named<BoardModel>(*p, "screen_model");
    // The order of these rows is fixed here because the checks below read the values by position:
    // 1 is "shown", 6 the trend and 7 "fetched".
    QCOMPARE(column(rail, 0), (QStringList{"range", "shown", "from", "metric", "source", "bridge", "trend", "fetched"}));
    QCOMPARE(column(rail, 1).value(0), range);
    QCOMPARE(column(rail, 1).value(1), shown);
    QCOMPARE(column(rail, 1).value(2), first + QStringLiteral(" → 2026-12-30"));
    // The whole archive is fetched whatever the range, also for 1Y. That is what lets the window
    // change below work without a request.
    QCOMPARE(column(rail, 1).value(7), QStringLiteral("31,776 days · 1940 →"));
    // 1940 … 2026 each hold at least 300 days: 87 annual values give 78 points of the
    // 10-year mean.
    QCOMPARE(column(rail, 1).value(6), QStringLiteral("78 points"));
    const auto* chart = find_named<MultiLineChart>(*p, "climate_chart");
    QCOMPARE(chart->series_count(), 4);  // Tmax, Tmean, Tmin and the trend
    const auto* decades = find_named<BoardModel>(*p, "decade_model");
    QCOMPARE(column(decades, 0).value(0), QStringLiteral("1940s"));
    QCOMPARE(column(decades, 0).value(decades->rowCount() - 1), QStringLiteral("2020s"));
    QCOMPARE(find_named<BoardModel>(*p, "climate_records_model")->rowCount(), 6);
    // A metric or window change renders again from the held model, there and then: nothing is
    // asked for and nothing is read again.
    QSignalSpy asked(&eve_.api(), &ApiClient::requested);
    find_named<QComboBox>(*p, "metric")->setCurrentText(QStringLiteral("Precipitation mm"));
    // The series are counted right after the change, with no wait in between: the rendering has to
    // happen within the signal.
    QCOMPARE(chart->series_count(), 2);
    QCOMPARE(column(rail, 1).value(3), QStringLiteral("Precipitation mm"));
    // Qt sends textActivated only when a user picks an entry, not when code sets the text, so the
    // test sends the signal itself. The metric box above reacts to a change made by code.
    emit find_named<QComboBox>(*p, "range")->textActivated(QStringLiteral("MAX"));
    QCOMPARE(column(rail, 1).value(1), QStringLiteral("31,776 days"));
    QCOMPARE(status(*p), QStringLiteral("archive 1940-01-01 → 2026-12-30 · 31776 days stored"));
    QCOMPARE(asked.count(), 0);
    // Decades of days are drawn as at most the lowest and highest day of each pixel column.
    QVERIFY(int(chart->series_curves().front()->size()) <= 2 * std::max(chart->width(), CLIMATE_PLOT_COLUMNS) + 2);
}

void TestWetrPanel::climate_read_for_a_place_left_is_dropped()
{
    // The board first, so that the locations are held and Bergen asks for its forecast and then
    // its archive alone.
    auto p = open({QStringLiteral("ALL")});
    // Waits until the board's own requests are through. The counters are connected after this
    // point and so start from zero for Bergen.
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).contains(QStringLiteral("locations with stored data")), 20000);
    // Bergen's archive comes back and is being read on a worker when the user moves on to Oslo
    // (the queued call runs once the answer's callback is through).
    int asked = 0, back = 0, after = 0;
    // Set once Oslo has been asked for. It keeps the move from happening twice and makes the
    // answer counter start only with Oslo's answers.
    bool moved = false;
    // Stays empty until Oslo's second answer has come, so a measurement that was never made
    // differs from one that found zero rows.
    std::optional<int> records_when_oslo_came;
    // Requests are filtered by the panel's id, since the client is shared. Having the panel as
    // context ends the connection together with it.
    connect(&fx_.api(), &ApiClient::requested, p.get(), [&](const QString& id, int) { asked += id == p->panel_id(); });
    connect(&fx_.api(), &ApiClient::answered, p.get(), [&](const QString& id, int, bool) {
        if (id != p->panel_id()) return;
        ++back;
        // Oslo's forecast, then Oslo's archive: by then Bergen's reading is long done.
        if (moved && ++after == 2) records_when_oslo_came = find_named<BoardModel>(*p, "climate_records_model")->rowCount();
    });
    // The same signal is connected a second time, queued. The direct slot above has counted the
    // answer by the time this one runs, and the panel's own callback has started reading the
    // archive.
    connect(
        &fx_.api(), &ApiClient::answered, p.get(),
        [&](const QString& id, int, bool) {
            // Moves on only when both of Bergen's answers are back and exactly two requests were
            // sent. Should the panel ask for something more, the move does not happen and the
            // check of "moved" below fails, rather than the test passing without having tested
            // anything.
            if (id != p->panel_id() || moved || back < 2 || asked != 2) return;
            moved = true;
            p->set_context(std::nullopt, {QStringLiteral("OSLO"), QStringLiteral("CLIMATE")});
        },
        Qt::QueuedConnection);
    // Asked for last, after all three connections are made, so that neither a request nor an
    // answer is missed.
    p->set_context(std::nullopt, {QStringLiteral("BERGEN"), QStringLiteral("CLIMATE")});
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("archive ")), qPrintable(status(*p)), 30000);
    QVERIFY(moved);
    // Nothing of Bergen's was drawn in between.
    QCOMPARE(records_when_oslo_came, std::optional<int>(0));
    QCOMPARE(p->display_title(), QStringLiteral("WETR OSLO CLIMATE"));
    // The box must name Oslo too: a late result from Bergen would otherwise leave its name or its
    // curves under Oslo's title.
    QCOMPARE(find_named<SectionBox>(*p, "climate_box")->title_text(), QStringLiteral("CLIMATE — OSLO · STORED DAILY ARCHIVE"));
}

void TestWetrPanel::climate_on_a_weekend_days_into_a_new_decade()
{
    // The client's clock on this stand-in's for the length of the test.
    app_clock::pin(decade_.server().now());
    // The guard turns the clock back to New Year's Eve even if a check below returns early.
    // Without it the later tests would run with a client clock in 2030.
    const auto back = qScopeGuard([this] { app_clock::pin(eve_.server().now()); });
    auto p = decade_.open<WetrPanel>(QString(), PanelFixture::Opening{{QStringLiteral("BERGEN"), QStringLiteral("1Y")}, {1300, 800}},
                                     &decade_.settings());
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("archive ")), qPrintable(status(*p)), 30000);
    // Stored up to yesterday, a Friday; the year's window reaches back 366 days.
    QVERIFY2(status(*p).startsWith(QStringLiteral("archive 2029-01-04 → 2030-01-04 · 366 days stored")), qPrintable(status(*p)));
    const auto* rail = find_named<BoardModel>(*p, "screen_model");
    // The 90 years 1940 to 2029 hold 32,873 days with 23 leap days, and the four days of 2030 make
    // 32,877.
    QCOMPARE(column(rail, 1).value(7), QStringLiteral("32,877 days · 1940 →"));
    // 1940 … 2029 are whole years, 2030's four days are none: 90 annual values, 81 points of
    // the 10-year mean.
    QCOMPARE(column(rail, 1).value(6), QStringLiteral("81 points"));
    // The new decade has its row, of its four stored days.
    const auto* decades = find_named<BoardModel>(*p, "decade_model");
    const int last = decades->rowCount() - 1;
    // Even four days open a row of their own, although they are too few for an annual value in the
    // trend above.
    QCOMPARE(column(decades, 0).value(last), QStringLiteral("2030s"));
    QCOMPARE(column(decades, DECADE_DAYS_COLUMN).value(last), QStringLiteral("4"));
    // The ten years 2020 to 2029 have 3,650 days and three leap days, in 2020, 2024 and 2028.
    QCOMPARE(column(decades, DECADE_DAYS_COLUMN).value(last - 1), QStringLiteral("3,653"));
}

// Two reasons for having no archive that must not look alike: Bodø is configured and merely has no
// days yet, while Lisbon can have none.
void TestWetrPanel::climate_of_a_place_not_yet_synced_or_ad_hoc()
{
    auto p = open({QStringLiteral("BODØ"), QStringLiteral("CLIMATE")});
    QTRY_COMPARE_WITH_TIMEOUT(status(*p), QStringLiteral("no stored days in range"), 20000);
    QVERIFY(!find_named<SectionBox>(*p, "decade_box")->isVisibleTo(p.get()));
    const auto* rail = find_named<BoardModel>(*p, "screen_model");
    // No window can be given without a stored day, so "shown" holds the placeholder, while
    // "fetched" below counts an honest zero.
    QCOMPARE(column(rail, 1).value(1), MISSING_TEXT);
    QCOMPARE(column(rail, 1).value(7), QStringLiteral("0 days"));
    // The provisional past days are still drawn, dashed.
    QCOMPARE(find_named<MultiLineChart>(*p, "climate_chart")->series_count(), 3);

    auto q = open({QStringLiteral("LISBON"), QStringLiteral("CLIMATE")});
    // For Lisbon the hint replaces the chart box altogether. For Bodø the chart stays.
    QTRY_COMPARE_WITH_TIMEOUT(status(*q), QStringLiteral("forecast-only — the archive stores configured locations only"), 20000);
    QVERIFY(find_named<QLabel>(*q, "climate_hint")->isVisibleTo(q.get()));
    QVERIFY(!find_named<SectionBox>(*q, "climate_box")->isVisibleTo(q.get()));
}

void TestWetrPanel::board_lists_every_location()
{
    auto p = open({QStringLiteral("ALL")});
    // The one location without data is Bodø, which is looked up further down.
    QTRY_COMPARE_WITH_TIMEOUT(status(*p), QStringLiteral("22/23 locations with stored data · stored archive only"), 20000);
    const auto* board = find_named<BoardModel>(*p, "board_model");
    // Four groups in the server's order, each a band over its members.
    QCOMPARE(board->rowCount(), 23 + 5);
    QVERIFY(board->is_section(0));
    QCOMPARE(board->index(0, 0).data().toString(), QStringLiteral("NORWAY"));
    // Bodø's row is looked up by name, as its place in the list depends on the server's order. Row
    // 0 is a band, so a result above 0 means it was found.
    int bodo = -1;
    for (int r = 0; r < board->rowCount(); ++r)
        if (board->index(r, 0).data().toString() == QStringLiteral("Bodø")) bodo = r;
    QVERIFY(bodo > 0);
    // A location without stored days keeps its row, with the placeholder for its values and the
    // reason in the archive column.
    QCOMPARE(board->index(bodo, 4).data().toString(), MISSING_TEXT);
    QCOMPARE(board->index(bodo, 10).data().toString(), QStringLiteral("not synced"));
    // Row 1 is Oslo, the first location under the Norway band.
    QCOMPARE(board->index(1, 10).data().toString(), QStringLiteral("1940 →"));
    // Oslo's wall clock, an hour ahead of UTC in winter, on the client's clock.
    QCOMPARE(board->index(1, BOARD_LOCAL_COLUMN).data().toString(),
             app_clock::now_utc().addSecs(3600).toString(QStringLiteral("HH:mm")));
    // The newest stored day is Tokyo's and Sydney's, already on the 19th at home.
    const auto* coverage = find_named<BoardModel>(*p, "coverage_model");
    // Read from the top: 23 configured, 22 with data, the newest stored day, the first year, and
    // the share. Comparing the whole column fixes the order as well.
    QCOMPARE(column(coverage, 1), (QStringList{"23", "22", "2026-11-18", "1940 →", "22 of 23"}));
    QCOMPARE(column(find_named<BoardModel>(*p, "extremes_model"), 0),
             (QStringList{"warmest", "coldest", "wettest", "windiest", "most above normal", "most below normal"}));
    // A band opens nothing; a location opens its forecast.
    auto* table = find_named<QTableView>(*p, "board_table");
    // The table's signal is sent by hand, so no mouse position has to be worked out. Row 0 is the
    // Norway band, and the title must stay as it is.
    emit table->doubleClicked(board->index(0, 0));
    QCOMPARE(p->display_title(), QStringLiteral("WETR ALL"));
    // Row 2 is the second location under Norway, Bergen. The title changes at once; the forecast
    // follows when its answer has come.
    emit table->doubleClicked(board->index(2, 0));
    QCOMPARE(p->display_title(), QStringLiteral("WETR BERGEN"));
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
}

void TestWetrPanel::export_file_names_the_place()
{
    auto p = open({QStringLiteral("BERGEN")});
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    QVERIFY2(p->export_basename().startsWith(QStringLiteral("WETR_BERGEN_")), qPrintable(p->export_basename()));
    find_named<QAbstractButton>(*p, "view_all")->click();
    QVERIFY(p->export_basename().startsWith(QStringLiteral("WETR_ALL_")));
    // Asked again through a reference to the base class: a method that merely hid the base's one
    // would pass the checks above and fail here.
    const Panel& base = *p;
    QVERIFY(base.export_basename().startsWith(QStringLiteral("WETR_ALL_")));
}

// Each call adds the fault rows for one address; the text given for wrong_types is what the panel
// is expected to show for that kind.
void TestWetrPanel::nowcast_radar_and_history_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    add_fault_rows("radar", {.wrong_types = "radar"}, "/v1/weather/radar");
    add_fault_rows("history", {.wrong_types = "history: malformed answer"}, "/v1/weather/history");
}

void TestWetrPanel::nowcast_radar_and_history_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    // The two paths need different views: the radar belongs to the forecast, the history to the
    // climate view. The path's ending decides how the panel is opened and what is checked.
    const bool radar = path.endsWith(QLatin1String("radar"));
    // Set before the panel opens, so that its first request already meets the fault.
    QVERIFY(fx_.fault(path, kind));
    auto p = open(radar ? QStringList{QStringLiteral("OSLO")} : QStringList{QStringLiteral("OSLO"), QStringLiteral("CLIMATE")});
    if (radar) {
        // The hint takes the radar's place; the rest of the forecast stands.
        auto* hint = find_named<QLabel>(*p, "radar_hint");
        QTRY_VERIFY_WITH_TIMEOUT(hint->isVisibleTo(p.get()), 20000);
        QVERIFY2(hint->text().startsWith(QStringLiteral("radar unavailable — ")), qPrintable(hint->text()));
        QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }, 20000));
    } else {
        // Without the history the climate view has nothing to draw, so this failure goes to the
        // status line in the error colour, unlike the radar's.
        QTRY_VERIFY2_WITH_TIMEOUT(status(*p).contains(shown), qPrintable(status(*p)), 20000);
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
    }
    QVERIFY(find_named<QAbstractButton>(*p, "view_forecast")->isEnabled());
    // The fault is lifted and the same panel reloaded: a failure must not leave anything behind
    // that keeps the next answer from being drawn.
    QVERIFY(fx_.clear_faults());
    p->reload();
    if (radar) QTRY_COMPARE_WITH_TIMEOUT(find_named<ImageLoop>(*p, "radar_loop")->frame_count(), RADAR_FRAMES, 20000);
    else QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("archive ")), 30000);
}

void TestWetrPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    add_fault_rows("forecast", {.wrong_types = "forecast: malformed answer"}, "/v1/weather/forecast");
}

void TestWetrPanel::search_and_board_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    add_fault_rows("search", {.wrong_types = "search: malformed answer"}, "/v1/weather/search");
    add_fault_rows("locations", {.wrong_types = "locations: malformed answer"}, "/v1/weather/locations");
}

void TestWetrPanel::search_and_board_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    // The list of locations is tested through the board, the search through a place that is
    // already open.
    const bool board = path.endsWith(QLatin1String("locations"));
    QVERIFY(fx_.fault(path, kind));
    // The board asks for its list on opening; a search asks when Return is pressed.
    auto p = open({board ? QStringLiteral("ALL") : QStringLiteral("BERGEN")});
    auto* field = find_named<QLineEdit>(*p, "search");
    if (!board) {
        // The fault sits on the search alone, so Bergen's forecast still loads. The test waits for
        // it, so that the error seen later can only come from the search.
        QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }, 20000));
        field->setText(QStringLiteral("trom"));
        QTest::keyClick(field, Qt::Key_Return);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).contains(shown), qPrintable(status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The field has to stay usable after a failure, since pressing Return again is how the search
    // is repeated.
    QVERIFY(field->isEnabled());
    QVERIFY(find_named<QAbstractButton>(*p, "view_forecast")->isEnabled());
    QVERIFY(fx_.clear_faults());
    if (board) {
        p->reload();
        QTRY_VERIFY_WITH_TIMEOUT(status(*p) == QStringLiteral("22/23 locations with stored data · stored archive only"), 20000);
    } else {
        // The text is not typed again: a failed search must leave "trom" in the field for the
        // second try.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(p->display_title(), QStringLiteral("WETR TROMSØ"), 20000);
    }
}

void TestWetrPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QVERIFY(fx_.fault(path, kind));
    auto p = open({QStringLiteral("BERGEN")});
    QTRY_VERIFY2_WITH_TIMEOUT(status(*p).contains(shown), qPrintable(status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QVERIFY(find_named<QLineEdit>(*p, "search")->isEnabled());
    QVERIFY(find_named<QAbstractButton>(*p, "view_climate")->isEnabled());
    // A bad answer must be dropped as a whole, with no hour of it in the table.
    QCOMPARE(find_named<BoardModel>(*p, "hourly_model")->rowCount(), 0);
    QVERIFY(fx_.clear_faults());
    // The place was never confirmed by an answer, yet the reload still has to ask for Bergen, as
    // the title shows afterwards.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return forecast_shown(*p); }, 20000));
    QCOMPARE(p->display_title(), QStringLiteral("WETR BERGEN"));
}

void TestWetrPanel::new_years_eve_in_the_arctic()
{
    // 22:00 UTC on 31 December: 23:00 in Tromsø, deep in the polar night.
    auto p = eve_.open<WetrPanel>(QString(), PanelFixture::Opening{{QStringLiteral("TROMSØ")}}, &eve_.settings());
    QVERIFY(eve_.wait_painted(*p, [&] { return forecast_shown(*p); }));
    QCOMPARE(ribbon_value(*p, QStringLiteral("observed")), QStringLiteral("Thu 31 Dec 23:00"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("sunrise")), QStringLiteral("polar night"));
    // Without a sunrise the daylight must be a plain zero and not an empty or negative length.
    QCOMPARE(ribbon_value(*p, QStringLiteral("daylight")), QStringLiteral("0h 00m"));
    const auto* hourly = find_named<BoardModel>(*p, "hourly_model");
    QCOMPARE(hourly->index(0, 0).data().toString(), QStringLiteral("THU 31 DEC"));
    // Only 23:00 is left of the old year: row 0 is Thursday's band, row 1 that hour, and row 2
    // already the band of the new year.
    QVERIFY(hourly->is_section(2));
    QCOMPARE(hourly->index(2, 0).data().toString(), QStringLiteral("FRI 01 JAN"));
    const auto* daily = find_named<BoardModel>(*p, "daily_model");
    // Row 0 is 31 December, so the second day must carry the new year as well as the new month.
    QCOMPARE(daily->index(1, 0).data().toString(), QStringLiteral("2027-01-01"));
}

// Provides main() with an application object, which widgets need before they can be made. The
// class with Q_OBJECT is declared in this source and not in a header, so the generated code must
// be included below it.
QTEST_MAIN(TestWetrPanel)
#include "test_wetr_panel.moc"
