#include "server/news_feed.h"

#include "server/exchange_calendar.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace news_feed {
namespace {

constexpr int ARCHIVE_DAYS = 730;

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A stream of uniform draws in [0, 1) fixed per (day, story).
struct Draws {
    std::uint64_t state;
    Draws(qint64 day, int story) : state(mix(0x4E455753ull ^ mix(std::uint64_t(day) * 131 + std::uint64_t(story)))) {}
    double uniform()
    {
        state = mix(state);
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    int below(int n) { return std::min(n - 1, int(uniform() * n)); }
};

enum class Kind { Up, Down, Company, Pair, Sector, Macro };

struct Template {
    Kind kind;
    const char* title;  // {name}, {name2}, {pct}, {cur}, {n} are filled in
    const char* tag;
    double polarity;    // the story's lean; its sign for Up and Down
};

constexpr Template TEMPLATES[] = {
    {Kind::Up, "{name} shares rise {pct}% after results beat estimates", "earnings", 0.6},
    {Kind::Up, "{name} gains {pct}% as analysts lift their price targets", "analysts", 0.5},
    {Kind::Up, "{name} climbs {pct}% on strong order intake", "earnings", 0.55},
    {Kind::Down, "{name} falls {pct}% after cutting its full-year outlook", "earnings", -0.6},
    {Kind::Down, "{name} slides {pct}% as margins disappoint", "earnings", -0.5},
    {Kind::Down, "{name} drops {pct}% after a downgrade", "analysts", -0.45},
    {Kind::Company, "{name} announces share buyback of up to {n} million {cur}", "buybacks", 0.35},
    {Kind::Company, "{name} names new chief financial officer", "management", 0.05},
    {Kind::Company, "{name} to present strategy update at capital markets day", "corporate", 0.1},
    {Kind::Company, "{name} raises dividend for the coming year", "dividends", 0.4},
    {Kind::Company, "{name} faces regulator questions over reporting", "regulation", -0.35},
    {Kind::Pair, "{name} and {name2} in talks over joint venture", "deals", 0.2},
    {Kind::Pair, "{name} outperforms {name2} as investors rotate", "markets", 0.1},
    {Kind::Sector, "Oil prices move as inventories shift; producers in focus", "energy", 0.0},
    {Kind::Sector, "Salmon prices climb on tight supply", "seafood", 0.3},
    {Kind::Sector, "Chipmakers lead technology stocks", "technology", 0.35},
    {Kind::Sector, "Banks weigh higher-for-longer rates", "banks", -0.1},
    {Kind::Macro, "Central bank holds policy rate steady, signals patience", "rates", 0.05},
    {Kind::Macro, "Inflation cools more than expected", "macro", 0.4},
    {Kind::Macro, "Bond yields rise as traders trim rate-cut bets", "rates", -0.3},
    {Kind::Macro, "Manufacturing activity contracts for a third month", "macro", -0.4},
};

struct SectorTags {
    const char* tag;
    std::vector<qint64> ids;
};

const std::vector<SectorTags>& sector_tags()
{
    static const std::vector<SectorTags> table = {
        {"energy", {1001, 1008, 1021, 3001, 3002, 2011, 2021}},
        {"seafood", {1006, 1009, 1019, 1025}},
        {"technology", {2006, 2022, 4012, 1020}},
        {"banks", {1002, 2008, 2026, 3003, 3009, 4010}},
    };
    return table;
}

constexpr const char* HOSTS[] = {"www.northledger.example", "markets.fjordwire.example", "news.tavrel.example",
                                 "www.harbourpost.example"};

const std::vector<const Security*>& stocks()
{
    static const std::vector<const Security*> list = [] {
        std::vector<const Security*> out;
        for (const Security& s : all_securities())
            if (s.asset_class == AssetClass::Stock) out.push_back(&s);
        return out;
    }();
    return list;
}

QString slug(const QString& title)
{
    QString out;
    for (QChar c : title.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (!out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    while (out.endsWith(QLatin1Char('-'))) out.chop(1);
    return out.left(60);
}

// A company's short name: its name without the legal form.
QString short_name(const Security& s)
{
    QString n = s.name;
    for (const char* suffix : {" ASA", " Inc.", " plc", " PLC", " p.l.c.", " SE", " AG", " Corporation", " Ltd.", " SA",
                               " P/F", " Holdings", " & Co."})
        if (n.endsWith(QLatin1String(suffix))) n.chop(int(qstrlen(suffix)));
    return n.trimmed();
}

// The close-to-close move of a stock on `day` in percent; none when it did not trade.
std::optional<double> day_move(const Security& s, QDate day, QDate today)
{
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, day.addDays(-7), day, today);
    if (bars.size() < 2 || bars.back().date != day || !(bars[bars.size() - 2].close > 0)) return std::nullopt;
    return (bars.back().close / bars[bars.size() - 2].close - 1.0) * 100.0;
}

QString iso_with_offset(const QDateTime& utc, const QTimeZone& zone)
{
    return utc.toTimeZone(zone).toString(Qt::ISODate);
}

// The stories of one day, in publication order.
std::vector<Article> day_articles(QDate day, QDate today)
{
    std::vector<Article> out;
    const qint64 jd = day.toJulianDay();
    Draws head(jd, 0);
    const bool weekend = day.dayOfWeek() >= 6;
    const int count = weekend ? 1 + head.below(3) : 5 + head.below(6);
    for (int i = 0; i < count; ++i) {
        Draws d(jd, i + 1);
        const Template* t = &TEMPLATES[d.below(int(std::size(TEMPLATES)))];
        if (weekend && t->kind != Kind::Macro && t->kind != Kind::Sector) t = &TEMPLATES[17 + d.below(4)];
        const Security* a = stocks()[std::size_t(d.below(int(stocks().size())))];
        QString title = QString::fromUtf8(t->title);
        QStringList symbols;
        double polarity = t->polarity;
        QTimeZone zone = QTimeZone::utc();
        switch (t->kind) {
        case Kind::Up:
        case Kind::Down: {
            // The headline follows the stock's actual move: pick a stock that moved that way.
            const bool up = t->kind == Kind::Up;
            std::optional<double> move;
            for (int tries = 0; tries < 12 && !(move && (up ? *move > 0.8 : *move < -0.8)); ++tries) {
                a = stocks()[std::size_t(d.below(int(stocks().size())))];
                move = day_move(*a, day, today);
            }
            if (!move || (up ? *move <= 0.8 : *move >= -0.8)) {
                t = &TEMPLATES[6 + d.below(5)];
                title = QString::fromUtf8(t->title);
                polarity = t->polarity;
            } else {
                title.replace(QStringLiteral("{pct}"), QString::number(std::abs(*move), 'f', 1));
                polarity = std::clamp(t->polarity + *move / 10.0, -1.0, 1.0);
            }
            symbols << tag_of(a->id);
            zone = exchange_calendar::time_zone(a->calendar);
            break;
        }
        case Kind::Company:
            symbols << tag_of(a->id);
            zone = exchange_calendar::time_zone(a->calendar);
            break;
        case Kind::Pair: {
            const Security* b = a;
            for (int tries = 0; tries < 20 && (b == a || b->exchange != a->exchange); ++tries)
                b = stocks()[std::size_t(d.below(int(stocks().size())))];
            title.replace(QStringLiteral("{name2}"), short_name(*b));
            symbols << tag_of(a->id);
            if (b != a) symbols << tag_of(b->id);
            zone = exchange_calendar::time_zone(a->calendar);
            break;
        }
        case Kind::Sector:
            for (const SectorTags& s : sector_tags())
                if (QLatin1String(s.tag) == QLatin1String(t->tag))
                    for (qint64 id : s.ids) symbols << tag_of(id);
            break;
        case Kind::Macro:
            break;
        }
        title.replace(QStringLiteral("{name}"), short_name(*a));
        title.replace(QStringLiteral("{cur}"), a->currency);
        title.replace(QStringLiteral("{n}"), QString::number(100 * (1 + d.below(30))));

        Article art;
        art.id = jd * 100 + i;
        const int minutes = 6 * 60 + d.below(15 * 60);
        art.published = QDateTime(day, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minutes) * 60 + d.below(60));
        art.published_at = zone == QTimeZone::utc() ? art.published.toString(Qt::ISODate) : iso_with_offset(art.published, zone);
        art.title = title;
        art.symbols = symbols;
        art.tags << QString::fromLatin1(t->tag);
        // About one story in twelve was never scored.
        if (d.uniform() >= 1.0 / 12.0) {
            const double noise = (d.uniform() - 0.5) * 0.4;
            art.polarity = std::round(std::clamp(polarity + noise, -1.0, 1.0) * 1000.0) / 1000.0;
        }
        art.url = QStringLiteral("https://%1/%2/%3-%4")
                      .arg(QString::fromLatin1(HOSTS[d.below(int(std::size(HOSTS)))]),
                           day.toString(QStringLiteral("yyyy/MM/dd")), slug(title))
                      .arg(art.id);
        out.push_back(std::move(art));
    }
    std::sort(out.begin(), out.end(), [](const Article& x, const Article& y) { return x.published < y.published; });
    return out;
}

struct Archive {
    QDate today;
    std::shared_ptr<const std::vector<Article>> newest_first;
};

QMutex archive_mutex;
Archive archive;

// Every story of the archive window up to the end of `today`, newest first.
std::shared_ptr<const std::vector<Article>> archive_of(QDate today)
{
    {
        QMutexLocker lock(&archive_mutex);
        if (archive.today == today && archive.newest_first) return archive.newest_first;
    }
    auto all = std::make_shared<std::vector<Article>>();
    for (QDate d = today; d > today.addDays(-ARCHIVE_DAYS); d = d.addDays(-1)) {
        std::vector<Article> day = day_articles(d, today);
        for (auto it = day.rbegin(); it != day.rend(); ++it) all->push_back(std::move(*it));
    }
    QMutexLocker lock(&archive_mutex);
    archive = {today, all};
    return all;
}

// The terms of a search text: words and "quoted phrases" a title must hold, and words or
// phrases after "-" it must not hold (any case). A quote left open runs to the end.
struct Terms {
    QStringList required;
    QStringList excluded;
};

Terms terms_of(const QString& text)
{
    Terms out;
    const QString s = text.simplified();
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        bool exclude = false;
        if (s[i] == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] != QLatin1Char(' ')) {
            exclude = true;
            ++i;
        }
        QString term;
        if (s[i] == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            term = s.mid(i + 1, end < 0 ? -1 : end - i - 1).trimmed();
            i = end < 0 ? s.size() : end + 1;
        } else {
            qsizetype end = s.indexOf(QLatin1Char(' '), i);
            if (end < 0) end = s.size();
            term = s.mid(i, end - i);
            i = end;
        }
        if (term.isEmpty()) continue;
        (exclude ? out.excluded : out.required) << term;
    }
    return out;
}

bool matches(const Article& a, const Query& q, const Terms& terms)
{
    const QDate day = a.published.date();
    if (q.since && day < *q.since) return false;
    if (q.to && day > *q.to) return false;
    if (!q.tag.isEmpty() && !a.tags.contains(q.tag)) return false;
    if (!q.symbol.isEmpty() && !a.symbols.contains(q.symbol, Qt::CaseInsensitive)) return false;
    if (!q.market.isEmpty()) {
        const QString suffix = QLatin1Char('.') + q.market;
        if (std::none_of(a.symbols.begin(), a.symbols.end(),
                         [&](const QString& s) { return s.endsWith(suffix, Qt::CaseInsensitive); }))
            return false;
    }
    for (const QString& w : terms.required)
        if (!a.title.contains(w, Qt::CaseInsensitive)) return false;
    for (const QString& w : terms.excluded)
        if (a.title.contains(w, Qt::CaseInsensitive)) return false;
    return true;
}

}  // namespace

QString tag_of(qint64 security_id)
{
    const Security* s = find_security(security_id);
    return s ? s->ticker + QLatin1Char('.') + s->exchange : QString();
}

std::vector<Article> articles(const Query& query, const QDateTime& now)
{
    const QDateTime utc = now.toUTC();
    const auto all = archive_of(utc.date());
    const Terms terms = terms_of(query.q);
    std::vector<Article> out;
    int skipped = 0;
    for (const Article& a : *all) {
        if (a.published > utc || !matches(a, query, terms)) continue;
        if (skipped < query.offset) {
            ++skipped;
            continue;
        }
        if (int(out.size()) >= query.limit) break;
        out.push_back(a);
    }
    return out;
}

}  // namespace news_feed
