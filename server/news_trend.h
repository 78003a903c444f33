#pragma once
// Aggregates over the stand-in's news archive: the daily coverage of one name (its stored
// stories beside the news vendor's own daily count for it) or of one topic tag, and the
// ranking of the vendor's topic tags over a window. Every figure is counted from the archive
// of news_feed; the vendor's leg is generated per name and day, fixed in every run, and follows
// the archive's own count on the days both hold. Safe to use from several threads.
#include <QDate>
#include <QDateTime>
#include <QString>

#include "server/http_json.h"

namespace news_trend {

// GET /v1/news/trend?symbol=: `symbol` is a security's display symbol or its archive tag
// ("AAPL", "EQNR.OL", "AAPL.US"); a text naming no security is matched as a tag as it is.
Json symbol_trend(const QString& symbol, QDate from, const QDateTime& now);
// GET /v1/news/trend?tag=: the daily count of stories carrying the topic tag.
Json tag_trend(const QString& tag, QDate from, const QDateTime& now);
// GET /v1/news/tags: the topic tags of the stories published from `from` to now with at least
// `min_count` stories each, most first (ties by tag), at most `limit`.
Json tag_ranking(QDate from, int min_count, int limit, const QDateTime& now);

}  // namespace news_trend
