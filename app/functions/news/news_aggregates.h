#pragma once
// The news archive's aggregate answers. The daily coverage (GET /v1/news/trend, by `symbol` or
// by `tag`): one entry per day with the archive's own counts and tone beside the vendor's daily
// count and score, the totals over the series, the whole archive's tone over the same window
// and the vendor's aggregate for the name. The topic ranking (GET /v1/news/tags): the vendor's
// tags with their counts and tone, and the size of the tag vocabulary. Counts are whole
// numbers and tones finite, else missing.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

struct NewsTrendDay {
    QString date;  // "YYYY-MM-DD" as served; empty when it is no text
    std::optional<qint64> articles;
    std::optional<qint64> scored;
    std::optional<qint64> negative;
    std::optional<double> avg_polarity;
    std::optional<qint64> vendor_articles;
    std::optional<double> vendor_score;
};

struct NewsTrendTotals {
    std::optional<qint64> articles;
    std::optional<qint64> scored;
    std::optional<qint64> negative;
    std::optional<double> avg_polarity;
    std::optional<qint64> days_covered;
    std::optional<qint64> days_in_series;
    QString first_day;  // empty when missing or null
    QString last_day;
};

struct NewsToneBaseline {
    std::optional<double> avg_polarity;
    std::optional<qint64> negative;
    std::optional<qint64> scored;
};

struct NewsTrendVendor {
    bool available = false;  // the other members count only when true
    std::optional<qint64> days;
    QString first_day;
    QString last_day;
    std::optional<qint64> articles;
    std::optional<qint64> shared_days;
    std::optional<qint64> our_articles_shared;
    std::optional<qint64> vendor_articles_shared;
    std::optional<double> coverage;  // ours over theirs on the shared days; may exceed 1
    std::optional<double> avg_score;
};

struct NewsTrendPayload {
    QString symbol;
    QList<NewsTrendDay> series;  // oldest first; entries that are no object are left out
    NewsTrendTotals totals;
    NewsToneBaseline baseline;
    NewsTrendVendor vendor;
};

NewsTrendPayload read_news_trend(const Json& answer);
NewsToneBaseline read_tone_baseline(const Json& block);
// Whether the answer reads as a trend: an object whose series, when it holds entries, dates
// at least one of them. An answer whose members all arrived with other types does not.
bool news_trend_reads(const Json& answer);

struct NewsTagEntry {
    QString tag;  // empty when missing
    std::optional<qint64> articles;
    std::optional<qint64> negative;
    std::optional<double> avg_polarity;
    std::optional<qint64> scored;
};

struct NewsTagVocabulary {
    std::optional<qint64> taggings;
    std::optional<qint64> articles;
    std::optional<qint64> tagged_articles;
    std::optional<qint64> distinct_tags;
    std::optional<qint64> ranked;
    std::optional<qint64> below_threshold;
};

// GET /v1/news/tags.
struct NewsTagsPayload {
    QString from;
    QString to;
    QList<NewsTagEntry> tags;  // most stories first; entries that are no object are left out
    NewsTagVocabulary vocabulary;
    NewsToneBaseline baseline;
};

NewsTagsPayload read_news_tags(const Json& answer);
// Whether the answer reads as a ranking: an object whose tags, when it holds entries, name at
// least one topic. A ranking whose members all arrived with other types does not.
bool news_tags_read(const Json& answer);
