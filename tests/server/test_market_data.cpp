// The stand-in's exchange calendars and the market data built on them: holidays per exchange,
// listing dates, intraday sessions and their volume profile.
#include "server/exchange_calendar.h"
#include "server/market_data.h"
#include "server/security_master.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace cal = exchange_calendar;

namespace {

// Handed to the market data as its current day, so the results do not depend on the date the tests
// run. It is the day before a US holiday, and its own bar exists too.
const QDate TODAY(2025, 6, 18);  // a Wednesday

// Both ends of the range count, so one date asks for one day. A day without a session gives a
// default bar whose date is invalid, and callers read that as no bar.
DailyBar bar_on(qint64 id, QDate date)
{
    const auto bars = market_data::daily_bars(id, date, date, TODAY);
    return bars.empty() ? DailyBar{} : bars.front();
}

// Formats in the zone the stamp already carries and converts nothing: the session test passes UTC
// stamps, the intraday test the exchange's local ones.
QString hhmm(const QDateTime& ts) { return ts.toString(QStringLiteral("HH:mm")); }

}  // namespace

// No test leaves anything behind for the next; each asks the calendar and the market data afresh.
// Most tests check one answer against another, such as bars against trading days or intraday sums
// against the daily bar, so a change to the calendar shows up in the market data tests as well.
class MarketDataTest : public QObject {
    Q_OBJECT
private slots:
    void easter_data();
    void easter();
    void trading_days_data();
    void trading_days();
    void holiday_lists();
    void session_hours_data();
    void session_hours();
    void no_bar_on_a_closed_day();
    void listings_start_their_own_history();
    void intraday_adds_up_to_the_day_data();
    void intraday_adds_up_to_the_day();
    void intraday_volume_is_uneven();
    void quote_follows_the_exchange_session();
};

// 22 March and 25 April are the earliest and latest dates Easter can fall on, so both ends of the
// range are covered. Many of the closures in the next table are counted from this Sunday, and a
// wrong year here moves all of them.
void MarketDataTest::easter_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("sunday");
    QTest::newRow("2000") << 2000 << QDate(2000, 4, 23);
    QTest::newRow("2008 early") << 2008 << QDate(2008, 3, 23);
    QTest::newRow("2011 late") << 2011 << QDate(2011, 4, 24);
    QTest::newRow("2019") << 2019 << QDate(2019, 4, 21);
    QTest::newRow("2024") << 2024 << QDate(2024, 3, 31);
    QTest::newRow("2025") << 2025 << QDate(2025, 4, 20);
    QTest::newRow("2038 latest") << 2038 << QDate(2038, 4, 25);
    QTest::newRow("2285 earliest") << 2285 << QDate(2285, 3, 22);
}

void MarketDataTest::easter()
{
    QFETCH(int, year);
    QFETCH(QDate, sunday);
    QCOMPARE(cal::easter_sunday(year), sunday);
}

void MarketDataTest::trading_days_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("trades");
    QTest::addColumn<QString>("name");  // part of the holiday's name; empty: no listed holiday

    // Leaving out the name means that no holiday is listed, which fits an ordinary trading day and
    // also a closed Saturday. The texts are read as UTF-8.
    auto row = [](const char* tag, const char* ex, QDate d, bool trades, const char* name = "") {
        QTest::newRow(tag) << QString::fromLatin1(ex) << d << trades << QString::fromUtf8(name);
    };
    // NYSE / Nasdaq, with the weekend observance rules.
    row("US new year", "US", QDate(2024, 1, 1), false, "New Year");
    // 1 January 2023 was a Sunday, so the closure moves to the Monday after.
    row("US new year on Sunday", "US", QDate(2023, 1, 2), false, "New Year's Day (observed)");
    // 1 January 2022 was a Saturday, and New Year's Day is not moved back into the old year: the
    // Friday before trades.
    row("US new year on Saturday", "US", QDate(2021, 12, 31), true);
    row("US MLK", "US", QDate(2024, 1, 15), false, "Martin Luther King");
    row("US Presidents", "US", QDate(2024, 2, 19), false, "Washington");
    // Two days before Easter, which was 31 March in 2024.
    row("US Good Friday", "US", QDate(2024, 3, 29), false, "Good Friday");
    row("US Memorial", "US", QDate(2024, 5, 27), false, "Memorial");
    // 19 June 2021 was a Saturday, so this Friday would have been the day off had the holiday
    // already applied.
    row("US no Juneteenth before 2022", "US", QDate(2021, 6, 18), true);
    row("US Juneteenth on Sunday", "US", QDate(2022, 6, 20), false, "Juneteenth");
    row("US Juneteenth 2025", "US", QDate(2025, 6, 19), false, "Juneteenth");
    row("US Independence", "US", QDate(2025, 7, 4), false, "Independence");
    // 4 July 2026 is a Saturday and the Friday before is closed, unlike New Year's Day on a
    // Saturday.
    row("US Independence on Saturday", "US", QDate(2026, 7, 3), false, "Independence");
    row("US Labor", "US", QDate(2024, 9, 2), false, "Labor");
    row("US Thanksgiving", "US", QDate(2024, 11, 28), false, "Thanksgiving");
    // A half day still counts as a trading day; it is among the early closes further down.
    row("US day after Thanksgiving", "US", QDate(2024, 11, 29), true);
    row("US Christmas", "US", QDate(2024, 12, 25), false, "Christmas");
    row("US Christmas on Sunday", "US", QDate(2022, 12, 26), false, "Christmas");
    // This closure and the storm follow no yearly rule, so they have to be listed by date.
    row("US mourning 2025", "US", QDate(2025, 1, 9), false, "mourning");
    row("US storm 2012", "US", QDate(2012, 10, 30), false, "Hurricane");
    // Oslo: no weekend observance.
    row("OL 17 May on Saturday", "OL", QDate(2025, 5, 17), false);
    // 17 May 2025 fell on the weekend, so that Saturday is closed without a listed holiday and the
    // Monday is not given off in its place.
    row("OL Monday after", "OL", QDate(2025, 5, 19), true);
    row("OL 17 May 2024", "OL", QDate(2024, 5, 17), false, "Constitution");
    // Counted from Easter, 20 April 2025: Maundy Thursday is 3 days before, Easter Monday 1 day
    // after, Ascension 39 and Whit Monday 50 days after.
    row("OL Maundy Thursday", "OL", QDate(2025, 4, 17), false, "Maundy");
    row("OL Easter Monday", "OL", QDate(2025, 4, 21), false, "Easter Monday");
    row("OL Ascension", "OL", QDate(2025, 5, 29), false, "Ascension");
    row("OL Whit Monday", "OL", QDate(2025, 6, 9), false, "Whit");
    row("OL Christmas Eve", "OL", QDate(2024, 12, 24), false, "Christmas Eve");
    row("OL New Year's Eve", "OL", QDate(2024, 12, 31), false, "New Year's Eve");
    row("OL Thanksgiving trades", "OL", QDate(2024, 11, 28), true);
    // London: substitute days and the one-off holidays.
    row("LSE Christmas substitute", "LSE", QDate(2021, 12, 27), false, "Christmas Day (substitute)");
    // In 2021 Christmas Day was a Saturday and Boxing Day a Sunday. Both need a substitute, so the
    // second one moves on to Tuesday because Monday is already taken.
    row("LSE Boxing substitute", "LSE", QDate(2021, 12, 28), false, "Boxing Day (substitute)");
    row("LSE Christmas Eve half day", "LSE", QDate(2024, 12, 24), true);
    // One-off dates: in 2020 the early May holiday moved to Friday the 8th, and the jubilee and
    // the coronation each closed a day of their own.
    row("LSE VE day", "LSE", QDate(2020, 5, 8), false, "VE Day");
    row("LSE jubilee", "LSE", QDate(2022, 6, 3), false, "Jubilee");
    row("LSE coronation", "LSE", QDate(2023, 5, 8), false, "Coronation");
    row("LSE summer", "LSE", QDate(2024, 8, 26), false, "Summer");
    // Frankfurt, Paris, Stockholm, Copenhagen.
    row("XETRA Christmas Eve", "XETRA", QDate(2024, 12, 24), false, "Christmas Eve");
    // A public holiday in Germany, but not one for the exchange; the national calendar alone would
    // get this wrong.
    row("XETRA Unity Day trades", "XETRA", QDate(2024, 10, 3), true);
    row("PA Christmas Eve half day", "PA", QDate(2024, 12, 24), true);
    row("PA Boxing Day", "PA", QDate(2024, 12, 26), false, "Boxing");
    // The Friday from 19 to 25 June, so the date differs from year to year.
    row("STO Midsummer Eve", "STO", QDate(2024, 6, 21), false, "Midsummer");
    row("STO National Day", "STO", QDate(2024, 6, 6), false, "National Day");
    // Easter was 11 April in 2004 and Whit Monday 50 days later. From 2005 Sweden has the National
    // Day off in its place, so the rule depends on the year.
    row("STO Whit Monday before 2005", "STO", QDate(2004, 5, 31), false, "Whit");
    row("STO Epiphany", "STO", QDate(2025, 1, 6), false, "Epiphany");
    row("CPH Prayer Day 2023", "CPH", QDate(2023, 5, 5), false, "Prayer");
    // Prayer Day was the fourth Friday after Easter, 26 days on: 5 May in 2023. The same count
    // gives this date in 2024, when the holiday no longer exists.
    row("CPH no Prayer Day 2024", "CPH", QDate(2024, 4, 26), true);
    row("CPH day after Ascension", "CPH", QDate(2024, 5, 10), false, "after Ascension");
    row("CPH Constitution Day", "CPH", QDate(2024, 6, 5), false, "Constitution");
    // Tokyo: substitute and in-between days, the year-end closure, open on Christmas.
    row("TSE Coming of Age", "TSE", QDate(2024, 1, 8), false, "Coming of Age");
    // 11 February 2024 was a Sunday, so its holiday passes to the Monday. The autumnal equinox on
    // Sunday 22 September does the same below.
    row("TSE substitute", "TSE", QDate(2024, 2, 12), false, "Substitute");
    row("TSE vernal equinox", "TSE", QDate(2024, 3, 20), false, "Vernal");
    row("TSE autumnal on Sunday", "TSE", QDate(2024, 9, 23), false, "Substitute");
    // A weekday between two holidays becomes one itself: 29 April and 1 May 2019 were both
    // holidays.
    row("TSE citizens' holiday", "TSE", QDate(2019, 4, 30), false, "Citizens");
    row("TSE enthronement", "TSE", QDate(2019, 5, 1), false, "Enthronement");
    row("TSE Golden Week substitute", "TSE", QDate(2019, 5, 6), false, "Substitute");
    // Moved to July for that one year; normally it is the second Monday of October, as in the 2024
    // row below.
    row("TSE Sports Day 2020", "TSE", QDate(2020, 7, 24), false, "Sports");
    // The exchange's own closure from 31 December to 3 January, not a national holiday.
    row("TSE year end", "TSE", QDate(2024, 12, 31), false, "Exchange holiday");
    row("TSE 2 January", "TSE", QDate(2025, 1, 2), false, "Exchange holiday");
    row("TSE Christmas trades", "TSE", QDate(2024, 12, 25), true);
    row("TSE October 2024 Sports Day", "TSE", QDate(2024, 10, 14), false, "Sports");
    // Commodities close only for the biggest days.
    row("COMM Christmas", "COMM", QDate(2024, 12, 25), false, "Christmas");
    row("COMM Thanksgiving trades", "COMM", QDate(2024, 11, 28), true);
}

void MarketDataTest::trading_days()
{
    QFETCH(QString, exchange);
    QFETCH(QDate, date);
    QFETCH(bool, trades);
    QFETCH(QString, name);
    // Checked first because an unknown code would not fail by itself: the calendar treats it as an
    // exchange without holidays.
    QVERIFY(cal::find_exchange(exchange));
    QCOMPARE(cal::is_trading_day(exchange, date), trades);
    QCOMPARE(cal::session(exchange, date).has_value(), trades);
    const auto listed = cal::holidays(exchange, date, date);
    // Never two, even when two holidays meet on the date, as they share one entry. The count is
    // compared before listed[0] is read.
    QCOMPARE(listed.size(), name.isEmpty() ? std::size_t(0) : std::size_t(1));
    if (!name.isEmpty()) QVERIFY2(listed[0].name.contains(name), qPrintable(listed[0].name));
    // The day list agrees with the single-day question.
    const auto days = cal::trading_days(exchange, date.addDays(-3), date.addDays(3));
    // The window is the seven days around the date. Counting, instead of just searching, also
    // catches a day that is listed twice.
    QCOMPARE(std::count(days.begin(), days.end(), date), trades ? 1 : 0);
}

void MarketDataTest::holiday_lists()
{
    // A year's weekday closures, ascending, each named; a Saturday holiday is not listed.
    const auto us = cal::holidays(QStringLiteral("US"), QDate(2024, 1, 1), QDate(2024, 12, 31));
    // New Year, King, Washington, Good Friday, Memorial Day, Juneteenth, Independence, Labor Day,
    // Thanksgiving and Christmas; in 2024 each of them closes a weekday.
    QCOMPARE(us.size(), std::size_t(10));
    const auto oslo = cal::holidays(QStringLiteral("OL"), QDate(2025, 1, 1), QDate(2025, 12, 31));
    // 17 May is a Saturday in 2025 and is not counted; with it there would be twelve.
    QCOMPARE(oslo.size(), std::size_t(11));
    for (const auto* list : {&us, &oslo}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            QVERIFY(!(*list)[i].name.isEmpty());
            QVERIFY((*list)[i].date.dayOfWeek() <= 5);
            // Strictly ascending, so a date can appear only once.
            if (i) QVERIFY((*list)[i - 1].date < (*list)[i].date);
        }
    }
    QVERIFY(std::none_of(us.begin(), us.end(), [](const cal::Holiday& h) { return h.special; }));
    const auto us2025 = cal::holidays(QStringLiteral("US"), QDate(2025, 1, 1), QDate(2025, 12, 31));
    // The day of mourning on 9 January is the year's only closure outside the yearly rules.
    QCOMPARE(std::count_if(us2025.begin(), us2025.end(), [](const cal::Holiday& h) { return h.special; }), 1);
    // Two holidays on one date share an entry: Ascension Day was 17 May in 2007.
    const auto both = cal::holidays(QStringLiteral("OL"), QDate(2007, 5, 17), QDate(2007, 5, 17));
    // Easter was 8 April in 2007, and 39 days later is 17 May. The names are joined in one entry,
    // so a count of entries is a count of closed days.
    QCOMPARE(both.size(), std::size_t(1));
    QVERIFY(both[0].name.contains(QStringLiteral("Ascension")) && both[0].name.contains(QStringLiteral("Constitution")));
    // The US half days of 2024.
    const auto early = cal::early_closes(QStringLiteral("US"), QDate(2024, 1, 1), QDate(2024, 12, 31));
    // Early closes are a list of their own: these days trade and do not appear among the holidays.
    QCOMPARE(early.size(), std::size_t(3));
    QCOMPARE(early[0].date, QDate(2024, 7, 3));
    QCOMPARE(early[1].date, QDate(2024, 11, 29));
    QCOMPARE(early[2].date, QDate(2024, 12, 24));
    // Every exchange names itself and its zone; an unknown code has no holidays.
    for (const cal::Exchange& e : cal::exchanges()) {
        QVERIFY(!e.name.isEmpty());
        QVERIFY2(QTimeZone(e.zone).isValid(), e.zone.constData());
        QVERIFY(e.open < e.close);
    }
    QVERIFY(cal::holidays(QStringLiteral("XX"), QDate(2024, 1, 1), QDate(2024, 12, 31)).empty());
    // A Wednesday, and Christmas Day at that, still trades for an unknown code. is_trading_day()
    // therefore cannot tell a mistyped code; find_exchange() can.
    QVERIFY(cal::is_trading_day(QStringLiteral("XX"), QDate(2024, 12, 25)));
}

void MarketDataTest::session_hours_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("open_utc");
    QTest::addColumn<QString>("close_utc");
    QTest::addColumn<QString>("break_utc");  // "HH:mm-HH:mm", empty without a break
    // The hours are fixed in local time, so in UTC they move with the clocks: 09:30 in New York is
    // 14:30 in winter and 13:30 in summer.
    QTest::newRow("US winter") << "US" << QDate(2024, 1, 10) << "14:30" << "21:00" << "";
    QTest::newRow("US summer") << "US" << QDate(2024, 7, 10) << "13:30" << "20:00" << "";
    // 13:00 in New York, five hours behind UTC in November.
    QTest::newRow("US half day") << "US" << QDate(2024, 11, 29) << "14:30" << "18:00" << "";
    QTest::newRow("OL summer") << "OL" << QDate(2025, 6, 18) << "07:00" << "14:20" << "";
    QTest::newRow("LSE half day") << "LSE" << QDate(2024, 12, 24) << "08:00" << "12:30" << "";
    // Tokyo is nine hours ahead all year. The close moved from 15:00 to 15:30 local time on 5
    // November 2024, so these two rows stand on either side of the change; the break, 11:30 to
    // 12:30, stays the same.
    QTest::newRow("TSE before the longer day") << "TSE" << QDate(2024, 11, 1) << "00:00" << "06:00" << "02:30-03:30";
    QTest::newRow("TSE after") << "TSE" << QDate(2024, 11, 5) << "00:00" << "06:30" << "02:30-03:30";
}

void MarketDataTest::session_hours()
{
    QFETCH(QString, exchange);
    QFETCH(QDate, date);
    QFETCH(QString, open_utc);
    QFETCH(QString, close_utc);
    QFETCH(QString, break_utc);
    const auto s = cal::session(exchange, date);
    // There is no session on a closed day, and reading the empty optional below would be
    // undefined.
    QVERIFY(s);
    QCOMPARE(hhmm(s->open.toUTC()), open_utc);
    QCOMPARE(hhmm(s->close.toUTC()), close_utc);
    QCOMPARE(s->has_break(), !break_utc.isEmpty());
    // The break times are read only after has_break() has said that there are any.
    if (s->has_break()) QCOMPARE(hhmm(s->break_start.toUTC()) + "-" + hhmm(s->break_end.toUTC()), break_utc);
    // Open inside the session, shut outside it and through the break.
    QVERIFY(cal::is_open(exchange, s->open));
    // The session includes its opening instant and excludes its closing one: the minute before the
    // close is open, the close itself is not. The intraday bars below keep the same rule.
    QVERIFY(cal::is_open(exchange, s->close.addSecs(-60)));
    QVERIFY(!cal::is_open(exchange, s->close));
    QVERIFY(!cal::is_open(exchange, s->open.addSecs(-60)));
    if (s->has_break()) QVERIFY(!cal::is_open(exchange, s->break_start.addSecs(60)));
}

void MarketDataTest::no_bar_on_a_closed_day()
{
    // Every security is asked from the start of the window, even one listed later, and its bars
    // must match the calendar's trading days from its first session one for one. An extra bar on a
    // holiday, a gap or a bar from before the listing all fail here.
    for (const Security& s : all_securities()) {
        const auto bars = market_data::daily_bars(s.id, market_data::epoch(), TODAY, TODAY);
        const auto days = cal::trading_days(s.calendar, market_data::first_session(s.id), TODAY);
        // Equal sizes also keep days[i] in range in the loop.
        QCOMPARE(bars.size(), days.size());
        for (std::size_t i = 0; i < bars.size(); ++i) QCOMPARE(bars[i].date, days[i]);
    }
    // Relies on bar_on() giving an invalid date when the day has no bar.
    auto has = [](qint64 id, QDate d) { return bar_on(id, d).date.isValid(); };
    QVERIFY(!has(2001, QDate(2024, 11, 28)));  // AAPL on Thanksgiving
    QVERIFY(!has(2001, QDate(2024, 12, 25)));
    QVERIFY(has(3001, QDate(2024, 11, 28)));   // London trades on Thanksgiving
    QVERIFY(!has(1001, QDate(2024, 12, 24)));  // Oslo is shut on Christmas Eve
    QVERIFY(!has(9001, QDate(2025, 1, 9)));    // the S&P 500 follows the US calendar
    QVERIFY(has(9009, QDate(2024, 12, 25)));   // the Nikkei prints on Christmas Day
    QVERIFY(!has(9009, QDate(2025, 1, 2)));
    QVERIFY(!has(9503, QDate(2024, 12, 25)));  // Brent
}

void MarketDataTest::listings_start_their_own_history()
{
    // Old listings start at the window, recent ones at their first day of trading.
    QCOMPARE(market_data::first_session(2001), QDate(2000, 1, 3));   // AAPL
    // From here on the start is the listing day; the first case is the first trading day of the
    // window, as 1 and 2 January 2000 were a weekend.
    QCOMPARE(market_data::first_session(2005), QDate(2012, 5, 18));  // META
    QCOMPARE(market_data::first_session(1021), QDate(2022, 2, 16));  // VAR
    QCOMPARE(market_data::first_session(1026), QDate(2021, 10, 20)); // AUTO
    // An unknown id gives an invalid date instead of the start of the window.
    QVERIFY(!market_data::first_session(424242).isValid());

    // Sets keep each value once, so they count how many different history lengths and start dates
    // there are. If the listing dates were ignored, securities on one calendar would all share the
    // same ones.
    std::set<std::size_t> counts;
    std::set<QDate> starts;
    for (const Security& s : all_securities()) {
        QVERIFY2(s.listed.isValid(), qPrintable(s.ticker));
        // Listed by 18 June 2023 at the latest, so each security has two years of history or more.
        QVERIFY2(s.listed <= TODAY.addYears(-2), qPrintable(s.ticker));
        QVERIFY2(cal::find_exchange(s.calendar), qPrintable(s.ticker + " " + s.calendar));
        counts.insert(market_data::daily_bars(s.id, market_data::epoch(), TODAY, TODAY).size());
        starts.insert(market_data::first_session(s.id));
    }
    QVERIFY2(counts.size() >= 20, qPrintable(QString::number(counts.size())));
    QVERIFY(starts.size() >= 20);
    // A new listing trades heavily in its first sessions.
    const auto first = market_data::daily_bars(1021, QDate(2022, 2, 1), QDate(2022, 2, 17), TODAY);
    // Three months, a year after the listing, as the ordinary level to compare with.
    const auto later = market_data::daily_bars(1021, QDate(2023, 2, 1), QDate(2023, 4, 30), TODAY);
    // The range starts on 1 February, but nothing comes before the first session on the 16th.
    QCOMPARE(first.front().date, QDate(2022, 2, 16));
    double later_mean = 0;
    // Each volume is divided before it is added, so the sum is already the mean.
    for (const DailyBar& b : later) later_mean += double(b.volume) / double(later.size());
    QVERIFY(double(first.front().volume) > 2.0 * later_mean);
}

void MarketDataTest::intraday_adds_up_to_the_day_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");  // the closing stamp, local time
    QTest::newRow("US 5m") << qint64(2001) << QDate(2025, 6, 17) << 5 << "09:30" << "16:00";
    // Six and a half hours do not divide into whole hours: the bar from 15:30 covers only 30
    // minutes up to the close.
    QTest::newRow("US 1h, the last bar short") << qint64(2001) << QDate(2025, 6, 17) << 60 << "09:30" << "16:00";
    QTest::newRow("US half day") << qint64(2002) << QDate(2024, 11, 29) << 5 << "09:30" << "13:00";
    // 09:00 to 16:20 is 440 minutes, so here too the last bar is short, 5 minutes instead of 15.
    QTest::newRow("Oslo 15m") << qint64(1001) << QDate(2025, 6, 17) << 15 << "09:00" << "16:20";
    QTest::newRow("London half day") << qint64(3001) << QDate(2024, 12, 24) << 5 << "08:00" << "12:30";
    QTest::newRow("Nikkei with its break") << qint64(9009) << QDate(2025, 6, 17) << 5 << "09:00" << "15:30";
    // The date lies before Tokyo's longer day, so the close is 15:00 and not the 15:30 of the row
    // above.
    QTest::newRow("Nikkei hourly") << qint64(9009) << QDate(2024, 6, 17) << 60 << "09:00" << "15:00";
    QTest::newRow("Brent") << qint64(9503) << QDate(2025, 6, 17) << 60 << "01:00" << "23:00";
}

void MarketDataTest::intraday_adds_up_to_the_day()
{
    QFETCH(qint64, id);
    QFETCH(QDate, date);
    QFETCH(int, minutes);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const Security* s = find_security(id);
    const DailyBar day = bar_on(id, date);
    // A date without a session would give an invalid bar; this stops the row before it is used.
    QCOMPARE(day.date, date);
    const auto bars = market_data::intraday_bars(id, day, minutes);
    QVERIFY(bars.size() >= 3);
    const auto session = cal::session(s->calendar, date);
    QCOMPARE(hhmm(bars.front().ts), first);
    QCOMPARE(hhmm(bars.back().ts), last);
    // The last entry is no bar but a stamp at the close: it carries the closing price and no
    // volume. That is why the loops below stop one short of the end.
    QVERIFY(!bars.back().volume);
    QCOMPARE(bars.front().open, day.open);
    QCOMPARE(bars.back().close, day.close);

    qint64 volume = 0;
    // Starting values that any real price replaces: prices are above 0 and below 1e300.
    double high = 0, low = 1e300;
    for (std::size_t i = 0; i + 1 < bars.size(); ++i) {
        const IntradayBar& b = bars[i];
        QVERIFY(b.ts >= session->open && b.ts < session->close);
        // No bar may start inside the break, but one may start the moment it ends.
        if (session->has_break()) QVERIFY(b.ts < session->break_start || b.ts >= session->break_end);
        if (i) QVERIFY(bars[i - 1].ts < b.ts);
        QVERIFY(b.low > 0);
        QVERIFY(b.low <= std::min(b.open, b.close) && b.high >= std::max(b.open, b.close));
        // No bar leaves the day's range; the comparison after the loop then makes sure that the
        // high and the low are actually reached.
        QVERIFY(b.low >= day.low && b.high <= day.high);
        QVERIFY(b.volume && *b.volume >= 0);
        volume += *b.volume;
        high = std::max(high, b.high);
        low = std::min(low, b.low);
        // Each bar opens where the one before closed, also across a break. The bound leaves out
        // the last real bar, whose neighbour is the closing stamp.
        if (i + 2 < bars.size()) QCOMPARE(bars[i + 1].open, b.close);
    }
    // Volumes are whole numbers and must add up exactly, so splitting the day may not lose a share
    // to rounding. The two prices after it are doubles, for which QCOMPARE allows a tiny relative
    // difference.
    QCOMPARE(volume, day.volume);
    QCOMPARE(high, day.high);
    QCOMPARE(low, day.low);

    // A wider bar is the narrower ones it spans, merged.
    if (minutes > 1) {
        const auto fine = market_data::intraday_bars(id, day, 1);
        for (std::size_t i = 0; i + 1 < bars.size(); ++i) {
            // A bar reaches to the start of the next one, and the last real bar to the close. For
            // hourly US bars the first gathers the minutes 09:30 to 10:29, the last those from
            // 15:30 to 15:59.
            const QDateTime end = i + 2 < bars.size() ? bars[i + 1].ts : session->close;
            qint64 v = 0;
            double h = 0, l = 1e300;
            for (const IntradayBar& f : fine) {
                // An entry without volume is the closing stamp of the minute list and belongs to
                // no bar.
                if (!f.volume || f.ts < bars[i].ts || f.ts >= end) continue;
                v += *f.volume;
                h = std::max(h, f.high);
                l = std::min(l, f.low);
            }
            QCOMPARE(*bars[i].volume, v);
            QCOMPARE(bars[i].high, h);
            QCOMPARE(bars[i].low, l);
        }
    }
    // A made-up bar on Christmas Day, with every figure 1: the result is empty exactly where the
    // exchange is shut. For the US, Oslo, London and Brent rows that means no bars, for the Nikkei
    // some, whatever the daily bar claims.
    QVERIFY(market_data::intraday_bars(id, DailyBar{QDate(2024, 12, 25), 1, 1, 1, 1, 1}, 5).empty() ==
            !cal::is_trading_day(s->calendar, QDate(2024, 12, 25)));
}

void MarketDataTest::intraday_volume_is_uneven()
{
    // Twenty US sessions of 5-minute bars: no profile is a mirror image of itself, the days
    // differ from one another, midday is quieter than the opening hour, and bursts happen.
    const auto days = market_data::daily_bars(2002, QDate(2025, 5, 1), QDate(2025, 5, 30), TODAY);
    // May 2025 has 22 weekdays, and Memorial Day on the 26th leaves 21 sessions.
    QVERIFY(days.size() >= 20);
    std::set<long long> open_shares;
    int bursts = 0;
    double open_hour = 0, midday = 0;
    for (const DailyBar& day : days) {
        std::vector<double> v;
        // Tests whether there is a volume, not whether it is above zero: the closing stamp drops
        // out, while a bar with no trades would stay and keep the positions right.
        for (const IntradayBar& b : market_data::intraday_bars(2002, day, 5))
            if (b.volume) v.push_back(double(*b.volume));
        // 390 minutes in bars of five. The fixed positions used below depend on this count.
        QCOMPARE(v.size(), std::size_t(78));
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
        double mirror = 0;
        // Compares each bar with its counterpart from the other end; a symmetric day gives 0. With
        // a mean of 1000 shares a bar, the average difference must be above 150.
        for (std::size_t i = 0; i < v.size(); ++i) mirror += std::abs(v[i] - v[v.size() - 1 - i]);
        QVERIFY2(mirror / double(v.size()) > 0.15 * mean, qPrintable(day.date.toString(Qt::ISODate)));
        // The first half hour's share of the day in thousandths, rounded: 15.34 per cent becomes
        // 153. Days with the same value fall together in the set.
        open_shares.insert(std::llround(1000.0 * std::accumulate(v.begin(), v.begin() + 6, 0.0) / (mean * double(v.size()))));
        // Bursts show at the minute: one far above the session's middle minutes.
        std::vector<double> m;
        for (const IntradayBar& b : market_data::intraday_bars(2002, day, 1))
            if (b.volume) m.push_back(double(*b.volume));
        // Leaves out the first and last hour, busy by nature, and keeps 270 of the 390 minutes. It
        // is a copy, because nth_element below reorders it and m must stay in time order.
        std::vector<double> middle(m.begin() + 60, m.end() - 60);
        std::nth_element(middle.begin(), middle.begin() + long(middle.size() / 2), middle.end());
        // A burst is a minute with more than four times the median volume. This counts days that
        // have one, not the bursts themselves.
        if (*std::max_element(m.begin() + 60, m.end() - 60) > 4.0 * middle[middle.size() / 2]) ++bursts;
        // The first twelve bars, 09:30 to 10:30.
        open_hour += std::accumulate(v.begin(), v.begin() + 12, 0.0);
        midday += std::accumulate(v.begin() + 30, v.begin() + 42, 0.0);  // 12:00 to 13:00
    }
    // With 21 sessions at least 19 different shares, so two chance matches are allowed.
    QVERIFY(open_shares.size() >= days.size() - 2);
    // At least five days show a burst but not all of them, so neither a flat profile nor a burst
    // built into each day passes.
    QVERIFY2(bursts >= 5 && bursts < int(days.size()), qPrintable(QString::number(bursts)));
    QVERIFY(midday < 0.6 * open_hour);
}

void MarketDataTest::quote_follows_the_exchange_session()
{
    // Before the New York open the US quote is the last session's close.
    auto q = market_data::latest_quote(2001, QDateTime(TODAY, QTime(13, 0), QTimeZone::utc()));
    QVERIFY(q);
    // 13:00 UTC is 09:00 in New York, half an hour before the open. TODAY is a trading day, yet
    // its bar must not show in the quote before trading starts.
    QCOMPARE(q->date, TODAY.addDays(-1));
    QCOMPARE(q->price, bar_on(2001, TODAY.addDays(-1)).close);
    // On Thanksgiving, the day before; on Oslo's Christmas Eve, the 23rd.
    QCOMPARE(market_data::latest_quote(2001, QDateTime(QDate(2024, 11, 28), QTime(18, 0), QTimeZone::utc()))->date,
             QDate(2024, 11, 27));
    // Noon UTC is 13:00 in Oslo, within the usual hours, so only the holiday sends the quote back
    // to the day before.
    QCOMPARE(market_data::latest_quote(1001, QDateTime(QDate(2024, 12, 24), QTime(12, 0), QTimeZone::utc()))->date,
             QDate(2024, 12, 23));
    // In session the price is where the minute path stands; volume is what has traded.
    const QDateTime mid(TODAY, QTime(15, 0, 30), QTimeZone::utc());  // 11:00:30 in New York
    q = market_data::latest_quote(2001, mid);
    QCOMPARE(q->date, TODAY);
    const auto minutes = market_data::intraday_bars(2001, bar_on(2001, TODAY), 1);
    // Finds the first minute that is not yet complete. At 15:00:30 the limit is 14:59:30 UTC, so
    // the bar from 14:59 is done and the one from 15:00 still running; 90 minutes have been
    // completed since the open.
    const auto done = std::find_if(minutes.begin(), minutes.end(), [&](const IntradayBar& b) { return b.ts > mid.addSecs(-60); });
    // Makes sure that there is a completed minute for std::prev() to step back to.
    QVERIFY(done != minutes.begin());
    QCOMPARE(q->price, std::prev(done)->close);
    qint64 traded = 0;
    for (auto it = minutes.begin(); it != done; ++it) traded += it->volume.value_or(0);
    // Only completed minutes count; the running one adds nothing to the price or the volume until
    // it ends.
    QCOMPARE(q->volume, traded);
    QVERIFY(q->volume > 0 && q->volume < bar_on(2001, TODAY).volume);
    // The close before the quote's own day, which during the session is yesterday's.
    QCOMPARE(q->prev_close, bar_on(2001, TODAY.addDays(-1)).close);
}

QTEST_MAIN(MarketDataTest)
#include "test_market_data.moc"
