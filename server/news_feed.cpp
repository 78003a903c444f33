/*
 * Makes up a financial news archive that is a fixed function of the day, a story number, the stock
 * list and the prices, and answers searches over it. Editorial stories and per-stock coverage are
 * drawn day by day from seeded streams, with moves quoted in headlines taken from the price
 * series. The result is merged newest first and kept, under a mutex, until a query arrives for
 * another UTC date. A search then filters that shared list, hides stories timed after now, and
 * applies offset and limit.
 */
#include "server/news_feed.h"

#include "server/exchange_calendar.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <QHash>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace news_feed {
namespace {

// Each step can be undone (an odd addend, odd multipliers, xor with the value's own right shift),
// so two different inputs never give the same output. It relies on unsigned arithmetic wrapping
// around.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A stream of uniform draws in [0, 1) fixed per (day, story).
struct Draws {
    // The whole stream lives in this one word, so the order and number of draws matter: adding or
    // removing a draw changes every later value of the same story.
    std::uint64_t state;
    // Story numbers within a day are split by use: 0 sets the day's count, 1 and up are the
    // editorial stories, 500 and up their topic tags, 1000 and up the per-stock coverage.
    Draws(qint64 day, int story) : state(mix(0x4E455753ull ^ mix(std::uint64_t(day) * 131 + std::uint64_t(story)))) {}
    double uniform()
    {
        state = mix(state);
        // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and 1.0 never
        // comes out; 0 can.
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    // Needs n of at least 1: with n = 0 it gives -1, which callers would use as an index. With n =
    // 21 a draw of 0.5 gives int(10.5) = 10.
    int below(int n) { return std::min(n - 1, int(uniform() * n)); }
};

// The kind decides which stocks a story names, the zone of its time stamp and which topic tags it
// may get. Up and Down also need a real price move to quote.
enum class Kind { Up, Down, Company, Pair, Sector, Macro };

struct Template {
    Kind kind;
    const char* title;  // {name}, {name2}, {pct}, {cur}, {n} are filled in
    const char* tag;
    double polarity;    // the story's lean; its sign for Up and Down
};

// The order is part of the code: day_articles picks a Company entry as 6 + below(5) and a Macro
// entry as 17 + below(4). Adding, removing or moving a row means changing those numbers too.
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

// Each tag must equal the tag of a Sector template, since that is how a story finds its stocks.
// The first id of a row also chooses the subject pool for the story's extra tag, so it should be
// typical of the sector.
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

// The position in this list seeds a stock's coverage, forms its story ids and matches the rows of
// archive_moves, so a changed order changes the archive. The pointers are kept for the life of the
// process, so the securities must stay where they are.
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

// A run of characters other than ASCII letters and digits becomes one hyphen: "up 2.3% on" gives
// "up-2-3-on".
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
    // Each suffix is tried once, in this order, on what the earlier ones left, so a name ending in
    // " Holdings plc" loses " plc" and then " Holdings". Putting " Holdings" first would leave it
    // in place.
    for (const char* suffix : {" ASA", " Inc.", " plc", " PLC", " p.l.c.", " SE", " AG", " Corporation", " Ltd.", " SA",
                               " P/F", " Holdings", " & Co."})
        if (n.endsWith(QLatin1String(suffix))) n.chop(int(qstrlen(suffix)));
    return n.trimmed();
}

// The close-to-close move of a stock on `day` in percent; none when it did not trade.
std::optional<double> day_move(const Security& s, QDate day, QDate today)
{
    // Seven days back is enough to reach the previous session across a weekend and a few holidays.
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, day.addDays(-7), day, today);
    // The last bar must be the day's own; otherwise a closed day would report the move of the
    // session before it. The test on the earlier close also keeps the division below from a zero.
    if (bars.size() < 2 || bars.back().date != day || !(bars[bars.size() - 2].close > 0)) return std::nullopt;
    return (bars.back().close / bars[bars.size() - 2].close - 1.0) * 100.0;
}

// The text carries the zone's offset: 07:30 UTC in a zone two hours ahead reads 09:30:00+02:00.
QString iso_with_offset(const QDateTime& utc, const QTimeZone& zone)
{
    return utc.toTimeZone(zone).toString(Qt::ISODate);
}

void add_tag(QStringList& tags, const QString& tag);
const QStringList& subjects_of(qint64 id);
void add_topics(QStringList& tags, const Security* company, Kind kind, Draws& d);

// The stories of one day, in publication order.
std::vector<Article> day_articles(QDate day, QDate today)
{
    std::vector<Article> out;
    const qint64 jd = day.toJulianDay();
    Draws head(jd, 0);
    const bool weekend = day.dayOfWeek() >= 6;
    // One to three stories on a Saturday or Sunday, five to ten on other days.
    const int count = weekend ? 1 + head.below(3) : 5 + head.below(6);
    for (int i = 0; i < count; ++i) {
        // A stream per story keeps the stories independent: one that needs many tries to find a
        // stock does not shift the draws of the next.
        Draws d(jd, i + 1);
        const Template* t = &TEMPLATES[d.below(int(std::size(TEMPLATES)))];
        // Weekend stories about companies are swapped for one of the four Macro templates, so no
        // weekend headline claims a price move.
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
            // Draws up to 12 stocks and stops at the first that moved more than 0.8% the right
            // way. A stock without a session that day has no move and uses up a try.
            for (int tries = 0; tries < 12 && !(move && (up ? *move > 0.8 : *move < -0.8)); ++tries) {
                a = stocks()[std::size_t(d.below(int(stocks().size())))];
                move = day_move(*a, day, today);
            }
            // No stock fitted, so the story becomes a Company one about the last stock drawn.
            // Title and polarity must be reloaded along with t, and the later code then sees the
            // Company kind.
            if (!move || (up ? *move <= 0.8 : *move >= -0.8)) {
                t = &TEMPLATES[6 + d.below(5)];
                title = QString::fromUtf8(t->title);
                polarity = t->polarity;
            } else {
                // The sign is dropped because the headline's verb already gives the direction.
                title.replace(QStringLiteral("{pct}"), QString::number(std::abs(*move), 'f', 1));
                // The size of the move strengthens the lean: 0.6 with a rise of 2.5% gives 0.85,
                // and -0.6 with a fall of 7% would give -1.3 and is held at -1.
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
            // Prefers a partner on the same exchange, but settles for the last draw after 20
            // tries.
            for (int tries = 0; tries < 20 && (b == a || b->exchange != a->exchange); ++tries)
                b = stocks()[std::size_t(d.below(int(stocks().size())))];
            title.replace(QStringLiteral("{name2}"), short_name(*b));
            symbols << tag_of(a->id);
            // The tries can run out with b still equal to a; the symbol is then listed once.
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
        // A round amount from 100 to 3000. The draw is made even when the title has no {n}, so the
        // draws that follow stay in the same places for every template.
        title.replace(QStringLiteral("{n}"), QString::number(100 * (1 + d.below(30))));

        Article art;
        // At most ten editorial stories a day fit below the factor 100. Coverage ids use a factor
        // of 100000, which keeps the two kinds apart: for Julian day 2460000, story 3 is
        // 246000003, while coverage story 5 of stock 2 is 246000000085.
        art.id = jd * 100 + i;
        // Times run from 06:00:00 to 20:59:59 UTC, so a story never leaves its own UTC day. The
        // date filters and the newest-first order of the archive depend on that.
        const int minutes = 6 * 60 + d.below(15 * 60);
        art.published = QDateTime(day, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minutes) * 60 + d.below(60));
        art.published_at = zone == QTimeZone::utc() ? art.published.toString(Qt::ISODate) : iso_with_offset(art.published, zone);
        art.title = title;
        art.symbols = symbols;
        art.tags << QString::fromLatin1(t->tag);
        // Tags draw from their own stream, so changing the tag rules leaves the score and the link
        // of the story as they were.
        Draws topics(jd, 500 + i);
        add_topics(art.tags, t->kind == Kind::Macro || t->kind == Kind::Sector ? nullptr : a, t->kind, topics);
        if (t->kind == Kind::Sector)
            for (const SectorTags& st : sector_tags())
                if (QLatin1String(st.tag) == QLatin1String(t->tag)) {
                    const QStringList& subjects = subjects_of(st.ids.front());
                    // A Sector story has no company to take a subject from, so the sector's first
                    // stock stands for it.
                    add_tag(art.tags, subjects[topics.below(int(subjects.size()))]);
                }
        // About one story in twelve was never scored.
        if (d.uniform() >= 1.0 / 12.0) {
            const double noise = (d.uniform() - 0.5) * 0.4;
            // The noise is at most 0.2 either way, then the score is clamped and rounded to three
            // decimals: 0.85 with noise 0.16 comes to 1.01 and is stored as 1.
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

// The vendor's topic tags besides a story's own main tag: the company named, subjects of its
// line of business, the boilerplate of financial writing and a long tail of one-off tags. None
// of them is ever a main tag, so a story's first tag stays its main one.
const QStringList& pool(std::initializer_list<const char*> words, int which)
{
    // Lists are found by number alone, and the words count only on the first call for that number.
    // A new list needs a number of its own (1 to 10 are taken), or it would return another list's
    // words.
    static QHash<int, QStringList> pools;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    auto it = pools.find(which);
    if (it == pools.end()) {
        QStringList list;
        for (const char* w : words) list << QString::fromLatin1(w);
        it = pools.insert(which, list);
    }
    return *it;
}

// An id in none of the sets, known or not, gets the consumer list at the end, so the result is
// never empty and can be indexed with below().
const QStringList& subjects_of(qint64 id)
{
    static const QSet<qint64> ENERGY = {1001, 1008, 1012, 1017, 1021, 1022, 2011, 2021, 2028, 2029, 2030, 3001, 3002};
    static const QSet<qint64> SEAFOOD = {1006, 1009, 1019, 1025};
    static const QSet<qint64> TECH = {1020, 1023, 2001, 2002, 2003, 2004, 2005, 2006, 2022, 2023, 2024, 4001, 4012};
    static const QSet<qint64> FINANCE = {1002, 1014, 1015, 2008, 2009, 2015, 2019, 2026, 3003, 3009, 3010, 4003, 4010, 4013};
    static const QSet<qint64> HEALTH = {2012, 2017, 2020, 3004, 3008, 4009};
    static const QSet<qint64> INDUSTRY = {1003, 1007, 1010, 1011, 1013, 1026, 2007, 3007, 3013, 4002, 4004, 4005, 4007, 4008};
    if (ENERGY.contains(id)) return pool({"oil", "natural gas", "opec", "energy transition", "oil price"}, 1);
    if (SEAFOOD.contains(id)) return pool({"salmon", "aquaculture", "fish farming", "salmon price"}, 2);
    if (TECH.contains(id)) return pool({"ai", "semiconductors", "cloud computing", "data centers", "software"}, 3);
    if (FINANCE.contains(id)) return pool({"interest rates", "net interest income", "credit quality", "payments"}, 4);
    if (HEALTH.contains(id)) return pool({"drug approvals", "clinical trials", "healthcare"}, 5);
    if (INDUSTRY.contains(id)) return pool({"electric vehicles", "supply chain", "tariffs", "metals", "defence"}, 6);
    return pool({"consumer spending", "retail", "tariffs", "advertising", "streaming"}, 7);
}

const QStringList& boilerplate()
{
    return pool({"share price", "revenue growth", "balance sheet", "stock market", "investors", "market cap",
                 "earnings per share", "price target", "price-target", "valuation", "dividend yield", "cash flow"},
                8);
}

const QStringList& macro_subjects()
{
    return pool({"inflation", "central banks", "interest rates", "bond yields", "gdp", "labor market", "recession fears",
                 "economy", "consumer spending"},
                9);
}

const QStringList& aspects()
{
    return pool({"ceo", "guidance", "outlook", "lawsuit", "plant", "contract", "strike", "recall", "patent", "bond issue",
                 "credit rating", "capex", "layoffs", "acquisition", "spin-off", "union", "expansion", "partnership",
                 "merger talks", "dividend cut", "strategy", "board", "factory", "licence", "investigation", "order book",
                 "cfo", "chairman", "share sale", "job cuts", "joint venture", "price war", "market share", "fine",
                 "tax dispute", "pension", "emissions", "cyber attack", "data breach", "supplier", "new product",
                 "trading update"},
                10);
}

// A company's name as a tag: lower case, Nordic and German letters folded, legal forms and
// share classes left out.
QString entity_tag(const Security& s)
{
    QString out;
    // Folding comes before the ASCII filter, which would otherwise turn such a letter into a space
    // and split the word. "Blåfjell Group ASA" loses its legal form, becomes "blafjell group" and
    // ends as "blafjell" once the stop words are cut.
    for (QChar c : short_name(s).toLower()) {
        switch (c.unicode()) {
        case 0xF8: out += QLatin1Char('o'); continue;  // ø
        case 0xE5: out += QLatin1Char('a'); continue;  // å
        case 0xE6: out += QLatin1String("ae"); continue;
        case 0xFC: out += QLatin1String("ue"); continue;
        case 0xF6: out += QLatin1String("oe"); continue;
        case 0xE4: out += QLatin1String("ae"); continue;
        default: break;
        }
        out += (c.unicode() < 128 && c.isLetterOrNumber()) ? c : QLatin1Char(' ');
    }
    QStringList words = out.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const char* stop : {"inc", "class", "ser", "group", "company", "incorporated", "com"}) {
        const qsizetype at = words.indexOf(QString::fromLatin1(stop));
        // Everything from the stop word on goes, but a name that starts with one keeps it, so the
        // tag cannot become empty here.
        if (at > 0) words = words.mid(0, at);
    }
    return words.join(QLatin1Char(' ')).left(40);
}

void add_tag(QStringList& tags, const QString& tag)
{
    // A repeated tag keeps its first place, which leaves the main tag in front. Callers may draw
    // the same word twice, so a story can end with fewer tags than draws.
    if (!tag.isEmpty() && !tags.contains(tag)) tags << tag;
}

// The vendor tags of a story about `company` (none for a macro story), after its main tag.
void add_topics(QStringList& tags, const Security* company, Kind kind, Draws& d)
{
    if (kind == Kind::Macro) {
        add_tag(tags, macro_subjects()[d.below(int(macro_subjects().size()))]);
        if (d.uniform() < 0.5) add_tag(tags, macro_subjects()[d.below(int(macro_subjects().size()))]);
        if (d.uniform() < 0.3) add_tag(tags, QStringLiteral("stock market"));
        return;
    }
    if (company) add_tag(tags, entity_tag(*company));
    if (company) {
        const QStringList& subjects = subjects_of(company->id);
        if (d.uniform() < 0.55) add_tag(tags, subjects[d.below(int(subjects.size()))]);
    }
    if (kind == Kind::Pair && d.uniform() < 0.6) add_tag(tags, QStringLiteral("m-a"));
    // None, one or two stock phrases, given to Sector stories as well as those about a company.
    const int plates = d.below(3);
    for (int i = 0; i < plates; ++i) add_tag(tags, boilerplate()[d.below(int(boilerplate().size()))]);
    if (company && d.uniform() < 0.45) add_tag(tags, entity_tag(*company) + QLatin1Char(' ') + aspects()[d.below(int(aspects().size()))]);
}

// How much a stock is written about: the large US names most, then the Oslo blue chips.
double coverage_base(const Security& s)
{
    if (s.id >= 2001 && s.id <= 2007) return 1.3;
    if (s.id == 1001 || s.id == 1002 || s.id == 1006) return 1.0;
    if (s.exchange == QLatin1String("US")) return 0.55;
    if (s.exchange == QLatin1String("OL")) return 0.5;
    return 0.35;
}

// Whether `day` is the stock's quarterly report day (a weekday once every 91 days).
bool report_day(qint64 id, QDate day)
{
    // q grows by one a day, and the stock's id shifts the cycle so that reports are spread out. If
    // q is 0 on a Saturday, Monday has q = 2; if on a Sunday, Monday has q = 1. The last two tests
    // move the report to that Monday, giving one day per cycle.
    const qint64 q = (day.toJulianDay() + id * 13) % 91;
    const int dow = day.dayOfWeek();
    return (q == 0 && dow <= 5) || (q == 1 && dow == 1) || (q == 2 && dow == 1);
}

int poisson(double lambda, Draws& d)
{
    const double limit = std::exp(-lambda);
    double p = 1.0;
    int k = 0;
    while (k < 40) {
        p *= d.uniform();
        if (p <= limit) break;
        ++k;
    }
    return k;
}

struct CoverageTemplate {
    const char* title;
    const char* tag;
};

constexpr CoverageTemplate UP_COVERAGE[] = {
    {"{name} shares up {pct}% in active trading", "markets"},
    {"{name} extends gains, up {pct}% on the day", "markets"},
    {"Is {name} still a buy after its {pct}% jump?", "analysts"},
    {"{name} leads its sector higher", "markets"},
};
constexpr CoverageTemplate DOWN_COVERAGE[] = {
    {"{name} shares down {pct}% as sellers step in", "markets"},
    {"{name} slips {pct}%; what is weighing on the stock", "markets"},
    {"Why {name} fell {pct}% today", "markets"},
    {"{name} under pressure after {pct}% drop", "analysts"},
};
// These also serve days without a session, where the move counts as 0, so none of them may quote
// {pct}.
constexpr CoverageTemplate QUIET_COVERAGE[] = {
    {"What analysts are saying about {name}", "analysts"},
    {"{name} stock: the levels traders watch", "markets"},
    {"{name} options activity picks up", "markets"},
    {"{name} holds steady ahead of sector data", "markets"},
    {"Fund managers add {name} to their holdings", "analysts"},
};
// Used in order rather than drawn: add_coverage takes entry k for the first three stories of a
// report day, so there must be at least three entries.
constexpr CoverageTemplate REPORT_COVERAGE[] = {
    {"{name} reports quarterly results", "earnings"},
    {"{name} results: the key numbers", "earnings"},
    {"{name} earnings call: management on the outlook", "earnings"},
};

using Moves = QHash<qint64, double>;  // Julian day to the close-to-close move in percent

// Each stock's moves over the archive window, made once per archive.
std::vector<Moves> archive_moves(QDate today)
{
    std::vector<Moves> out;
    out.reserve(stocks().size());
    for (const Security* s : stocks()) {
        Moves moves;
        // The ten extra days give the first day of the window an earlier close to be compared
        // with.
        const std::vector<DailyBar> bars = price_series::daily_bars(s->id, today.addDays(-ARCHIVE_DAYS - 10), today, today);
        for (std::size_t i = 1; i < bars.size(); ++i)
            if (bars[i - 1].close > 0) moves.insert(bars[i].date.toJulianDay(), (bars[i].close / bars[i - 1].close - 1.0) * 100.0);
        // Pushed even when empty, so that row i stays the moves of stocks()[i]. A day missing from
        // a row means the stock did not trade then.
        out.push_back(std::move(moves));
    }
    return out;
}

// The day's coverage of every stock: a handful of stories whose number grows with the size of
// the day's move and peaks on report days, each scored by the move's sign.
void add_coverage(std::vector<Article>& out, QDate day, const std::vector<Moves>& moves)
{
    const qint64 jd = day.toJulianDay();
    const bool weekend = day.dayOfWeek() >= 6;
    for (std::size_t si = 0; si < stocks().size(); ++si) {
        const Security& s = *stocks()[si];
        const auto move = moves[si].constFind(jd);
        const bool traded = move != moves[si].constEnd();
        const double m = traded ? *move : 0.0;
        const bool report = report_day(s.id, day);
        // The expected number of stories. A stock with base 0.55 that fell 3% gets 0.55 * (0.35 +
        // 0.9) = 0.69, and 3.09 on its report day; on a weekend it gets 0.066.
        double lambda = coverage_base(s) * (weekend ? 0.12 : traded ? 0.35 + 0.3 * std::abs(m) : 0.2);
        if (report) lambda *= 4.5;
        Draws d(jd, 1000 + int(si) * 40);
        // Each stock owns 40 consecutive numbers, for seeds and for ids alike. The cap of 30 keeps
        // its stories inside them, clear of the next stock's.
        const int count = std::min(poisson(lambda, d), 30);
        const QTimeZone zone = exchange_calendar::time_zone(s.calendar);
        for (int k = 0; k < count; ++k) {
            Draws a(jd, 1000 + int(si) * 40 + 1 + k);
            const CoverageTemplate* t = nullptr;
            // Report headlines come first, so a report day with a single story still announces the
            // results.
            if (report && k < 3)
                t = &REPORT_COVERAGE[k];
            else if (traded && m > 1.0 && a.uniform() < 0.7)
                t = &UP_COVERAGE[a.below(int(std::size(UP_COVERAGE)))];
            else if (traded && m < -1.0 && a.uniform() < 0.7)
                t = &DOWN_COVERAGE[a.below(int(std::size(DOWN_COVERAGE)))];
            else
                t = &QUIET_COVERAGE[a.below(int(std::size(QUIET_COVERAGE)))];
            QString title = QString::fromUtf8(t->title);
            title.replace(QStringLiteral("{name}"), short_name(s));
            title.replace(QStringLiteral("{pct}"), QString::number(std::abs(m), 'f', 1));

            Article art;
            art.id = jd * 100000 + qint64(si) * 40 + k;
            const int minutes = 6 * 60 + a.below(15 * 60);
            art.published = QDateTime(day, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minutes) * 60 + a.below(60));
            art.published_at = iso_with_offset(art.published, zone);
            art.title = title;
            art.symbols << tag_of(s.id);
            // The vendor leaves about one story in twelve without any tag.
            if (a.uniform() >= 1.0 / 12.0) {
                // Main tag first, as in day_articles; add_topics only appends.
                art.tags << QString::fromLatin1(t->tag);
                add_topics(art.tags, &s, Kind::Company, a);
            }
            if (a.uniform() >= 1.0 / 12.0) {
                // The vendor's scale: most stories score high; a sharp fall draws real negatives.
                double p = 0.8 + 0.04 * m + (a.uniform() - 0.5) * 0.3;
                // A fall of 4% gives -0.15 - 0.32 = -0.47 before noise in about 55% of cases, and
                // 0.8 - 0.16 = 0.64 in the rest.
                if (m < -1.5 && a.uniform() < 0.55) p = -0.15 + 0.08 * m + (a.uniform() - 0.5) * 0.3;
                art.polarity = std::round(std::clamp(p, -1.0, 0.99) * 1000.0) / 1000.0;
            }
            art.url = QStringLiteral("https://%1/%2/%3-%4")
                          .arg(QString::fromLatin1(HOSTS[a.below(int(std::size(HOSTS)))]),
                               day.toString(QStringLiteral("yyyy/MM/dd")), slug(title))
                          .arg(art.id);
            out.push_back(std::move(art));
        }
    }
}

struct Archive {
    QDate today;
    // Shared and constant: a search still reading the old list keeps it alive when a new day's
    // archive takes its place.
    std::shared_ptr<const std::vector<Article>> newest_first;
};

QMutex archive_mutex;
Archive archive;

// Every story of the archive window up to the end of `today`, newest first.
std::shared_ptr<const std::vector<Article>> archive_of(QDate today)
{
    {
        // The lock covers only the look at the stored archive, not the build. Callers that arrive
        // during a build make their own copy, and the last to finish is the one kept.
        QMutexLocker lock(&archive_mutex);
        if (archive.today == today && archive.newest_first) return archive.newest_first;
    }
    auto all = std::make_shared<std::vector<Article>>();
    const std::vector<Moves> moves = archive_moves(today);
    // Covers ARCHIVE_DAYS days counting today. Today's stories are all made at once, including
    // those timed later than now, which articles() holds back.
    for (QDate d = today; d > today.addDays(-ARCHIVE_DAYS); d = d.addDays(-1)) {
        std::vector<Article> day = day_articles(d, today);
        add_coverage(day, d, moves);
        // The coverage was appended unsorted after the day's own stories, so the day is sorted
        // again before it is copied in reverse. With days taken from the newest back, the whole
        // list comes out newest first.
        std::stable_sort(day.begin(), day.end(), [](const Article& x, const Article& y) { return x.published < y.published; });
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

// For example, oil -"rate cut" bank requires "oil" and "bank" and excludes "rate cut".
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
        // A hyphen excludes only at the start of a term with something right after it. Inside a
        // word it is ordinary text, as in rate-cut, and standing alone it is a word to be found.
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
        // Empty quotes must be dropped: every title contains the empty text, so an excluded one
        // would reject all stories.
        if (term.isEmpty()) continue;
        (exclude ? out.excluded : out.required) << term;
    }
    return out;
}

// An unset filter lets everything through, and those that are set must all hold. Days are UTC
// days, the tag must match exactly including case, and search terms match inside words, so "rate"
// finds "corporate".
bool matches(const Article& a, const Query& q, const Terms& terms)
{
    const QDate day = a.published.date();
    if (q.since && day < *q.since) return false;
    if (q.to && day > *q.to) return false;
    if (!q.tag.isEmpty() && !a.tags.contains(q.tag)) return false;
    if (!q.symbol.isEmpty() && !a.symbols.contains(q.symbol, Qt::CaseInsensitive)) return false;
    if (!q.market.isEmpty()) {
        const QString suffix = QLatin1Char('.') + q.market;
        // The dot in the suffix makes the whole exchange code count: market L does not match a
        // symbol ending in .OL. A story without symbols fails any market filter.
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

// The form in which stories list their stocks, ticker.exchange; empty for an unknown id.
QString tag_of(qint64 security_id)
{
    const Security* s = find_security(security_id);
    return s ? s->ticker + QLatin1Char('.') + s->exchange : QString();
}

// Accepts either the security's symbol or its ticker.exchange tag, in any case. The first match in
// the master list wins, and the result is null when there is none.
const Security* security_named(const QString& symbol_or_tag)
{
    for (const Security& s : all_securities())
        if (s.symbol.compare(symbol_or_tag, Qt::CaseInsensitive) == 0 ||
            tag_of(s.id).compare(symbol_or_tag, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::vector<Article> articles(const Query& query, const QDateTime& now)
{
    const QDateTime utc = now.toUTC();
    const auto all = archive_of(utc.date());
    const Terms terms = terms_of(query.q);
    std::vector<Article> out;
    int skipped = 0;
    for (const Article& a : *all) {
        // Stories not yet published are dropped before the offset is counted, so pages hold only
        // visible matches. A page can shift between two calls as newer stories come due.
        if (a.published > utc || !matches(a, query, terms)) continue;
        if (skipped < query.offset) {
            ++skipped;
            continue;
        }
        // Tested before adding, so a limit of zero or less gives an empty answer.
        if (int(out.size()) >= query.limit) break;
        out.push_back(a);
    }
    return out;
}

}  // namespace news_feed
