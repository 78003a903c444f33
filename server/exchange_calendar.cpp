#include "server/exchange_calendar.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace exchange_calendar {

namespace {

// The closures and half days one year's rules give, weekend days included; the public
// functions filter and merge them.
struct Year {
    int year = 0;
    std::vector<Holiday> closed;
    std::vector<EarlyClose> early;

    void add(QDate d, const char* name, bool special = false)
    {
        if (d.isValid()) closed.push_back({d, QString::fromUtf8(name), special});
    }
    void half(QDate d, const char* name, QTime close)
    {
        if (d.isValid()) early.push_back({d, QString::fromUtf8(name), close});
    }
    QDate day(int month, int d) const { return QDate(year, month, d); }
};

using Rules = void (*)(Year&);

struct Calendar {
    Exchange info;
    Rules rules;
    // Sessions before this date closed at `close_before` (an exchange that lengthened its day).
    QDate close_changed;
    QTime close_before;
};

bool weekend(QDate d) { return d.dayOfWeek() >= 6; }

// The n-th (1-based) `dow` (1 = Monday) of a month.
QDate nth_weekday(int year, int month, int dow, int n)
{
    const QDate first(year, month, 1);
    return first.addDays((dow - first.dayOfWeek() + 7) % 7 + 7 * (n - 1));
}

QDate last_weekday(int year, int month, int dow)
{
    const QDate first(year, month, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    return last.addDays(-((last.dayOfWeek() - dow + 7) % 7));
}

// A Saturday holiday is kept on the Friday before, a Sunday one on the Monday after.
QDate nearest_weekday(QDate d)
{
    if (d.dayOfWeek() == 6) return d.addDays(-1);
    if (d.dayOfWeek() == 7) return d.addDays(1);
    return d;
}

// A weekend holiday moves to the next Monday.
QDate next_monday_if_weekend(QDate d)
{
    if (d.dayOfWeek() >= 6) return d.addDays(8 - d.dayOfWeek());
    return d;
}

// Good Friday, Easter Monday and the rest of the movable feasts, from Easter Sunday.
QDate easter_offset(int year, int days) { return easter_sunday(year).addDays(days); }

QTime t(int h, int m) { return QTime(h, m); }

// ---------------------------------------------------------------------------------------------
// NYSE and Nasdaq share one calendar.

void us_rules(Year& y)
{
    const int yr = y.year;
    // New Year's Day on a Saturday is not made up on the Friday before, which closes the
    // previous year; on a Sunday it is kept on the Monday.
    const QDate ny = y.day(1, 1);
    if (ny.dayOfWeek() == 7) y.add(ny.addDays(1), "New Year's Day (observed)");
    else y.add(ny, "New Year's Day");
    y.add(nth_weekday(yr, 1, 1, 3), "Martin Luther King Jr. Day");
    y.add(nth_weekday(yr, 2, 1, 3), "Washington's Birthday");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(last_weekday(yr, 5, 1), "Memorial Day");
    if (yr >= 2022) y.add(nearest_weekday(y.day(6, 19)), "Juneteenth National Independence Day");
    y.add(nearest_weekday(y.day(7, 4)), "Independence Day");
    y.add(nth_weekday(yr, 9, 1, 1), "Labor Day");
    const QDate thanksgiving = nth_weekday(yr, 11, 4, 4);
    y.add(thanksgiving, "Thanksgiving Day");
    y.add(nearest_weekday(y.day(12, 25)), "Christmas Day");

    // Closures outside the rules.
    if (yr == 2001)
        for (int d = 11; d <= 14; ++d) y.add(y.day(9, d), "Closed after the September 11 attacks", true);
    if (yr == 2004) y.add(y.day(6, 11), "National day of mourning", true);
    if (yr == 2007) y.add(y.day(1, 2), "National day of mourning", true);
    if (yr == 2012) {
        y.add(y.day(10, 29), "Closed for Hurricane Sandy", true);
        y.add(y.day(10, 30), "Closed for Hurricane Sandy", true);
    }
    if (yr == 2018) y.add(y.day(12, 5), "National day of mourning", true);
    if (yr == 2025) y.add(y.day(1, 9), "National day of mourning", true);

    // Half days at 13:00: the eve of Independence Day when it is a Monday to Thursday, the day
    // after Thanksgiving, and Christmas Eve on a weekday that is not itself the holiday.
    const QDate july3 = y.day(7, 3);
    if (july3.dayOfWeek() <= 4) y.half(july3, "Independence Day eve", t(13, 0));
    y.half(thanksgiving.addDays(1), "Day after Thanksgiving", t(13, 0));
    const QDate eve = y.day(12, 24);
    if (eve.dayOfWeek() <= 4) y.half(eve, "Christmas Eve", t(13, 0));
}

// ---------------------------------------------------------------------------------------------
// Oslo Børs: the Norwegian public holidays, Christmas Eve and New Year's Eve; a holiday that
// falls on a weekend is not moved.

void oslo_rules(Year& y)
{
    const int yr = y.year;
    y.add(y.day(1, 1), "New Year's Day");
    y.add(easter_offset(yr, -3), "Maundy Thursday");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    y.add(y.day(5, 1), "Labour Day");
    y.add(y.day(5, 17), "Constitution Day");
    y.add(easter_offset(yr, 39), "Ascension Day");
    y.add(easter_offset(yr, 50), "Whit Monday");
    y.add(y.day(12, 24), "Christmas Eve");
    y.add(y.day(12, 25), "Christmas Day");
    y.add(y.day(12, 26), "Boxing Day");
    y.add(y.day(12, 31), "New Year's Eve");
}

// ---------------------------------------------------------------------------------------------
// London: the bank holidays of England, with substitute days, and the one-off ones.

void london_rules(Year& y)
{
    const int yr = y.year;
    const QDate ny = y.day(1, 1);
    y.add(next_monday_if_weekend(ny), weekend(ny) ? "New Year's Day (substitute)" : "New Year's Day");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    // The early May holiday moved to VE Day's anniversary in 2020.
    if (yr == 2020) y.add(y.day(5, 8), "Early May bank holiday (VE Day)");
    else y.add(nth_weekday(yr, 5, 1, 1), "Early May bank holiday");
    // The spring holiday moved for the jubilees, each with an extra day beside it.
    if (yr == 2002) {
        y.add(y.day(6, 4), "Spring bank holiday");
        y.add(y.day(6, 3), "Golden Jubilee holiday", true);
    } else if (yr == 2012) {
        y.add(y.day(6, 4), "Spring bank holiday");
        y.add(y.day(6, 5), "Diamond Jubilee holiday", true);
    } else if (yr == 2022) {
        y.add(y.day(6, 2), "Spring bank holiday");
        y.add(y.day(6, 3), "Platinum Jubilee holiday", true);
    } else {
        y.add(last_weekday(yr, 5, 1), "Spring bank holiday");
    }
    y.add(last_weekday(yr, 8, 1), "Summer bank holiday");
    // Christmas and Boxing Day on a weekend are made up on the next free weekdays.
    const QDate xmas = y.day(12, 25);
    switch (xmas.dayOfWeek()) {
    case 5:  // Friday: Boxing Day is a Saturday
        y.add(xmas, "Christmas Day");
        y.add(y.day(12, 28), "Boxing Day (substitute)");
        break;
    case 6:
        y.add(y.day(12, 27), "Christmas Day (substitute)");
        y.add(y.day(12, 28), "Boxing Day (substitute)");
        break;
    case 7:
        y.add(y.day(12, 26), "Boxing Day");
        y.add(y.day(12, 27), "Christmas Day (substitute)");
        break;
    default:
        y.add(xmas, "Christmas Day");
        y.add(y.day(12, 26), "Boxing Day");
        break;
    }
    if (yr == 2011) y.add(y.day(4, 29), "Royal wedding", true);
    if (yr == 2022) y.add(y.day(9, 19), "State funeral", true);
    if (yr == 2023) y.add(y.day(5, 8), "Coronation holiday", true);

    y.half(y.day(12, 24), "Christmas Eve", t(12, 30));
    y.half(y.day(12, 31), "New Year's Eve", t(12, 30));
}

// ---------------------------------------------------------------------------------------------
// Frankfurt (Xetra): the trading holidays of Deutsche Börse.

void xetra_rules(Year& y)
{
    const int yr = y.year;
    y.add(y.day(1, 1), "New Year's Day");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    y.add(y.day(5, 1), "Labour Day");
    y.add(y.day(12, 24), "Christmas Eve");
    y.add(y.day(12, 25), "Christmas Day");
    y.add(y.day(12, 26), "Boxing Day");
    y.add(y.day(12, 31), "New Year's Eve");
}

// ---------------------------------------------------------------------------------------------
// Euronext Paris: the harmonised Euronext calendar; Christmas Eve and New Year's Eve are half
// days.

void paris_rules(Year& y)
{
    const int yr = y.year;
    y.add(y.day(1, 1), "New Year's Day");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    y.add(y.day(5, 1), "Labour Day");
    y.add(y.day(12, 25), "Christmas Day");
    y.add(y.day(12, 26), "Boxing Day");
    y.half(y.day(12, 24), "Christmas Eve", t(14, 5));
    y.half(y.day(12, 31), "New Year's Eve", t(14, 5));
}

// ---------------------------------------------------------------------------------------------
// Nasdaq Stockholm: the Swedish public holidays, Midsummer Eve, Christmas Eve and New Year's
// Eve; the eves of some holidays are half days.

void stockholm_rules(Year& y)
{
    const int yr = y.year;
    y.add(y.day(1, 1), "New Year's Day");
    y.add(y.day(1, 6), "Epiphany");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    y.add(y.day(5, 1), "Labour Day");
    y.add(easter_offset(yr, 39), "Ascension Day");
    // National Day replaced Whit Monday as a holiday in 2005.
    if (yr >= 2005) y.add(y.day(6, 6), "National Day");
    else y.add(easter_offset(yr, 50), "Whit Monday");
    // Midsummer Eve is the Friday from 19 to 25 June.
    const QDate june19 = y.day(6, 19);
    y.add(june19.addDays((5 - june19.dayOfWeek() + 7) % 7), "Midsummer Eve");
    y.add(y.day(12, 24), "Christmas Eve");
    y.add(y.day(12, 25), "Christmas Day");
    y.add(y.day(12, 26), "Boxing Day");
    y.add(y.day(12, 31), "New Year's Eve");

    y.half(y.day(1, 5), "Twelfth Night", t(13, 0));
    y.half(easter_offset(yr, -3), "Maundy Thursday", t(13, 0));
    y.half(y.day(4, 30), "Walpurgis Night", t(13, 0));
    y.half(easter_offset(yr, 38), "Day before Ascension Day", t(13, 0));
    // All Saints' Day is the Saturday from 31 October to 6 November; its eve is a half day.
    const QDate all_saints = QDate(yr, 10, 31).addDays((6 - QDate(yr, 10, 31).dayOfWeek() + 7) % 7);
    y.half(all_saints.addDays(-1), "All Saints' Eve", t(13, 0));
}

// ---------------------------------------------------------------------------------------------
// Nasdaq Copenhagen: the Danish public holidays, the bank holiday after Ascension Day,
// Constitution Day, Christmas Eve and New Year's Eve.

void copenhagen_rules(Year& y)
{
    const int yr = y.year;
    y.add(y.day(1, 1), "New Year's Day");
    y.add(easter_offset(yr, -3), "Maundy Thursday");
    y.add(easter_offset(yr, -2), "Good Friday");
    y.add(easter_offset(yr, 1), "Easter Monday");
    // General Prayer Day was abolished as a holiday from 2024.
    if (yr <= 2023) y.add(easter_offset(yr, 26), "General Prayer Day");
    y.add(easter_offset(yr, 39), "Ascension Day");
    if (yr >= 2009) y.add(easter_offset(yr, 40), "Day after Ascension Day");
    y.add(easter_offset(yr, 50), "Whit Monday");
    y.add(y.day(6, 5), "Constitution Day");
    y.add(y.day(12, 24), "Christmas Eve");
    y.add(y.day(12, 25), "Christmas Day");
    y.add(y.day(12, 26), "Boxing Day");
    y.add(y.day(12, 31), "New Year's Eve");
}

// ---------------------------------------------------------------------------------------------
// Tokyo: the national holidays of Japan with their substitute and in-between days, and the
// exchange's year-end closure (31 December to 3 January).

// The equinox days by the usual approximation, good for 1980 to 2099.
QDate vernal_equinox(int yr)
{
    const int d = int(std::floor(20.8431 + 0.242194 * (yr - 1980))) - (yr - 1980) / 4;
    return QDate(yr, 3, d);
}
QDate autumnal_equinox(int yr)
{
    const int d = int(std::floor(23.2488 + 0.242194 * (yr - 1980))) - (yr - 1980) / 4;
    return QDate(yr, 9, d);
}

void tokyo_rules(Year& y)
{
    const int yr = y.year;
    Year national;
    national.year = yr;
    auto add = [&](QDate d, const char* name) { national.add(d, name); };
    add(y.day(1, 1), "New Year's Day");
    add(nth_weekday(yr, 1, 1, 2), "Coming of Age Day");
    add(y.day(2, 11), "National Foundation Day");
    if (yr >= 2020) add(y.day(2, 23), "Emperor's Birthday");
    add(vernal_equinox(yr), "Vernal Equinox Day");
    add(y.day(4, 29), yr >= 2007 ? "Showa Day" : "Greenery Day");
    add(y.day(5, 3), "Constitution Memorial Day");
    if (yr >= 2007) add(y.day(5, 4), "Greenery Day");
    add(y.day(5, 5), "Children's Day");
    if (yr == 2020) add(y.day(7, 23), "Marine Day");
    else if (yr == 2021) add(y.day(7, 22), "Marine Day");
    else if (yr >= 2003) add(nth_weekday(yr, 7, 1, 3), "Marine Day");
    else add(y.day(7, 20), "Marine Day");
    if (yr == 2020) add(y.day(8, 10), "Mountain Day");
    else if (yr == 2021) add(y.day(8, 8), "Mountain Day");
    else if (yr >= 2016) add(y.day(8, 11), "Mountain Day");
    add(yr >= 2003 ? nth_weekday(yr, 9, 1, 3) : y.day(9, 15), "Respect for the Aged Day");
    add(autumnal_equinox(yr), "Autumnal Equinox Day");
    if (yr == 2020) add(y.day(7, 24), "Sports Day");
    else if (yr == 2021) add(y.day(7, 23), "Sports Day");
    else add(nth_weekday(yr, 10, 1, 2), yr >= 2020 ? "Sports Day" : "Health and Sports Day");
    add(y.day(11, 3), "Culture Day");
    add(y.day(11, 23), "Labour Thanksgiving Day");
    if (yr <= 2018) add(y.day(12, 23), "Emperor's Birthday");
    if (yr == 2019) {
        add(y.day(5, 1), "Enthronement Day");
        add(y.day(10, 22), "Enthronement Ceremony Day");
    }

    std::set<QDate> days;
    for (const Holiday& h : national.closed) days.insert(h.date);
    // A weekday between two holidays is a holiday too.
    std::vector<Holiday> extra;
    for (const QDate& d : days) {
        const QDate next = d.addDays(1);
        if (!days.count(next) && days.count(next.addDays(1)) && next.dayOfWeek() != 7)
            extra.push_back({next, QStringLiteral("Citizens' Holiday"), false});
    }
    for (const Holiday& h : extra) days.insert(h.date);
    // A holiday on a Sunday is made up on the next day that is not a holiday (until 2006, on
    // the Monday).
    for (const Holiday& h : national.closed) {
        if (h.date.dayOfWeek() != 7) continue;
        QDate sub = h.date.addDays(1);
        if (yr >= 2007)
            while (days.count(sub)) sub = sub.addDays(1);
        if (!days.count(sub)) {
            extra.push_back({sub, QStringLiteral("Substitute Holiday"), false});
            days.insert(sub);
        }
    }
    y.closed = national.closed;
    y.closed.insert(y.closed.end(), extra.begin(), extra.end());
    y.add(y.day(1, 2), "Exchange holiday");
    y.add(y.day(1, 3), "Exchange holiday");
    y.add(y.day(12, 31), "Exchange holiday");
}

// ---------------------------------------------------------------------------------------------
// Commodity markets: the main futures and spot venues close only for the biggest holidays.

void commodity_rules(Year& y)
{
    y.add(y.day(1, 1), "New Year's Day");
    y.add(easter_offset(y.year, -2), "Good Friday");
    y.add(y.day(12, 25), "Christmas Day");
}

const std::vector<Calendar>& calendars()
{
    static const std::vector<Calendar> table = [] {
        auto ex = [](const char* code, const char* name, const char* zone, QTime open, QTime close, QTime break_start,
                     QTime break_end, QTime early) {
            return Exchange{QString::fromLatin1(code), QString::fromUtf8(name), QByteArray(zone), open, close,
                            break_start, break_end, early};
        };
        const QTime none;
        return std::vector<Calendar>{
            {ex("US", "NYSE / Nasdaq", "America/New_York", t(9, 30), t(16, 0), none, none, t(13, 0)), us_rules, {}, {}},
            {ex("OL", "Oslo Børs", "Europe/Oslo", t(9, 0), t(16, 20), none, none, none), oslo_rules, {}, {}},
            {ex("LSE", "London Stock Exchange", "Europe/London", t(8, 0), t(16, 30), none, none, t(12, 30)),
             london_rules, {}, {}},
            {ex("XETRA", "Deutsche Börse Xetra", "Europe/Berlin", t(9, 0), t(17, 30), none, none, none), xetra_rules,
             {}, {}},
            {ex("STO", "Nasdaq Stockholm", "Europe/Stockholm", t(9, 0), t(17, 30), none, none, t(13, 0)),
             stockholm_rules, {}, {}},
            {ex("CPH", "Nasdaq Copenhagen", "Europe/Copenhagen", t(9, 0), t(17, 0), none, none, none),
             copenhagen_rules, {}, {}},
            {ex("PA", "Euronext Paris", "Europe/Paris", t(9, 0), t(17, 30), none, none, t(14, 5)), paris_rules, {},
             {}},
            // The Tokyo session lengthened by half an hour on 5 November 2024.
            {ex("TSE", "Tokyo Stock Exchange", "Asia/Tokyo", t(9, 0), t(15, 30), t(11, 30), t(12, 30), none),
             tokyo_rules, QDate(2024, 11, 5), t(15, 0)},
            {ex("COMM", "Commodity markets", "Europe/London", t(1, 0), t(23, 0), none, none, none), commodity_rules,
             {}, {}},
        };
    }();
    return table;
}

const Calendar* find_calendar(const QString& code)
{
    for (const Calendar& c : calendars())
        if (c.info.code == code) return &c;
    return nullptr;
}

Year year_of(const Calendar& c, int yr)
{
    Year y;
    y.year = yr;
    c.rules(y);
    return y;
}

// The dates of every weekday closure of the years that hold from..to.
std::set<QDate> closed_dates(const Calendar& c, QDate from, QDate to)
{
    std::set<QDate> out;
    for (int yr = from.year(); yr <= to.year(); ++yr)
        for (const Holiday& h : year_of(c, yr).closed)
            if (!weekend(h.date)) out.insert(h.date);
    return out;
}

bool valid_range(QDate from, QDate to) { return from.isValid() && to.isValid() && from <= to; }

}  // namespace

int Session::trading_minutes() const
{
    int secs = int(open.secsTo(close));
    if (has_break()) secs -= int(break_start.secsTo(break_end));
    return secs / 60;
}

const std::vector<Exchange>& exchanges()
{
    static const std::vector<Exchange> list = [] {
        std::vector<Exchange> out;
        for (const Calendar& c : calendars()) out.push_back(c.info);
        return out;
    }();
    return list;
}

const Exchange* find_exchange(const QString& code)
{
    const Calendar* c = find_calendar(code);
    return c ? &c->info : nullptr;
}

QTimeZone time_zone(const QString& code)
{
    const Calendar* c = find_calendar(code);
    if (!c) return QTimeZone::utc();
    const QTimeZone zone(c->info.zone);
    return zone.isValid() ? zone : QTimeZone::utc();
}

QDate easter_sunday(int year)
{
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

bool is_trading_day(const QString& code, QDate date)
{
    if (!date.isValid() || weekend(date)) return false;
    const Calendar* c = find_calendar(code);
    if (!c) return true;
    for (const Holiday& h : year_of(*c, date.year()).closed)
        if (h.date == date) return false;
    return true;
}

std::vector<QDate> trading_days(const QString& code, QDate from, QDate to)
{
    std::vector<QDate> out;
    if (!valid_range(from, to)) return out;
    const Calendar* c = find_calendar(code);
    const std::set<QDate> closed = c ? closed_dates(*c, from, to) : std::set<QDate>{};
    out.reserve(std::size_t(from.daysTo(to) * 5 / 7 + 2));
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (!weekend(d) && !closed.count(d)) out.push_back(d);
    return out;
}

QDate trading_day_on_or_before(const QString& code, QDate date)
{
    if (!date.isValid()) return {};
    // No calendar here closes for more than a few weeks in a row.
    const std::vector<QDate> days = trading_days(code, date.addDays(-40), date);
    return days.empty() ? QDate() : days.back();
}

QDate trading_day_on_or_after(const QString& code, QDate date)
{
    if (!date.isValid()) return {};
    const std::vector<QDate> days = trading_days(code, date, date.addDays(40));
    return days.empty() ? QDate() : days.front();
}

std::vector<Holiday> holidays(const QString& code, QDate from, QDate to)
{
    std::vector<Holiday> out;
    const Calendar* c = find_calendar(code);
    if (!c || !valid_range(from, to)) return out;
    for (int yr = from.year(); yr <= to.year(); ++yr) {
        std::vector<Holiday> year = year_of(*c, yr).closed;
        std::stable_sort(year.begin(), year.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
        for (const Holiday& h : year) {
            if (h.date < from || h.date > to || weekend(h.date)) continue;
            if (!out.empty() && out.back().date == h.date) {
                if (!out.back().name.contains(h.name)) out.back().name += QStringLiteral(" / ") + h.name;
                out.back().special = out.back().special && h.special;
                continue;
            }
            out.push_back(h);
        }
    }
    return out;
}

std::vector<EarlyClose> early_closes(const QString& code, QDate from, QDate to)
{
    std::vector<EarlyClose> out;
    const Calendar* c = find_calendar(code);
    if (!c || !valid_range(from, to)) return out;
    const std::set<QDate> closed = closed_dates(*c, from, to);
    for (int yr = from.year(); yr <= to.year(); ++yr) {
        for (const EarlyClose& e : year_of(*c, yr).early) {
            if (e.date < from || e.date > to || weekend(e.date) || closed.count(e.date)) continue;
            out.push_back(e);
        }
    }
    std::sort(out.begin(), out.end(), [](const EarlyClose& a, const EarlyClose& b) { return a.date < b.date; });
    return out;
}

std::optional<Session> session(const QString& code, QDate date)
{
    if (!is_trading_day(code, date)) return std::nullopt;
    const Calendar* c = find_calendar(code);
    const QTimeZone zone = time_zone(code);
    QTime open(9, 0), close(16, 0), break_start, break_end;
    bool early = false;
    if (c) {
        open = c->info.open;
        close = c->info.close;
        if (c->close_changed.isValid() && date < c->close_changed) close = c->close_before;
        break_start = c->info.break_start;
        break_end = c->info.break_end;
        for (const EarlyClose& e : year_of(*c, date.year()).early) {
            if (e.date != date) continue;
            close = e.close;
            early = true;
        }
    }
    Session s;
    s.date = date;
    s.open = QDateTime(date, open, zone);
    s.close = QDateTime(date, close, zone);
    s.early_close = early;
    if (break_start.isValid() && break_end.isValid() && break_end < close) {
        s.break_start = QDateTime(date, break_start, zone);
        s.break_end = QDateTime(date, break_end, zone);
    }
    return s;
}

bool is_open(const QString& code, const QDateTime& at)
{
    if (!at.isValid()) return false;
    const QDate local = at.toTimeZone(time_zone(code)).date();
    const std::optional<Session> s = session(code, local);
    if (!s || at < s->open || at >= s->close) return false;
    return !(s->has_break() && at >= s->break_start && at < s->break_end);
}

}  // namespace exchange_calendar
