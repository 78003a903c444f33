// The weather vocabulary: code texts, compass points, the temperature ramp with its dimming,
// the precipitation wash, stamps printed in their own offset, the sun cells at the polar
// limits, the day-band stat, the nowcast step arithmetic, the board's extremes and the search
// hit line, and the forecast page's layout ladder.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/weather/weather_format.h"

using namespace functions::weather;

namespace {

// Json::parse throws on malformed text, so a typing slip in a fixture stops the test and does not
// pass as a null.
Json parse(const char* text) { return Json::parse(text); }

}  // namespace

// The class has no fields; what its tests have in common is the theme that initTestCase publishes,
// so the colour tests depend on it while the text, time and layout tables give their inputs in
// full.
class TestWeatherFormat : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The expected colours of temp_colour() below
    // are those of the dark theme, so publishing another one here would break them.
    void initTestCase() { publish_theme(QStringLiteral("dark"), {}, {}, {}); }

    // Each JSON value is read twice, once as a weather code and once as a wind direction in
    // degrees, so a row that aims at one reading also pins the other.
    void sky_and_compass_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("sky");
        QTest::addColumn<QString>("point");
        QTest::newRow("missing") << "null" << "—" << "—";
        QTest::newRow("text code") << "\"3\"" << "overcast" << "N";
        // 2.9 is cut to code 2; rounding would give 3, which is "overcast".
        QTest::newRow("cut toward zero") << "2.9" << "partly cloudy" << "N";
        QTest::newRow("outside the table") << "42" << "WMO 42" << "NE";
        // The compass has eight points of 45 degrees, and ties go to the even point: 22.5 / 45 =
        // 0.5 goes to 0, N, while 67.5 / 45 = 1.5 goes to 2, E.
        QTest::newRow("half to even 22.5") << "22.5" << "WMO 22" << "N";
        QTest::newRow("67.5") << "67.5" << "heavy freezing rain" << "E";
        // 112.5 / 45 = 2.5 also goes to 2, so E takes in both of its edges. Rounding half up would
        // give 3, the point after E.
        QTest::newRow("112.5") << "112.5" << "WMO 112" << "E";
        // 337.5 / 45 = 7.5 goes to 8, one past the last point, and has to wrap round to 0, N.
        QTest::newRow("337.5") << "337.5" << "WMO 337" << "N";
        QTest::newRow("360") << "360" << "WMO 360" << "N";
        // -45 / 45 = -1 has to wrap to 7, NW. The % operator alone keeps the minus sign in C++ and
        // would give an index before the table.
        QTest::newRow("-45") << "-45" << "WMO -45" << "NW";
        QTest::newRow("thunder") << "99" << "thunderstorm, heavy hail" << "E";
    }
    void sky_and_compass()
    {
        QFETCH(QString, json);
        QFETCH(QString, sky);
        QFETCH(QString, point);
        const Json v = Json::parse(json.toStdString());
        QCOMPARE(sky_text(v), sky);
        QCOMPARE(compass(v), point);
    }

    void ramp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("colour");
        // Outside its stops the ramp holds the end colour and does not extrapolate: -40 looks the
        // same as the first stop at -30.
        QTest::newRow("below the first stop") << "dark" << -40.0 << "#3a5cff";
        QTest::newRow("first stop") << "dark" << -30.0 << "#3a5cff";
        QTest::newRow("freezing") << "dark" << 0.0 << "#c4dffa";
        QTest::newRow("half to even green") << "dark" << 20.0 << "#ffc033";
        QTest::newRow("28") << "dark" << 28.0 << "#ff9d32";
        QTest::newRow("past the last stop") << "dark" << 45.0 << "#ef6461";
        // The light mode has stops of its own, so the same 0 and 20 degrees give other colours
        // than in the dark rows.
        QTest::newRow("light freezing") << "light" << 0.0 << "#32375a";
        QTest::newRow("light 20") << "light" << 20.0 << "#965c00";
    }
    void ramp()
    {
        QFETCH(QString, mode);
        QFETCH(double, celsius);
        QFETCH(QString, colour);
        QCOMPARE(ramp_colour(temp_stops(mode), celsius).name(), colour);
        // temp_colour() takes no mode and follows the published theme, which is dark here, so the
        // light rows can only be checked through temp_stops().
        if (mode == QLatin1String("dark")) QCOMPARE(temp_colour(celsius), colour);
    }

    void dimmed_readings()
    {
        QCOMPARE(temp_colour(0.0, true), QStringLiteral("#8091a1"));
        // The temperate middle has no hue to keep: it falls to the dim text colour.
        QCOMPARE(temp_colour(6.0, true), DIM_TEXT.toLower());
        // A missing reading gets the dim text colour when dimmed, but an empty string, meaning no
        // colour at all, when not.
        QCOMPARE(temp_colour(std::nullopt, true), DIM_TEXT.toLower());
        QCOMPARE(temp_colour(std::nullopt, false), QString());
    }

    void precipitation_wash()
    {
        // The wash grows evenly up to a ceiling: 1.2 mixes in 0.275 of the accent, 2.4 twice that,
        // 0.55, and 10.0 no more than 2.4.
        const ColourHook hourly = precip_wash(PRECIP_CLAMP_HOURLY);
        const QColor ground(PANEL_BG), accent(AMBER);
        QCOMPARE(colour_of(hourly(1.2)), mix(ground, accent, 0.275));
        QCOMPARE(colour_of(hourly(2.4)), mix(ground, accent, 0.55));
        QCOMPARE(colour_of(hourly(10.0)), mix(ground, accent, 0.55));
        // Dry hours and missing values both give an invalid colour, so neither gets a wash.
        QVERIFY(!colour_of(hourly(0.0)).isValid());
        QVERIFY(!colour_of(hourly(QVariant())).isValid());
        QCOMPARE(precip_fg(5.0).toString(), WHITE);
    }

    void stamps_data()
    {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("tz");  // -1: none
        QTest::addColumn<QString>("text");
        QTest::newRow("own offset") << "2026-01-05T14:00+01:00" << "%H:%M" << -1 << "14:00";
        // With an offset given, the stamp is moved into it: 10:15 UTC plus 3600 s prints 11:15.
        // Without one, as in the row above, it prints in the offset it was written with.
        QTest::newRow("utc into the place's offset") << "2026-01-05T10:15Z" << "%H:%M" << 3600 << "11:15";
        // The shift has to carry the date along: 23:30 on Monday plus two hours is 01:30 on
        // Tuesday.
        QTest::newRow("across midnight") << "2026-01-05T23:30+00:00" << "%a %d %b %H:%M" << 7200 << "Tue 06 Jan 01:30";
        // A stamp without an offset names no certain instant, so the 3600 s are not applied.
        QTest::newRow("no offset stays as written") << "2026-01-05T10:15" << "%H:%M" << 3600 << "10:15";
        QTest::newRow("bare date") << "2026-01-05" << "%a %d %b %H:%M" << -1 << "Mon 05 Jan 00:00";
        QTest::newRow("unreadable") << "tomorrow" << "%H:%M" << -1 << "—";
        // 30 February is rejected and not rolled over into March.
        QTest::newRow("no such day") << "2026-02-30T10:00Z" << "%H:%M" << -1 << "—";
    }
    void stamps()
    {
        QFETCH(QString, ts);
        QFETCH(QString, format);
        QFETCH(int, tz);
        QFETCH(QString, text);
        const Json v = ts.toStdString();
        // The int column cannot hold "none", so -1 stands for it; a negative offset can therefore
        // not be tested through this table.
        QCOMPARE(stamp_text(v, format, tz < 0 ? std::nullopt : std::optional<int>(tz)), text);
    }

    void sun_cells_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("cells");
        // Every row splices in the same two times, so the change to "midnight sun" or "polar
        // night" can only come from daylight_seconds.
        const char* times = R"("sunrise": "2026-06-21T09:12+02:00", "sunset": "2026-06-21T21:40+02:00")";
        // 86340 s is a day less one minute, and the limit itself already counts as midnight sun,
        // with the length shown as a full 24 hours.
        QTest::newRow("midnight sun") << QString::fromLatin1(R"({"daylight_seconds": 86340, %1})").arg(times)
                                      << QStringList{"midnight sun", "midnight sun", "24h 00m"};
        // One second under the limit the real times return. 86339 s is 23 h 58 min 59 s and prints
        // as 23h 59m, so the length is rounded to the minute and not cut.
        QTest::newRow("a minute short") << QString::fromLatin1(R"({"daylight_seconds": 86339, %1})").arg(times)
                                        << QStringList{"09:12", "21:40", "23h 59m"};
        QTest::newRow("61 s") << QString::fromLatin1(R"({"daylight_seconds": 61, %1})").arg(times)
                              << QStringList{"09:12", "21:40", "0h 01m"};
        // The lower limit is inclusive too: 60 s is polar night and prints as zero, while 61 s
        // above is still a day with a sunrise.
        QTest::newRow("polar night") << QString::fromLatin1(R"({"daylight_seconds": 60, %1})").arg(times)
                                     << QStringList{"polar night", "polar night", "0h 00m"};
        // Without a daylight length the times are not shown either, though both are present.
        QTest::newRow("no daylight") << QString::fromLatin1(R"({%1})").arg(times) << QStringList{"—", "—", "—"};
        QTest::newRow("seven hours") << QString::fromLatin1(R"({"daylight_seconds": 25500, %1})").arg(times)
                                     << QStringList{"09:12", "21:40", "7h 05m"};
    }
    void sun_cells()
    {
        QFETCH(QString, day);
        QFETCH(QStringList, cells);
        // The qualified name is needed because this slot is also called sun_cells and would hide
        // the free function.
        const auto got = functions::weather::sun_cells(Json::parse(day.toStdString()));
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{got[0], got[1], got[2]}), cells);
    }

    void formatters()
    {
        QCOMPARE(fmt1(12.345), QStringLiteral("12.3"));
        QCOMPARE(fmt0(1234.4), QStringLiteral("1,234"));
        QCOMPARE(fmt_pct0(73.4), QStringLiteral("73%"));
        QCOMPARE(fmt_pct0(std::nullopt), QStringLiteral("—"));
        QCOMPARE(fmt_signed1(0.0), QStringLiteral("+0.0"));
        QCOMPARE(fmt_signed1(-0.34), QStringLiteral("-0.3"));
        // A complete pair gives an empty text, while a pair with a missing end, or a single
        // number, gives the dash.
        QCOMPARE(fmt_range(QVariantList{3.0, 9.0}), QString());
        QCOMPARE(fmt_range(QVariantList{3.0, QVariant()}), QStringLiteral("—"));
        QCOMPARE(fmt_range(3.0), QStringLiteral("—"));
        QCOMPARE(unit_text(1013.4, QStringLiteral("hPa"), 0), QStringLiteral("1013 hPa"));
        QCOMPARE(unit_text(1013.6, QStringLiteral("hPa"), 0), QStringLiteral("1014 hPa"));
        QCOMPARE(unit_text(std::nullopt, QStringLiteral("hPa")), QStringLiteral("—"));
        QCOMPARE(unit_text(2.0, QString()), QStringLiteral("2.0"));
        QCOMPARE(fmt_year(std::nullopt), QStringLiteral("not synced"));
        QCOMPARE(fmt_year(1940), QStringLiteral("1940 →"));
        // A fixed moment is passed in, so the clock texts do not depend on when the test runs.
        const QDateTime noon(QDate(2026, 11, 18), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(fmt_clock(3600, noon), QStringLiteral("13:00"));
        // The fraction is cut toward zero: -18000 s is exactly five hours and gives 07:00.
        // Rounding to -18001 would land on 06:59:59.
        QCOMPARE(fmt_clock(-18000.7, noon), QStringLiteral("07:00"));
        QCOMPARE(fmt_clock(std::nullopt, noon), QStringLiteral("—"));
    }

    void day_band_stat()
    {
        // The stat is the highest temperature, the lowest, then the precipitation. The text "3.1"
        // counts as a number, and the null is skipped, not taken as a low of 0.
        const Json hours = parse(R"([{"temperature": 12.4, "precipitation_mm": 0},
                                     {"temperature": "3.1", "precipitation_mm": 0},
                                     {"temperature": null}])");
        std::vector<const Json*> all;
        // The vector points into hours, which therefore has to outlive it.
        for (const Json& h : hours) all.push_back(&h);
        QCOMPARE(functions::weather::day_band_stat(all), std::optional<QString>(QStringLiteral("12.4 / 3.1 · 0.0 mm")));
        const Json empty = parse(R"([{"wind_speed": 3}])");
        QCOMPARE(functions::weather::day_band_stat({&empty[0]}), std::nullopt);
    }

    void nowcast_steps()
    {
        // The step is the gap between the first two stamps. One stamp, two equal ones or an
        // unreadable one give no usable gap and fall back to the default.
        QCOMPARE(step_seconds(parse(R"([{"ts": "2026-01-05T10:00Z"}])")), NOWCAST_DEFAULT_SECONDS);
        QCOMPARE(step_seconds(parse(R"([{"ts": "2026-01-05T10:00Z"}, {"ts": "2026-01-05T10:00Z"}])")), NOWCAST_DEFAULT_SECONDS);
        QCOMPARE(step_seconds(parse(R"([{"ts": "x"}, {"ts": "2026-01-05T10:05Z"}])")), NOWCAST_DEFAULT_SECONDS);
        // The stamps are compared as instants: 11:05+01:00 is 10:05 UTC, so the step is 300 s and
        // not 65 minutes.
        QCOMPARE(step_seconds(parse(R"([{"ts": "2026-01-05T10:00Z"}, {"ts": "2026-01-05T11:05+01:00"}])")), 300.0);
        // An amount is scaled to an hour: 0.5 mm in 900 s is 0.5 * 3600 / 900 = 2.0. A rate that
        // is present wins over the amount, and a step of 0 gives no rate, as there is nothing to
        // divide by.
        QCOMPARE(step_rate(parse(R"({"precipitation_mm": 0.5})"), 900), std::optional<double>(2.0));
        QCOMPARE(step_rate(parse(R"({"precipitation_mm_h": 1.5, "precipitation_mm": 0.5})"), 900), std::optional<double>(1.5));
        QCOMPARE(step_rate(parse(R"({"precipitation_mm": 0.5})"), 0), std::nullopt);
    }

    void board_helpers()
    {
        const Json entries = parse(R"([
            {"name": "Oslo", "group": "A", "latest": {"temp_max": 4.0}, "anomaly_temp_mean": 1.26},
            {"name": "Bergen", "group": "A", "latest": {"temp_max": 9.0}, "anomaly_temp_mean": -2.0},
            {"name": "Rome", "group": "B", "latest": {"temp_max": 9.0}},
            {"name": "", "group": "A", "latest": null, "anomaly_temp_mean": "3.1"}])");
        const auto runs = by_group(entries);
        // Only neighbours are grouped: the last entry is in group A again but comes after B, so it
        // opens a third run and the order of the entries is kept.
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].first, QStringLiteral("A"));
        QCOMPARE(runs[0].second.size(), std::size_t(2));
        QCOMPARE(runs[2].first, QStringLiteral("A"));
        const ExtremeCells warmest = extreme_cells(entries, "temp_max", QStringLiteral("°C"), true);
        QCOMPARE(warmest.where, QStringLiteral("Bergen"));  // a tie keeps the first
        QCOMPARE(warmest.value, QStringLiteral("9.0 °C"));
        const ExtremeCells warmest_anomaly = anomaly_cells(entries, true);
        // The nameless entry wins with its text "3.1" over 1.26, so its value shows beside a dash
        // for the name. Rome has no anomaly and does not take part.
        QCOMPARE(warmest_anomaly.where, QStringLiteral("—"));
        QCOMPARE(warmest_anomaly.value, QStringLiteral("+3.1 °C"));
        const ExtremeCells none = extreme_cells(entries, "snow", QStringLiteral("cm"), true);
        QCOMPARE(none.where, QStringLiteral("—"));
        QCOMPARE(none.value, QStringLiteral("—"));
    }

    void hit_lines_data()
    {
        QTest::addColumn<QString>("hit");
        QTest::addColumn<QString>("line");
        // 291940 is rounded to the nearest thousand, 292k. Larger places stay in thousands, with a
        // separator, as the next row shows.
        QTest::newRow("configured") << R"({"name": "Bergen", "admin1": "Vestland", "country": "NO", "population": 291940, "configured": true})"
                                    << "Bergen · Vestland · NO · pop 292k · in config";
        QTest::newRow("large") << R"({"name": "X", "country": "US", "population": 1500000})" << "X · US · pop 1,500k";
        // A population of 0 counts as unknown and is left out, as is "in config" when the flag is
        // false.
        QTest::newRow("population 0") << R"({"name": "Y", "population": 0, "configured": false})" << "Y";
        QTest::newRow("nameless") << R"({"admin1": "", "population": null})" << "?";
    }
    void hit_lines()
    {
        QFETCH(QString, hit);
        QFETCH(QString, line);
        QCOMPARE(hit_label(Json::parse(hit.toStdString())), line);
    }

    // Each wider layout is entered at a higher width than it is left: board at 2450 and 2400, grid
    // at 1160 and 1120. Within the gap the current layout stays, so a width that wavers there does
    // not make the page flip back and forth.
    void layout_ladder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("rung");
        QTest::newRow("enter board") << "grid" << 2450 << "board";
        QTest::newRow("keep board") << "board" << 2401 << "board";
        QTest::newRow("leave board") << "board" << 2400 << "grid";
        QTest::newRow("keep grid") << "grid" << 1121 << "grid";
        QTest::newRow("leave grid") << "grid" << 1120 << "stack";
        QTest::newRow("stack below the entry") << "stack" << 1159 << "stack";
        QTest::newRow("enter grid") << "stack" << 1160 << "grid";
        // One call may pass over the middle rung, in either direction, so a single large resize
        // needs no second call to settle.
        QTest::newRow("board straight from stack") << "stack" << 2500 << "board";
        QTest::newRow("board falls through to stack") << "board" << 900 << "stack";
    }
    void layout_ladder()
    {
        QFETCH(QString, from);
        QFETCH(int, width);
        QFETCH(QString, rung);
        QCOMPARE(layout_rung(width, from), rung);
    }

    void layout_cells()
    {
        QVERIFY((block_cell(RUNG_BOARD, Block::Daily) == Cell{0, 2, 3, 1}));
        QVERIFY((block_cell(RUNG_GRID, Block::Hourly) == Cell{0, 1, 1, 1}));
        QVERIFY((block_cell(RUNG_STACK, Block::Archive) == Cell{5, 0, 1, 3}));
        // No two blocks share a cell on any rung.
        for (const QString& rung : {RUNG_STACK, RUNG_GRID, RUNG_BOARD}) {
            // A fresh set for each rung, since the same cell may well be used again in another
            // layout.
            QSet<QPair<int, int>> taken;
            // Only blocks listed in BLOCKS are checked, so a new block has to be added there to be
            // covered.
            for (Block b : BLOCKS) {
                const Cell c = block_cell(rung, b);
                for (int r = c.row; r < c.row + c.row_span; ++r)
                    for (int col = c.column; col < c.column + c.column_span; ++col) {
                        QVERIFY2(!taken.contains({r, col}), qPrintable(rung));
                        taken.insert({r, col});
                        // This bounds the rows alone; no limit on the columns is checked here.
                        QVERIFY(r < GRID_ROWS);
                    }
            }
        }
    }
};

QTEST_MAIN(TestWeatherFormat)
#include "test_weather_format.moc"
