/*
 * Turns the news archive into JSON figures by one pass over the stories from a start day up to
 * now. The two trend functions tally matching stories per UTC day and every story into a corpus
 * tally, then hand both to trend_answer, which walks the calendar, fills quiet days with zeros and
 * adds the totals. For a stock it also sets a generated vendor count beside each day, drawn from
 * hashes of the security id and the day so that a repeated request gives the same numbers. The
 * ranking skips the calendar and tallies per tag instead.
 */
#include "server/news_trend.h"

#include "server/news_feed.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace news_trend {
namespace {

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A uniform draw in [0, 1) fixed per (security, day, salt).
double draw(qint64 id, qint64 day, int salt)
{
    // Id and salt are hashed before the day is folded in, so one security gets unrelated draws for
    // each salt on the same day. The shift by 11 keeps 53 bits, as many as a double holds exactly,
    // so the result stays below 1.
    return double(mix(mix(std::uint64_t(id) * 7919 + std::uint64_t(salt)) ^ std::uint64_t(day)) >> 11) * 0x1.0p-53;
}

double rounded(double v, double scale = 1000.0) { return std::round(v * scale) / scale; }

Json optional_number(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

Json day_text(std::optional<QDate> d) { return d ? Json(d->toString(Qt::ISODate).toStdString()) : Json(nullptr); }

// A running tally for a day, a tag or a whole window. Stories without a score count as articles
// but stay out of the mean: scores 0.5, -0.2 and none give 3 articles, 2 scored, 1 negative and a
// tone of 0.15.
struct Day {
    int articles = 0;
    int scored = 0;
    int negative = 0;
    double polarity = 0;

    void add(const news_feed::Article& a)
    {
        ++articles;
        if (a.polarity) {
            ++scored;
            polarity += *a.polarity;
            if (*a.polarity < 0) ++negative;
        }
    }
    // None when nothing is scored, which also avoids dividing by zero. Rounding happens here and
    // not in the stored sum, so tallies can be added together without piling up rounding errors.
    std::optional<double> tone() const { return scored ? std::optional<double>(rounded(polarity / scored)) : std::nullopt; }
};

// Every archived story published from `from` to now, newest first.
std::vector<news_feed::Article> stories_since(QDate from, const QDateTime& now)
{
    news_feed::Query q;
    // The query's default limit of 50 would cut the window short and make every count wrong.
    q.limit = 10'000'000;
    q.since = from;
    return news_feed::articles(q, now);
}

Json tone_block(const Day& all)
{
    Json out = Json::object();
    out["avg_polarity"] = optional_number(all.tone());
    out["negative"] = all.negative;
    out["scored"] = all.scored;
    return out;
}

// The vendor's view of one stock: from which day it holds the name, how many stories it counts
// for each of ours, and its daily counts and mean scores.
struct Vendor {
    qint64 id = 0;
    QDate first;
    QDate last;
    double per_ours = 1.0;  // vendor stories per archived story
    double quiet_rate = 0.5;

    explicit Vendor(const Security& s, QDate today) : id(s.id)
    {
        // The vendor starts between 320 and 1219 days back, so its history can begin before or
        // after the archive's. Id 10 gives 370 % 900 = 370, hence 690 days ago.
        first = today.addDays(-(320 + int((s.id * 37) % 900)));
        last = today.addDays(-1);  // the vendor's aggregate lags a day
        // Ranges from 0.75 to 1.34; id 10 gives 530 % 60 = 50 and so 1.25.
        per_ours = 0.75 + double((s.id * 53) % 60) / 100.0;
        quiet_rate = (s.exchange == QLatin1String("US") ? 0.9 : 0.5);
    }

    bool holds(QDate d) const { return d >= first && d <= last; }

    // The vendor's count for a day on which the archive holds `ours` stories (none: a day
    // before the archive begins).
    int count(QDate d, std::optional<int> ours) const
    {
        const qint64 jd = d.toJulianDay();
        // No value and 0 differ: without an archive the count is drawn from a rate, while an
        // archived day without stories is handled further down.
        if (!ours) {
            const double lambda = quiet_rate * (d.dayOfWeek() >= 6 ? 0.2 : 1.0) * per_ours;
            // A small Poisson draw by inversion.
            const double u = draw(id, jd, 1);
            double p = std::exp(-lambda), cumulative = p;
            int k = 0;
            // Adds up the probabilities of 0, 1, 2... stories until they pass u. With lambda 1.125
            // the sums run 0.325, 0.690, so u = 0.5 gives 1. The cap of 30 ends the loop should
            // rounding keep the sum below u.
            while (u > cumulative && k < 30) {
                ++k;
                p *= lambda / k;
                cumulative += p;
            }
            return k;
        }
        if (*ours == 0) return draw(id, jd, 2) < 0.2 ? 1 : 0;
        const double u = draw(id, jd, 3);
        // One day in five loses a story and one in four gains one. Ours 4 at 1.25 gives 5, which
        // becomes 4, 5 or 6.
        const int jitter = u < 0.2 ? -1 : u > 0.75 ? 1 : 0;
        return std::max(0, int(std::lround(*ours * per_ours)) + jitter);
    }

    // Its mean score: ours when both count the same, else ours moved a little (its sample
    // differs); a plain high score on a day we scored nothing.
    std::optional<double> score(QDate d, int vendor, int ours, std::optional<double> our_tone) const
    {
        if (vendor == 0) return std::nullopt;
        // Equal counts are taken as the same stories, so the tone is passed on without any shift.
        if (our_tone && vendor == ours) return *our_tone;
        const double u = draw(id, d.toJulianDay(), 4) - 0.5;
        // Moves the tone by at most 0.06 either way, and the clamp keeps it a valid polarity.
        if (our_tone) return rounded(std::clamp(*our_tone + u * 0.12, -1.0, 1.0));
        return rounded(std::clamp(0.8 + u * 0.2, -1.0, 1.0));
    }
};

// The answer over the days of `ours` (and of the vendor, when given), from `from` to today.
Json trend_answer(const QString& echo, const QMap<QDate, Day>& ours, const Day& corpus, const Vendor* vendor, QDate from,
                  QDate today)
{
    // The archive includes today, so 730 days begin 729 days ago. Before this day our zero means
    // no archive, not no news.
    const QDate archive_first = today.addDays(-(news_feed::ARCHIVE_DAYS - 1));
    std::optional<QDate> first, last;
    if (!ours.isEmpty()) {
        first = ours.firstKey();
        last = ours.lastKey();
    }
    if (vendor) {
        // The series spans our days and the vendor's together, but the vendor's start is cut to
        // the requested window. When the window opens after the vendor's last day, nothing is left
        // and the range stays as ours.
        const QDate vf = std::max(vendor->first, from);
        if (vf <= vendor->last) {
            first = first ? std::min(*first, vf) : vf;
            last = last ? std::max(*last, vendor->last) : vendor->last;
        }
    }

    Json series = Json::array();
    Day total;
    int days_covered = 0, days = 0;
    std::optional<QDate> first_day, last_day;
    int v_days = 0, v_articles = 0, shared = 0, ours_shared = 0, theirs_shared = 0;
    double v_score_sum = 0;
    int v_scored = 0;
    std::optional<QDate> v_first, v_last;
    // first and last are set together, so testing one covers both; with neither side holding a day
    // the series is empty.
    if (first)
        for (QDate d = *first; d <= *last; d = d.addDays(1)) {
            // A day missing from the map reads as an empty tally, so the series has no gaps.
            const Day day = ours.value(d);
            Json j = Json::object();
            j["date"] = d.toString(Qt::ISODate).toStdString();
            j["articles"] = day.articles;
            j["scored"] = day.scored;
            j["negative"] = day.negative;
            j["avg_polarity"] = optional_number(day.tone());
            // Null marks a day the vendor does not hold; 0 marks a held day without stories.
            Json v_count = nullptr, v_score = nullptr;
            if (vendor && vendor->holds(d)) {
                const int n = vendor->count(d, d >= archive_first ? std::optional<int>(day.articles) : std::nullopt);
                v_count = n;
                const std::optional<double> score = vendor->score(d, n, day.articles, day.tone());
                v_score = optional_number(score);
                if (n > 0) {
                    ++v_days;
                    v_articles += n;
                    if (!v_first) v_first = d;
                    v_last = d;
                    if (score) {
                        // Weighted by stories, not days: 2 at 0.5 and 6 at 0.9 average 0.8.
                        v_score_sum += *score * n;
                        v_scored += n;
                    }
                    // Coverage compares just the days on which both sides have stories, so a
                    // longer history on one side does not distort it.
                    if (day.articles > 0) {
                        ++shared;
                        ours_shared += day.articles;
                        theirs_shared += n;
                    }
                }
            }
            j["vendor_articles"] = std::move(v_count);
            j["vendor_score"] = std::move(v_score);
            series.push_back(std::move(j));

            ++days;
            if (day.articles > 0) {
                ++days_covered;
                if (!first_day) first_day = d;
                last_day = d;
                total.articles += day.articles;
                total.scored += day.scored;
                total.negative += day.negative;
                total.polarity += day.polarity;
            }
        }

    Json totals = Json::object();
    totals["articles"] = total.articles;
    totals["scored"] = total.scored;
    totals["negative"] = total.negative;
    totals["avg_polarity"] = optional_number(total.tone());
    totals["days_covered"] = days_covered;
    totals["days_in_series"] = days;
    totals["first_day"] = day_text(first_day);
    totals["last_day"] = day_text(last_day);

    Json v = Json::object();
    v["available"] = vendor != nullptr;
    if (vendor) {
        v["days"] = v_days;
        v["first_day"] = day_text(v_first);
        v["last_day"] = day_text(v_last);
        v["articles"] = v_articles;
        v["shared_days"] = shared;
        v["our_articles_shared"] = ours_shared;
        v["vendor_articles_shared"] = theirs_shared;
        // 30 of ours against 40 of theirs gives 0.75; the ratio passes 1 when we hold more.
        v["coverage"] = theirs_shared ? Json(rounded(double(ours_shared) / theirs_shared, 10000.0)) : Json(nullptr);
        v["avg_score"] = v_scored ? Json(rounded(v_score_sum / v_scored)) : Json(nullptr);
    }

    Json out = Json::object();
    out["symbol"] = echo.toStdString();
    out["series"] = std::move(series);
    out["totals"] = std::move(totals);
    out["baseline"] = tone_block(corpus);
    out["vendor"] = std::move(v);
    return out;
}

}  // namespace

Json symbol_trend(const QString& symbol, QDate from, const QDateTime& now)
{
    const QDate today = now.toUTC().date();
    const Security* s = news_feed::security_named(symbol);
    const QString tag = s ? news_feed::tag_of(s->id) : symbol;
    QMap<QDate, Day> ours;
    Day corpus;
    for (const news_feed::Article& a : stories_since(from, now)) {
        corpus.add(a);
        // The instant is in UTC, so its date falls on the same calendar as today in the series.
        if (a.symbols.contains(tag, Qt::CaseInsensitive)) ours[a.published.date()].add(a);
    }
    std::optional<Vendor> vendor;
    // Other asset classes get no vendor leg, and the answer then says it is unavailable.
    if (s && s->asset_class == AssetClass::Stock) vendor.emplace(*s, today);
    return trend_answer(symbol, ours, corpus, vendor ? &*vendor : nullptr, from, today);
}

Json tag_trend(const QString& tag, QDate from, const QDateTime& now)
{
    QMap<QDate, Day> ours;
    Day corpus;
    for (const news_feed::Article& a : stories_since(from, now)) {
        corpus.add(a);
        // Topic tags must match exactly, case included, unlike the symbol tags above.
        if (a.tags.contains(tag)) ours[a.published.date()].add(a);
    }
    return trend_answer(tag, ours, corpus, nullptr, from, now.toUTC().date());
}

Json tag_ranking(QDate from, int min_count, int limit, const QDateTime& now)
{
    struct Rank {
        QString tag;
        Day day;
    };
    // Holds positions in ranks and not pointers, because ranks moves its elements as it grows.
    QHash<QString, std::size_t> at;
    std::vector<Rank> ranks;
    Day corpus;
    qint64 taggings = 0, tagged = 0;
    for (const news_feed::Article& a : stories_since(from, now)) {
        corpus.add(a);
        if (!a.tags.isEmpty()) ++tagged;
        for (const QString& t : a.tags) {
            ++taggings;
            auto it = at.constFind(t);
            if (it == at.constEnd()) {
                it = at.insert(t, ranks.size());
                ranks.push_back({t, {}});
            }
            // A story with three tags adds to three tallies, so the tag counts sum to the taggings
            // and not to the articles.
            ranks[*it].day.add(a);
        }
    }
    // Pointers into ranks are fine from here on, as it no longer grows.
    std::vector<const Rank*> ranked;
    for (const Rank& r : ranks)
        if (r.day.articles >= min_count) ranked.push_back(&r);
    std::sort(ranked.begin(), ranked.end(), [](const Rank* x, const Rank* y) {
        // Tags are unique in ranks, so the tie on the name fixes the order fully.
        if (x->day.articles != y->day.articles) return x->day.articles > y->day.articles;
        return x->tag < y->tag;
    });

    Json tags = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(limit); ++i) {
        Json j = Json::object();
        j["tag"] = ranked[i]->tag.toStdString();
        j["articles"] = ranked[i]->day.articles;
        j["negative"] = ranked[i]->day.negative;
        j["avg_polarity"] = optional_number(ranked[i]->day.tone());
        j["scored"] = ranked[i]->day.scored;
        tags.push_back(std::move(j));
    }
    Json vocabulary = Json::object();
    vocabulary["taggings"] = taggings;
    vocabulary["articles"] = corpus.articles;
    vocabulary["tagged_articles"] = tagged;
    vocabulary["distinct_tags"] = ranks.size();
    vocabulary["ranked"] = ranked.size();
    // These figures ignore the limit: of 40 tags with 12 reaching min_count, 12 are ranked and 28
    // below, even if the list shows 10.
    vocabulary["below_threshold"] = ranks.size() - ranked.size();

    Json out = Json::object();
    out["from"] = from.toString(Qt::ISODate).toStdString();
    out["to"] = now.toUTC().date().toString(Qt::ISODate).toStdString();
    out["tags"] = std::move(tags);
    out["vocabulary"] = std::move(vocabulary);
    out["baseline"] = tone_block(corpus);
    return out;
}

}  // namespace news_trend
