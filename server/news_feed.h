#pragma once
// The stand-in's news archive: a few stories a day over the last two years, generated per day
// from templates about the securities of the master (their headlines follow the day's actual
// move of the named stock), sector stories tagged with several listings and macro stories with
// none. Everything is fixed per day: a story has the same title, time and link in every run.
// Safe to use from several threads.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct Security;

namespace news_feed {

// Days the archive holds, today included.
inline constexpr int ARCHIVE_DAYS = 730;

struct Article {
    qint64 id = 0;
    QDateTime published;   // UTC instant
    QString published_at;  // ISO text in the story's own wall-clock time, with its offset
    QString title;
    QStringList symbols;   // "TICKER.EXCHANGE" tags
    QStringList tags;      // topic tags: the main one first ("earnings", "energy", ...), then the
                           // vendor's others ("apple", "ai", "share price", ...); may be empty
    std::optional<double> polarity;  // -1 to +1; none when never scored
    QString url;
};

struct Query {
    int limit = 50;
    int offset = 0;
    QString q;          // words and "quoted phrases" that must all appear in the title, and
                        // -words or -"phrases" that must not (any case)
    std::optional<QDate> since;  // publication day bounds, inclusive
    std::optional<QDate> to;
    QString symbol;     // one tag
    QString market;     // an exchange code: stories tagged with one of its listings
    QString tag;        // a topic tag
};

// The tag of a security in articles: its ticker, a full stop and its exchange code.
QString tag_of(qint64 security_id);
// The security a client names by its display symbol ("AAPL", "EQNR.OL", "^GSPC") or by its
// archive tag ("AAPL.US"), either in any case; none when neither names one.
const Security* security_named(const QString& symbol_or_tag);

// The stories published by `now` that match, newest first, after `offset`, at most `limit`.
std::vector<Article> articles(const Query& query, const QDateTime& now);

}  // namespace news_feed
