/*
 * Turns the archive's aggregate answers into plain structs, member by member. The readers do not
 * report a bad answer: what cannot be read is left missing or empty, and entries that are no
 * object are skipped. The separate checks tell an answer of the wrong shape from an empty one; the
 * readers do not call them, so a caller that cares must ask.
 */
#include "functions/news/news_aggregates.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/wire.h"

namespace {

}  // namespace

NewsToneBaseline read_tone_baseline(const Json& block)
{
    return {wire::number(block, "avg_polarity"), wire::integer(block, "negative"), wire::integer(block, "scored")};
}

NewsTrendPayload read_news_trend(const Json& answer)
{
    NewsTrendPayload out;
    out.symbol = wire::text_or_empty(answer, "symbol").trimmed();
    for (const Json& row : wire::list(answer, "series")) {
        if (!row.is_object()) continue;
        // Values are matched to the struct by position, and neighbours share a type, so a swapped
        // pair would still compile. The order differs between structs: scored comes before
        // negative here, but last in NewsTagEntry.
        out.series.push_back({wire::text_or_empty(row, "date").trimmed(), wire::integer(row, "articles"), wire::integer(row, "scored"),
                              wire::integer(row, "negative"), wire::number(row, "avg_polarity"),
                              wire::integer(row, "vendor_articles"), wire::number(row, "vendor_score")});
    }
    const Json& t = wire::object_or_empty(answer, "totals");
    out.totals = {wire::integer(t, "articles"),     wire::integer(t, "scored"),         wire::integer(t, "negative"),
                  wire::number(t, "avg_polarity"),  wire::integer(t, "days_covered"),   wire::integer(t, "days_in_series"),
                  wire::text_or_empty(t, "first_day").trimmed(),          wire::text_or_empty(t, "last_day").trimmed()};
    out.baseline = read_tone_baseline(wire::object_or_empty(answer, "baseline"));
    const Json& v = wire::object_or_empty(answer, "vendor");
    out.vendor.available = wire::boolean(v, "available").value_or(false);
    // Without a true flag the vendor's members stay unset, even if the answer holds figures for
    // them.
    if (out.vendor.available) {
        out.vendor.days = wire::integer(v, "days");
        out.vendor.first_day = wire::text_or_empty(v, "first_day").trimmed();
        out.vendor.last_day = wire::text_or_empty(v, "last_day").trimmed();
        out.vendor.articles = wire::integer(v, "articles");
        out.vendor.shared_days = wire::integer(v, "shared_days");
        out.vendor.our_articles_shared = wire::integer(v, "our_articles_shared");
        out.vendor.vendor_articles_shared = wire::integer(v, "vendor_articles_shared");
        out.vendor.coverage = wire::number(v, "coverage");
        out.vendor.avg_score = wire::number(v, "avg_score");
    }
    return out;
}

bool news_trend_reads(const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json& series = wire::list(answer, "series");
    // No entries is a valid answer with nothing to show, not a misread one.
    if (series.empty()) return true;
    // One dated entry is enough: of three rows with a single readable date the answer passes, and
    // the other two keep an empty date.
    for (const Json& row : series)
        if (wire::text(row, "date")) return true;
    return false;
}

NewsTagsPayload read_news_tags(const Json& answer)
{
    NewsTagsPayload out;
    out.from = wire::text_or_empty(answer, "from").trimmed();
    out.to = wire::text_or_empty(answer, "to").trimmed();
    for (const Json& row : wire::list(answer, "tags")) {
        if (!row.is_object()) continue;
        out.tags.push_back({wire::text_or_empty(row, "tag").trimmed(), wire::integer(row, "articles"), wire::integer(row, "negative"),
                            wire::number(row, "avg_polarity"), wire::integer(row, "scored")});
    }
    const Json& v = wire::object_or_empty(answer, "vocabulary");
    out.vocabulary = {wire::integer(v, "taggings"),      wire::integer(v, "articles"), wire::integer(v, "tagged_articles"),
                      wire::integer(v, "distinct_tags"), wire::integer(v, "ranked"),   wire::integer(v, "below_threshold")};
    out.baseline = read_tone_baseline(wire::object_or_empty(answer, "baseline"));
    return out;
}

bool news_tags_read(const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json& tags = wire::list(answer, "tags");
    if (tags.empty()) return true;
    // The same rule as for the trend: one entry with a text tag carries the whole ranking.
    return std::any_of(tags.begin(), tags.end(), [](const Json& row) { return wire::text(row, "tag").has_value(); });
}
